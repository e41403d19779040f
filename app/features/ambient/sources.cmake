# The screensaver: its controller with the application-wide key handler, the host around the
# page stack (idle check, pointer, slides) and the slideshow.
vt_app_sources(SOURCES
  ambient_controller.h ambient_controller.cpp
  ambient_host_model.h ambient_host_model.cpp
  ambient_slideshow_model.h ambient_slideshow_model.cpp
  QML
  AmbientHost.qml
  AmbientSlideshow.qml)
vt_app_test(app_ambient_test tests/ambient_test.cpp GUI_MAIN LIBS Qt6::Quick vt_core_test_support)

# The screensaver's views under Qt Quick Test with the fake core: real keys through remote
# input, and the slide's PNG under build/test-screens/.
vt_app_quick_test(ambient_quick_test MAIN tests/ambient_quick_main.cpp QML tests/quick)

# The application root with the real core in build/stage and a local add-on, under Xvfb.
vt_app_display_test(app_ambient_core_test SOURCES tests/ambient_core_test.cpp)
