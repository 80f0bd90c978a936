// Where an entry of an archive may go: its name as levels below the target
// folder, or the rule that refuses it. Nothing an entry names can lead out
// of the folder or to anything but an ordinary file or folder in it.
#pragma once

#include <string>
#include <vector>

#include "zip/ZipOutcome.h"

namespace velmor {

// The levels below the target folder that name (UTF-8, "/" or "\" between
// levels) gives, with "." and ".." applied; false, with the reason, for a
// name that begins with a root ("/x", "\\server\share", "\\?\", "C:\x",
// "C:x"), climbs above the folder (or names the folder itself), or holds a
// level that Windows cannot hold as written: a device name, a trailing dot
// or space, a ":", a character of <>"|?* or a control character, more than
// 255 characters.
bool extractLevels(const std::string& name, std::vector<std::wstring>& levels, ZipProblemReason& reason);

// Whether name (UTF-8) is the target folder itself: "./", "." and the like,
// with no ".." in it.
bool namesTheFolderItself(const std::string& name);

// Whether name (UTF-8, "/" between levels) matches one of the wildcards of
// patterns, which "|" separates (no name that is extracted holds one): "*"
// stands for any run of characters, "/" among them, "?" for one character
// other than "/". Letter case aside, as Windows compares names.
bool matchesPatterns(const std::string& name, const std::string& patterns);

// levels joined by "\\": the key under which the system finds them. Two
// entries whose keys are the same in SameFileOrder would be the same file.
std::wstring levelsKey(const std::vector<std::wstring>& levels);

// Keys ordered as the system compares names, letter case aside, by its own
// table of capitals (CompareStringOrdinal); a key sorts after the keys of
// the folders above it.
struct SameFileOrder {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

}  // namespace velmor
