// What one zip of the file set is asked to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zip/ZipProgress.h"

namespace velmor {

// What becomes of an archive already at the target.
enum class ZipUpdate : int {
    New = 0,     // replaced by a new archive of the files
    Update = 1,  // its entries stay; changed files replace theirs, new ones are added
    Sync = 2     // it ends holding exactly the files, in their order
};

struct ZipRequest {
    std::string archive;
    std::vector<std::string> paths;
    // Each path's size as listed, for progress and to tell a file that
    // changed since; empty when unknown.
    std::vector<std::uint64_t> sizes;
    ZipProgressSink progress;
    // Read the new archive back before it takes the target's place.
    bool testBeforeReplace = false;
    ZipUpdate update = ZipUpdate::New;

    // Whether the file at index gave as many bytes as it was listed with
    // (when the request lists sizes): a log that grew after it was listed
    // did not.
    bool asListed(std::size_t index, std::uint64_t stored) const {
        return index >= sizes.size() || sizes[index] == stored;
    }
};

}  // namespace velmor
