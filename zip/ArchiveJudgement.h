// An archive as every reader of it takes it. Its listing, its test and its
// extraction read the directory and judge each entry here, by one set of
// rules, before any data is read: an entry whose record shares its place
// with another or runs into the next, whose local header is missing or
// names another file, whose data descriptor disagrees with the directory,
// or that is encrypted or compressed by a method read nowhere here, is
// refused with the same reason by all three.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Resource.h"
#include "zip/CentralDirectory.h"
#include "zip/ZipOutcome.h"

namespace velmor {

struct EntryVerdict {
    std::string name;         // UTF-8, as storedNameText reads it
    bool nameIsText = true;   // false: flagged UTF-8, and not
    bool folder = false;
    std::uint64_t dataStart = 0;  // where its data begins in the file
    // Where its record (local header, data, data descriptor) ends, once its
    // place was judged whole; an entry refused only for being encrypted or
    // for its method has one too.
    std::uint64_t recordEnd = 0;
    bool refused = false;
    ZipProblem problem;           // why, when refused
};

struct JudgedArchive {
    // Open for reading while the archive is judged and read, and shared for
    // reading and writing only: an entry named like the archive cannot
    // replace it meanwhile.
    UniqueFileHandle file;
    CentralDirectory directory;
    std::vector<EntryVerdict> verdicts;  // one per entry, in the directory's order
};

// Reads archive (UTF-8) and judges each of its entries.
DirectoryRead judgeArchive(const std::string& archive, JudgedArchive& judged);

// Whether an entry was refused only because it cannot be read here
// (encrypted, or by another method): its record is whole, and may be copied.
bool refusedOnlyAsUnreadable(const EntryVerdict& verdict);

// The problems of the refused entries, in the directory's order.
std::vector<ZipProblem> refusals(const JudgedArchive& judged);

}  // namespace velmor
