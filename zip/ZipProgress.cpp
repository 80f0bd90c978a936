/*
 * Turns byte counts from a zip run into throttled host callbacks. Calls go start, then read and
 * fileDone for each file in listed order, optionally beginReadBack and more reads, then finish.
 * They all end in report, whose false result tells the caller to stop.
 */
#include "zip/ZipProgress.h"

#include <windows.h>

#include <utility>

namespace velmor {

ZipProgress::ZipProgress(ZipProgressSink sink, std::vector<std::uint64_t> sizes, bool readBack)
    : m_sink(sink), m_sizes(std::move(sizes)), m_readBack(readBack) {
    for (std::uint64_t size : m_sizes) m_listedAfter += size;
}

std::uint64_t ZipProgress::listedOf(int file) const {
    return file < static_cast<int>(m_sizes.size()) ? m_sizes[static_cast<std::size_t>(file)] : 0;
}

bool ZipProgress::start() { return report(true); }

bool ZipProgress::read(std::uint64_t bytes) {
    if (m_reading) {
        // Comparing with the room left keeps the sum from overflowing and caps it at the stored
        // total.
        m_readBackDone = bytes >= m_storedBefore - m_readBackDone ? m_storedBefore : m_readBackDone + bytes;
    } else {
        const std::uint64_t listed = listedOf(m_files);
        // With 100 listed and 90 read, 20 more gives 100, not 110.
        m_inFile = bytes >= listed - m_inFile ? listed : m_inFile + bytes;
    }
    return report(false);
}

bool ZipProgress::fileDone(std::uint64_t stored) {
    // The read-back's files were counted when they were written.
    if (!m_reading) {
        // Must precede the increment, which moves m_files to the next size. Sizes 100 and 50 with
        // 120 stored move the total from 150 to 170.
        m_listedAfter -= listedOf(m_files);
        m_storedBefore += stored;
        ++m_files;
        m_inFile = 0;
    }
    return report(false);
}

void ZipProgress::beginReadBack() {
    m_reading = true;
    m_readBackDone = 0;
}

bool ZipProgress::finish() {
    if (m_readBack && m_reading) m_readBackDone = m_storedBefore;
    m_files = static_cast<int>(m_sizes.size());
    m_listedAfter = 0;
    m_inFile = 0;
    return report(true);
}

bool ZipProgress::report(bool now) {
    // Cancelling is permanent: the host isn't called again, even by finish.
    if (m_cancelled) return false;
    if (m_sink.callback == nullptr) return true;
    const std::uint64_t tick = ::GetTickCount64();
    if (!now && tick - m_lastCall < kIntervalMs) return true;
    m_lastCall = tick;
    const std::uint64_t written = m_storedBefore + m_listedAfter;
    const std::uint64_t total = m_readBack ? 2 * written : written;
    const std::uint64_t done = m_reading ? m_storedBefore + m_readBackDone : m_storedBefore + m_inFile;
    const int files = static_cast<int>(m_sizes.size());
    m_cancelled = m_sink.callback(done, total, m_files, files, m_sink.context) == 0;
    return !m_cancelled;
}

}  // namespace velmor
