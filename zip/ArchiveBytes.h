// Reading the fixed fields of an archive's records: little-endian numbers at
// known places, read from the file at known offsets.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor {

// The count bytes at bytes as a little-endian number (count at most 8).
inline std::uint64_t littleEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Appends value to out as count little-endian bytes (count at most 8); out
// holds bytes as chars or unsigned chars.
template <typename Bytes>
void appendLittleEndian(Bytes& out, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<typename Bytes::value_type>((value >> (8 * i)) & 0xFF));
}

// The data of the first extra field of that id in extra; false when there
// is none, or the fields run past their room.
inline bool findExtra(const std::string& extra, unsigned id, const unsigned char*& data, std::size_t& size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(extra.data());
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto fieldId = static_cast<unsigned>(littleEndian(bytes + at, 2));
        const auto fieldSize = static_cast<std::size_t>(littleEndian(bytes + at + 2, 2));
        if (at + 4 + fieldSize > extra.size()) return false;
        if (fieldId == id) {
            data = bytes + at + 4;
            size = fieldSize;
            return true;
        }
        at += 4 + fieldSize;
    }
    return false;
}

// Reads exactly length bytes of file at offset; false when it cannot. Each
// read names its offset, so threads may read one handle at once.
inline bool readExactlyAt(HANDLE file, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        const DWORD wanted = static_cast<DWORD>(length - done < (1u << 24) ? length - done : (1u << 24));
        DWORD got = 0;
        if (!::ReadFile(file, buffer + done, wanted, &got, &at) || got == 0) return false;
        done += got;
    }
    return true;
}

}  // namespace velmor
