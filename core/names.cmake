# vt_write_names(): the command and event names of include/names.def as one header a section,
# include/names/<area>.h, and include/names/all.h, written at configure time by
# scripts/write_names.py. They are written beside names.def (the folder is not tracked) so that
# they sit on the include path every user of the names already has, and a new name changes no
# compile command. names.def and the headers are configure dependencies: an edit of the list,
# or a header gone, reconfigures, and the script rewrites only the headers whose section
# changed, so only the files that include those are rebuilt.
function(vt_write_names)
  set(include ${CMAKE_CURRENT_SOURCE_DIR}/include)
  set(script ${CMAKE_SOURCE_DIR}/scripts/write_names.py)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} ${include}/names.def ${include}
                  OUTPUT_VARIABLE found RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "names.def has faults:\n${found}")
  endif()
  file(GLOB headers ${include}/names/*.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${include}/names.def ${script}
               ${headers})
  add_test(NAME core_names_headers_check
           COMMAND ${Python3_EXECUTABLE} -m unittest -v write_names_test
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout)
  set_tests_properties(core_names_headers_check PROPERTIES ENVIRONMENT
                       "PYTHONPATH=${CMAKE_SOURCE_DIR}/scripts;PYTHONDONTWRITEBYTECODE=1")
endfunction()
