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
  CompanionArea.qml
  CompanionHidden.qml
  CompanionItem.qml
  AddonSettings.qml
  AddonRow.qml
  AddonLogo.qml
  AddonBrowserDialog.qml
  AddonBrowserRow.qml)
vt_app_test(app_settings_test tests/settings_model_test.cpp GUI_MAIN)
vt_app_test(app_addon_settings_test tests/addon_models_test.cpp GUI_MAIN)

# The screen, the Add-ons page and the browser under Qt Quick Test with the fake core; PNGs
# under build/test-screens/.
add_executable(settings_quick_test ${CMAKE_CURRENT_LIST_DIR}/tests/settings_quick_main.cpp)
set_target_properties(settings_quick_test PROPERTIES AUTOMOC ON)
target_link_libraries(settings_quick_test PRIVATE app Qt6::QuickTest Qt6::Quick vt_warnings vt_quick_setup)
target_compile_definitions(settings_quick_test PRIVATE
  QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/quick"
  VT_DATA_DIR="${VT_DATA_DIR}"
  VT_BINARY_DIR="${CMAKE_BINARY_DIR}"
  VT_FAKE_CORE_DIR="${CMAKE_BINARY_DIR}/app/testing/fake_core")
add_dependencies(settings_quick_test vt_fake_core appplugin)
add_test(NAME settings_quick_test COMMAND settings_quick_test)
set_tests_properties(settings_quick_test PROPERTIES TIMEOUT 300
  ENVIRONMENT "${VT_QUICK_TEST_ENV}")

# "--settings addons" end to end: the real core, the add-on SDK peer (its packages from the
# add-on tests' fixture) and a community list on loopback that lists it.
add_executable(settings_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/core/settings_core_main.cpp)
set_target_properties(settings_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(settings_core_test PRIVATE app Qt6::QuickTest Qt6::Quick vt_warnings vt_quick_setup
  vt_core_test_support vt_core_http)
target_compile_definitions(settings_core_test PRIVATE
  QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/core"
  VT_DATA_DIR="${VT_DATA_DIR}"
  VT_BINARY_DIR="${CMAKE_BINARY_DIR}"
  VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_ADDON_PEER="${CMAKE_BINARY_DIR}/peers/addon/server.js"
  VT_ADDON_MODULES="${CMAKE_BINARY_DIR}/peers/addon/node_modules")
add_dependencies(settings_core_test vantrel_core vt_fake_core appplugin)
add_test(NAME settings_core_test COMMAND settings_core_test)
set_tests_properties(settings_core_test PROPERTIES FIXTURES_REQUIRED addon_peer TIMEOUT 240
  ENVIRONMENT "${VT_QUICK_TEST_ENV}")

include(${CMAKE_CURRENT_LIST_DIR}/pages.cmake OPTIONAL)
