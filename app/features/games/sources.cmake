# The Games tab and its sections: the retro library's state and texts, its screen (home,
# library, banner) and its dialogs (game, load game, ROM folders, play time, profile).
vt_app_sources(SOURCES
  retro_data.h retro_data.cpp
  retro_store.h retro_store.cpp
  games_route.h games_route.cpp
  retro_launch.h retro_launch.cpp
  retro_view.h retro_view.cpp
  retro_home.h retro_home.cpp
  retro_library_view.h retro_library_view.cpp
  retro_banner.h retro_banner.cpp
  retro_screen_model.h retro_screen_model.cpp
  retro_dialogs.h retro_dialogs.cpp
  retro_settings.h retro_settings.cpp
  retro_settings_route.h retro_settings_route.cpp
  retro_settings_model.h retro_settings_model.cpp
  controller_setup.h controller_setup.cpp
  cheat_codes.h cheat_codes.cpp
  cheat_editor_model.h cheat_editor_model.cpp
  pause_slots.h pause_slots.cpp
  retro_route_kinds.h retro_menu_routes.h retro_menu_routes.cpp
  retro_pause.h retro_pause.cpp
  retro_pause_model.h retro_pause_model.cpp
  retro_options_model.h retro_options_model.cpp
  retro_cheats_model.h retro_cheats_model.cpp
  QML
  GameZoneScreen.qml
  GamesScreen.qml
  RetroScreen.qml
  RetroHome.qml
  RetroLibrary.qml
  RetroBanner.qml
  RetroSetup.qml
  RoundIconButton.qml
  HomeBackground.qml
  GameArt.qml
  Crossfade.qml
  GameDialog.qml
  LoadGameDialog.qml
  NoSaveDialog.qml
  FoldersDialog.qml
  PlayStatsDialog.qml
  ProfileDialog.qml
  StatBar.qml
  Heatmap.qml
  RetroSettingsScreen.qml
  ControllerSetupDialog.qml
  CheatEditorDialog.qml
  RetroPauseScreen.qml
  PauseTile.qml
  PauseSlotGrid.qml
  PauseDiscList.qml
  RetroPage.qml
  RetroPick.qml
  RetroConfirmDialog.qml
  RetroOptionsScreen.qml
  RetroCheatsScreen.qml)
vt_app_test(app_games_test tests/retro_data_test.cpp tests/retro_screen_test.cpp
  tests/retro_dialogs_test.cpp tests/retro_settings_test.cpp tests/cheat_codes_test.cpp
  tests/pause_slots_test.cpp tests/retro_pause_test.cpp tests/retro_options_test.cpp
  tests/retro_cheats_test.cpp GUI_MAIN)

# The tab, the retro screens and the dialogs under Qt Quick Test with the fake core, by keys.
vt_app_quick_test(games_quick_test MAIN tests/quick/games_quick_main.cpp QML tests/quick)

# The section on the real core under an X server of its own: a scanned ROM folder, and a game
# started by keys from the home with the core's stand-in player.
vt_app_display_test(app_games_core_test SOURCES tests/games_core_test.cpp
  DEFINITIONS VT_FAKE_RETRO_PLAYER="$<TARGET_FILE:vt_fake_retro_player>")
add_dependencies(app_games_core_test vt_fake_retro_player)

# The settings screen on the real core: "Fill the screen" by keys, as stored in the core's file.
vt_app_display_test(app_retro_settings_core_test SOURCES tests/retro_settings_core_test.cpp)

# The pause menu on the real core: "Back to game" from the banner, a save, a refused save and
# Quit, by keys, with the core's stand-in player.
vt_app_display_test(app_retro_pause_core_test SOURCES tests/retro_pause_core_test.cpp
  DEFINITIONS VT_FAKE_RETRO_PLAYER="$<TARGET_FILE:vt_fake_retro_player>")
add_dependencies(app_retro_pause_core_test vt_fake_retro_player)

# The retro set-up on the real core: a ROM folder chosen in the couch's folder picker by keys
# is scanned.
vt_app_display_test(app_rom_folder_keys_test SOURCES tests/rom_folder_keys_test.cpp
  DEFINITIONS VT_FAKE_RETRO_PLAYER="$<TARGET_FILE:vt_fake_retro_player>")
add_dependencies(app_rom_folder_keys_test vt_fake_retro_player)
