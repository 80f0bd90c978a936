// Copying, file creation, short names and shell launch.
#pragma once

#include <windows.h>

#include <string>

// Copies existing over target, which is replaced only once the copy is
// whole: on failure it stays as it was and nothing is left beside it. False
// for a null path, and for a target CopyFileA would not overwrite (read-only,
// a folder).
bool copyFile(const char* existing, const char* target);

// True when path names a file that can be read, or one that was created new
// and empty (never replacing an existing one).
bool createFileIfMissing(const std::string& path);

// GetShortPathNameA, or 0 when a pointer is null.
DWORD shortPathName(const char* longPath, char* shortPath, DWORD length);

// The outcome of a short-name conversion; the values are the export's codes.
enum class ShortNameStatus { Converted = 0, NullArgument = 1, ConversionFailed = 3, BufferTooSmall = 4 };
// The diagnostic line of a failure (without its newline).
const char* describe(ShortNameStatus status);

// The status of a conversion whose GetShortPathNameA result was result for a
// buffer of length characters.
ShortNameStatus shortNameStatus(DWORD result, DWORD length);

// Opens file with its default action, shown or hidden; true when the shell
// reports success. A file of MAX_PATH characters or more, or parameters that
// make a command line longer than the system takes, are refused (false)
// without reaching the shell.
bool shellExecute(const char* file, const char* parameters, int show);
