# Raw input records for the core's remote engine (no device reader yet).
target_sources(vt_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/raw_input.cpp)
