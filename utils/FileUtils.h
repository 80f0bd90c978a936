// Copying, file creation, short names and shell launch.
#pragma once

#include <windows.h>

#include <string>

// CopyFileA, overwriting an existing target; 0 for a null path.
BOOL copyFile(const char* existing, const char* target);

// 1 when path names a file that can be read, or one that was created new and
// empty (never replacing an existing one); else 0.
int createFileIfMissing(const std::string& path);

// GetShortPathNameA, or 0 when a pointer is null.
DWORD shortPathName(const char* longPath, char* shortPath, DWORD length);

// The status of a short-name conversion whose GetShortPathNameA result was
// result for a buffer of length characters: 0 converted, 3 failed, 4 buffer
// too small; the failures write their diagnostic line.
int shortNameStatus(DWORD result, DWORD length);

// Opens file with its default action, shown or hidden; 1 on success.
int shellExecute(const char* file, const char* parameters, int show);
