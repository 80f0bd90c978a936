// The bytes of an archive around the records being read, a window at a
// time: one read serves the records of many small entries, and under Wine
// every read is a trip to the wine server.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zip/ArchiveBytes.h"

namespace velmor {

// The window's size: under Wine a read costs tens of microseconds, more
// than copying the bytes of a large entry it reads past.
constexpr std::size_t kRecordWindow = 1 << 20;

class RecordWindow {
public:
    // On file, of fileSize bytes, reading kRecordWindow bytes at a time.
    RecordWindow(HANDLE file, std::uint64_t fileSize) : m_file(file), m_fileSize(fileSize) {}

    // length bytes at offset, or null when the file ends before them or
    // cannot be read; valid until the next call.
    const unsigned char* at(std::uint64_t offset, std::size_t length) {
        if (offset >= m_at && offset - m_at <= m_bytes.size() && length <= m_bytes.size() - (offset - m_at))
            return m_bytes.data() + (offset - m_at);
        if (offset > m_fileSize || length > m_fileSize - offset) return nullptr;
        const auto wanted = static_cast<std::size_t>(
            std::max<std::uint64_t>(length, std::min<std::uint64_t>(kRecordWindow, m_fileSize - offset)));
        m_bytes.resize(wanted);
        if (!readExactlyAt(m_file, offset, m_bytes.data(), wanted)) {
            m_bytes.clear();
            return nullptr;
        }
        m_at = offset;
        return m_bytes.data();
    }

private:
    HANDLE m_file;
    std::uint64_t m_fileSize;
    std::uint64_t m_at = 0;
    std::vector<unsigned char> m_bytes;
};

}  // namespace velmor
