#include "zip/StoredEntry.h"

#include "base/CodePage.h"
#include "base/LocalTime.h"
#include "libdeflate.h"
#include "zip/ArchiveBytes.h"
#include "zip/EntryNames.h"

namespace velmor {

namespace {

constexpr unsigned kNtfsExtra = 0x000A;
constexpr unsigned kExtendedTimeExtra = 0x5455;
constexpr unsigned kOldUnixExtra = 0x5855;
constexpr unsigned kUnicodePathExtra = 0x7075;
// The high byte of "made by": the writer's system.
constexpr unsigned kMadeOnDos = 0;
constexpr unsigned kMadeOnUnix = 3;
constexpr unsigned kMadeOnOs2 = 6;
constexpr unsigned kMadeOnNtfs = 10;
constexpr unsigned kMadeOnVfat = 14;
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixLink = 0120000;
constexpr std::uint32_t kUnixFolder = 0040000;

bool isValidUtf8(const std::string& text) {
    if (text.empty()) return true;
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                                 0) > 0;
}

UINT oemCodePage() {
    const UINT oem = ::GetOEMCP();
    return oem != 0 && oem != CP_UTF8 && ::IsValidCodePage(oem) ? oem : 437;
}

unsigned writerSystem(const DirectoryEntry& entry) { return entry.madeBy >> 8; }

bool madeOnWindowsLike(const DirectoryEntry& entry) {
    const unsigned system = writerSystem(entry);
    return system == kMadeOnDos || system == kMadeOnOs2 || system == kMadeOnNtfs || system == kMadeOnVfat;
}

std::uint32_t unixMode(const DirectoryEntry& entry) { return entry.externalAttributes >> 16; }

bool isKnownTime(std::uint64_t ticks) {
    // Before 10000-01-01: a time every reader and the date text can hold.
    return ticks != 0 && ticks < 2650467744000000000ull;
}

// A time in seconds since 1970, universal time, as the Unix fields hold it.
FILETIME unixTime(std::uint32_t stored) {
    constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;
    const auto seconds = static_cast<std::int32_t>(stored);
    return fileTimeOf(static_cast<std::uint64_t>(kUnixEpochTicks + static_cast<std::int64_t>(seconds) * 10000000LL));
}

}  // namespace

bool storedNameText(const DirectoryEntry& entry, std::string& name) {
    if (entry.flags & kUtf8NameFlag) {
        if (isValidUtf8(entry.name)) {
            name = entry.name;
            return true;
        }
        name = wideToUtf8(toWide(CP_UTF8, entry.name));
        return false;
    }
    const unsigned char* field = nullptr;
    std::size_t size = 0;
    if (findExtra(entry.extra, kUnicodePathExtra, field, size) && size >= 5 && field[0] == 1) {
        const auto crc = static_cast<std::uint32_t>(littleEndian(field + 1, 4));
        const std::string unicode(reinterpret_cast<const char*>(field + 5), size - 5);
        // A field whose CRC is not the name's belongs to a name since
        // changed by a tool that knew nothing of it.
        if (crc == libdeflate_crc32(0, entry.name.data(), entry.name.size()) && isValidUtf8(unicode)) {
            name = unicode;
            return true;
        }
    }
    if (isAscii(entry.name)) {
        name = entry.name;
        return true;
    }
    // Writers on Unix store the bytes of their locale, UTF-8 nearly always,
    // without the flag; the OEM code page is the form of the writers on DOS
    // and Windows.
    if (!madeOnWindowsLike(entry) && isValidUtf8(entry.name)) {
        name = entry.name;
        return true;
    }
    name = wideToUtf8(toWide(oemCodePage(), entry.name));
    return true;
}

DWORD storedAttributes(const DirectoryEntry& entry) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    if (madeOnWindowsLike(entry)) return entry.externalAttributes & kKept;
    constexpr std::uint32_t kOwnerWrite = 0200;
    if (writerSystem(entry) == kMadeOnUnix && (unixMode(entry) & kUnixTypeMask) != 0 &&
        (unixMode(entry) & kOwnerWrite) == 0)
        return FILE_ATTRIBUTE_READONLY;
    return 0;
}

bool isFolderEntry(const DirectoryEntry& entry, const std::string& name) {
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return true;
    if (madeOnWindowsLike(entry)) return (entry.externalAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (writerSystem(entry) == kMadeOnUnix) return (unixMode(entry) & kUnixTypeMask) == kUnixFolder;
    return false;
}

bool isLinkEntry(const DirectoryEntry& entry) {
    return writerSystem(entry) == kMadeOnUnix && (unixMode(entry) & kUnixTypeMask) == kUnixLink;
}

bool storedNtfsWriteTime(const DirectoryEntry& entry, FILETIME& written) {
    const unsigned char* field = nullptr;
    std::size_t size = 0;
    // NTFS: four reserved bytes, then tagged attributes; tag 1 holds the
    // last-write, last-access and creation times, in this order.
    if (!findExtra(entry.extra, kNtfsExtra, field, size)) return false;
    for (std::size_t at = 4; at + 4 <= size;) {
        const auto tag = static_cast<unsigned>(littleEndian(field + at, 2));
        const auto tagSize = static_cast<std::size_t>(littleEndian(field + at + 2, 2));
        if (at + 4 + tagSize > size) break;
        if (tag == 1 && tagSize >= 8 && isKnownTime(littleEndian(field + at + 4, 8))) {
            written = fileTimeOf(littleEndian(field + at + 4, 8));
            return true;
        }
        at += 4 + tagSize;
    }
    return false;
}

FILETIME storedDosTime(const DirectoryEntry& entry, const LocalTimeZone& zone) {
    FILETIME written{};
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(((entry.dosDate >> 9) & 0x7F) + 1980);
    local.wMonth = static_cast<WORD>((entry.dosDate >> 5) & 0x0F);
    local.wDay = static_cast<WORD>(entry.dosDate & 0x1F);
    local.wHour = static_cast<WORD>((entry.dosTime >> 11) & 0x1F);
    local.wMinute = static_cast<WORD>((entry.dosTime >> 5) & 0x3F);
    local.wSecond = static_cast<WORD>((entry.dosTime & 0x1F) * 2);
    if (!zone.toUtcFileTime(local, written)) {
        // A date no calendar holds (month 0, second 62): 1980-01-01, as the
        // zip stamps an unknown time.
        local = SYSTEMTIME{};
        local.wYear = 1980;
        local.wMonth = 1;
        local.wDay = 1;
        zone.toUtcFileTime(local, written);
    }
    return written;
}

FILETIME storedWriteTime(const DirectoryEntry& entry, const LocalTimeZone& zone) {
    FILETIME written{};
    if (storedNtfsWriteTime(entry, written)) return written;
    const unsigned char* field = nullptr;
    std::size_t size = 0;
    // Extended time: a flags byte, then (bit 0) the last-write time. A time
    // of 0 is a writer's "unknown": the next field tells.
    if (findExtra(entry.extra, kExtendedTimeExtra, field, size) && size >= 5 && (field[0] & 1) &&
        littleEndian(field + 1, 4) != 0)
        return unixTime(static_cast<std::uint32_t>(littleEndian(field + 1, 4)));
    // The old Info-ZIP Unix field: the last-access time, then the last-write.
    if (findExtra(entry.extra, kOldUnixExtra, field, size) && size >= 8 && littleEndian(field + 4, 4) != 0)
        return unixTime(static_cast<std::uint32_t>(littleEndian(field + 4, 4)));
    return storedDosTime(entry, zone);
}

}  // namespace velmor
