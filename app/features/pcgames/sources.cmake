include(${CMAKE_CURRENT_LIST_DIR}/signin.cmake)
