# The stream list, the best-stream starter with the stream tokens, downloads of a stream, and
# the player's route, which the stream list and the title page open.
vt_app_sources(SOURCES
  streams_route.h streams_route.cpp
  player_route.h player_route.cpp
  title_env.h title_env.cpp
  play_starter.h play_starter.cpp
  start_download.h start_download.cpp
  stream_view.h stream_view.cpp
  streams_model.h streams_model.cpp
  QML
  StreamsScreen.qml
  StreamCardBox.qml
  StreamRow.qml
  StreamSectionHeader.qml)
vt_app_test(app_streams_test tests/play_starter_test.cpp tests/streams_model_test.cpp GUI_MAIN)
