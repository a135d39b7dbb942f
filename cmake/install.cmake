# cmake --install, in components that the packages take one each:
#   sdk      the SDK headers under include/zelvora/ (base/, udf/, the
#            engine bindings in udf/bindings/ and udf/engines/, DuckDB's
#            extension API in duckdb/), the CMake
#            package ZelvoraUDF (target Zelvora::sdk, zelvora_add_udf() and
#            the sources its modules compile) and the pkg-config module
#            zelvora-udf, both under share/ as the SDK is the same on every
#            architecture
#   host     the reference host zelvora-udf-host
#   library  libjson_array_sort.so in the host engine's UDF directory,
#            ZELVORA_UDF_DIR
#   sqlite   the SQLite extension in ZELVORA_SQLITE_DIR
# The engines' modules add postgresql, mariadb and duckdb, which the default
# install leaves out.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELVORA_UDF_DIR ${CMAKE_INSTALL_LIBDIR}/zelvora-udf CACHE PATH
    "Where the host engine finds UDF libraries, under the prefix")
set(ZELVORA_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/zelvora)
install(DIRECTORY include/base include/udf
        DESTINATION ${ZELVORA_INCLUDE_DIR} COMPONENT sdk)
install(TARGETS zelvora_sdk EXPORT ZelvoraUDFTargets
        INCLUDES DESTINATION ${ZELVORA_INCLUDE_DIR})
install(TARGETS json_array_sort LIBRARY DESTINATION ${ZELVORA_UDF_DIR}
        COMPONENT library)
install(TARGETS zelvora-udf-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT host)

set(ZELVORA_CMAKE_DIR ${CMAKE_INSTALL_DATADIR}/cmake/ZelvoraUDF)
install(EXPORT ZelvoraUDFTargets NAMESPACE Zelvora::
        DESTINATION ${ZELVORA_CMAKE_DIR} COMPONENT sdk)
configure_package_config_file(cmake/ZelvoraUDFConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZelvoraUDFConfig.cmake
  INSTALL_DESTINATION ${ZELVORA_CMAKE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/ZelvoraUDFConfigVersion.cmake
  VERSION ${ZELVORA_UDF_LIBRARY_VERSION} COMPATIBILITY SameMajorVersion
  ARCH_INDEPENDENT)
# zelvora_add_udf() and its scripts, the engine bindings' among them.
file(GLOB zelvora_cmake_files ${PROJECT_SOURCE_DIR}/cmake/ZelvoraUDF*.cmake)
install(FILES ${PROJECT_BINARY_DIR}/ZelvoraUDFConfig.cmake
              ${PROJECT_BINARY_DIR}/ZelvoraUDFConfigVersion.cmake
              ${zelvora_cmake_files}
        DESTINATION ${ZELVORA_CMAKE_DIR} COMPONENT sdk)
# The sources that an author's build compiles for its modules: the pool's
# bodies, which a module needs as the host of its calls.
install(FILES host/mem_pool.cc
        DESTINATION ${ZELVORA_CMAKE_DIR}/src COMPONENT sdk)
# What zelvora_add_udf_tests() runs: the case runner and the DuckDB client,
# which an author's build compiles, and the scripts that start the engines.
install(FILES cmake/engines/udf_cases.cc cmake/engines/duckdb_sqltest.cc
              cmake/engines/postgresql_server.sh cmake/engines/mariadb_server.sh
              cmake/engines/server_logs.sh
        DESTINATION ${ZELVORA_CMAKE_DIR}/engines COMPONENT sdk)
install(PROGRAMS cmake/engines/run_cases.sh
        DESTINATION ${ZELVORA_CMAKE_DIR}/engines COMPONENT sdk)

# For DuckDB extensions: the footer writer, which an author's build compiles
# as a host tool, and DuckDB's C extension API headers (MIT-licensed, which
# no distribution packages) with DuckDB's license beside them, when the
# build has them.
install(FILES cmake/src/duckdb_append_footer.cc
        DESTINATION ${ZELVORA_CMAKE_DIR}/src COMPONENT sdk
        RENAME duckdb_append_footer.cc)
set(zelvora_duckdb_headers ${ZELVORA_DUCKDB_CACHE}/1.4.4/include)
if(EXISTS ${zelvora_duckdb_headers}/duckdb_extension.h)
  install(FILES ${zelvora_duckdb_headers}/duckdb.h
                ${zelvora_duckdb_headers}/duckdb_extension.h
                third_party/duckdb/LICENSE
          DESTINATION ${ZELVORA_INCLUDE_DIR}/duckdb COMPONENT sdk)
endif()

# The .pc file finds the prefix from its own place, so the tree can be
# installed anywhere (cmake --install --prefix) or moved.
set(ZELVORA_PC_DIR ${CMAKE_INSTALL_DATADIR}/pkgconfig)
file(RELATIVE_PATH ZELVORA_PC_TO_PREFIX /prefix/${ZELVORA_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" ZELVORA_PC_TO_PREFIX "${ZELVORA_PC_TO_PREFIX}")
configure_file(cmake/zelvora-udf.pc.in ${PROJECT_BINARY_DIR}/zelvora-udf.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zelvora-udf.pc
        DESTINATION ${ZELVORA_PC_DIR} COMPONENT sdk)
