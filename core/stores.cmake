# The record store, the preferences store, the one save routine and the shared records.

find_package(ICU REQUIRED COMPONENTS uc)

add_library(vt_core_stores STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/save.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/store/strict_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/store/store_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/store/record_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/prefs/prefs_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/prefs/prefs_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/models/media.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/models/accounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/models/features.cpp)
target_link_libraries(vt_core_stores PUBLIC vt_core_base vt_core_headers ICU::uc PRIVATE vt_warnings)
set_property(GLOBAL APPEND PROPERTY VT_CORE_AREAS vt_core_stores)

vt_test(stores_test
  ${CMAKE_CURRENT_LIST_DIR}/tests/stores_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/stores_save_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/stores_records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/stores_prefs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/stores_models_test.cpp
  LIBS vt_core_stores)
target_compile_definitions(stores_test PRIVATE VT_STORES_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data/stores")
if(COMMAND vt_core_pch)
  vt_core_pch(vt_core_stores)
  vt_core_pch(stores_test)
endif()

# The stores inside a started core.
vt_test(stores_app_test
  ${CMAKE_CURRENT_LIST_DIR}/tests/stores_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/stores_app_test.cpp
  LIBS vt_core_app)
target_compile_definitions(stores_app_test PRIVATE VT_STORES_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data/stores")
