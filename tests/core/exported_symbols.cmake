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

execute_process(COMMAND ${NM} -g --defined-only -C ${ARCHIVE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ARCHIVE}")
endif()
string(REPLACE ";" "," listing "${listing}")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(stray)
set(seen 0)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; member lines only (not "file.o:" headers).
  if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR seen "${seen} + 1")
  # veska::..., and the vtables, type names, guards and thunks of its names.
  if(name MATCHES "^([a-z -]+ (for|to) )?veska::")
    continue()
  endif()
  # A function template's instance, its return type first (unoptimised
  # builds leave them out of line): "void veska::ct::CopyIf<...>(...)".
  if(name MATCHES "[>a-z] veska::[A-Za-z0-9_:]+<[^()]*>\\(")
    continue()
  endif()
  if(name IN_LIST public)
    continue()
  endif()
  # AddressSanitizer's indicators for its own checks of the names above.
  if(name MATCHES "^__odr_asan[._]")
    continue()
  endif()
  list(APPEND stray "${name}")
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
