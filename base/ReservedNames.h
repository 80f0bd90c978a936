// Names that Windows keeps for itself. A level named as a device ("NUL",
// "com1.zip", "CONOUT$", COM or LPT with a superscript digit) opens the
// device, whatever folder it stands in; a level that ends in a dot or a
// space loses them in every ordinary path, so that a file
// created under its exact name is one that Explorer and ordinary programs
// can neither open nor delete.
#pragma once

#include <string>

namespace velmor {

// Whether one level of a path (no separators in it) is such a name.
bool isReservedLevel(const std::wstring& level);

// Whether the last level of path is such a name.
bool endsInReservedName(const std::wstring& path);
bool endsInReservedName(const std::string& path);

// Whether any level of path is, after its root ("C:\", "\\server\share\",
// "\\?\"), which the levels of a root may well be ("\\?\" is "?").
bool holdsReservedLevel(const std::wstring& path);

}  // namespace velmor
