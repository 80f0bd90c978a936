// An archive's central directory as it stands on the disk, read in one
// piece after its end record: what a reader needs to know of each entry
// before it reads any data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zip/EndRecord.h"
#include "zip/ZipOutcome.h"

namespace velmor {

struct DirectoryEntry {
    std::string name;  // the stored bytes (UTF-8 when the flag says so)
    std::string extra; // the directory record's extra fields, as stored
    unsigned madeBy = 0;  // the high byte names the writer's system
    unsigned flags = 0;
    unsigned method = 0;
    unsigned dosTime = 0;
    unsigned dosDate = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeader = 0;
    // Where its directory record lies in the file, and its length.
    std::uint64_t recordAt = 0;
    std::size_t recordSize = 0;

    bool encrypted() const { return (flags & 1u) != 0; }
};

enum class DirectoryRead {
    Read,
    Unreadable,  // the file cannot be opened or read
    NotAnArchive,
    Broken,  // the directory does not match its end record
    Split,   // the archive is split across several files
    NoMemory  // the directory does not fit in memory
};

struct CentralDirectory {
    std::uint64_t fileSize = 0;
    EndRecord end;
    std::vector<DirectoryEntry> entries;
};

// Reads the end record and every record of the directory of the archive
// open as file, its offsets taken as they lie in the file.
DirectoryRead readCentralDirectory(HANDLE file, CentralDirectory& directory);

// A read's outcome as a host learns it: Written (read), BrokenDirectory,
// SplitArchive, NoMemory, or NotAnArchive for a file missing, unreadable
// or of another kind.
ZipStatus statusOf(DirectoryRead read);

}  // namespace velmor
