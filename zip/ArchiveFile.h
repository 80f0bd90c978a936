// The archive on the disk: minizip's 64-bit file functions on Win32
// handles, and the new archive written beside its target that replaces it
// only when complete.
#pragma once

#include <windows.h>

#include <string>

#include "ioapi.h"

namespace velmor {

// For writing a new archive, and for reading one back. minizip's own stdio
// functions cut seek offsets to 32 bits on Windows, which breaks every
// archive past 2 GiB. writeError, kept by the caller while the archive is
// open, receives the system's error of the first write that failed.
zlib_filefunc64_def archiveWriteFunctions(DWORD* writeError);
zlib_filefunc64_def archiveReadFunctions();

// A new, empty file beside the target that the archive is written into and
// that takes the target's place only when the archive is complete; removed
// otherwise. A zip that is killed leaves at most this file, whose name says
// what it is.
class PendingArchive {
public:
    explicit PendingArchive(const std::string& target);
    ~PendingArchive();
    PendingArchive(const PendingArchive&) = delete;
    PendingArchive& operator=(const PendingArchive&) = delete;

    bool isCreated() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    // The system's error when it could not be created or committed.
    DWORD error() const { return m_error; }

    // Puts the finished archive on the disk and in the target's place.
    bool commit();

private:
    static unsigned s_serial;
    std::string m_target;
    std::string m_path;
    DWORD m_error = 0;
};

}  // namespace velmor
