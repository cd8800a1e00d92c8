# cmake -DBUILD=<build folder> -DTARGET=<target> -DNAMES=<macro>,<macro>,... -P ExpectQtChecksRefused.cmake
# Builds TARGET, a file of the tests that uses each of NAMES, and passes only when that fails
# with every one of them refused by name as a poisoned identifier.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET}
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE result)
if(result EQUAL 0)
  message(FATAL_ERROR "A file of the tests that uses Qt Test's checks compiled: they would pass silently when they fail.")
endif()
string(REPLACE "," ";" NAMES "${NAMES}")
set(missing "")
foreach(name IN LISTS NAMES)
  string(FIND "${said}" "attempt to use poisoned \"${name}\"" at)
  if(at EQUAL -1)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "Qt Test checks that a file of the tests may still use: ${missing}\n${said}")
endif()
list(LENGTH NAMES count)
message(STATUS "${count} Qt Test checks are refused in the tests.")
