// Every flat export of a loaded VELMOR.dll as a typed function pointer,
// resolved by its underscore name: the table a C++ host, the command-line
// host and the tests call through. Members bear the exports' own names.
#pragma once

#include <windows.h>

#include <string>

#include "VELMOR.h"
#include "VELMORExports.h"

struct VelmorApi {
#define VELMOR_API_MEMBER(name, ordinal, result, parameters) PFN_CVELMOR_##name CVELMOR_##name = nullptr;
    VELMOR_EXPORT_LIST(VELMOR_API_MEMBER)
#undef VELMOR_API_MEMBER

    // Resolves every export of module; false with the first missing export's
    // underscore name in missing, and the table then holds nulls.
    bool resolve(HMODULE module, std::string& missing) {
#define VELMOR_API_RESOLVE(name, ordinal, result, parameters)                                   \
    CVELMOR_##name = reinterpret_cast<PFN_CVELMOR_##name>(                                      \
        reinterpret_cast<void*>(::GetProcAddress(module, "_CVELMOR_" #name)));                  \
    if (CVELMOR_##name == nullptr) {                                                             \
        missing = "_CVELMOR_" #name;                                                             \
        *this = VelmorApi();                                                                     \
        return false;                                                                            \
    }
        VELMOR_EXPORT_LIST(VELMOR_API_RESOLVE)
#undef VELMOR_API_RESOLVE
        return true;
    }
};
