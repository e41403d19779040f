# The PC games section: the state of every signed-in store as the interface reads it, the
# library, a game's page with its install dialog, and the install queue.
vt_app_sources(SOURCES
  pc_data.h pc_data.cpp
  pc_games_store.h pc_games_store.cpp
  pc_routes.h pc_routes.cpp
  pc_library_model.h pc_library_model.cpp
  pc_game_model.h pc_game_model.cpp
  pc_downloads_model.h pc_downloads_model.cpp
  QML
  StoreBadge.qml
  PcButtonRow.qml
  PcGamesScreen.qml
  PcGameCard.qml
  PcWideCard.qml
  PcGameScreen.qml
  PcInstallDialog.qml
  PcMessageDialog.qml
  PcDownloadsScreen.qml
  PcDownloadItem.qml)
vt_app_test(app_pcgames_test tests/pc_data_test.cpp tests/pc_models_test.cpp GUI_MAIN)

# The library, a game's page with its dialogs and the queue under Qt Quick Test with the fake
# core's scripted states, by keys.
vt_app_quick_test(pcgames_quick_test MAIN tests/quick/pcgames_quick_main.cpp QML tests/quick)

# The section on the real core under an X server of its own, with the store tools' fakes: the
# library of a refreshed Epic store, a game's page and the install dialog, by keys.
vt_app_display_test(app_pcgames_core_test SOURCES tests/pcgames_core_test.cpp LIBS vt_core_pcgames)
# Each failed install said on its game page, and a missing tool in the Install dialog.
vt_app_display_test(app_pcgames_failures_core_test SOURCES tests/pcgames_failures_core_test.cpp
  LIBS vt_core_pcgames)

# The stores' sign-in screens.
include(${CMAKE_CURRENT_LIST_DIR}/signin.cmake)
