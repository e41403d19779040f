# What the core last told the interface (AppState), the record views over it, and the shared
# date and time texts.
vt_app_sources(SOURCES
  records/read.h
  records/title.h records/title.cpp
  records/progress.h records/progress.cpp
  records/profile.h records/profile.cpp
  records/addon.h records/addon.cpp
  records/home_row.h records/home_row.cpp
  records/episodes.h records/episodes.cpp
  records/play_start.h records/play_start.cpp
  texts.h texts.cpp
  texts_qml.h texts_qml.cpp
  appstate.h appstate.cpp)
vt_app_test(app_state_test tests/appstate_test.cpp tests/records_test.cpp)
