// The host's progress callback during a zip or a test, called on the
// calling thread: once at the start with zeros, then at most once an
// interval as data is read, and once at the end with the totals; a 0 from
// it cancels.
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

    // sizes: each file's size as listed, in order. readBack: the bytes are
    // read a second time, from the archive, after they are written; the
    // total then counts them twice.
    //
    // bytesDone counts what was stored of the files done and what was read
    // of the current one (never past its listed size); bytesTotal counts
    // what was stored of the files done and the listed sizes of the rest.
    // So bytesDone never goes down, never passes bytesTotal, and both end
    // at the bytes stored, whatever the files hold meanwhile.
    ZipProgress(ZipProgressSink sink, std::vector<std::uint64_t> sizes, bool readBack = false);

    // Each gives false once the host has cancelled.
    bool start();
    bool read(std::uint64_t bytes);  // of the current file
    bool fileDone(std::uint64_t stored);
    // The files are written; the read-back begins (its bytes: those stored).
    void beginReadBack();
    bool finish();
    bool cancelled() const { return m_cancelled; }
    // The bytes of the files as stored, so far.
    std::uint64_t stored() const { return m_storedBefore; }

private:
    bool report(bool now);
    std::uint64_t listedOf(int file) const;

    ZipProgressSink m_sink;
    std::vector<std::uint64_t> m_sizes;
    bool m_readBack;
    bool m_reading = false;           // in the read-back
    std::uint64_t m_listedAfter = 0;  // listed sizes of the files not yet done
    std::uint64_t m_storedBefore = 0; // stored bytes of the files done
    std::uint64_t m_inFile = 0;
    std::uint64_t m_readBackDone = 0;
    int m_files = 0;
    std::uint64_t m_lastCall = 0;
    bool m_cancelled = false;
};

}  // namespace velmor
