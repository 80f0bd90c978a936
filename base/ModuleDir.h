// The library's own folder, where ZLIB.DLL is looked for.
#pragma once

#include <windows.h>

#include <string>

// Drive and directory of the library file, ending in a backslash; empty when
// the module path could not be had whole. Written only on attach.
extern std::string g_sModuleDir;

namespace velmor {

// The directory part (drive and directory) of a module path as
// GetModuleFileNameA returned it with its result; empty for a failed or
// truncated result.
std::string moduleDirFromPath(const char* path, DWORD length, DWORD capacity);

}  // namespace velmor
