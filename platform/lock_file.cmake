# The exclusive lock on the data folder that the core takes at start-up.
find_package(tl-expected REQUIRED)
target_sources(vt_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/lock_file.cpp)
target_link_libraries(vt_platform PUBLIC tl::expected)
