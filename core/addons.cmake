# Add-ons and the per-profile records: the add-on protocol client, profiles and PINs, installed
# add-ons, library, watch progress, title lookup and series episodes, with their commands.

find_package(OpenSSL REQUIRED)

set(vt_addons_dir ${CMAKE_CURRENT_LIST_DIR}/src)
set(vt_addons_sources
  ${vt_addons_dir}/addons/lenient.cpp
  ${vt_addons_dir}/addons/manifest.cpp
  ${vt_addons_dir}/addons/entry.cpp
  ${vt_addons_dir}/addons/urls.cpp
  ${vt_addons_dir}/addons/manifest_cache.cpp
  ${vt_addons_dir}/addons/fetch.cpp
  ${vt_addons_dir}/addons/resources.cpp
  ${vt_addons_dir}/addons/installed.cpp
  ${vt_addons_dir}/addons/lookup.cpp
  ${vt_addons_dir}/repos/keys.cpp
  ${vt_addons_dir}/repos/profiles.cpp
  ${vt_addons_dir}/repos/library.cpp
  ${vt_addons_dir}/repos/progress.cpp
)
if(NOT VT_SCRATCH_LIBS AND TARGET vt_core_base)
  list(APPEND vt_addons_sources
    ${vt_addons_dir}/addons/commands.cpp
    ${vt_addons_dir}/repos/profile_commands.cpp
    ${vt_addons_dir}/repos/library_commands.cpp
    ${vt_addons_dir}/repos/context.cpp)
  if(TARGET vt_core_background)
    list(APPEND vt_addons_sources ${vt_addons_dir}/repos/states.cpp)
  endif()
endif()

add_library(vt_core_addons STATIC ${vt_addons_sources})
target_include_directories(vt_core_addons PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(vt_core_addons PUBLIC vt_core_headers PRIVATE OpenSSL::Crypto vt_warnings)
foreach(dep vt_core_base vt_core_stores vt_core_http vt_core_background ${VT_SCRATCH_LIBS})
  if(TARGET ${dep})
    target_link_libraries(vt_core_addons PUBLIC ${dep})
  endif()
endforeach()
set_property(GLOBAL APPEND PROPERTY VT_CORE_AREAS vt_core_addons)

# Tests of the pure readers and rules.
vt_test(addons_readers_test ${CMAKE_CURRENT_LIST_DIR}/tests/addons_readers_test.cpp LIBS vt_core_addons)
vt_test(profiles_test ${CMAKE_CURRENT_LIST_DIR}/tests/profiles_test.cpp LIBS vt_core_addons)
vt_test(library_test ${CMAKE_CURRENT_LIST_DIR}/tests/library_test.cpp LIBS vt_core_addons)
vt_test(progress_test ${CMAKE_CURRENT_LIST_DIR}/tests/progress_test.cpp LIBS vt_core_addons)
vt_test(addons_client_test
  ${CMAKE_CURRENT_LIST_DIR}/tests/addons_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/http_fake_web.cpp
  LIBS vt_core_addons vt_test_web)
if(TARGET vt_core_background)
  vt_test(addons_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/addons_core_test.cpp LIBS vt_core_addons)
  # The peer test needs the npm packages, so it is registered by hand behind the set-up fixture.
  add_executable(addons_peer_test ${CMAKE_CURRENT_LIST_DIR}/tests/addons_peer_test.cpp)
  target_link_libraries(addons_peer_test PRIVATE GTest::gtest GTest::gtest_main vt_warnings vt_core_addons vt_test_web)
  target_compile_definitions(addons_peer_test PRIVATE VT_ADDON_PEER_DIR="${CMAKE_BINARY_DIR}/peers/addon")
  add_test(NAME addons_peer_test COMMAND addons_peer_test)
  set_tests_properties(addons_peer_test PROPERTIES FIXTURES_REQUIRED addon_peer TIMEOUT 120)
endif()

# The stremio-addon-sdk peer: its npm packages are installed once into the build folder by a
# CTest fixture, so a fresh clone's `make test` sets it up by itself.
set(VT_ADDON_PEER_DIR ${CMAKE_BINARY_DIR}/peers/addon)
foreach(f package.json package-lock.json server.js)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tests/peers/addon/${f} ${VT_ADDON_PEER_DIR}/${f} COPYONLY)
endforeach()
find_program(VT_NPM npm)
add_test(NAME addons_peer_setup
  COMMAND ${CMAKE_COMMAND} -DPEER_DIR=${VT_ADDON_PEER_DIR} -DNPM=${VT_NPM}
          -P ${CMAKE_CURRENT_LIST_DIR}/tests/peers/addon/setup.cmake)
set_tests_properties(addons_peer_setup PROPERTIES FIXTURES_SETUP addon_peer TIMEOUT 600)
