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
add_executable(app_ambient_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/ambient_core_test.cpp)
set_target_properties(app_ambient_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_ambient_core_test PRIVATE GTest::gtest vt_app_testing vt_core_http
  vt_core_test_support vt_warnings)
target_compile_definitions(app_ambient_core_test PRIVATE VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_DATA_DIR="${VT_DATA_DIR}")
add_dependencies(app_ambient_core_test vantrel_core appplugin)
add_test(NAME app_ambient_core_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_ambient_core_test>)
set_tests_properties(app_ambient_core_test PROPERTIES TIMEOUT 240 LABELS "display;realtime"
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
