# Outside players: the list the interface offers and their names, the picker, the screen shown
# while a program plays, the player's outside-player and download controls, and the player
# settings' "Play videos in".
vt_app_sources(SOURCES
  external_players.h external_players.cpp
  external_screen_model.h external_screen_model.cpp
  player_external.h player_external.cpp
  external_panel_model.h external_panel_model.cpp
  QML
  ExternalPlayerScreen.qml
  ExternalPlayerPicker.qml
  PlayerExternalControl.qml
  ExternalPanel.qml)
vt_app_test(app_external_test tests/external_model_test.cpp tests/player_external_test.cpp GUI_MAIN)

# The picker and the screen under Qt Quick Test with the fake core scripting "external" events;
# PNGs under build/test-screens/.
vt_app_quick_test(external_quick_test MAIN tests/quick/external_quick_main.cpp QML tests/quick)

# End to end: the real core in build/stage, the interface's root in this process, and Debian's
# mpv playing a clip made by ffmpeg, under an X server of its own (the integrated player takes
# the video back at the end).
add_executable(app_external_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/external_core_test.cpp)
set_target_properties(app_external_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_external_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http Qt6::Quick Qt6::Test)
vt_test_definitions(app_external_core_test VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_DATA_DIR="${VT_DATA_DIR}" VT_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(app_external_core_test vantrel_core appplugin)
add_test(NAME app_external_core_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_external_core_test>)
set_tests_properties(app_external_core_test PROPERTIES TIMEOUT 180 LABELS "peer;display;realtime"
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
vt_label_tests_at_end()
