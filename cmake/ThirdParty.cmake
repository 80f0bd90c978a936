# The dependency sources that scripts/setup.sh unpacks into third_party/ and
# patches: a build stops with what to run when they are missing or unpatched.
#   velmor_patched_source(NAME FILE MARKER PATCH)
# NAME's FILE must exist and hold the text MARKER, which PATCH brings.
function(velmor_patched_source name file marker patch)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${name} sources missing (${file}): run scripts/setup.sh")
    endif()
    file(STRINGS ${file} found REGEX "${marker}")
    if(NOT found)
        message(FATAL_ERROR "${name} in ${file} lacks ${patch}: run scripts/setup.sh")
    endif()
endfunction()
