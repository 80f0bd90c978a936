// An archive's entries as a host lists them: from its central directory,
// each judged as a test and an extraction judge it, without reading any
// entry's data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zip/ZipOutcome.h"

namespace velmor {

struct ListedEntry {
    std::string name;  // UTF-8, read as an extraction reads it (storedNameText)
    // The local time of the date an extraction gives the file
    // (storedWriteTime), by the rule of that date; zeros when it has none.
    SYSTEMTIME written{};
    std::uint64_t size = 0;
};

// The entries of archive (UTF-8), in the directory's order. outcome gets
// Written when the directory was read whole, with a problem for each entry
// that a test or an extraction refuses before reading its data; else why
// not (NoArchiveNamed, NotAnArchive, BrokenDirectory, SplitArchive), with
// no entries.
void listArchive(const std::string& archive, std::vector<ListedEntry>& entries, ZipOutcome& outcome);

}  // namespace velmor
