# bench/ranking: rank_streams of 5,000 streams against bare PCRE2-JIT searches of the same texts.
if(TARGET vt_core_streams)
  add_executable(bench_ranking ${CMAKE_CURRENT_SOURCE_DIR}/ranking.cpp)
  target_link_libraries(bench_ranking PRIVATE vt_core_streams PkgConfig::PCRE2 vt_warnings)
  target_include_directories(bench_ranking PRIVATE ${CMAKE_SOURCE_DIR}/core/tests)
  target_compile_definitions(bench_ranking PRIVATE VT_STREAMS_NAMES="${CMAKE_SOURCE_DIR}/core/tests/data/streams/names")
  set_target_properties(bench_ranking PROPERTIES OUTPUT_NAME ranking)
endif()
