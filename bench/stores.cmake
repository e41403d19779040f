# bench/stores: the record store against nlohmann's parse, dump and a raw write of one document.
add_executable(bench_stores ${CMAKE_CURRENT_LIST_DIR}/stores.cpp)
target_link_libraries(bench_stores PRIVATE vt_core_stores vt_warnings)
set_target_properties(bench_stores PROPERTIES OUTPUT_NAME stores)
