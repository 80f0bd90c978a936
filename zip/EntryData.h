// One entry's data read from the archive and inflated, checked against what
// the directory declares: never more than its size is produced, and its
// length and CRC must match. Each worker of an extraction holds one, with
// its own handle on the archive.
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
    NoLocalHeader,  // no local header where the directory points
    Overlaps,       // the data runs into the next record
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

    EntryData(const InflateFunctions& zlib, const std::wstring& exactArchive);
    ~EntryData();
    EntryData(const EntryData&) = delete;
    EntryData& operator=(const EntryData&) = delete;

    bool hasArchive() const { return static_cast<bool>(m_archive); }
    bool hasDecompressor() const { return m_decompressor != nullptr; }

    // The bytes an entry needs in memory: whole (its record's span up to
    // limit, and its size), or two stream pieces.
    static bool inflatesWhole(const DirectoryEntry& entry, std::uint64_t limit);
    static std::uint64_t memoryFor(const DirectoryEntry& entry, std::uint64_t limit);

    // A buffer kept from one entry to the next, given back once it grew
    // past a few MiB: the budget counts the bytes of the entry in hand
    // only.
    static void keepSmall(std::vector<unsigned char>& buffer);

    // The entry (stored or deflated), whose record must end by limit (where
    // the next record begins), inflated whole into data.
    DataCheck readWhole(const DirectoryEntry& entry, std::uint64_t limit, std::vector<unsigned char>& data);
    // The same in pieces of at most kStreamPiece bytes, each handed to write
    // as it is inflated; a false from write stops.
    DataCheck readStreamed(const DirectoryEntry& entry, std::uint64_t limit,
                           const std::function<bool(const unsigned char*, std::size_t)>& write);

private:
    struct DecompressorDeleter {
        void operator()(libdeflate_decompressor* decompressor) const;
    };

    // Where the entry's data begins, from its local header; checks that the
    // data ends by limit. head holds the first bytes of the record.
    DataCheck dataStart(const DirectoryEntry& entry, std::uint64_t limit, const unsigned char* head,
                        std::size_t headLength, std::uint64_t& start);

    const InflateFunctions& m_zlib;
    UniqueFileHandle m_archive;
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> m_decompressor;
    std::vector<unsigned char> m_read;
};

// The reason and detail of a check that is not whole (not Stopped).
ZipProblem problemOf(DataCheck check, const std::string& name);

}  // namespace velmor
