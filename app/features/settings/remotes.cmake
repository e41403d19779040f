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
vt_app_display_test(app_remote_settings_core_test SOURCES tests/remote_settings_core_test.cpp
  TIMEOUT 180)
