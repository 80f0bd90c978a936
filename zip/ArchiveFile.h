// The archive on the disk: minizip's 64-bit file functions on Win32
// handles, on the exact form of the path.
#pragma once

#include <windows.h>

#include <string>

#include "ioapi.h"

namespace velmor {

// For writing a new archive. minizip's own stdio functions cut seek offsets
// to 32 bits on Windows, which breaks every archive past 2 GiB. writeError,
// kept by the caller while the archive is open, receives the system's error
// of the first write that failed.
zlib_filefunc64_def archiveWriteFunctions(DWORD* writeError);

}  // namespace velmor
