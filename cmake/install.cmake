# What `cmake --install` puts under the prefix: the public headers, the
# library and the reference T_ routines as archives, the three relocatable
# EC objects, the demos and samples, a CMake package (veska::veska,
# veska::tref) and a pkg-config file, all at the project's version.
include(CMakePackageConfigHelpers)

set(VESKA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/veska)
set(VESKA_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(TARGETS veska veska_tref_archive EXPORT veskaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(n 16 36 47)
  install(FILES $<TARGET_OBJECTS:relobj_${n}> DESTINATION ${CMAKE_INSTALL_LIBDIR}/veska
          RENAME relobj_${n}.o)
endforeach()

get_property(veska_programs GLOBAL PROPERTY VESKA_PROGRAM_TARGETS)
if(veska_programs)
  install(TARGETS ${veska_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT veskaTargets NAMESPACE veska:: DESTINATION ${VESKA_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/veskaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/veskaConfig.cmake
                              INSTALL_DESTINATION ${VESKA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/veskaConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/veskaConfig.cmake ${PROJECT_BINARY_DIR}/veskaConfigVersion.cmake
        DESTINATION ${VESKA_CMAKE_DIR})

# The .pc file finds its prefix from where it lies, so the installed tree
# can be moved. The library is static only: the C++ runtime it needs is in
# Libs, so `pkg-config --libs veska` alone links a C program.
file(RELATIVE_PATH VESKA_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${VESKA_PKGCONFIG_DIR}
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VESKA_PC_TO_PREFIX "${VESKA_PC_TO_PREFIX}")
list(TRANSFORM VESKA_RUNTIME_LIBS PREPEND "-l" OUTPUT_VARIABLE VESKA_PC_RUNTIME)
list(JOIN VESKA_PC_RUNTIME " " VESKA_PC_RUNTIME)
configure_file(${CMAKE_CURRENT_LIST_DIR}/veska.pc.in ${PROJECT_BINARY_DIR}/veska.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/veska.pc DESTINATION ${VESKA_PKGCONFIG_DIR})
