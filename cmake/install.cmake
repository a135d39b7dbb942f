# cmake --install: the SDK headers, the UDF library, the reference host, and
# the SDK as a CMake package (ZelvoraUDF, target Zelvora::sdk) and a
# pkg-config module (zelvora-udf).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(DIRECTORY include/base include/udf
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zelvora_sdk EXPORT ZelvoraUDFTargets
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS json_array_sort LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS zelvora-udf-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(ZELVORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZelvoraUDF)
install(EXPORT ZelvoraUDFTargets NAMESPACE Zelvora::
        DESTINATION ${ZELVORA_CMAKE_DIR})
configure_package_config_file(cmake/ZelvoraUDFConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZelvoraUDFConfig.cmake
  INSTALL_DESTINATION ${ZELVORA_CMAKE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/ZelvoraUDFConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZelvoraUDFConfig.cmake
              ${PROJECT_BINARY_DIR}/ZelvoraUDFConfigVersion.cmake
              cmake/ZelvoraUDFLibrary.cmake
              cmake/ZelvoraUDFCheckFunctions.cmake
              cmake/ZelvoraUDFExports.cmake
        DESTINATION ${ZELVORA_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so the tree can be
# installed anywhere (cmake --install --prefix) or moved.
set(ZELVORA_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZELVORA_PC_TO_PREFIX /prefix/${ZELVORA_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" ZELVORA_PC_TO_PREFIX "${ZELVORA_PC_TO_PREFIX}")
configure_file(cmake/zelvora-udf.pc.in ${PROJECT_BINARY_DIR}/zelvora-udf.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zelvora-udf.pc
        DESTINATION ${ZELVORA_PC_DIR})
