# One step of the installed-copy tests (see CMakeLists.txt), run by ctest as
# cmake -DSTEP=... -P install_test.cmake. Each step fails on the first
# command that fails, printing its output.

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The README's example: the first ```c block after "## Using the library".
function(extract_readme_example destination)
  file(READ ${SOURCE_DIR}/README.md readme)
  string(FIND "${readme}" "## Using the library" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md has no \"Using the library\" section")
  endif()
  string(SUBSTRING "${readme}" ${at} -1 readme)
  string(FIND "${readme}" "```c\n" begin)
  if(begin LESS 0)
    message(FATAL_ERROR "README.md's \"Using the library\" has no C example")
  endif()
  math(EXPR begin "${begin} + 5")
  string(SUBSTRING "${readme}" ${begin} -1 readme)
  string(FIND "${readme}" "```" end)
  string(SUBSTRING "${readme}" 0 ${end} example)
  file(WRITE ${destination} "${example}")
endfunction()

# The example prints its two results; anything else is a failure.
function(check_example program)
  run("${program}" ${program})
  if(NOT run_output MATCHES "signature of 128 bytes verified\n16 bytes encrypted, decrypted: Attack at dawn\n")
    message(FATAL_ERROR "${program} printed:\n${run_output}")
  endif()
endfunction()

function(pkg_config_flags out)
  if(NOT PKG_CONFIG)
    message(FATAL_ERROR "pkg-config not found")
  endif()
  set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/lib/pkgconfig)
  run("pkg-config" ${PKG_CONFIG} --cflags --libs veska)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

set(work ${WORK}/${STEP})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
  foreach(file include/veska.h include/veska/interface.h lib/libveska.a lib/libveska_tref.a
          lib/veska/relobj_16.o lib/veska/relobj_36.o lib/veska/relobj_47.o bin/demo_rsa
          bin/sample_rc4_intro lib/cmake/veska/veskaConfig.cmake
          lib/cmake/veska/veskaConfigVersion.cmake lib/pkgconfig/veska.pc)
    if(NOT EXISTS ${PREFIX}/${file})
      message(FATAL_ERROR "${file} was not installed")
    endif()
  endforeach()
elseif(STEP STREQUAL "readme_cmake")
  extract_readme_example(${work}/example.c)
  run("configuring against the package" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer
      -B ${work}/build -G ${GENERATOR} -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${PREFIX}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DEXAMPLE_SOURCE=${work}/example.c)
  run("building against the package" ${CMAKE_COMMAND} --build ${work}/build)
  check_example(${work}/build/example)
elseif(STEP STREQUAL "readme_pkgconfig")
  extract_readme_example(${work}/example.c)
  pkg_config_flags(flags)
  run("cc with pkg-config" ${CC} -std=c11 -Wall -Wextra -Werror ${work}/example.c ${flags}
      -o ${work}/example)
  check_example(${work}/example)
elseif(STEP STREQUAL "relobj")
  # Linked in front of the archive, the object defines what the archive's
  # member would: a duplicate symbol fails the link.
  pkg_config_flags(flags)
  foreach(n 16 36 47)
    run("linking relobj_${n}.o" ${CC} -std=c11 -DRELOBJ=${n} ${SOURCE_DIR}/tests/info/relobj_test.c
        ${PREFIX}/lib/veska/relobj_${n}.o ${flags} -o ${work}/relobj_${n})
    run("relobj_${n}" ${work}/relobj_${n})
  endforeach()
elseif(STEP STREQUAL "subproject")
  # Configured only (building would compile the library again): no target
  # beyond the library's, no package or program looked for.
  extract_readme_example(${work}/example.c)
  run("configuring as a subproject" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/subproject
      -B ${work}/build -G ${GENERATOR} -DCMAKE_C_COMPILER=${CC} -DVESKA_SOURCE=${SOURCE_DIR}
      -DEXAMPLE_SOURCE=${work}/example.c)
  file(READ ${work}/build/CMakeCache.txt cache)
  foreach(found GTest_DIR PKG_CONFIG_EXECUTABLE benchmark_DIR CLANG_FORMAT VESKA_VALGRIND)
    if(cache MATCHES "\n${found}:")
      message(FATAL_ERROR "as a subproject veska looked for ${found}")
    endif()
  endforeach()
  run("listing the targets" ${CMAKE_COMMAND} --build ${work}/build --target help)
  foreach(target veska veska_tref)
    if(NOT run_output MATCHES "(^|\n)${target}:")
      message(FATAL_ERROR "as a subproject the target ${target} is missing:\n${run_output}")
    endif()
  endforeach()
  foreach(target core_test demo_rsa veska_bench generate_f2m_ecs_info)
    if(run_output MATCHES "(^|\n)${target}:")
      message(FATAL_ERROR "as a subproject veska builds ${target}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown step ${STEP}")
endif()
