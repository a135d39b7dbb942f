# zelvora_exports(<library> <variable>): sets <variable> to the names that
# the shared library defines in its dynamic symbol table, in nm's order.
# NM, when set, is the nm to run.
function(zelvora_exports lib variable)
  if(NOT NM)
    find_program(NM nm)
    if(NOT NM)
      message(FATAL_ERROR "nm not found (binutils)")
    endif()
  endif()
  execute_process(COMMAND ${NM} -D --defined-only ${lib}
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${lib}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${variable} ${names} PARENT_SCOPE)
endfunction()
