// The loader's entry. MinGW-w64's start-up code runs static construction and
// then calls DllMain; it also calls any C-linkage DllEntryPoint before that
// construction, which is why ours has C++ linkage and is reached from here.
#include <windows.h>

#include "frame/Module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    return velmor::DllEntryPoint(module, reason, reserved);
}
