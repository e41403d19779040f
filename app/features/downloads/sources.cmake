# The downloads page and the debrid cloud page of the library, with the folder dialog.
vt_app_sources(SOURCES
  downloads_routes.h downloads_routes.cpp
  download_texts.h download_texts.cpp
  folder_picker.h folder_picker.cpp
  downloads_model.h downloads_model.cpp
  cloud_model.h cloud_model.cpp
  QML
  DownloadsScreen.qml
  DownloadRow.qml
  CloudScreen.qml
  CloudRow.qml)
vt_app_test(app_downloads_test tests/downloads_model_test.cpp tests/cloud_model_test.cpp GUI_MAIN)

# Both pages under Qt Quick Test with the fake core; PNGs under build/test-screens/.
vt_app_quick_test(downloads_quick_test MAIN tests/quick/downloads_quick_main.cpp QML tests/quick)

# Both pages on the real core, with a local file server and the TorBox fake.
add_executable(app_library_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/library_core_test.cpp
  $<TARGET_OBJECTS:vt_app_gui_main>)
set_target_properties(app_library_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_library_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http)
vt_test_definitions(app_library_core_test VT_STAGE_DIR="${VT_STAGE_DIR}")
add_dependencies(app_library_core_test vantrel_core vt_fake_core)
add_test(NAME app_library_core_test COMMAND app_library_core_test)
set_tests_properties(app_library_core_test PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
