#include "zip/EndRecord.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/ExactPath.h"
#include "base/Resource.h"

namespace velmor {

namespace {

constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;

std::uint64_t little(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

bool readAt(HANDLE file, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           ::ReadFile(file, buffer, static_cast<DWORD>(length), &got, nullptr) && got == length;
}

bool isSignature(const unsigned char* bytes, unsigned char third, unsigned char fourth) {
    return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == third && bytes[3] == fourth;
}

}  // namespace

EndRecordRead readEndRecord(const std::string& path, EndRecord& record) {
    record = EndRecord();
    const UniqueFileHandle file(::CreateFileW(exactPath(path).c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.get(), &size))
        return EndRecordRead::Unreadable;
    const auto fileSize = static_cast<std::uint64_t>(size.QuadPart);
    if (fileSize < kEndSize) return EndRecordRead::NotFound;
    const std::size_t tail =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kLongestComment));
    std::vector<unsigned char> bytes(tail);
    if (!readAt(file.get(), fileSize - tail, bytes.data(), tail)) return EndRecordRead::Unreadable;

    // The last signature whose comment ends the file; else the last one.
    std::size_t found = tail;
    for (std::size_t i = tail - kEndSize + 1; i-- > 0;) {
        if (!isSignature(&bytes[i], 5, 6)) continue;
        if (found == tail) found = i;
        if (i + kEndSize + little(&bytes[i + 20], 2) == tail) {
            found = i;
            break;
        }
    }
    if (found == tail) return EndRecordRead::NotFound;
    const unsigned char* end = &bytes[found];
    const std::uint64_t endAt = fileSize - tail + found;
    record.entries = little(end + 10, 2);
    record.directorySize = little(end + 12, 4);
    record.directoryOffset = little(end + 16, 4);
    record.position = endAt;
    const bool needs64 = record.entries == 0xFFFF || record.directorySize == 0xFFFFFFFF ||
                         record.directoryOffset == 0xFFFFFFFF || little(end + 8, 2) == 0xFFFF;
    unsigned char locator[kLocatorSize];
    if (endAt >= kLocatorSize && readAt(file.get(), endAt - kLocatorSize, locator, kLocatorSize) &&
        isSignature(locator, 6, 7)) {
        const std::uint64_t at = little(locator + 8, 8);
        unsigned char end64[kZip64EndSize];
        if (at + kZip64EndSize > endAt - kLocatorSize || !readAt(file.get(), at, end64, kZip64EndSize) ||
            !isSignature(end64, 6, 6))
            return EndRecordRead::Broken;
        record.entries = little(end64 + 32, 8);
        record.directorySize = little(end64 + 40, 8);
        record.directoryOffset = little(end64 + 48, 8);
        record.position = at;
    } else if (needs64 && record.entries == 0xFFFF && record.directorySize != 0xFFFFFFFF &&
               record.directoryOffset != 0xFFFFFFFF) {
        // 65,535 entries or more written without zip64 records: the count is
        // only a floor, and the directory's bounds tell the rest.
        record.entries = 0xFFFF;
    } else if (needs64) {
        return EndRecordRead::Broken;
    }
    if (record.directoryOffset > record.position || record.directorySize > record.position - record.directoryOffset)
        return EndRecordRead::Broken;
    return EndRecordRead::Found;
}

}  // namespace velmor
