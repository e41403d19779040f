# bench/library: progress.save end to end and one republishing pass on a big profile.
if(TARGET vt_core_addons AND TARGET vt_core_background)
  add_executable(bench_library ${CMAKE_CURRENT_SOURCE_DIR}/library.cpp)
  target_link_libraries(bench_library PRIVATE vt_core_addons vt_warnings)
  target_include_directories(bench_library PRIVATE ${CMAKE_SOURCE_DIR}/core/tests)
  set_target_properties(bench_library PROPERTIES OUTPUT_NAME library)
endif()
