# Tests that need a display (run under xvfb-run by `make test`).
add_library(guitestmain STATIC gui/GuiTestMain.cpp)
target_link_libraries(guitestmain PUBLIC tcapp GTest::gtest)
target_include_directories(guitestmain PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/gui)

function(tc_add_gui_test name timeout)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE guitestmain)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT ${timeout})
endfunction()

tc_add_gui_test(gui_controller 120 gui/ControllerTest.cpp)
tc_add_gui_test(gui_mainwindow 60 gui/MainWindowTest.cpp)
tc_add_gui_test(gui_webkit 180 gui/WebKitTest.cpp)
tc_add_gui_test(gui_setup 120 gui/SetupDialogTest.cpp)
tc_add_gui_test(gui_about 120 gui/AboutTest.cpp)
tc_add_gui_test(gui_recovery 240 gui/RecoveryTest.cpp)
tc_add_gui_test(gui_instance 60 gui/SingleInstanceTest.cpp)
