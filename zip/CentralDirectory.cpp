#include "zip/CentralDirectory.h"

#include <windows.h>

#include <new>
#include <utility>

#include "base/ExactPath.h"
#include "base/Resource.h"
#include "zip/ArchiveBytes.h"

namespace velmor {

namespace {

constexpr std::size_t kRecordSize = 46;
constexpr unsigned kZip64Extra = 0x0001;

// The zip64 extra field holds, in this order, each of the three values
// whose 32-bit field is all ones.
bool applyZip64(const unsigned char* extra, std::size_t length, DirectoryEntry& entry, bool wideSize,
                bool wideCompressed, bool wideOffset) {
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
            return true;
        }
        at += 4 + size;
    }
    return !(wideSize || wideCompressed || wideOffset);
}

}  // namespace

ZipStatus statusOf(DirectoryRead read) {
    switch (read) {
    case DirectoryRead::Read: return ZipStatus::Written;
    case DirectoryRead::Broken: return ZipStatus::BrokenDirectory;
    case DirectoryRead::NoMemory: return ZipStatus::NoMemory;
    case DirectoryRead::Unreadable:
    case DirectoryRead::NotAnArchive: break;
    }
    return ZipStatus::NotAnArchive;
}

DirectoryRead readCentralDirectory(const std::string& path, CentralDirectory& directory) {
    directory = CentralDirectory();
    const UniqueFileHandle file(::CreateFileW(exactPath(path).c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.get(), &size))
        return DirectoryRead::Unreadable;
    switch (readEndRecord(file.get(), static_cast<std::uint64_t>(size.QuadPart), directory.end)) {
    case EndRecordRead::Found: break;
    case EndRecordRead::Unreadable: return DirectoryRead::Unreadable;
    case EndRecordRead::NotFound: return DirectoryRead::NotAnArchive;
    case EndRecordRead::Broken: return DirectoryRead::Broken;
    }
    const EndRecord& end = directory.end;
    // A record takes 46 bytes at least: a count that cannot fit is no count.
    if (end.entries != 0xFFFF && end.entries > end.directorySize / kRecordSize) return DirectoryRead::Broken;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(end.directorySize));
    } catch (const std::bad_alloc&) {
        return DirectoryRead::NoMemory;
    }
    if (!readExactlyAt(file.get(), end.directoryOffset, bytes.data(), bytes.size())) return DirectoryRead::Unreadable;
    std::size_t at = 0;
    while (at < bytes.size()) {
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
        entry.name.assign(reinterpret_cast<const char*>(record + kRecordSize), nameLength);
        entry.extra.assign(reinterpret_cast<const char*>(record + kRecordSize + nameLength), extraLength);
        if (!applyZip64(record + kRecordSize + nameLength, extraLength, entry, entry.size == 0xFFFFFFFF,
                        entry.compressedSize == 0xFFFFFFFF, entry.localHeader == 0xFFFFFFFF))
            return DirectoryRead::Broken;
        directory.entries.push_back(std::move(entry));
        at += kRecordSize + nameLength + extraLength + commentLength;
    }
    const std::uint64_t count = directory.entries.size();
    // Without zip64 records, 65,535 stands for that many or more.
    const bool countMatches = end.entries == 0xFFFF ? count >= 0xFFFF : count == end.entries;
    return countMatches ? DirectoryRead::Read : DirectoryRead::Broken;
}

}  // namespace velmor
