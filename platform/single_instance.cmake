# Link forwarding between two starts: a private Unix-domain socket named after the window class.
find_package(tl-expected REQUIRED)
target_sources(vt_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/single_instance.cpp)
target_link_libraries(vt_platform PUBLIC tl::expected)
