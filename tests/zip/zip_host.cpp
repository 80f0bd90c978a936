// A host for the archive checks: loads VELMOR.dll from its own folder, adds
// each path to the set and zips it.
//   zip_host ARCHIVE [PATH...]
#include <windows.h>

#include <cstdio>
#include <string>

#include "frame/VELMOR.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zip_host ARCHIVE [PATH...]\n");
        return 2;
    }
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dll(path, length);
    dll = dll.substr(0, dll.find_last_of('\\') + 1) + "VELMOR.dll";
    HMODULE lib = LoadLibraryA(dll.c_str());
    if (lib == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", dll.c_str());
        return 1;
    }
    auto add = reinterpret_cast<PFN_CVELMOR_add>(reinterpret_cast<void*>(GetProcAddress(lib, "_CVELMOR_add")));
    auto zip = reinterpret_cast<PFN_CVELMOR_zipFile>(
        reinterpret_cast<void*>(GetProcAddress(lib, "_CVELMOR_zipFile")));
    for (int i = 2; i < argc; ++i) add(argv[i]);
    zip(argv[1]);
    FreeLibrary(lib);
    return 0;
}
