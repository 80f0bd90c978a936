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
    std::vector<std::uint64_t> sizes;  // each path's size as listed, for progress
    ZipProgressSink progress;
    // Read the new archive back before it takes the target's place.
    bool testBeforeReplace = false;
};

}  // namespace velmor
