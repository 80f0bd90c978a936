// What one zip of the file set is asked to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zip/ZipProgress.h"

namespace velmor {

struct ZipRequest {
    std::string archive;
    std::vector<std::string> paths;
    // Each path's size as listed, for progress and to tell a file that
    // changed since; empty when unknown.
    std::vector<std::uint64_t> sizes;
    ZipProgressSink progress;
    // Read the new archive back before it takes the target's place.
    bool testBeforeReplace = false;
};

}  // namespace velmor
