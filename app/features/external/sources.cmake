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
vt_label_tests_at_end()
