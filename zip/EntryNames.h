// Entry names and dates as the archive stores them.
#pragma once

#include <windows.h>

#include <string>

#include "base/LocalTime.h"
#include "zip.h"

namespace velmor {

// General-purpose flag bit 11: the entry's name is UTF-8.
constexpr uLong kUtf8NameFlag = 0x800;

// A listed path as an entry's name: its levels joined by "/", as the format
// asks. Whatever names a root goes ("C:\", "\\?\C:\", a share's leading
// separators, a drive-relative "Z:"), and "." and ".." levels are applied
// as text; a ".." above the top is dropped, so that no extractor is led out
// of its target folder.
std::wstring entryName(const std::wstring& path);

// path (UTF-8) with every level that may be a short 8.3 name ("~" in it) replaced
// by the long name the system holds for it; levels that name nothing stay.
std::wstring withLongNames(const std::string& path);

// The length of the drive root that begins name (UTF-8): "C:\", or any
// one character before ":\"; 0 when there is none.
std::size_t driveRootLength(const std::string& name);

// A local time as minizip's record takes it, clamped to what a DOS date can
// hold (1980 to 2107); an unknown time is 1980-01-01 00:00:00.
tm_zip entryDate(const FILETIME* written, const LocalTimeZone& zone);

// The NTFS extra field (0x000A) of a file's times, to the 100 ns: its
// last-write, last-access and creation time, 36 bytes.
std::string ntfsTimesField(const FILETIME& written, const FILETIME& accessed, const FILETIME& created);

}  // namespace velmor
