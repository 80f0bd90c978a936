// Module lifecycle: the library's own directory and the shared file set.
#pragma once

#include <windows.h>

#include <string>

class CFile;

// Drive and directory of the library file, ending in a backslash; empty when
// the module path could not be had whole.
extern std::string g_sModuleDir;

// The process-wide file set, created on first use.
CFile* getInstance();
// Destroys the file set if there is one.
void releaseInstance();

namespace velmor {

// Handles the loader's notifications; always returns TRUE.
BOOL DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);

// The directory part (drive and directory) of a module path as
// GetModuleFileNameA returned it with its result; empty for a failed or
// truncated result.
std::string moduleDirFromPath(const char* path, DWORD length, DWORD capacity);

}  // namespace velmor
