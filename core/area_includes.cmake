# vt_check_area_includes(): checks at configure time that every area's `#include "x/..."` of
# another area names one of its DEPENDS and that each of its DEPENDS is included somewhere
# (scripts/check_area_includes.py), so the declared layers are the real ones. The start-up links
# every area; every area links runtime without naming it. The same check runs as a test, so an
# include added since the last configure fails the suite, and the check's own test plants wrong
# includes in a tree of its making.
function(vt_check_area_includes)
  get_property(targets GLOBAL PROPERTY VT_CORE_AREAS)
  set(text)
  foreach(target ${targets})
    string(REGEX REPLACE "^vt_core_" "" area ${target})
    get_property(depends GLOBAL PROPERTY VT_CORE_DEPENDS_${area})
    if(area STREQUAL "startup")
      set(depends "*")
    endif()
    list(JOIN depends " " depends)
    string(APPEND text "${area} ${depends}\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/area_depends.txt)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
  set(script ${CMAKE_SOURCE_DIR}/scripts/check_area_includes.py)
  set(sources ${CMAKE_CURRENT_SOURCE_DIR}/src)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} ${sources} ${file} runtime
                  OUTPUT_VARIABLE found RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "The core's includes and its areas' DEPENDS disagree:\n${found}")
  endif()
  add_test(NAME core_area_includes
           COMMAND ${Python3_EXECUTABLE} ${script} ${sources} ${file} runtime)
  add_test(NAME core_area_includes_check
           COMMAND ${Python3_EXECUTABLE} -m unittest -v area_includes_test
           WORKING_DIRECTORY ${VT_CORE_TESTS}/layout)
  set_tests_properties(core_area_includes_check PROPERTIES ENVIRONMENT
                       "PYTHONPATH=${CMAKE_SOURCE_DIR}/scripts;PYTHONDONTWRITEBYTECODE=1")
endfunction()
