# Prints the ten slowest tests of the last ctest run in a build, each with
# its time, its time limit and the share of the limit that it took:
#
#   cmake -DDIR=BUILD -DJUNIT=FILE -DLIMIT=SECONDS -P slowest_tests.cmake
#
# FILE is the run's report (ctest --output-junit); LIMIT the limit of the
# tests that set none (ctest --timeout).
cmake_minimum_required(VERSION 3.16)
foreach(var DIR JUNIT LIMIT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "slowest_tests.cmake: -D${var}=... is missing")
  endif()
endforeach()

# "SECONDS NAME" for each test of the report, the seconds zero-padded so
# that the text sorts as the numbers do.
file(READ ${JUNIT} report)
string(REGEX MATCHALL "<testcase name=\"[^\"]*\" classname=\"[^\"]*\" time=\"[0-9.]+\""
       cases "${report}")
set(times "")
foreach(case IN LISTS cases)
  string(REGEX MATCH "time=\"([0-9]+)\\.?([0-9]*)\"" t "${case}")
  set(whole ${CMAKE_MATCH_1})
  string(SUBSTRING "${CMAKE_MATCH_2}00" 0 2 fraction)
  string(LENGTH "${whole}" digits)
  while(digits LESS 8)
    string(PREPEND whole 0)
    math(EXPR digits "${digits} + 1")
  endwhile()
  string(REGEX REPLACE "<testcase name=\"([^\"]*)\".*" "\\1" name "${case}")
  string(REPLACE "&quot;" "\"" name "${name}")
  string(REPLACE "&apos;" "'" name "${name}")
  string(REPLACE "&lt;" "<" name "${name}")
  string(REPLACE "&gt;" ">" name "${name}")
  string(REPLACE "&amp;" "&" name "${name}")
  string(REPLACE ";" "," name "${name}")  # ";" would split the list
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
