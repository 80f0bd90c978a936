// One entry's data read from the archive and inflated, checked against what
// the directory declares: never more than its size is produced, and its
// length and CRC must match. Its place was judged before (see
// ArchiveJudgement). Each worker of an extraction holds one, with its own
// handle on the archive.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Resource.h"
#include "zip/CentralDirectory.h"
#include "zip/ZipOutcome.h"

struct libdeflate_decompressor;

namespace velmor {

struct InflateFunctions;

// How an entry's data checked out.
enum class DataCheck {
    Whole,
    Broken,         // the deflate stream is broken, or the archive ends inside it
    Longer,         // more data than the declared size
    Shorter,        // less data than the declared size
    WrongCrc,
    Unreadable,     // the archive could not be read there
    Stopped         // the writer said stop
};

class EntryData {
public:
    // In memory at most this many bytes of an entry, read and inflated;
    // larger ones are streamed through zlib.
    static constexpr std::uint64_t kWholeLimit = 32u << 20;
    static constexpr std::size_t kStreamPiece = 1u << 20;

    // On a handle of its own on the archive.
    EntryData(const InflateFunctions& zlib, const std::wstring& exactArchive);
    // On the caller's handle, which outlives it.
    EntryData(const InflateFunctions& zlib, HANDLE archive);
    ~EntryData();
    EntryData(const EntryData&) = delete;
    EntryData& operator=(const EntryData&) = delete;

    bool hasArchive() const { return m_file != INVALID_HANDLE_VALUE && m_file != nullptr; }
    bool hasDecompressor() const { return m_decompressor != nullptr; }

    // The bytes an entry needs in memory: whole (its compressed data and
    // its size), or two stream pieces.
    static bool inflatesWhole(const DirectoryEntry& entry);
    static std::uint64_t memoryFor(const DirectoryEntry& entry);

    // A buffer kept from one entry to the next, given back once it grew
    // past a few MiB: the budget counts the bytes of the entry in hand
    // only.
    static void keepSmall(std::vector<unsigned char>& buffer);

    // The entry (stored or deflated), whose data begins at start, inflated
    // whole into data.
    DataCheck readWhole(const DirectoryEntry& entry, std::uint64_t start, std::vector<unsigned char>& data);
    // The same in pieces of at most kStreamPiece bytes, each handed to write
    // as it is inflated; a false from write stops.
    DataCheck readStreamed(const DirectoryEntry& entry, std::uint64_t start,
                           const std::function<bool(const unsigned char*, std::size_t)>& write);

private:
    struct DecompressorDeleter {
        void operator()(libdeflate_decompressor* decompressor) const;
    };

    const InflateFunctions& m_zlib;
    UniqueFileHandle m_archive;  // when it has its own
    HANDLE m_file;
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> m_decompressor;
    std::vector<unsigned char> m_read;
};

// The reason and detail of a check that is not whole (not Stopped).
ZipProblem problemOf(DataCheck check, const std::string& name);

}  // namespace velmor
