# The program: views, controllers and the platform layers that need GTK and
# WebKit, in a library the program and the GUI tests both link.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

add_library(tcapp STATIC
  src/platform/WebKitBrowser.cpp
  src/platform/TabControl.cpp
  src/platform/ToolButton.cpp
  src/platform/Shell.cpp
  src/platform/Messages.cpp
  src/platform/SingleInstance.cpp
  src/platform/WindowGeometry.cpp
  src/view/Icons.cpp
  src/view/ViewMain.cpp
  src/view/ViewSetup.cpp
  src/platform/RadioGroup.cpp
  src/platform/NumberField.cpp
  src/kit/KitControllerCustomMain.cpp
  src/kit/KitHyperlink.cpp
  src/kit/KitViewEasterEggs.cpp
  src/kit/KitViewAbout.cpp
  src/platform/Label.cpp
  src/platform/Anchors.cpp
  src/platform/EventLoop.cpp
  src/platform/DesktopIdentity.cpp
  src/platform/Ending.cpp
  src/controller/ControllerMain.cpp
)
target_link_libraries(tcapp PUBLIC tccore ${wxWidgets_LIBRARIES} PkgConfig::WEBKIT)

# The icon drawing, compiled in.
file(READ ${CMAKE_SOURCE_DIR}/data/tabcarousel.svg TC_ICON_SVG)
configure_file(src/view/IconSvg.h.in ${CMAKE_BINARY_DIR}/generated/view/IconSvg.h @ONLY)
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
