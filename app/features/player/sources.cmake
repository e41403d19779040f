# The integrated player: the media player on libmpv and its picture item, the playback session
# and the player screen.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv>=2.0)
find_package(Qt6 REQUIRED COMPONENTS OpenGL DBus)
# libmpv's headers only: the players open the library when first needed (mpv_api.h).
target_include_directories(app PRIVATE ${MPV_INCLUDE_DIRS})
target_link_libraries(app PRIVATE Qt6::OpenGL Qt6::DBus)

vt_app_sources(SOURCES
  media_player.h failed_player.h
  mpv_api.h mpv_api.cpp mpv_core.h mpv_player.h mpv_player.cpp
  redact.h redact.cpp
  player_surface.h player_surface.cpp
  movable_picture.h movable_picture.cpp
  player_rules.h player_rules.cpp
  best_stream.h best_stream.cpp
  property_notifier.h property_notifier.cpp
  playback_session.h playback_session.cpp playback_extras.cpp
  owned_timer.h owned_timer.cpp
  player_overlay.h player_overlay.cpp
  track_choices.h track_choices.cpp
  mini_player.h mini_player.cpp
  player_view.h player_view.cpp
  stream_info.h stream_info.cpp
  subtitle_sync.h subtitle_sync.cpp
  wake_lock.h wake_lock.cpp
  players.h players.cpp
  # The controls other features add beside the screen (casting, the watch party).
  player_extensions.h player_extensions.cpp
  QML
  PlayerScreen.qml PlayerControls.qml PlayerIconButton.qml PlayerSelectionRing.qml
  PlayerSeekBar.qml PlayerMenu.qml StreamInfoPanel.qml PlayerPauseView.qml PlayerErrorView.qml
  PlayerSkipButton.qml PlayerUpNextCard.qml PlayerTimingDialog.qml PlayerCorner.qml
  PlayerExtensionLayer.qml)
vt_app_test(app_player_test tests/player_rules_test.cpp tests/player_view_test.cpp
  tests/playback_session_test.cpp tests/player_overlay_test.cpp tests/track_choices_test.cpp
  tests/session_signals_test.cpp tests/mini_player_test.cpp GUI_MAIN)
# In a program of its own: whether libmpv is loaded depends on nothing before it having played.
vt_app_test(app_mpv_api_test tests/mpv_api_test.cpp GUI_MAIN)

# libmpv drawing into a Qt Quick window: under an X server of its own, with Mesa's software GL.
pkg_check_modules(PLAYER_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The core's table of outside services, to point each of them at a closed loopback port.
add_executable(app_player_play_test ${CMAKE_CURRENT_LIST_DIR}/tests/player_play_test.cpp
  ${CMAKE_SOURCE_DIR}/core/src/http/endpoints.cpp)
target_include_directories(app_player_play_test PRIVATE ${CMAKE_SOURCE_DIR}/core/src)
set_target_properties(app_player_play_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_player_play_test PRIVATE vt_app_testing GTest::gtest Qt6::Quick
  PkgConfig::PLAYER_HTTPLIB vt_warnings)
vt_test_definitions(app_player_play_test VT_DATA_DIR="${VT_DATA_DIR}"
  VT_BINARY_DIR="${CMAKE_BINARY_DIR}" VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_TORRENT_SCRIPTS="${CMAKE_SOURCE_DIR}/core/tests/torrent"
  VT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VT_SUBTITLES_PEER="${CMAKE_BINARY_DIR}/peers/addon/subtitles_addon.js")
add_dependencies(app_player_play_test appplugin vantrel_core)
add_test(NAME app_player_play_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_player_play_test>)
# The automatic sync's test runs our SDK subtitles add-on from the add-on peer's folder.
set_tests_properties(app_player_play_test PROPERTIES TIMEOUT 480 FIXTURES_REQUIRED addon_peer
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
# Software decoding and drawing keep about half a core busy (PROCESSORS counts quarters of one).
set_tests_properties(app_player_play_test PROPERTIES PROCESSORS 2)

# The player's face on real libmpv: layers, menus, panel and views written as PNGs, keys
# through the window, the sync's decoder and the wake lock on a private session bus.
add_executable(app_player_screen_test ${CMAKE_CURRENT_LIST_DIR}/tests/player_screen_test.cpp)
set_target_properties(app_player_screen_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_player_screen_test PRIVATE vt_app_testing GTest::gtest Qt6::Quick
  Qt6::DBus PkgConfig::PLAYER_HTTPLIB vt_warnings)
vt_test_definitions(app_player_screen_test VT_DATA_DIR="${VT_DATA_DIR}"
  VT_BINARY_DIR="${CMAKE_BINARY_DIR}" VT_FAKE_CORE_DIR="${CMAKE_BINARY_DIR}/app/testing/fake_core")
add_dependencies(app_player_screen_test appplugin vt_fake_core)
add_test(NAME app_player_screen_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_player_screen_test>)
set_tests_properties(app_player_screen_test PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")

# The corner over a page, by the remote's arrows through remote input, under Qt Quick Test.
vt_app_quick_test(player_quick_test MAIN tests/quick/player_quick_main.cpp QML tests/quick)

# The player in the program on the real core: the title page, a film played by keys to its end.
add_executable(app_player_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/player_core_test.cpp)
set_target_properties(app_player_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_player_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http Qt6::Quick Qt6::Test PkgConfig::PLAYER_HTTPLIB)
vt_test_definitions(app_player_core_test VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_DATA_DIR="${VT_DATA_DIR}" VT_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(app_player_core_test vantrel_core appplugin)
add_test(NAME app_player_core_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_player_core_test>)
set_tests_properties(app_player_core_test PROPERTIES TIMEOUT 240
  PROCESSORS 2 ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
