# The downloads page and the debrid cloud page of the library, with the folder dialog.
vt_app_sources(SOURCES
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
add_executable(downloads_quick_test ${CMAKE_CURRENT_LIST_DIR}/tests/quick/downloads_quick_main.cpp)
set_target_properties(downloads_quick_test PROPERTIES AUTOMOC ON)
target_link_libraries(downloads_quick_test PRIVATE app Qt6::QuickTest Qt6::Quick vt_warnings vt_quick_setup)
target_compile_definitions(downloads_quick_test PRIVATE
  QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/quick"
  VT_DATA_DIR="${VT_DATA_DIR}"
  VT_BINARY_DIR="${CMAKE_BINARY_DIR}"
  VT_FAKE_CORE_DIR="${CMAKE_BINARY_DIR}/app/testing/fake_core")
add_dependencies(downloads_quick_test vt_fake_core appplugin)
add_test(NAME downloads_quick_test COMMAND downloads_quick_test)
set_tests_properties(downloads_quick_test PROPERTIES TIMEOUT 300
  ENVIRONMENT "${VT_QUICK_TEST_ENV}")

# Both pages on the real core, with a local file server and the TorBox fake.
add_executable(app_library_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/library_core_test.cpp
  $<TARGET_OBJECTS:vt_app_gui_main>)
set_target_properties(app_library_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_library_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http)
target_compile_definitions(app_library_core_test PRIVATE VT_STAGE_DIR="${VT_STAGE_DIR}")
add_dependencies(app_library_core_test vantrel_core vt_fake_core)
add_test(NAME app_library_core_test COMMAND app_library_core_test)
set_tests_properties(app_library_core_test PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
