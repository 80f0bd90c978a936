#include "zip/EndRecord.h"

#include <algorithm>
#include <vector>

#include "zip/ArchiveBytes.h"

namespace velmor {

namespace {

constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;

bool isSignature(const unsigned char* bytes, unsigned char third, unsigned char fourth) {
    return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == third && bytes[3] == fourth;
}

}  // namespace

EndRecordRead readEndRecord(HANDLE file, std::uint64_t fileSize, EndRecord& record) {
    record = EndRecord();
    if (fileSize < kEndSize) return EndRecordRead::NotFound;
    const std::size_t tail =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kLongestComment));
    std::vector<unsigned char> bytes(tail);
    if (!readExactlyAt(file, fileSize - tail, bytes.data(), tail)) return EndRecordRead::Unreadable;

    // The last signature whose comment ends the file; else the last one.
    std::size_t found = tail;
    for (std::size_t i = tail - kEndSize + 1; i-- > 0;) {
        if (!isSignature(&bytes[i], 5, 6)) continue;
        if (found == tail) found = i;
        if (i + kEndSize + littleEndian(&bytes[i + 20], 2) == tail) {
            found = i;
            break;
        }
    }
    if (found == tail) return EndRecordRead::NotFound;
    const unsigned char* end = &bytes[found];
    const std::uint64_t endAt = fileSize - tail + found;
    record.entries = littleEndian(end + 10, 2);
    record.directorySize = littleEndian(end + 12, 4);
    record.directoryOffset = littleEndian(end + 16, 4);
    record.position = endAt;
    const bool needs64 = record.entries == 0xFFFF || record.directorySize == 0xFFFFFFFF ||
                         record.directoryOffset == 0xFFFFFFFF || littleEndian(end + 8, 2) == 0xFFFF;
    unsigned char locator[kLocatorSize];
    if (endAt >= kLocatorSize && readExactlyAt(file, endAt - kLocatorSize, locator, kLocatorSize) &&
        isSignature(locator, 6, 7)) {
        const std::uint64_t at = littleEndian(locator + 8, 8);
        unsigned char end64[kZip64EndSize];
        if (at + kZip64EndSize > endAt - kLocatorSize || !readExactlyAt(file, at, end64, kZip64EndSize) ||
            !isSignature(end64, 6, 6))
            return EndRecordRead::Broken;
        record.entries = littleEndian(end64 + 32, 8);
        record.directorySize = littleEndian(end64 + 40, 8);
        record.directoryOffset = littleEndian(end64 + 48, 8);
        record.position = at;
    } else if (needs64 && !(record.entries == 0xFFFF && record.directorySize != 0xFFFFFFFF &&
                            record.directoryOffset != 0xFFFFFFFF)) {
        // Without zip64 records a count of 65,535 stands for that many or
        // more (the directory's bounds tell the rest); a size or an offset
        // of all ones cannot be read.
        return EndRecordRead::Broken;
    }
    if (record.directoryOffset > record.position || record.directorySize > record.position - record.directoryOffset)
        return EndRecordRead::Broken;
    return EndRecordRead::Found;
}

}  // namespace velmor
