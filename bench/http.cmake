# bench/http: 2,000 GETs of a 10 KiB JSON body through http::get_json, 32 at a time, against the
# same requests made by curl's command-line tool (--parallel --parallel-max 32).
add_executable(bench_http ${CMAKE_CURRENT_LIST_DIR}/http.cpp)
target_link_libraries(bench_http PRIVATE vt_core_http vt_test_web vt_warnings)
set_target_properties(bench_http PROPERTIES OUTPUT_NAME http)
