# The Remotes page: the phone app, the remotes and other input devices, "Try it", and the
# learning, button editor and action picker dialogs; their view models on remote input.
vt_app_sources(SOURCES
  remote_rows.h remote_rows.cpp
  remote_settings_model.h remote_settings_model.cpp
  learn_dialog_model.h learn_dialog_model.cpp
  button_editor_model.h button_editor_model.cpp
  QML
  RemoteSettings.qml
  LearnDialog.qml
  ButtonEditorDialog.qml
  ActionPicker.qml)
vt_app_test(app_remote_settings_test tests/remote_settings_test.cpp tests/remote_dialogs_test.cpp
  GUI_MAIN LIBS vt_platform_fake)

# The page and its dialogs under Qt Quick Test with the fake core; PNGs under build/test-screens/.
vt_app_quick_test(remote_settings_quick_test MAIN tests/remotes/remotes_quick_main.cpp
  QML tests/remotes)

# "--settings remotes" on the real core in build/stage, every web address on loopback, under
# an X server of its own: "Try it" follows real key presses.
add_executable(app_remote_settings_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/remote_settings_core_test.cpp)
set_target_properties(app_remote_settings_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_remote_settings_core_test PRIVATE GTest::gtest vt_warnings
  vt_app_testing vt_core_test_support vt_core_http)
target_compile_definitions(app_remote_settings_core_test PRIVATE
  VT_STAGE_DIR="${VT_STAGE_DIR}" VT_DATA_DIR="${VT_DATA_DIR}" VT_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(app_remote_settings_core_test vantrel_core appplugin)
add_test(NAME app_remote_settings_core_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_remote_settings_core_test>)
set_tests_properties(app_remote_settings_core_test PROPERTIES TIMEOUT 180
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
