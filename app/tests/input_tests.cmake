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

# Input's views under Qt Quick Test, against the built module and the fake core.
if(TARGET app AND EXISTS ${vt_input_tests}/fakecore/fakecore.cpp)
  set(vt_input_fake_core_dir ${CMAKE_CURRENT_BINARY_DIR}/tests/fakecore)
  add_executable(input_quick_test ${vt_input_tests}/input_quick/input_quick_main.cpp)
  set_target_properties(input_quick_test PROPERTIES AUTOMOC ON)
  target_link_libraries(input_quick_test PRIVATE app Qt6::QuickTest Qt6::Quick vt_warnings)
  target_compile_definitions(input_quick_test PRIVATE
    QUICK_TEST_SOURCE_DIR="${vt_input_tests}/input_quick"
    VT_DATA_DIR="${VT_DATA_DIR}"
    VT_FAKE_CORE_DIR="${vt_input_fake_core_dir}")
  add_dependencies(input_quick_test vt_fake_core appplugin)
  add_test(NAME input_quick_test COMMAND input_quick_test)
  set_tests_properties(input_quick_test PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endif()
