/*
 * Builds a zip entry's header fields from a listed path and what opening its file found; an
 * unreadable file still gets an entry, without NTFS times.
 */
#include "zip/NewEntry.h"

#include "base/CodePage.h"
#include "zip/EntryNames.h"

namespace velmor {

std::string newEntryName(const std::string& path) { return wideToUtf8(entryName(withLongNames(path))); }

NewEntry newEntryFor(const std::string& path, const OpenedFile& file, bool raw, const LocalTimeZone& zone) {
    NewEntry entry;
    entry.name = newEntryName(path);
    if (!isAscii(entry.name)) entry.flags = kUtf8NameFlag;
    entry.method = raw && file.stored ? 0 : Z_DEFLATED;
    entry.date = entryDate(file.readable ? &file.written : nullptr, zone);
    if (file.readable) entry.extra = ntfsTimesField(file.written, file.accessed, file.created);
    // Raw mode leaves the text bit to us: zlib's verdict, as when minizip
    // deflates.
    entry.internalAttributes = file.text ? Z_TEXT : 0;
    entry.zip64 = needsZip64(file.size);
    return entry;
}

std::uint64_t deflatedBound(std::uint64_t size) { return size + (size >> 12) + (size >> 14) + (size >> 25) + 13; }

// The bound decides, not the size itself, so a file slightly under 4 GiB already gets 64-bit
// sizes.
bool needsZip64(std::uint64_t size) { return deflatedBound(size) >= 0xFFFFFFFFull; }

std::uint32_t dosDateTime(const tm_zip& date) {
    const std::uint32_t year = date.tm_year >= 1980 ? date.tm_year - 1980 : 0;
    // Months count from 0 in tm_zip: 15 March 2024 gives 15 + 32 * 3 + 512 * 44 = 22639.
    const std::uint32_t day = date.tm_mday + 32 * (date.tm_mon + 1) + 512 * year;
    const std::uint32_t time = date.tm_sec / 2 + 32 * date.tm_min + 2048 * date.tm_hour;
    return (day << 16) | time;
}

}  // namespace velmor
