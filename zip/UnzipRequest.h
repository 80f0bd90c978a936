// What one extraction of an archive is asked to do.
#pragma once

#include <string>

#include "zip/ZipProgress.h"

namespace velmor {

struct UnzipRequest {
    std::string archive;  // UTF-8
    // The target folder as the host named it (UTF-8): empty is the current
    // folder.
    std::string folder;
    // Wildcards separated by "|" (see matchesPatterns); empty takes every
    // entry.
    std::string patterns;
    // An existing file of an entry's name is replaced (through a partial
    // file and a rename), not kept.
    bool replace = false;
    ZipProgressSink progress;
};

}  // namespace velmor
