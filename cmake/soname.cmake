# The name a shared library is opened by (its SONAME), for the libraries
# the programs open only when a command needs them: library_soname(VAR
# NAME HINTS...) finds libNAME.so and reads the name from its dynamic
# section.
function(library_soname var name)
  find_library(${var}_FILE ${name} HINTS ${ARGN} REQUIRED)
  find_program(READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
  execute_process(COMMAND ${READELF} -d ${${var}_FILE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  string(REGEX MATCH "Library soname: \\[([^]]+)\\]" found "${dynamic}")
  if(failed OR NOT found)
    message(FATAL_ERROR "cannot read the soname of ${${var}_FILE}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
