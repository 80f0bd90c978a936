// package_host FILE ARCHIVE: adds FILE to the set through the flat exports,
// then zips it with the exported FileZipper; prints both results.
#include <windows.h>

#include <cstdio>
#include <string>

#include "VelmorApi.h"
#include "base/Resource.h"
#include "zip/FileZipper.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const velmor::UniqueModule library(LoadLibraryA("VELMOR.dll"));
    VelmorApi api;
    std::string missing;
    if (!library || !api.resolve(library.get(), missing)) {
        std::fprintf(stderr, "cannot use VELMOR.dll %s\n", missing.c_str());
        return 1;
    }
    api.CVELMOR_add(argv[1]);
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(argv[1], MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return 1;
    const std::string paths[] = {full};
    FileZipper zipper;
    const int result = zipper.zipFiles(argv[2], 1, paths);
    std::printf("records %d, zip %d\n", api.CVELMOR_getNbFiles(), result);
    return 0;
}
