# zelvora_symbols(<library> <variable> [<nm option>...]): sets <variable> to
# the symbols that nm --defined-only, with the options, lists for the shared
# library, in nm's order, each as "<type> <name>": nm's type letter is T, W
# or i for an exported function, t for a hidden one. NM, when set, is the nm
# to run. A library without a symbol table (stripped) has no symbols.
function(zelvora_symbols lib variable)
  if(NOT NM)
    find_program(NM nm)
    if(NOT NM)
      message(FATAL_ERROR "nm not found (binutils)")
    endif()
  endif()
  execute_process(COMMAND ${NM} ${ARGN} --defined-only ${lib}
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${lib}:\n${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(symbols "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* (. [^ ]+)$" "\\1" symbol "${line}")
    list(APPEND symbols "${symbol}")
  endforeach()
  set(${variable} ${symbols} PARENT_SCOPE)
endfunction()

# zelvora_exports(<library> <variable>): sets <variable> to the names that
# the shared library defines in its dynamic symbol table, in nm's order.
function(zelvora_exports lib variable)
  zelvora_symbols(${lib} symbols -D)
  list(TRANSFORM symbols REPLACE "^. " "")
  set(${variable} ${symbols} PARENT_SCOPE)
endfunction()
