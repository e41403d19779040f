# The live player: one session per live route behind its full view and the mini view in the
# live tab's header, tuning, zapping, captions and AI subtitles.
vt_app_sources(SOURCES
  live_rules.h live_rules.cpp
  live_clips.h live_clips.cpp
  live_player_session.h live_player_session.cpp
  live_players.h live_players.cpp
  QML
  LivePlayerScreen.qml LiveMiniView.qml LiveControlBar.qml LiveChannelList.qml)
vt_app_test(app_liveplayer_test tests/live_player_test.cpp GUI_MAIN)
