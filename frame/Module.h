// Module lifecycle: the loader's notifications and the shared file set.
#pragma once

#include <windows.h>

class CFile;

// The process-wide file set, created on first use.
CFile* getInstance();
// Destroys the file set if there is one.
void releaseInstance();

namespace velmor {

// Whether the exports write their trace lines: yes, unless the environment
// held VELMOR_TRACE=0 when the library was loaded.
bool exportsTrace();

// Handles the loader's notifications; always returns TRUE.
BOOL DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);

}  // namespace velmor
