# The core's platform pieces: the hardware-decoding probe, the link scheme registration and the
# remote-control log.

add_library(vt_core_platform_pieces STATIC
  src/hwdecode.cpp
  src/protocol.cpp
  src/remotes/log.cpp)
target_link_libraries(vt_core_platform_pieces PUBLIC vt_core_headers vt_platform PRIVATE vt_warnings)
set_property(GLOBAL APPEND PROPERTY VT_CORE_AREAS vt_core_platform_pieces)

vt_test(vt_core_platform_pieces_tests
  tests/hwdecode_test.cpp
  tests/protocol_test.cpp
  tests/remote_log_test.cpp
  tests/stores_support.cpp
  LIBS vt_core_platform_pieces vt_platform_fake)
