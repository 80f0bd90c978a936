// Copying, file creation, short names and shell launch, on paths in UTF-8.
// Each gives its outcome as a Failure: error 0 when it did what was asked,
// else the system's error and a sentence that names the cause and the path.
// Paths go to the system as hostPath gives them.
#pragma once

#include <windows.h>

#include <string>

#include "base/Failure.h"

// Copies existing over target, which is replaced only once the copy is
// whole: on failure it stays as it was and nothing is left beside it. A
// null or empty path fails, and so does a target a copy would not
// overwrite (read-only, a folder), one another program holds open, and one
// whose name Windows reserves (NUL, COM1, "a.txt.").
velmor::Failure copyFile(const char* existing, const char* target);

// Makes sure path names a file that can be read, creating it new and empty
// when there is none (never replacing an existing one). A null or empty
// path, and a name Windows reserves, are refused.
velmor::Failure createFileIfMissing(const char* path);

// GetShortPathNameA's way with longPath (UTF-8) and a host's buffer of
// length bytes: the short path in the host's code page with its NUL when it
// fits, returning its length; else nothing written, returning the size it
// needs with its NUL. 0 and the failure for a null pointer, a path that
// names nothing, and one whose short form the host's code page cannot hold.
DWORD shortPathName(const char* longPath, char* shortPath, DWORD length, velmor::Failure& failure);

// The outcome of a short-name conversion; the values are the export's codes.
enum class ShortNameStatus { Converted = 0, NullArgument = 1, ConversionFailed = 3, BufferTooSmall = 4 };
// The diagnostic line of a failure (without its newline).
const char* describe(ShortNameStatus status);

// The status of a conversion whose GetShortPathNameA result was result for a
// buffer of length bytes.
ShortNameStatus shortNameStatus(DWORD result, DWORD length);

// Opens file with its default action, shown or hidden. A file of MAX_PATH
// characters or more, or parameters that make a command line longer than
// the system takes, are refused without reaching the shell.
velmor::Failure shellExecute(const char* file, const char* parameters, int show);
