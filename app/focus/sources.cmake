# Directional focus (the one engine, FocusNav), the focus over a Qt Quick window that input
# drives, page focus keeping and the input mode.
vt_app_sources(SOURCES
  focusnav.h focusnav.cpp
  quick_focus.h quick_focus.cpp
  focus_follower.h focus_follower.cpp
  page_focus.h page_focus.cpp
  inputmode.h inputmode.cpp
  QML
  FocusSurface.qml)
vt_app_test(app_focus_test tests/quick_focus_test.cpp tests/focus_views_test.cpp GUI_MAIN)
