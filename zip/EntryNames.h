// Entry names and dates as the archive stores them.
#pragma once

#include <windows.h>

#include <string>

#include "base/LocalTime.h"
#include "zip.h"

namespace velmor {

// General-purpose flag bit 11: the entry's name is UTF-8.
constexpr uLong kUtf8NameFlag = 0x800;

// The name without leading separators and without "." and ".." levels, which
// a naive extractor would follow out of its target folder; empty levels go
// too. Each kept level keeps the separator that followed it.
std::string withoutEscapingLevels(const std::string& name);

bool isAscii(const std::string& text);

// Whether name begins with a drive root ("C:\").
bool beginsWithDriveRoot(const std::string& name);

// A local time as minizip's record takes it, clamped to what a DOS date can
// hold (1980 to 2107); an unknown time is 1980-01-01 00:00:00.
tm_zip entryDate(const FILETIME* written, const LocalTimeZone& zone);

}  // namespace velmor
