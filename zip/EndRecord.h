// The end of a zip archive: where its central directory is and how many
// entries it holds, from the end record (and the zip64 end record when the
// numbers need it). Read here rather than by minizip, which takes no end
// record at the very start of a file: the whole of an archive without
// entries.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace velmor {

struct EndRecord {
    std::uint64_t entries = 0;
    // Where the directory is in the file: shifted by bytesBefore from what
    // the records declare when the archive was put after other bytes.
    std::uint64_t directoryOffset = 0;
    std::uint64_t directorySize = 0;
    // Where the end records begin (the zip64 one, when there is one): the
    // directory must end at or before it.
    std::uint64_t position = 0;
    // The bytes before the archive (a self-extractor's stub, a script) that
    // its writer did not count in its offsets; every offset the records
    // declare is this much too small.
    std::uint64_t bytesBefore = 0;
    // The archive's comment, as stored.
    std::string comment;
};

enum class EndRecordRead { Found, Unreadable, NotFound, Broken, Split };

// Reads the end records of the archive open as file, of fileSize bytes, and
// finds its directory.
EndRecordRead readEndRecord(HANDLE file, std::uint64_t fileSize, EndRecord& record);

}  // namespace velmor
