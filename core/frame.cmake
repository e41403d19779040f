# vt_core_base: the frame every area builds on (async toolkit, JSON, argument readers, bridge,
# command table and dispatcher, set-once cells).
#
# Precompiled headers: vt_core_base precompiles the heavy headers (Asio, nlohmann/json) once.
# Other area libraries reuse that PCH with vt_core_pch(<target>) instead of compiling their own.
# Executables are built as PIE, which a -fPIC PCH cannot serve, so vt_core_pch leaves them alone
# (a test is one or two files; its own PCH would cost more than it saves).

set(vt_frame_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(vt_core_base STATIC
  ${vt_frame_dir}/src/async.cpp
  ${vt_frame_dir}/src/json.cpp
  ${vt_frame_dir}/src/utf8.cpp
  ${vt_frame_dir}/src/args.cpp
  ${vt_frame_dir}/src/bridge.cpp
  ${vt_frame_dir}/src/lib.cpp
  ${vt_frame_dir}/src/outcome.cpp)
target_link_libraries(vt_core_base PUBLIC vt_core_headers PRIVATE vt_warnings)
target_precompile_headers(vt_core_base PRIVATE
  <utility>
  <boost/asio/any_io_executor.hpp>
  <boost/asio/awaitable.hpp>
  <boost/asio/co_spawn.hpp>
  <boost/asio/detached.hpp>
  <boost/asio/steady_timer.hpp>
  <boost/asio/use_awaitable.hpp>
  <nlohmann/json.hpp>
  <tl/expected.hpp>)

function(vt_core_pch target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
    target_precompile_headers(${target} REUSE_FROM vt_core_base)
  endif()
endfunction()

set_property(GLOBAL APPEND PROPERTY VT_CORE_AREAS vt_core_base)
list(APPEND VT_CORE_APP_SOURCES
  ${vt_frame_dir}/src/app.cpp
  ${vt_frame_dir}/src/commands.cpp)

# Tests of the frame. The exports tests load the staged libvantrel_core.so, as the interface does.
vt_test(vt_async_test ${vt_frame_dir}/tests/async_test.cpp LIBS vt_core_base)
vt_test(vt_frame_readers_test ${vt_frame_dir}/tests/frame_readers_test.cpp LIBS vt_core_base)
vt_test(vt_frame_bridge_test ${vt_frame_dir}/tests/frame_bridge_test.cpp LIBS vt_core_base)
vt_test(vt_frame_dispatch_test ${vt_frame_dir}/tests/frame_dispatch_test.cpp LIBS vt_core_base)
vt_test(vt_frame_exports_test ${vt_frame_dir}/tests/frame_exports_test.cpp
  LIBS vt_core_headers ${CMAKE_DL_LIBS})
add_dependencies(vt_frame_exports_test vantrel_core)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME vt_exports_ctypes
  COMMAND Python3::Interpreter ${vt_frame_dir}/tests/exports_ctypes_test.py)
set_tests_properties(vt_exports_ctypes PROPERTIES TIMEOUT 60 ENVIRONMENT "VT_STAGE_DIR=${VT_STAGE_DIR}")
