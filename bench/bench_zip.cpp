// Zipping about 50 MB of mixed files (text and incompressible) with
// FileZipper against a plain loop that calls the same five minizip functions
// with the same data, in the same process.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TestFiles.h"
#include "frame/Module.h"
#include "zip.h"
#include "zip/FileZipper.h"

namespace {

std::vector<std::string> makeFiles(const std::string& dir) {
    CreateDirectoryA(dir.c_str(), nullptr);
    std::vector<std::string> paths;
    std::mt19937 random(50);
    for (int i = 0; i < 50; ++i) {
        const std::string path = dir + "file-" + std::to_string(i) + (i % 2 ? ".bin" : ".txt");
        paths.push_back(path);
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        std::string data;
        data.reserve(1 << 20);
        while (data.size() < (1u << 20)) {
            if (i % 2) {
                data.push_back(static_cast<char>(random()));
            } else {
                data += "2004-12-22 18:12:20 INFO request " + std::to_string(random() % 100000) +
                        " served in " + std::to_string(random() % 500) + " ms\r\n";
            }
        }
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
    }
    return paths;
}

}  // namespace

int main() {
    g_sModuleDir = programDir();
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    const std::string dir = std::string(base) + "velmor-bench-zip\\";
    const std::vector<std::string> paths = makeFiles(dir);
    const std::string archive = dir + "out.zip";

    HMODULE zlib = LoadLibraryA((g_sModuleDir + "ZLIB.DLL").c_str());
    if (zlib == nullptr) {
        std::fprintf(stderr, "ZLIB.DLL missing next to the benchmark\n");
        return 1;
    }
    const auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(zlib, name)); };
    auto open = reinterpret_cast<decltype(&zipOpen)>(get("zipOpen"));
    auto openEntry = reinterpret_cast<decltype(&zipOpenNewFileInZip)>(get("zipOpenNewFileInZip"));
    auto write = reinterpret_cast<decltype(&zipWriteInFileInZip)>(get("zipWriteInFileInZip"));
    auto closeEntry = reinterpret_cast<decltype(&zipCloseFileInZip)>(get("zipCloseFileInZip"));
    auto close = reinterpret_cast<decltype(&zipClose)>(get("zipClose"));

    const double plainSeconds = bestSeconds(3, [&] {
        zipFile z = open(archive.c_str(), 0);
        std::vector<char> buffer(8192);
        for (const std::string& path : paths) {
            zip_fileinfo info;
            std::memset(&info, 0, sizeof info);
            openEntry(z, path.c_str() + 3, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, -1);
            FILE* in = std::fopen(path.c_str(), "rb");
            for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
                write(z, buffer.data(), static_cast<unsigned>(n));
            std::fclose(in);
            closeEntry(z);
        }
        close(z, " ");
    });
    int result = 0;
    const double zipperSeconds = bestSeconds(3, [&] {
        FileZipper zipper;
        result = zipper.zipFiles(archive, static_cast<int>(paths.size()), paths.data());
    });
    FreeLibrary(zlib);
    std::printf("zip %zu files of 1 MB (text and random): FileZipper %.0f ms, plain minizip loop %.0f ms, "
                "ratio %.3fx (goal <= 1.10x, result %d)\n",
                paths.size(), zipperSeconds * 1e3, plainSeconds * 1e3, zipperSeconds / plainSeconds, result);
    return result == 1 ? 0 : 1;
}
