# The program: views, controllers and the platform layers that need GTK and
# WebKit, in a library the program and the GUI tests both link.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

add_library(tcapp STATIC
  src/web/WebKitBrowser.cpp
  src/web/WebContext.cpp
  src/web/ViewExtras.cpp
  src/desktop/ProcessInfo.cpp
  src/ui/TabStrip.cpp
  src/ui/ToolButton.cpp
  src/desktop/Shell.cpp
  src/ui/Messages.cpp
  src/desktop/SingleInstance.cpp
  src/ui/WindowGeometry.cpp
  src/ui/Icons.cpp
  src/ui/MainWindow.cpp
  src/ui/SetupDialog.cpp
  src/ui/SetupDialogRows.cpp
  src/ui/SiteExtrasDialog.cpp
  src/ui/HealthWindow.cpp
  src/ui/RadioGroup.cpp
  src/ui/NumberField.cpp
  src/ui/Hyperlink.cpp
  src/ui/EasterEggs.cpp
  src/ui/AboutBox.cpp
  src/ui/Label.cpp
  src/ui/Pointer.cpp
  src/ui/WindowKeys.cpp
  src/ui/Anchors.cpp
  src/ui/DesktopIdentity.cpp
  src/ui/Ending.cpp
  src/ui/Accessible.cpp
  src/ui/DialogFrame.cpp
  src/app/Application.cpp
  src/app/ApplicationSettings.cpp
  src/app/Screen.cpp
  src/app/ScreenInput.cpp
  src/app/PauseClock.cpp
  src/app/RemoteControl.cpp
  src/app/ServiceReporter.cpp
  src/app/SiteHealthView.cpp
  src/app/SettingsSources.cpp
)
target_link_libraries(tcapp PUBLIC tccore ${wxWidgets_LIBRARIES} PkgConfig::WEBKIT)

# The web process extension: a module WebKit loads into every web process,
# from a folder of its own (the engine loads every library in it). It sits
# next to the program in the build tree and in lib/tabcarousel/web-extensions
# when installed; the program looks in both, relative to its own file. Not
# directly in lib/tabcarousel: CPack has the package's scripts run ldconfig
# for a library there, needless for a module nothing links against.
include(GNUInstallDirs)
pkg_check_modules(WEBEXT REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(tcwebext MODULE src/webext/WebProcessExtension.cpp src/desktop/ProcessInfo.cpp)
target_include_directories(tcwebext PRIVATE src)
target_link_libraries(tcwebext PRIVATE PkgConfig::WEBEXT)
set_target_properties(tcwebext PROPERTIES OUTPUT_NAME tabcarousel-webext
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/webext)
add_dependencies(tcapp tcwebext)
set(TC_WEBEXT_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tabcarousel/web-extensions)
file(RELATIVE_PATH TC_WEBEXT_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TC_WEBEXT_INSTALL_DIR})
target_compile_definitions(tcapp PRIVATE
  TC_WEBEXT_BUILD_DIR="${CMAKE_BINARY_DIR}/webext"
  TC_WEBEXT_FROM_BINDIR="${TC_WEBEXT_FROM_BINDIR}")

# The icon drawing, compiled in.
file(READ ${CMAKE_SOURCE_DIR}/data/tabcarousel.svg TC_ICON_SVG)
configure_file(src/ui/IconSvg.h.in ${CMAKE_BINARY_DIR}/generated/ui/IconSvg.h @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/tabcarousel.svg)
target_include_directories(tcapp PUBLIC ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(tcapp PUBLIC
  TC_SITE_BASE_ADDRESS="${TC_SITE_BASE_ADDRESS}"
  TC_MAILBOX="${TC_MAILBOX}"
  TC_MAIL_DOMAIN="${TC_MAIL_DOMAIN}"
  TC_FILE_VERSION="${TC_FILE_VERSION}"
  TC_PRODUCT_VERSION="${TC_PRODUCT_VERSION}")

add_executable(tabcarousel src/TabCarousel.cpp)
target_link_libraries(tabcarousel PRIVATE tcapp)
set_target_properties(tabcarousel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

include(cmake/Install.cmake)

# The browser's parts that are wx controls of their own.
target_sources(tcapp PRIVATE
  src/web/PageBanner.cpp
)
