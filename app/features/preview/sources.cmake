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
vt_app_quick_test(preview_web_test MAIN tests/web/preview_web_main.cpp QML tests/web XCB
  LIBS vt_app_testing Qt6::WebEngineQuick TIMEOUT 180)
vt_sanitizer_env(preview_web_test "ASAN_OPTIONS=new_delete_type_mismatch=0")
