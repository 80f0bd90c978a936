// An export of a loaded module as a typed function pointer, or null.
#pragma once

#include <windows.h>

template <typename F>
F procAddress(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
