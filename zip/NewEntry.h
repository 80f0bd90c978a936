// What an entry written for a listed file records besides its data: its
// name, flags, method, date, times and sizes' form, as ZLIB.DLL's zip writer
// is given them and as the archive writer writes them.
#pragma once

#include <cstdint>
#include <string>

#include "base/LocalTime.h"
#include "zip.h"
#include "zip/SourceFile.h"

namespace velmor {

// "Made by" Windows NTFS, format version 2.0: readers then take the names
// flagged UTF-8 as UTF-8 (for FAT some read them in the DOS code page).
constexpr unsigned kVersionMadeBy = (10 << 8) | 20;

struct NewEntry {
    std::string name;  // UTF-8, flagged so when it is not ASCII
    unsigned flags = 0;
    unsigned method = Z_DEFLATED;
    tm_zip date{};
    // The NTFS times, in the local and the central record alike; none for a
    // file whose times are unknown.
    std::string extra;
    unsigned internalAttributes = 0;
    // Room for 64-bit sizes in the local header: the data may pass 4 GiB.
    bool zip64 = false;
};

// The name (UTF-8) of the entry for the listed path (UTF-8): its levels
// without any root, long names for short ones.
std::string newEntryName(const std::string& path);

// The entry for the listed path (UTF-8) as it was opened; raw: its data
// comes from the workers, who also say whether it is text and whether it is
// stored.
NewEntry newEntryFor(const std::string& path, const OpenedFile& file, bool raw, const LocalTimeZone& zone);

// The most bytes deflate makes of size bytes (its worst case is a little
// larger than the data).
std::uint64_t deflatedBound(std::uint64_t size);

// Whether an entry of size bytes may need 64-bit sizes.
bool needsZip64(std::uint64_t size);

// A date as the records store it: the DOS date in the high 16 bits, the
// time (in 2-second steps) in the low ones.
std::uint32_t dosDateTime(const tm_zip& date);

}  // namespace velmor
