// What an entry's directory record tells of the file it holds, as an
// extractor reads it: its name as text, whether it is a folder or a link,
// and the time it was last written.
#pragma once

#include <windows.h>

#include <string>

#include "zip/CentralDirectory.h"

namespace velmor {

class LocalTimeZone;

// The entry's name in UTF-8: as stored when the entry is flagged UTF-8;
// else the Unicode path extra field (0x7075) when its CRC is that of the
// stored name; else the stored bytes in the OEM code page (437 when the
// system has none), as the format's writers on Windows store them. false
// when the bytes are no text: a name flagged UTF-8 that is not.
bool storedNameText(const DirectoryEntry& entry, std::string& name);

// A folder: its name ends in a separator, or a writer on DOS, OS/2 or
// Windows (or Unix) marked it one in its attributes.
bool isFolderEntry(const DirectoryEntry& entry, const std::string& name);
// A symbolic link, as a Unix writer marks one in its attributes.
bool isLinkEntry(const DirectoryEntry& entry);

// The last-write time of the entry's NTFS extra field (0x000A), to the
// 100 ns; false when it has none that holds a time.
bool storedNtfsWriteTime(const DirectoryEntry& entry, FILETIME& written);

// The entry's DOS date and time read as local time with the daylight-saving
// rule of that date (1980-01-01 for a date no calendar holds).
FILETIME storedDosTime(const DirectoryEntry& entry, const LocalTimeZone& zone);

// The entry's last-write time: from the NTFS extra field (0x000A), else
// the extended-time field (0x5455), else the old Info-ZIP Unix field
// (0x5855), each only when it holds a time (not 0, not past the year 9999);
// else its DOS date and time read as local time with the daylight-saving
// rule of that date.
FILETIME storedWriteTime(const DirectoryEntry& entry, const LocalTimeZone& zone);

// The attributes an extracted file keeps of what its entry records: read-only
// and hidden from a writer on DOS, OS/2 or Windows, read-only from a Unix
// mode without the owner's write bit; 0 for none.
DWORD storedAttributes(const DirectoryEntry& entry);

}  // namespace velmor
