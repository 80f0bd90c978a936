#include "zip/CentralDirectory.h"

#include <windows.h>

#include <new>
#include <utility>

#include "zip/ArchiveBytes.h"

namespace velmor {

namespace {

constexpr std::size_t kRecordSize = 46;
constexpr unsigned kZip64Extra = 0x0001;
// How far past its declared size a directory is read for its counted
// records.
constexpr std::uint64_t kLongestSizeError = 1u << 20;

// The zip64 extra field holds, in this order, each of the three values
// whose 32-bit field is all ones, then the disk number when its 16-bit field
// is.
bool applyZip64(const unsigned char* extra, std::size_t length, DirectoryEntry& entry, bool wideSize,
                bool wideCompressed, bool wideOffset, std::uint64_t& disk) {
    const bool wideDisk = disk == 0xFFFF;
    for (std::size_t at = 0; at + 4 <= length;) {
        const auto id = static_cast<unsigned>(littleEndian(extra + at, 2));
        const auto size = static_cast<std::size_t>(littleEndian(extra + at + 2, 2));
        if (at + 4 + size > length) return false;
        if (id == kZip64Extra) {
            const unsigned char* field = extra + at + 4;
            std::size_t used = 0;
            for (auto [wanted, value] : {std::pair<bool, std::uint64_t*>{wideSize, &entry.size},
                                         {wideCompressed, &entry.compressedSize},
                                         {wideOffset, &entry.localHeader}}) {
                if (!wanted) continue;
                if (used + 8 > size) return false;
                *value = littleEndian(field + used, 8);
                used += 8;
            }
            if (wideDisk) {
                if (used + 4 > size) return false;
                disk = littleEndian(field + used, 4);
            }
            return true;
        }
        at += 4 + size;
    }
    return !(wideSize || wideCompressed || wideOffset || wideDisk);
}

}  // namespace

ZipStatus statusOf(DirectoryRead read) {
    switch (read) {
    case DirectoryRead::Read: return ZipStatus::Written;
    case DirectoryRead::Broken: return ZipStatus::BrokenDirectory;
    case DirectoryRead::Split: return ZipStatus::SplitArchive;
    case DirectoryRead::NoMemory: return ZipStatus::NoMemory;
    case DirectoryRead::Unreadable:
    case DirectoryRead::NotAnArchive: break;
    }
    return ZipStatus::NotAnArchive;
}

DirectoryRead readCentralDirectory(HANDLE file, CentralDirectory& directory) {
    directory = CentralDirectory();
    LARGE_INTEGER size;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) return DirectoryRead::Unreadable;
    directory.fileSize = static_cast<std::uint64_t>(size.QuadPart);
    switch (readEndRecord(file, directory.fileSize, directory.end)) {
    case EndRecordRead::Found: break;
    case EndRecordRead::Unreadable: return DirectoryRead::Unreadable;
    case EndRecordRead::NotFound: return DirectoryRead::NotAnArchive;
    case EndRecordRead::Broken: return DirectoryRead::Broken;
    case EndRecordRead::Split: return DirectoryRead::Split;
    }
    const EndRecord& end = directory.end;
    // A writer that counted the directory's size wrong still wrote every
    // record it counts: when the count is known, its records may run on
    // past the declared size, up to the end records.
    const bool counted = end.entries != 0xFFFF;
    const std::uint64_t span = end.position - end.directoryOffset;
    const std::uint64_t readable =
        counted && span > end.directorySize && span - end.directorySize <= kLongestSizeError ? span : end.directorySize;
    // A record takes 46 bytes at least: a count that cannot fit is no count.
    if (counted && end.entries > readable / kRecordSize) return DirectoryRead::Broken;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(readable));
    } catch (const std::bad_alloc&) {
        return DirectoryRead::NoMemory;
    }
    if (!readExactlyAt(file, end.directoryOffset, bytes.data(), bytes.size())) return DirectoryRead::Unreadable;
    std::size_t at = 0;
    while (at < bytes.size() && !(counted && directory.entries.size() == end.entries)) {
        if (bytes.size() - at < kRecordSize) return DirectoryRead::Broken;
        const unsigned char* record = bytes.data() + at;
        if (!(record[0] == 'P' && record[1] == 'K' && record[2] == 1 && record[3] == 2)) return DirectoryRead::Broken;
        const auto nameLength = static_cast<std::size_t>(littleEndian(record + 28, 2));
        const auto extraLength = static_cast<std::size_t>(littleEndian(record + 30, 2));
        const auto commentLength = static_cast<std::size_t>(littleEndian(record + 32, 2));
        if (bytes.size() - at - kRecordSize < nameLength + extraLength + commentLength) return DirectoryRead::Broken;
        DirectoryEntry entry;
        entry.madeBy = static_cast<unsigned>(littleEndian(record + 4, 2));
        entry.flags = static_cast<unsigned>(littleEndian(record + 8, 2));
        entry.method = static_cast<unsigned>(littleEndian(record + 10, 2));
        entry.dosTime = static_cast<unsigned>(littleEndian(record + 12, 2));
        entry.dosDate = static_cast<unsigned>(littleEndian(record + 14, 2));
        entry.crc = static_cast<std::uint32_t>(littleEndian(record + 16, 4));
        entry.compressedSize = littleEndian(record + 20, 4);
        entry.size = littleEndian(record + 24, 4);
        entry.externalAttributes = static_cast<std::uint32_t>(littleEndian(record + 38, 4));
        entry.localHeader = littleEndian(record + 42, 4);
        std::uint64_t disk = littleEndian(record + 34, 2);
        entry.name.assign(reinterpret_cast<const char*>(record + kRecordSize), nameLength);
        entry.extra.assign(reinterpret_cast<const char*>(record + kRecordSize + nameLength), extraLength);
        if (!applyZip64(record + kRecordSize + nameLength, extraLength, entry, entry.size == 0xFFFFFFFF,
                        entry.compressedSize == 0xFFFFFFFF, entry.localHeader == 0xFFFFFFFF, disk))
            return DirectoryRead::Broken;
        if (disk != 0) return DirectoryRead::Split;
        // The writer counted its offsets from where the archive begins.
        entry.localHeader += end.bytesBefore;
        entry.recordAt = end.directoryOffset + at;
        entry.recordSize = kRecordSize + nameLength + extraLength + commentLength;
        directory.entries.push_back(std::move(entry));
        at += kRecordSize + nameLength + extraLength + commentLength;
    }
    const std::uint64_t count = directory.entries.size();
    // Without zip64 records, 65,535 stands for that many or more.
    if (!counted) return count >= 0xFFFF ? DirectoryRead::Read : DirectoryRead::Broken;
    // The counted records fill the declared size, or run exactly to the end
    // records; a count that leaves records over or runs short is wrong.
    return count == end.entries && (at == end.directorySize || at == span) ? DirectoryRead::Read
                                                                            : DirectoryRead::Broken;
}

}  // namespace velmor
