#include "zip/ZipProgress.h"

#include <windows.h>

#include <utility>

namespace velmor {

ZipProgress::ZipProgress(ZipProgressSink sink, std::vector<std::uint64_t> sizes)
    : m_sink(sink), m_sizes(std::move(sizes)) {
    for (std::uint64_t size : m_sizes) m_total += size;
}

bool ZipProgress::start() { return report(true); }

bool ZipProgress::read(std::uint64_t bytes) {
    const std::uint64_t listed = m_files < static_cast<int>(m_sizes.size()) ? m_sizes[m_files] : 0;
    m_inFile = bytes >= listed - m_inFile ? listed : m_inFile + bytes;
    return report(false);
}

bool ZipProgress::fileDone() {
    if (m_files < static_cast<int>(m_sizes.size())) m_doneBefore += m_sizes[m_files];
    ++m_files;
    m_inFile = 0;
    return report(false);
}

bool ZipProgress::finish() {
    m_doneBefore = m_total;
    m_inFile = 0;
    m_files = static_cast<int>(m_sizes.size());
    return report(true);
}

bool ZipProgress::report(bool now) {
    if (m_cancelled) return false;
    if (m_sink.callback == nullptr) return true;
    const std::uint64_t tick = ::GetTickCount64();
    if (!now && tick - m_lastCall < kIntervalMs) return true;
    m_lastCall = tick;
    const int total = static_cast<int>(m_sizes.size());
    m_cancelled = m_sink.callback(m_doneBefore + m_inFile, m_total, m_files, total, m_sink.context) == 0;
    return !m_cancelled;
}

}  // namespace velmor
