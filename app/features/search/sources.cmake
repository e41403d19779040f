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
