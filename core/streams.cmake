# Stream text: release names, ranking, rows, the quality filter, play answers, episode order,
# with the core's regular-expression wrapper.

pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET GLOBAL libpcre2-8)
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
  ${vt_streams_tests}/commands_test.cpp
  LIBS vt_core_streams)
target_compile_definitions(streams_test PRIVATE VT_STREAMS_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data/streams")

# The stream-text fuzz target: with clang and VANTREL_FUZZ a libFuzzer program (seed it with
# tests/data/streams/names); in every build the same target replayed over the corpus and a
# fixed number of mutated inputs, as a test.
add_executable(streams_fuzz_replay ${vt_streams_tests}/fuzz_stream_text.cpp ${vt_streams_tests}/fuzz_replay.cpp)
target_link_libraries(streams_fuzz_replay PRIVATE vt_core_streams vt_warnings)
add_test(NAME streams_fuzz_replay
  COMMAND streams_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/tests/data/streams/names 2000)
set_tests_properties(streams_fuzz_replay PROPERTIES TIMEOUT 300)
if(VANTREL_FUZZ)
  # Boost 1.74 looks for clang's coroutines in <experimental/coroutine>, which libstdc++ lacks;
  # clang has the standard ones, so the core's sources are told so.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_definitions(BOOST_ASIO_HAS_CO_AWAIT=1)
  endif()
  target_compile_options(vt_core_streams PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  # clang 14 cannot emit a sanitized coroutine ("difference across sections"); the command
  # rows are no part of what is fuzzed.
  set_source_files_properties(${vt_streams_dir}/streams/commands.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
  add_executable(fuzz_stream_text ${vt_streams_tests}/fuzz_stream_text.cpp)
  target_compile_options(fuzz_stream_text PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_stream_text PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_stream_text PRIVATE vt_core_streams)
endif()
