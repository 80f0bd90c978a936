// An update or a sync of an archive: which of its entries are copied as
// they stand, which files replace the entry of their name or are added,
// and which entries go. A file is unchanged when its entry has its name,
// its size and its last-write time: to the 100 ns when the entry holds an
// NTFS time, else within the DOS date's two seconds (read in that date's
// own local-time rule), which writers cut the time to or round it up to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zip/ArchiveJudgement.h"
#include "zip/ZipRequest.h"

namespace velmor {

struct UpdateStep {
    bool copy;          // an entry of the archive, copied; else a listed file, written
    std::size_t index;  // into the archive's entries, or into the listed paths
};

struct UpdatePlan {
    std::vector<UpdateStep> steps;  // in the new archive's order
    std::uint64_t copied = 0;
    std::uint64_t replaced = 0;
    std::uint64_t added = 0;
    std::uint64_t dropped = 0;
};

// Plans the new archive for paths (UTF-8) in mode (Update or Sync) from
// the judged archive, whose refusals were all of entries it cannot read
// (see refusedOnlyAsUnreadable).
UpdatePlan planUpdate(const JudgedArchive& archive, const std::vector<std::string>& paths, ZipUpdate mode);

}  // namespace velmor
