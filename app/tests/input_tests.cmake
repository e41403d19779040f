# Tests of couch input and the shell pieces; included from app/input.cmake.
set(vt_input_tests ${CMAKE_CURRENT_LIST_DIR})
vt_test(input_remote_tests
  ${vt_input_tests}/input_remote_test.cpp
  ${vt_input_tests}/input_status_test.cpp
  ${vt_input_tests}/input_test_main.cpp
  LIBS vt_app_input Qt6::Test)
target_include_directories(input_remote_tests PRIVATE ${vt_input_tests})
vt_test(input_pieces_tests
  ${vt_input_tests}/input_keyboard_test.cpp
  ${vt_input_tests}/input_focus_test.cpp
  ${vt_input_tests}/input_menu_test.cpp
  ${vt_input_tests}/input_test_main.cpp
  LIBS vt_app_input Qt6::Test)
target_include_directories(input_pieces_tests PRIVATE ${vt_input_tests})
vt_test(input_links_tests
  ${vt_input_tests}/input_links_test.cpp
  ${vt_input_tests}/input_alerts_test.cpp
  ${vt_input_tests}/input_test_main.cpp
  LIBS vt_app_input Qt6::Test)
target_include_directories(input_links_tests PRIVATE ${vt_input_tests})
set_target_properties(input_links_tests PROPERTIES AUTOMOC ON)
