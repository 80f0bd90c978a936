# The dependency sources that scripts/setup.sh unpacks into third_party/, each
# with our patches and its record (.velmor-source: the package, the version
# taken, the patches applied with their SHA-256). A build stops with what to
# run when a folder is missing, lacks its record (an interrupted set-up) or
# was patched otherwise than deps/ says now.
#   velmor_third_party(PACKAGE)
# Each package's version and patches join VELMOR_SOURCE_VERSIONS, the lines
# of licenses/versions.txt.
function(velmor_third_party package)
    set(folder ${VELMOR_THIRD_PARTY}/${package})
    set(record ${folder}/.velmor-source)
    if(NOT EXISTS ${record})
        message(FATAL_ERROR "${package} sources missing or incomplete in ${folder}: run scripts/setup.sh")
    endif()
    file(GLOB patches ${CMAKE_SOURCE_DIR}/deps/*/${package}-*.patch)
    list(SORT patches)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${record} ${patches})

    file(STRINGS ${record} version REGEX "^version ")
    string(REPLACE "version " "" version "${version}")
    file(STRINGS ${record} recorded REGEX "^patch ")
    set(expected)
    set(names)
    foreach(patch ${patches})
        get_filename_component(name ${patch} NAME)
        file(SHA256 ${patch} hash)
        list(APPEND expected "patch ${name} ${hash}")
        list(APPEND names ${name})
    endforeach()
    if(NOT "${recorded}" STREQUAL "${expected}")
        message(FATAL_ERROR "${package} in ${folder} was patched otherwise than deps/ says now: run scripts/setup.sh")
    endif()

    set(line "${package} ${version}, from Debian's source package")
    if(names)
        list(JOIN names ", " joined)
        string(APPEND line ", with ${joined}")
    endif()
    set_property(GLOBAL APPEND PROPERTY VELMOR_SOURCE_VERSIONS "${line}")
endfunction()
