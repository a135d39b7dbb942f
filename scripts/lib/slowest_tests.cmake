# Prints the ten slowest tests of a ctest run in a build, each with its
# time, its time limit and the share of the limit that it took:
#
#   cmake -DDIR=BUILD -DLOG=FILE -DLIMIT=SECONDS -P slowest_tests.cmake
#
# FILE holds what the run printed (with -T memcheck too, which writes no
# JUnit report); LIMIT is the limit of the tests that set none (ctest
# --timeout).
cmake_minimum_required(VERSION 3.16)
foreach(var DIR LOG LIMIT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "slowest_tests.cmake: -D${var}=... is missing")
  endif()
endforeach()

# "SECONDS NAME" for each test that the run ended, from its line
# " 12/447 Test  #15: NAME ......   Passed    0.03 sec", the seconds
# zero-padded so that the text sorts as the numbers do.
file(STRINGS ${LOG} ended REGEX "#[0-9]+: .* [0-9]+\\.[0-9]+ sec$")
set(times "")
foreach(line IN LISTS ended)
  string(REGEX MATCH "#[0-9]+: (.+) \\.+ +[^ ]+ +([0-9]+)\\.([0-9]+) sec$" t
         "${line}")
  set(name "${CMAKE_MATCH_1}")
  set(whole ${CMAKE_MATCH_2})
  string(SUBSTRING "${CMAKE_MATCH_3}00" 0 2 fraction)
  string(LENGTH "${whole}" digits)
  while(digits LESS 8)
    string(PREPEND whole 0)
    math(EXPR digits "${digits} + 1")
  endwhile()
  list(APPEND times "${whole}.${fraction} ${name}")
endforeach()
list(SORT times ORDER DESCENDING)
list(SUBLIST times 0 10 slowest)

# The limits of the tests that set one: in ctest's listing a test's name
# comes before its properties, where a limit is a TIMEOUT.
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${DIR}
                        --show-only=json-v1
  OUTPUT_VARIABLE json RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "slowest_tests.cmake: ctest --show-only failed")
endif()
string(REPLACE ";" "," json "${json}")
string(REGEX MATCHALL
       "\n      \"name\" : \"[^\n]*\"|\"TIMEOUT\",\n *\"value\" : [0-9]+"
       lines "${json}")
set(limited "")
set(limits "")
foreach(line IN LISTS lines)
  if(line MATCHES "\"name\" : \"(.*)\"$")
    set(test "${CMAKE_MATCH_1}")
  elseif(line MATCHES "([0-9]+)$")
    list(APPEND limited "${test}")
    list(APPEND limits "${CMAKE_MATCH_1}")
  endif()
endforeach()

foreach(line IN LISTS slowest)
  string(REGEX MATCH "^0*([0-9]+)\\.([0-9]*) (.*)" parts "${line}")
  set(whole ${CMAKE_MATCH_1})
  set(seconds ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  set(name "${CMAKE_MATCH_3}")
  set(limit ${LIMIT})
  list(FIND limited "${name}" at)
  if(at GREATER -1)
    list(GET limits ${at} limit)
  endif()
  math(EXPR percent "100 * ${whole} / ${limit}")
  message("  ${seconds} s of ${limit} s (${percent} %)  ${name}")
endforeach()
