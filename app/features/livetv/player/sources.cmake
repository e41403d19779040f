# The live player: one session per live route behind its full view and the mini view in the
# live tab's header, tuning, zapping, captions and AI subtitles.
vt_app_sources(SOURCES
  live_rules.h live_rules.cpp
  live_clips.h live_clips.cpp
  live_session.h live_session.cpp
  live_views.h live_views.cpp
  live_addresses.h live_addresses.cpp
  live_timers.h live_timers.cpp
  live_overlay.h live_overlay.cpp
  live_bar.h live_bar.cpp
  live_subtitle_modes.h live_subtitle_modes.cpp
  live_players.h live_players.cpp
  QML
  LivePlayerScreen.qml LiveMiniView.qml LiveControlBar.qml LiveChannelList.qml)
vt_app_test(app_liveplayer_test tests/live_player_test.cpp GUI_MAIN)

# The live views on real libmpv and the real core with the fake IPTV provider, under an X server
# of their own; PNGs of the views under build/test-screens.
add_executable(app_liveplayer_play_test ${CMAKE_CURRENT_LIST_DIR}/tests/live_play_test.cpp)
set_target_properties(app_liveplayer_play_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_liveplayer_play_test PRIVATE vt_app_testing GTest::gtest Qt6::Quick
  Qt6::QuickTest vt_core_test_support vt_core_http vt_warnings)
vt_test_definitions(app_liveplayer_play_test VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_DATA_DIR="${VT_DATA_DIR}" VT_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(app_liveplayer_play_test appplugin vantrel_core)
add_test(NAME app_liveplayer_play_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_liveplayer_play_test>)
set_tests_properties(app_liveplayer_play_test PROPERTIES TIMEOUT 300 LABELS "display;realtime;livetv"
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
