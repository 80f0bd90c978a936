# The deployment folder dist/<arch>/ that cmake --install lays out, the CMake
# package in it for C++ hosts, and the release artefact (a ZIP of the folder).
include(CMakePackageConfigHelpers)

# The import library serves C++ hosts that use the exported FileZipper.
install(TARGETS VELMOR RUNTIME DESTINATION . LIBRARY DESTINATION . ARCHIVE DESTINATION lib)
install(FILES frame/VELMOR.h frame/VELMORExports.h frame/VelmorApi.h DESTINATION include)
install(FILES zip/FileZipper.h zip/DLLloader.h DESTINATION include/zip)
install(FILES base/Resource.h DESTINATION include/base)

configure_file(cmake/VELMORConfig.cmake.in VELMORConfig.cmake @ONLY)
write_basic_package_version_file(VELMORConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VELMORConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VELMORConfigVersion.cmake
        DESTINATION lib/cmake/VELMOR)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VELMOR_ARCH x86_64)
else()
    set(VELMOR_ARCH i686)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME velmor-${PROJECT_VERSION}-${VELMOR_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
