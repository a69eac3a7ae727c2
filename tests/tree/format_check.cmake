# Fails when a C or C++ file under src/, include/, programs/ or tests/ is not
# laid out as .clang-format says. Run: cmake -DCLANG_FORMAT=... -DROOT=... -P
file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/src/*.c ${ROOT}/src/*.cpp ${ROOT}/src/*.h
     ${ROOT}/include/*.h
     ${ROOT}/programs/*.c ${ROOT}/programs/*.cpp ${ROOT}/programs/*.h
     ${ROOT}/tests/*.c ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h)
list(SORT files)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE result ERROR_VARIABLE messages)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${messages}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(JOIN names "\n  " shown)
  message(FATAL_ERROR "not formatted (run clang-format -i on them):\n  ${shown}")
endif()
