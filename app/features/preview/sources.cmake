# The hover preview: the card beside a poster the user rests on, with the muted trailer in the
# one shared web view.
vt_app_sources(SOURCES
  trailer_view.h trailer_view.cpp
  hover_preview.h hover_preview.cpp
  QML
  PreviewLayer.qml
  PreviewCard.qml
  PreviewWebView.qml)
vt_app_test(app_preview_test tests/hover_preview_test.cpp GUI_MAIN LIBS Qt6::Quick)

# The preview card in a window with the fake core: opening beside a poster on either side, as
# PNGs under build/test-screens/.
vt_app_quick_test(preview_quick_test MAIN tests/preview_quick_main.cpp QML tests/quick)

# The muted trailer in the real web view from a local embed page, under Xvfb with software GL.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineQuick)
add_executable(preview_web_test ${CMAKE_CURRENT_LIST_DIR}/tests/web/preview_web_main.cpp)
set_target_properties(preview_web_test PROPERTIES AUTOMOC ON)
target_link_libraries(preview_web_test PRIVATE app vt_app_testing Qt6::QuickTest Qt6::Quick
  Qt6::WebEngineQuick vt_warnings)
target_compile_definitions(preview_web_test PRIVATE
  QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/web" VT_DATA_DIR="${VT_DATA_DIR}")
vt_tree_paths(${CMAKE_CURRENT_LIST_DIR}/tests/web/preview_web_main.cpp)
add_dependencies(preview_web_test appplugin vt_fake_core)
add_test(NAME preview_web_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:preview_web_test>)
set_tests_properties(preview_web_test PROPERTIES TIMEOUT 180 LABELS "display;realtime"
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;QTWEBENGINE_DISABLE_SANDBOX=1")
vt_sanitizer_env(preview_web_test "ASAN_OPTIONS=new_delete_type_mismatch=0")
