# The Games tab and its sections: the retro library's state and texts, its screen (home,
# library, banner) and its dialogs (game, load game, ROM folders, play time, profile). The PC
# games section shows a plain page until its own screens come.
vt_app_sources(SOURCES
  retro_data.h retro_data.cpp
  retro_store.h retro_store.cpp
  games_route.h games_route.cpp
  retro_screen_model.h retro_screen_model.cpp
  retro_dialogs.h retro_dialogs.cpp
  QML
  GameZoneScreen.qml
  GamesScreen.qml
  PcGamesPage.qml
  RetroScreen.qml
  RetroHome.qml
  RetroLibrary.qml
  RetroBanner.qml
  RetroSetup.qml
  RoundIconButton.qml
  HomeBackground.qml
  GameArt.qml
  GameDialog.qml
  LoadGameDialog.qml
  NoSaveDialog.qml
  FoldersDialog.qml
  PlayStatsDialog.qml
  ProfileDialog.qml
  StatBar.qml
  Heatmap.qml)
vt_app_test(app_games_test tests/retro_data_test.cpp tests/retro_screen_test.cpp
  tests/retro_dialogs_test.cpp GUI_MAIN)

# The tab, the retro screens and the dialogs under Qt Quick Test with the fake core, by keys.
vt_app_quick_test(games_quick_test MAIN tests/quick/games_quick_main.cpp QML tests/quick)
