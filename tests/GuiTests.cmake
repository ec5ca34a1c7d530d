# Tests that need a display (run under xvfb-run by `make test`).
add_library(guitestmain STATIC gui/GuiTestMain.cpp)
target_link_libraries(guitestmain PUBLIC tc_app GTest::gtest)
target_include_directories(guitestmain PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/gui ${CMAKE_CURRENT_SOURCE_DIR})

function(tc_add_gui_test name timeout)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE guitestmain)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT ${timeout})
endfunction()

tc_add_gui_test(gui_application 120 gui/ApplicationTest.cpp gui/ApplicationDisplayTest.cpp gui/ApplicationRecoveryTest.cpp
                gui/ApplicationUnattendedTest.cpp gui/ApplicationEdgesTest.cpp)
tc_add_gui_test(gui_mainwindow 60 gui/MainWindowTest.cpp)
# The screens of a wall: a window per screen, each on its monitor.
tc_add_gui_test(gui_screens 120 gui/ScreensTest.cpp)
tc_add_gui_test(gui_webkit 180 gui/WebKitTest.cpp)
tc_add_gui_test(gui_setup 120 gui/SetupDialogTest.cpp gui/SetupDialogValuesTest.cpp gui/SetupScreensTest.cpp)
tc_add_gui_test(gui_about 120 gui/AboutTest.cpp)
tc_add_gui_test(gui_recovery 240 gui/RecoveryTest.cpp)
tc_add_gui_test(gui_instance 60 gui/SingleInstanceTest.cpp)

# libsoup 2 and 3 cannot share a process: the program must pull in the
# engine's 4.1 API only, on libsoup 3.
add_test(NAME links_no_libsoup2
         COMMAND sh -c "libs=$(ldd \"$0\") && echo \"$libs\" | grep -q libsoup-3 && ! echo \"$libs\" | grep libsoup-2"
                 $<TARGET_FILE:tabcarousel>)
set_tests_properties(links_no_libsoup2 PROPERTIES LABELS unit TIMEOUT 30)
add_test(NAME webext_links_no_libsoup2
         COMMAND sh -c "libs=$(ldd \"$0\") && echo \"$libs\" | grep -q libwebkit2gtk-4.1 && ! echo \"$libs\" | grep libsoup-2"
                 $<TARGET_FILE:tc_webext>)
set_tests_properties(webext_links_no_libsoup2 PROPERTIES LABELS unit TIMEOUT 30)
tc_add_gui_test(gui_health 60 gui/HealthWindowTest.cpp)
# A window's picture: its own drawing with the page's picture laid over it.
tc_add_gui_test(gui_window_picture 60 gui/WindowPictureTest.cpp)
