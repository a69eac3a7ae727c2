# Fails when libveska.a defines a global symbol that is neither a name the
# public headers declare nor inside namespace veska: an internal name left
# global can clash with a name of the application or another library.
#
#   cmake -DNM=<nm> -DARCHIVE=<libveska.a> -DINCLUDE_DIR=<include> -P exported_symbols.cmake

cmake_minimum_required(VERSION 3.25)

# Names the public headers declare: functions and extern objects.
file(GLOB_RECURSE headers ${INCLUDE_DIR}/*.h)
set(public)
foreach(header IN LISTS headers)
  file(READ ${header} text)
  # Comments and preprocessor lines go; what is left splits into statements.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
  string(REGEX REPLACE "(^|\n)#[^\n]*" "\n" text "${text}")
  string(REPLACE "extern \"C\" {" " " text "${text}")
  string(REPLACE "\n" " " text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE ";" "\n" text "${text}")
  string(REGEX MATCHALL "[^\n]+" statements "${text}")
  foreach(statement IN LISTS statements)
    string(STRIP "${statement}" statement)
    string(REGEX REPLACE "^}+ *" "" statement "${statement}")
    if(statement MATCHES "^typedef")
      continue()
    endif()
    if(statement MATCHES "^[A-Za-z_][A-Za-z0-9_ ]*[ *]([A-Za-z_][A-Za-z0-9_]*) *\\(")
      list(APPEND public ${CMAKE_MATCH_1})
    elseif(statement MATCHES "^extern [A-Za-z0-9_ *]*[ *]([A-Za-z_][A-Za-z0-9_]*)$")
      list(APPEND public ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(LENGTH public count)
if(count LESS 100)
  message(FATAL_ERROR "read only ${count} public names from ${INCLUDE_DIR}")
endif()

# The mangled names decide (a demangled name may put a return type or
# template arguments before its own scope); the demangled ones, in the same
# order, name the strays.
execute_process(COMMAND ${NM} -g --defined-only ${ARCHIVE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
execute_process(COMMAND ${NM} -g --defined-only -C ${ARCHIVE}
                OUTPUT_VARIABLE readable RESULT_VARIABLE status_readable)
if(NOT status EQUAL 0 OR NOT status_readable EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ARCHIVE}")
endif()
foreach(var listing readable)
  string(REPLACE ";" "," ${var} "${${var}}")
  string(REGEX MATCHALL "[^\n]+" ${var} "${${var}}")
endforeach()
list(LENGTH listing lines)
list(LENGTH readable readable_lines)
if(NOT lines EQUAL readable_lines)
  message(FATAL_ERROR "${NM} listed ${ARCHIVE} in two lengths")
endif()
set(stray)
set(seen 0)
foreach(line shown IN ZIP_LISTS listing readable)
  # "<address> <type> <name>"; member lines only (not "file.o:" headers).
  if(NOT line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.*)$")
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  math(EXPR seen "${seen} + 1")
  # veska::... (functions, objects, template instances), and the vtables,
  # type names, guard variables, local statics and thunks of its names.
  if(name MATCHES "^_Z(T[VSIT]|GV|Th[n0-9]+_|Tv[n0-9_]+|Z)*N[rVKRO]*5veska")
    continue()
  endif()
  # The standard library's inline templates instantiated for the library
  # (unoptimised builds leave them out of line): weak, one copy kept at link.
  if(type MATCHES "^[WVu]$" AND name MATCHES "^_ZN?[rVKRO]*(St|9__gnu_cxx)")
    continue()
  endif()
  # The type descriptions of function types that clang's function-type
  # check (UndefinedBehaviorSanitizer) emits for calls through pointers:
  # weak, one copy kept at link.
  if(type STREQUAL "V" AND name MATCHES "^_ZT[IS]F")
    continue()
  endif()
  if(name IN_LIST public)
    continue()
  endif()
  # AddressSanitizer's indicators for its own checks of the names above.
  if(name MATCHES "^__odr_asan[._]")
    continue()
  endif()
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" shown "${shown}")
  list(APPEND stray "${shown}")
endforeach()
if(seen EQUAL 0)
  message(FATAL_ERROR "no defined symbols in ${ARCHIVE}")
endif()
if(stray)
  list(REMOVE_DUPLICATES stray)
  list(JOIN stray "\n  " text)
  message(FATAL_ERROR "global symbols outside namespace veska that the public headers do not declare:\n  ${text}")
endif()
message(STATUS "${seen} defined global symbols, all public or in namespace veska")
