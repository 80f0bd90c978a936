// The tables of ZLIB.DLL's functions that the zip code calls, resolved by
// name (see ZipFunctionTables).
#pragma once

#include "zip.h"
#include "zip/ParallelDeflate.h"

namespace velmor {

// zlib's streaming inflate, for entries too large to inflate in memory.
struct InflateFunctions {
    decltype(&::inflateInit2_) inflateInit2_ = nullptr;
    decltype(&::inflate) inflate = nullptr;
    decltype(&::inflateEnd) inflateEnd = nullptr;

    template <typename Fill>
    void resolve(Fill fill) {
        fill("inflateInit2_", inflateInit2_);
        fill("inflate", inflate);
        fill("inflateEnd", inflateEnd);
    }
    bool complete() const { return inflateInit2_ && inflate && inflateEnd; }
};

// The functions of ZLIB.DLL that the zip code calls.
struct ZipFunctions {
    decltype(&::zipOpen) zipOpen = nullptr;
    decltype(&::zipOpenNewFileInZip) zipOpenNewFileInZip = nullptr;
    decltype(&::zipWriteInFileInZip) zipWriteInFileInZip = nullptr;
    decltype(&::zipCloseFileInZip) zipCloseFileInZip = nullptr;
    decltype(&::zipClose) zipClose = nullptr;
    // The 64-bit forms, where the library has them: archives past 2 GiB,
    // entries of 4 GiB and more, names flagged as UTF-8.
    decltype(&::zipOpen2_64) zipOpen2_64 = nullptr;
    decltype(&::zipOpenNewFileInZip4_64) zipOpenNewFileInZip4_64 = nullptr;
    // Raw mode and zlib's CRC joining, for entries deflated by our own
    // workers.
    decltype(&::zipCloseFileInZipRaw64) zipCloseFileInZipRaw64 = nullptr;
    velmor::CrcFunctions crc;
    // zlib's inflate, for reading archives.
    velmor::InflateFunctions inflate;

    // Calls fill(name, slot) for each function, the CRC and inflate
    // functions among them.
    template <typename Fill>
    void resolve(Fill fill) {
        fill("zipOpen", zipOpen);
        fill("zipOpenNewFileInZip", zipOpenNewFileInZip);
        fill("zipWriteInFileInZip", zipWriteInFileInZip);
        fill("zipCloseFileInZip", zipCloseFileInZip);
        fill("zipClose", zipClose);
        fill("zipOpen2_64", zipOpen2_64);
        fill("zipOpenNewFileInZip4_64", zipOpenNewFileInZip4_64);
        fill("zipCloseFileInZipRaw64", zipCloseFileInZipRaw64);
        crc.resolve(fill);
        inflate.resolve(fill);
    }

    bool complete() const {
        return zipOpen && zipOpenNewFileInZip && zipWriteInFileInZip && zipCloseFileInZip && zipClose;
    }
    bool has64() const { return zipOpen2_64 && zipOpenNewFileInZip4_64; }
    bool hasParallel() const { return has64() && zipCloseFileInZipRaw64 && crc.complete(); }
};

}  // namespace velmor
