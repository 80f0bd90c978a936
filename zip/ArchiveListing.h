// An archive's entries as a host lists them: from its central directory
// alone, without reading any data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zip/ZipOutcome.h"

namespace velmor {

struct ListedEntry {
    std::string name;  // UTF-8, read as an extraction reads it (storedNameText)
    unsigned dosDate = 0;
    unsigned dosTime = 0;
    std::uint64_t size = 0;
};

// The entries of archive (UTF-8), in the directory's order; Written when
// the directory was read whole, else why not (NoArchiveNamed,
// NotAnArchive, BrokenDirectory), with no entries.
ZipStatus listArchive(const std::string& archive, std::vector<ListedEntry>& entries);

}  // namespace velmor
