# The live tab: the live TV model, the live routes and their player keys, the channel groups
# beside the guide grid, the programme dialog and the sources dialogs.
vt_app_sources(SOURCES
  live_tv.h live_tv.cpp
  live_route.h live_route.cpp
  live_keys.h live_keys.cpp)
vt_app_test(app_livetv_model_test tests/live_tv_test.cpp GUI_MAIN)
