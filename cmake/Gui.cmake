# The program: the folders that need GTK and WebKit, a library each, and the
# program itself, which links the top one.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

add_library(tc_wx_core INTERFACE)
target_link_libraries(tc_wx_core INTERFACE tc_wx_base ${wxWidgets_LIBRARIES})

# The web process extension's folder when installed. Not lib/tabcarousel
# itself: CPack has the package's scripts run ldconfig for a library there,
# needless for a module nothing links against.
include(GNUInstallDirs)
set(TC_WEBEXT_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tabcarousel/web-extensions)
add_subdirectory(src/webext)
add_subdirectory(src/web)
add_subdirectory(src/sites)
add_subdirectory(src/ui)
add_subdirectory(src/app)

add_executable(tabcarousel src/TabCarousel.cpp)
target_link_libraries(tabcarousel PRIVATE tc_app)
set_target_properties(tabcarousel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

include(cmake/Install.cmake)

