# Stream text: release names, ranking, rows, the quality filter, play answers, episode order,
# with the core's regular-expression wrapper.

pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
find_package(ICU REQUIRED COMPONENTS uc)

set(vt_streams_dir ${CMAKE_CURRENT_LIST_DIR}/src)
add_library(vt_core_streams STATIC
  ${vt_streams_dir}/runtime/regex.cpp
  ${vt_streams_dir}/streams/patterns.cpp
  ${vt_streams_dir}/streams/text.cpp
  ${vt_streams_dir}/streams/traits.cpp
  ${vt_streams_dir}/streams/ranking.cpp
  ${vt_streams_dir}/streams/runtime_text.cpp
  ${vt_streams_dir}/streams/quality.cpp
  ${vt_streams_dir}/streams/rows.cpp
  ${vt_streams_dir}/streams/play_answer.cpp
  ${vt_streams_dir}/streams/commands.cpp
  ${vt_streams_dir}/episodes/compare_episodes.cpp)
target_link_libraries(vt_core_streams
  PUBLIC vt_core_addons vt_core_stores vt_core_platform_pieces vt_core_base
  PRIVATE PkgConfig::PCRE2 ICU::uc vt_warnings)
set_property(GLOBAL APPEND PROPERTY VT_CORE_AREAS vt_core_streams)

set(vt_streams_tests ${CMAKE_CURRENT_LIST_DIR}/tests/streams)
vt_test(streams_test
  ${vt_streams_tests}/regex_test.cpp
  ${vt_streams_tests}/traits_test.cpp
  ${vt_streams_tests}/ranking_test.cpp
  ${vt_streams_tests}/rows_test.cpp
  ${vt_streams_tests}/runtime_text_test.cpp
  ${vt_streams_tests}/episodes_order_test.cpp
  LIBS vt_core_streams)
target_compile_definitions(streams_test PRIVATE VT_STREAMS_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data/streams")
