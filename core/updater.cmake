# The updater: the update feed, the installer's download and verification, and its start.

add_library(vt_core_updater STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater_commands.cpp)
target_link_libraries(vt_core_updater PUBLIC vt_core_http vt_core_base PRIVATE vt_platform OpenSSL::Crypto vt_warnings)
set_property(GLOBAL APPEND PROPERTY VT_CORE_AREAS vt_core_updater)

vt_test(updater_test
  ${CMAKE_CURRENT_LIST_DIR}/tests/updater_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/updater_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/http_fake_web.cpp
  LIBS vt_core_updater vt_test_web vt_platform)
