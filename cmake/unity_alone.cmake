# Test files that compile alone rather than in a unit with their neighbours (vt_unity in
# VantrelBuild.cmake), as paths from the top of the tree. Each file here gives a file-local
# name (a fixed clock, a table's row type, a rig, a sample) that a file before it in the same unit
# gives too.
set(VT_UNITY_ALONE
  app/features/details/tests/dialogs_test.cpp                # progress()
  app/features/external/tests/player_external_test.cpp       # test::Rig
  app/features/settings/tests/integration_settings_test.cpp  # kNow
  app/features/streams/tests/streams_model_test.cpp          # kFilm
  app/focus/tests/focus_views_test.cpp                       # scene
  app/input/tests/remote_devices_test.cpp                    # Rig
  core/tests/livetv/catchup_test.cpp                         # kNow
  core/tests/livetv/channels_test.cpp                        # entry()
  core/tests/remotes/engine_test.cpp                         # Rig
  core/tests/remotes/pad_poll_test.cpp                       # Case, kCases
  core/tests/retro/assets_test.cpp                           # kDebianCore
  core/tests/retro/control_test.cpp                          # kStarted
  core/tests/retro/thumbnails_test.cpp                       # fixed_now()
  core/tests/runtime/clock_test.cpp                          # sleep_then()
  core/tests/streams/rows_test.cpp                           # TorrentDirect
  player/tests/headless/probe_test.cpp                       # kPlayer
  base/tests/messages_test.cpp                       # Refused
)
