# The settings screen: the rail, the search over the settings and the pages. Each page's own
# files are listed in pages.cmake.
vt_app_sources(SOURCES
  settings_sections.h settings_sections.cpp
  settings_search.h settings_search.cpp
  settings_screen.h settings_screen.cpp
  addon_settings_model.h addon_settings_model.cpp
  addon_browser_model.h addon_browser_model.cpp
  QML
  SettingsScreen.qml
  SettingsRailItem.qml
  SettingsSearchBox.qml
  SettingsSearchResults.qml
  AddonSettings.qml
  AddonRow.qml
  AddonLogo.qml
  AddonBrowserDialog.qml
  AddonBrowserRow.qml)
vt_app_test(app_settings_test tests/settings_model_test.cpp GUI_MAIN)
vt_app_test(app_addon_settings_test tests/addon_models_test.cpp GUI_MAIN)

# The screen, the Add-ons page and the browser under Qt Quick Test with the fake core; PNGs
# under build/test-screens/.
vt_app_quick_test(settings_quick_test MAIN tests/settings_quick_main.cpp QML tests/quick)

# "--settings addons" end to end: the real core, the add-on SDK peer (its packages from the
# add-on tests' fixture) and a community list on loopback that lists it.
vt_app_quick_test(settings_core_test MAIN tests/core/settings_core_main.cpp QML tests/core
  DEFINITIONS VT_ADDON_PEER="${CMAKE_BINARY_DIR}/peers/addon/server.js"
              VT_ADDON_MODULES="${CMAKE_BINARY_DIR}/peers/addon/node_modules"
  LIBS vt_core_test_support vt_core_http DEPENDS vantrel_core FIXTURES addon_peer TIMEOUT 240)

include(${CMAKE_CURRENT_LIST_DIR}/pages.cmake OPTIONAL)
