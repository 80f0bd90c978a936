// Paths in the form the system takes exactly as written. The Win32 path
// functions strip a trailing dot or space from a name ("report." opens
// "report") and refuse paths of 260 characters or more; a "\\?\" path is
// neither trimmed nor bounded. So every file the library opens by a name a
// search returned is opened through this form, and only for the open.
#pragma once

#include <string>

namespace velmor {

// path, absolute, with "/" as "\", empty, "." and ".." levels applied as
// text (".." never climbs above the root) and the "\\?\" prefix ("\\?\UNC\"
// for a share). A relative path is taken from the current folder, "X:name"
// from drive X's, "\name" from the current drive's root. Paths already in
// the "\\?\" or "\\.\" form come back unchanged.
std::wstring exactPath(const std::wstring& path);
// The same for a path in UTF-8.
std::wstring exactPath(const std::string& path);

// The system's short form of path, each level that has an 8.3 name by it
// (which may be longer than the long one, as for a one-letter Greek name); empty
// when there is none, GetLastError telling why.
std::wstring shortForm(const std::wstring& path);

// A path a host named (UTF-8) as the system is to take it: as the ANSI
// functions take it (trimmed, within 260 characters) in the default text
// mode, exactly in the UTF-8 mode, where paths of any length work.
std::wstring hostPath(const std::string& path);

}  // namespace velmor
