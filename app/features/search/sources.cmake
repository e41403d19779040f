# The search tab and the discover filters, bar, feed and grids it shares with the anime tab.
vt_app_sources(SOURCES
  discover_filters.h discover_filters.cpp discover_tables.cpp
  discover_feed.h discover_feed.cpp
  filter_bar.h
  search_link.h search_link.cpp
  search_model.h search_model.cpp
  QML
  SearchScreen.qml
  QueryLine.qml
  OnScreenKeyboard.qml
  Suggestion.qml
  DiscoverFilterBar.qml
  DiscoverResults.qml
  PosterGrid.qml
  ShimmerGrid.qml)
vt_app_test(app_search_test tests/discover_test.cpp tests/search_model_test.cpp GUI_MAIN)

# The ratings row and the recent searches on the real core, with the MDBList fake.
add_executable(app_extras_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/extras_core_test.cpp
  $<TARGET_OBJECTS:vt_app_gui_main>)
set_target_properties(app_extras_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_extras_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http)
vt_test_definitions(app_extras_core_test VT_STAGE_DIR="${VT_STAGE_DIR}")
add_dependencies(app_extras_core_test vantrel_core)
add_test(NAME app_extras_core_test COMMAND app_extras_core_test)
set_tests_properties(app_extras_core_test PROPERTIES TIMEOUT 120
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
