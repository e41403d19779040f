# The TMDB, player, profiles and debrid pages of the settings screen: their view models (on the
# interface's core link and clock) and their QML parts.
vt_app_sources(SOURCES
  settings_seams.h settings_seams.cpp
  key_panel_model.h key_panel_model.cpp
  tmdb_settings_model.h tmdb_settings_model.cpp
  player_settings_model.h player_settings_model.cpp
  profile_settings_model.h profile_settings_model.cpp
  pin_dialog_model.h pin_dialog_model.cpp
  code_view_model.h code_view_model.cpp
  debrid_settings_model.h debrid_settings_model.cpp
  QML
  TmdbSettings.qml
  PlayerSettings.qml
  ChoicePanel.qml
  SwitchPanel.qml
  SubtitlePreview.qml
  ProfileSettings.qml
  PinDialog.qml
  DebridSettings.qml
  DebridPanel.qml
  CodeView.qml
  KidsLockNote.qml)
vt_app_test(app_settings_pages_test tests/tmdb_settings_test.cpp tests/player_settings_test.cpp
  tests/profile_settings_test.cpp tests/debrid_settings_test.cpp GUI_MAIN)

# The pages under Qt Quick Test with the fake core; PNGs under build/test-screens/.
vt_app_quick_test(settings_pages_quick_test MAIN tests/pages/settings_pages_quick_main.cpp QML tests/pages)

# The TMDB and debrid pages on the real core in build/stage with the fake TMDB and Real-Debrid.
add_executable(app_settings_pages_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/settings_core_test.cpp
  $<TARGET_OBJECTS:vt_app_gui_main>)
set_target_properties(app_settings_pages_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_settings_pages_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http Qt6::Quick)
vt_test_definitions(app_settings_pages_core_test VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_DATA_DIR="${VT_DATA_DIR}")
add_dependencies(app_settings_pages_core_test vantrel_core vt_fake_core appplugin)
add_test(NAME app_settings_pages_core_test COMMAND app_settings_pages_core_test)
set_tests_properties(app_settings_pages_core_test PROPERTIES TIMEOUT 180
  ENVIRONMENT "${VT_QUICK_TEST_ENV}")
include(${CMAKE_CURRENT_LIST_DIR}/remotes.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/home_display_pages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/accounts.cmake)
