// The failure of the last copy, CreateDirectories, CreateFile,
// GetShortPathName, ConvertLongNameIntoShortName or ShellExecute on each
// thread, as CVELMOR_LastFailure gives it.
#pragma once

#include <windows.h>

#include "base/Failure.h"

namespace velmor {

// Keeps failure as the calling thread's last; true when it is a success.
bool recordOutcome(const Failure& failure);

// The calling thread's last failure: its system error (0 after a success,
// or before any such call), its sentence cut to size bytes with its NUL.
int lastFailure(char* message, int size);

// Forgets a thread that ends.
void failuresThreadEnded(DWORD thread);

}  // namespace velmor
