// The floor under extracting files: what creating, writing, dating and
// closing them costs with plain Win32 calls on worker threads, the work an
// extraction cannot do without. Either the small files that
// bench/unzip_vs_infozip.sh archives (FILES files spread over FOLDERS
// folders d0, d1, ... of TARGET, file i named f<i>.txt and holding "small
// file <i> of the benchmark\n"), or the files a manifest lists, one a line
// as "SIZE RELATIVE\PATH" (folders first, as "- RELATIVE\PATH"), each
// written with that many bytes from memory.
// Usage: bench_create_floor TARGET FILES FOLDERS [THREADS]
//        bench_create_floor --manifest LIST TARGET [THREADS]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/Resource.h"

namespace {

struct FloorFile {
    std::wstring path;
    std::string data;
};

std::wstring wide(const std::string& text) {
    std::wstring result(text.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0],
                                             static_cast<int>(result.size()));
    result.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return result;
}

// The manifest's files below target; its folders are made on the way.
bool readManifest(const wchar_t* list, const std::wstring& target, std::vector<FloorFile>& files) {
    const velmor::UniqueStdioFile manifest(::_wfopen(list, L"rb"));
    if (!manifest) return false;
    ::CreateDirectoryW(target.c_str(), nullptr);
    char line[4096];
    while (std::fgets(line, sizeof line, manifest.get()) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const std::size_t space = text.find(' ');
        if (space == std::string::npos) continue;
        const std::wstring path = target + L"\\" + wide(text.substr(space + 1));
        if (text[0] == '-') {
            ::CreateDirectoryW(path.c_str(), nullptr);
            continue;
        }
        files.push_back({path, std::string(std::strtoull(text.c_str(), nullptr, 10), 'x')});
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool manifest = argc >= 4 && std::wstring(argv[1]) == L"--manifest";
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: bench_create_floor TARGET FILES FOLDERS [THREADS]\n"
                     "       bench_create_floor --manifest LIST TARGET [THREADS]\n");
        return 2;
    }
    std::vector<FloorFile> files;
    unsigned threads = 8;
    if (manifest) {
        if (!readManifest(argv[2], argv[3], files)) return 2;
        if (argc > 4) threads = static_cast<unsigned>(std::wcstoul(argv[4], nullptr, 10));
    } else {
        const std::wstring target = argv[1];
        const std::size_t count = std::wcstoul(argv[2], nullptr, 10);
        const std::size_t folders = std::wcstoul(argv[3], nullptr, 10);
        if (argc > 4) threads = static_cast<unsigned>(std::wcstoul(argv[4], nullptr, 10));
        if (folders < 1) return 2;
        ::CreateDirectoryW(target.c_str(), nullptr);
        for (std::size_t f = 0; f < folders; ++f)
            ::CreateDirectoryW((target + L"\\d" + std::to_wstring(f)).c_str(), nullptr);
        for (std::size_t i = 0; i < count; ++i) {
            char text[64];
            const int length =
                std::snprintf(text, sizeof text, "small file %u of the benchmark\n", static_cast<unsigned>(i));
            files.push_back({target + L"\\d" + std::to_wstring(i % folders) + L"\\f" + std::to_wstring(i) + L".txt",
                             std::string(text, static_cast<std::size_t>(length))});
        }
    }
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    FILETIME written;
    ::SystemTimeToFileTime(&now, &written);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < (threads < 1 ? 1 : threads); ++t) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < files.size();) {
                const FloorFile& floor = files[i];
                const velmor::UniqueFileHandle file(::CreateFileW(floor.path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
                bool whole = static_cast<bool>(file);
                for (std::size_t done = 0; whole && done < floor.data.size();) {
                    DWORD wrote = 0;
                    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(floor.data.size() - done, 16u << 20));
                    whole = ::WriteFile(file.get(), floor.data.data() + done, piece, &wrote, nullptr) && wrote != 0;
                    done += wrote;
                }
                if (!whole || !::SetFileTime(file.get(), nullptr, nullptr, &written)) ++failed;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::printf("%u files written, %u failed\n", static_cast<unsigned>(files.size() - failed),
                static_cast<unsigned>(failed));
    return failed == 0 ? 0 : 1;
}
