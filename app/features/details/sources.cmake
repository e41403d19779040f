# The title page, its dialogs, the trailer page, the content-warnings panel and spoiler hiding.
vt_app_sources(SOURCES
  details_route.h details_route.cpp
  spoilers.h spoilers.cpp
  details_model.h details_model.cpp
  episode_dialog_model.h episode_dialog_model.cpp
  episode_picker_model.h episode_picker_model.cpp
  trailer_model.h trailer_model.cpp
  content_warnings_model.h content_warnings_model.cpp
  QML
  DetailsScreen.qml
  EpisodeCard.qml
  SpoilerBlur.qml
  TitleDialogs.qml
  EpisodeDialog.qml
  ContinueWatchingDialog.qml
  EpisodePickerDialog.qml
  DialogHeader.qml
  DialogOptions.qml
  TrailerScreen.qml
  TrailerWebView.qml
  ContentWarnings.qml)
vt_app_test(app_details_test tests/details_model_test.cpp tests/dialogs_test.cpp
  tests/warnings_test.cpp GUI_MAIN)

# The screens under Qt Quick Test, against the built module and the fake core.
vt_app_quick_test(titles_quick_test MAIN tests/quick/titles_quick_main.cpp QML tests/quick)

# The road from a title to the player against the real core in build/stage and the add-on peer
# (skipped when the core isn't built or has no stream sessions yet).
add_executable(app_titles_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/titles_core_test.cpp)
set_target_properties(app_titles_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_titles_core_test PRIVATE GTest::gtest GTest::gtest_main vt_app_testing
  vt_core_http vt_core_test_support vt_warnings)
vt_test_definitions(app_titles_core_test VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_ADDON_PEER_DIR="${CMAKE_BINARY_DIR}/peers/addon")
add_dependencies(app_titles_core_test vantrel_core)
add_test(NAME app_titles_core_test COMMAND app_titles_core_test)
set_tests_properties(app_titles_core_test PROPERTIES FIXTURES_REQUIRED addon_peer TIMEOUT 120
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The real web view loading a local embed page once, under Xvfb with software GL.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineQuick Network)
vt_app_quick_test(trailer_web_test MAIN tests/web/trailer_web_main.cpp QML tests/web XCB
  LIBS vt_app_testing Qt6::WebEngineQuick Qt6::Network TIMEOUT 180)
# Chromium inside QtWebEngine frees some objects through a base of another size.
vt_sanitizer_env(trailer_web_test "ASAN_OPTIONS=new_delete_type_mismatch=0")
