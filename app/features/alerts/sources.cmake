# Episode alerts and the desktop notifier they show through.
vt_app_sources(SOURCES
  episode_alerts.h episode_alerts.cpp
  desktop_notifier.h desktop_notifier.cpp)
vt_app_test(app_alerts_test tests/episode_alerts_test.cpp GUI_MAIN)
