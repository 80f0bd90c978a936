/*
 * Loads VELMOR.dll by full path and then resolves its exports into api; when resolving fails, lib
 * still holds the loaded module.
 */
#include "ProgramLibrary.h"

#include <cstdio>
#include <string>

#include "TestFiles.h"

bool loadProgramLibrary(velmor::UniqueModule& lib, VelmorApi& api) {
    const std::string dll = programDir() + "VELMOR.dll";
    lib.reset(LoadLibraryA(dll.c_str()));
    if (!lib) {
        std::fprintf(stderr, "cannot load %s\n", dll.c_str());
        return false;
    }
    std::string missing;
    if (!api.resolve(lib.get(), missing)) {
        std::fprintf(stderr, "%s lacks %s\n", dll.c_str(), missing.c_str());
        return false;
    }
    return true;
}
