# The shared HTTP client (libcurl's multi interface on one thread), the shared HTTP routines
# and the table of outside services' addresses.

find_package(OpenSSL REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

add_library(vt_core_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/http_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/http_text.cpp)
target_link_libraries(vt_core_http PUBLIC vt_core_base vt_core_headers PRIVATE PkgConfig::CURL OpenSSL::SSL vt_warnings)
set_property(GLOBAL APPEND PROPERTY VT_CORE_AREAS vt_core_http)

# Fake web services for tests: cpp-httplib in the test process, https with a CA made at test time.
find_package(ZLIB REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(vt_test_web INTERFACE)
target_link_libraries(vt_test_web INTERFACE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)

vt_test(http_test
  ${CMAKE_CURRENT_LIST_DIR}/tests/http_routines_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/http_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/http_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/http_endpoints_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/http_fake_web.cpp
  LIBS vt_core_http vt_test_web)
