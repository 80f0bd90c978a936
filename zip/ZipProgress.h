// The host's progress callback during a zip, called on the zipping thread:
// once at the start with zeros, then at most once an interval as entries
// are written, and once at the end with the totals; a 0 from it cancels.
#pragma once

#include <cstdint>
#include <vector>

namespace velmor {

// The callback's type, the one VELMOR.h declares as VELMOR_ZIP_PROGRESS.
using ZipProgressFunction = int(__cdecl*)(unsigned long long bytesDone, unsigned long long bytesTotal,
                                          int filesDone, int filesTotal, void* context);

struct ZipProgressSink {
    ZipProgressFunction callback = nullptr;
    void* context = nullptr;
};

class ZipProgress {
public:
    static constexpr std::uint64_t kIntervalMs = 100;

    // sizes: each file's size as listed, in zip order. bytesDone counts the
    // listed sizes of the files done and what was read of the current one
    // (never past its listed size), so it never goes down and ends at the
    // total whatever the files hold meanwhile.
    ZipProgress(ZipProgressSink sink, std::vector<std::uint64_t> sizes);

    // Each gives false once the host has cancelled.
    bool start();
    bool read(std::uint64_t bytes);  // of the current file
    bool fileDone();
    bool finish();
    bool cancelled() const { return m_cancelled; }

private:
    bool report(bool now);

    ZipProgressSink m_sink;
    std::vector<std::uint64_t> m_sizes;
    std::uint64_t m_total = 0;
    std::uint64_t m_doneBefore = 0;  // listed sizes of the files done
    std::uint64_t m_inFile = 0;
    int m_files = 0;
    std::uint64_t m_lastCall = 0;
    bool m_cancelled = false;
};

}  // namespace velmor
