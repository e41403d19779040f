# The home tab: the hero, the continue row, the catalogue rows and the row frame every browse
# row uses.
vt_app_sources(SOURCES
  home_model.h home_model.cpp
  continue_dialogs.h
  tab_screens.h tab_screens.cpp
  QML
  HomeScreen.qml
  HomeHero.qml
  RowFrame.qml
  PosterRow.qml
  ContinueRow.qml)
vt_app_test(app_home_test tests/home_model_test.cpp GUI_MAIN)

# The browse screens under Qt Quick Test with the fake core; PNGs under build/test-screens/.
vt_app_quick_test(browse_quick_test MAIN tests/browse_quick_main.cpp QML tests/quick)

# Every tab filled by the real core, the add-on SDK peer and the fake TMDB; it needs the SDK
# that the add-on tests' fixture installs.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tests/peer/server.js ${CMAKE_BINARY_DIR}/peers/browse/server.js COPYONLY)
add_executable(app_browse_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/browse_core_test.cpp
  $<TARGET_OBJECTS:vt_app_gui_main>)
set_target_properties(app_browse_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_browse_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http)
vt_test_definitions(app_browse_core_test
  VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_BROWSE_PEER="${CMAKE_BINARY_DIR}/peers/browse/server.js"
  VT_ADDON_MODULES="${CMAKE_BINARY_DIR}/peers/addon/node_modules")
add_dependencies(app_browse_core_test vantrel_core vt_fake_core)
add_test(NAME app_browse_core_test COMMAND app_browse_core_test)
set_tests_properties(app_browse_core_test PROPERTIES FIXTURES_REQUIRED addon_peer TIMEOUT 180
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
