# The Account and Integrations pages: the account link, Stremio, Trakt and SIMKL, the MDBList
# and Gemini keys and the Discord row; their view models on the interface's core link and clock.
vt_app_sources(SOURCES
  sign_in_texts.h sign_in_texts.cpp
  link_code_model.h link_code_model.cpp
  account_settings_model.h account_settings_model.cpp
  integration_settings_model.h integration_settings_model.cpp
  QML
  AccountSettings.qml
  VantrelPanel.qml
  LinkCode.qml
  StremioPanel.qml
  IntegrationSettings.qml
  ServicePanel.qml
  KeyPanel.qml)
vt_app_test(app_account_settings_test tests/account_settings_test.cpp
  tests/integration_settings_test.cpp GUI_MAIN)

# Both pages under Qt Quick Test with the fake core scripting the states; PNGs under
# build/test-screens/.
vt_app_quick_test(account_settings_quick_test MAIN tests/accounts/accounts_quick_main.cpp
  QML tests/accounts)

# "--settings account" and "--settings integrations" on the real core in build/stage, every web
# address on loopback with the account, Stremio, Trakt, MDBList and Gemini fakes, under an X
# server of its own.
add_executable(app_account_settings_core_test
  ${CMAKE_CURRENT_LIST_DIR}/tests/account_settings_core_test.cpp)
set_target_properties(app_account_settings_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_account_settings_core_test PRIVATE GTest::gtest vt_warnings
  vt_app_testing vt_core_test_support vt_core_http)
vt_test_definitions(app_account_settings_core_test
  VT_STAGE_DIR="${VT_STAGE_DIR}" VT_DATA_DIR="${VT_DATA_DIR}" VT_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(app_account_settings_core_test vantrel_core appplugin)
# One process a page: a program starts on the section its "--settings" names.
foreach(page account integrations)
  add_test(NAME app_account_settings_core_test_${page}
    COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_account_settings_core_test>
      --gtest_filter=*.${page}_*)
  set_tests_properties(app_account_settings_core_test_${page} PROPERTIES TIMEOUT 240
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
endforeach()
