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
// The zip64 end record's own size field counts what follows it: 44 bytes
// of fixed fields at least.
constexpr std::uint64_t kZip64EndFields = 44;

bool isSignature(const unsigned char* bytes, unsigned char third, unsigned char fourth) {
    return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == third && bytes[3] == fourth;
}

bool signatureAt(HANDLE file, std::uint64_t at, unsigned char third, unsigned char fourth) {
    unsigned char bytes[4];
    return readExactlyAt(file, at, bytes, sizeof bytes) && isSignature(bytes, third, fourth);
}

// The end record of the tail: the first whose comment runs exactly to the
// end of the file (a record inside that comment is part of the comment);
// else, for bytes appended after the archive, the last signature.
std::size_t endRecordIn(const std::vector<unsigned char>& bytes) {
    const std::size_t tail = bytes.size();
    std::size_t last = tail;
    std::size_t exact = tail;
    for (std::size_t i = tail - kEndSize + 1; i-- > 0;) {
        if (!isSignature(&bytes[i], 5, 6)) continue;
        if (last == tail) last = i;
        if (i + kEndSize + littleEndian(&bytes[i + 20], 2) == tail) exact = i;
    }
    return exact != tail ? exact : last;
}

// The zip64 end record that a locator before endAt points to, when the
// locator is there and sane: in a one-disk archive, with a record that has
// its signature where it points, or (the archive shifted) right before the
// locator. Broken for a record that is too small or runs past the locator;
// Split for one that names other disks. None leaves the plain end record to
// be read: bytes that only look like a locator end many an entry's comment.
enum class Zip64Read { None, Found, Broken, Split };

Zip64Read readZip64End(HANDLE file, std::uint64_t endAt, EndRecord& record) {
    unsigned char locator[kLocatorSize];
    if (endAt < kLocatorSize || !readExactlyAt(file, endAt - kLocatorSize, locator, kLocatorSize) ||
        !isSignature(locator, 6, 7))
        return Zip64Read::None;
    const std::uint64_t locatorAt = endAt - kLocatorSize;
    const auto recordDisk = littleEndian(locator + 4, 4);
    const auto disks = littleEndian(locator + 16, 4);
    if (recordDisk > 1 || disks > 1) return Zip64Read::None;
    const std::uint64_t declared = littleEndian(locator + 8, 8);
    std::uint64_t at = declared;
    if (at > locatorAt || locatorAt - at < kZip64EndSize || !signatureAt(file, at, 6, 6)) {
        // Shifted: the record ends at the locator when it has no
        // extensible data, as every writer writes it.
        if (locatorAt < kZip64EndSize || locatorAt - kZip64EndSize < declared ||
            !signatureAt(file, locatorAt - kZip64EndSize, 6, 6))
            return Zip64Read::None;
        at = locatorAt - kZip64EndSize;
    }
    unsigned char end64[kZip64EndSize];
    if (!readExactlyAt(file, at, end64, kZip64EndSize)) return Zip64Read::None;
    const std::uint64_t size = littleEndian(end64 + 4, 8);
    if (size < kZip64EndFields || size > locatorAt - at - 12) return Zip64Read::Broken;
    if (littleEndian(end64 + 16, 4) != 0 || littleEndian(end64 + 20, 4) != 0) return Zip64Read::Split;
    record.entries = littleEndian(end64 + 32, 8);
    record.directorySize = littleEndian(end64 + 40, 8);
    record.directoryOffset = littleEndian(end64 + 48, 8);
    record.position = at;
    record.bytesBefore = at - declared;
    return Zip64Read::Found;
}

}  // namespace

EndRecordRead readEndRecord(HANDLE file, std::uint64_t fileSize, EndRecord& record) {
    record = EndRecord();
    if (fileSize < kEndSize) return EndRecordRead::NotFound;
    const std::size_t tail =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kLongestComment));
    std::vector<unsigned char> bytes(tail);
    if (!readExactlyAt(file, fileSize - tail, bytes.data(), tail)) return EndRecordRead::Unreadable;
    const std::size_t found = endRecordIn(bytes);
    if (found == tail) return EndRecordRead::NotFound;
    const unsigned char* end = &bytes[found];
    const std::uint64_t endAt = fileSize - tail + found;
    // The first part of a spanned archive begins with the spanning
    // signature; the others hold disk numbers of their own.
    if (signatureAt(file, 0, 7, 8)) return EndRecordRead::Split;
    const auto disk = littleEndian(end + 4, 2);
    const auto directoryDisk = littleEndian(end + 6, 2);
    record.entries = littleEndian(end + 10, 2);
    record.directorySize = littleEndian(end + 12, 4);
    record.directoryOffset = littleEndian(end + 16, 4);
    record.position = endAt;
    const std::size_t commentRoom = tail - found - kEndSize;
    record.comment.assign(reinterpret_cast<const char*>(end + kEndSize),
                          std::min<std::size_t>(littleEndian(end + 20, 2), commentRoom));
    switch (readZip64End(file, endAt, record)) {
    case Zip64Read::Found: break;
    case Zip64Read::Broken: return EndRecordRead::Broken;
    case Zip64Read::Split: return EndRecordRead::Split;
    case Zip64Read::None:
        // Without zip64 records a count of 65,535 stands for that many or
        // more (the directory's bounds tell the rest); a size, an offset or
        // a disk number of all ones cannot be read.
        if (record.directorySize == 0xFFFFFFFF || record.directoryOffset == 0xFFFFFFFF || disk == 0xFFFF ||
            directoryDisk == 0xFFFF)
            return EndRecordRead::Broken;
        if (disk != 0 || directoryDisk != 0) return EndRecordRead::Split;
        break;
    }
    if (record.directorySize > record.position) return EndRecordRead::Broken;
    // Where the records declare the directory, or, for an archive put after
    // other bytes without its offsets moved, right before its end records.
    const std::uint64_t declared = record.directoryOffset + record.bytesBefore;
    const std::uint64_t before = record.position - record.directorySize;
    if (record.directorySize == 0 || (declared <= before && signatureAt(file, declared, 1, 2))) {
        if (declared > before) return EndRecordRead::Broken;
        record.directoryOffset = declared;
        return EndRecordRead::Found;
    }
    if (before <= declared || !signatureAt(file, before, 1, 2)) return EndRecordRead::Broken;
    record.bytesBefore = before - record.directoryOffset;
    record.directoryOffset = before;
    return EndRecordRead::Found;
}

}  // namespace velmor
