# The Home layout (with the collections panel), Display, Screensaver and About pages: their view
# models (on the interface's core link and clock) and their QML parts.
vt_app_sources(SOURCES
  home_settings_model.h home_settings_model.cpp
  collections_panel_model.h collections_panel_model.cpp
  display_settings_model.h display_settings_model.cpp
  misc_settings_model.h misc_settings_model.cpp
  QML
  HomeSettings.qml
  HomeRowLine.qml
  CollectionsPanel.qml
  RenameDialog.qml
  DisplaySettings.qml
  ThemeChip.qml
  ScreensaverSettings.qml
  AboutSettings.qml)
vt_app_test(app_settings_layout_test tests/home_settings_test.cpp tests/display_settings_test.cpp
  tests/misc_settings_test.cpp GUI_MAIN)

# The four pages under Qt Quick Test with the fake core; PNGs under build/test-screens/.
vt_app_quick_test(settings_layout_quick_test MAIN tests/layout/layout_quick_main.cpp
  QML tests/layout)

# The Home layout, Display and Screensaver pages on the real core in build/stage, by keys: the
# add-on SDK peer's three rows (its packages from the add-on tests' fixture) and a collections
# file on loopback; theme, size and the monitor read back from the data folder.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tests/layout_core/peer/server.js
  ${CMAKE_BINARY_DIR}/peers/layout/server.js COPYONLY)
vt_app_quick_test(settings_layout_core_test MAIN tests/layout_core/layout_core_main.cpp
  QML tests/layout_core
  DEFINITIONS VT_LAYOUT_PEER="${CMAKE_BINARY_DIR}/peers/layout/server.js"
              VT_ADDON_MODULES="${CMAKE_BINARY_DIR}/peers/addon/node_modules"
  LIBS vt_core_test_support vt_core_http DEPENDS vantrel_core FIXTURES addon_peer TIMEOUT 240)
