// The floor under extracting many small files: what creating, writing,
// dating and closing them costs with plain Win32 calls on worker threads,
// the work an extraction cannot do without. The files are those
// bench/unzip_vs_infozip.sh archives: FILES files spread over FOLDERS
// folders d0, d1, ... of TARGET, file i named f<i>.txt and holding
// "small file <i> of the benchmark\n".
// Usage: bench_create_floor TARGET FILES FOLDERS [THREADS]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/Resource.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_create_floor TARGET FILES FOLDERS [THREADS]\n");
        return 2;
    }
    const std::wstring target = argv[1];
    const std::size_t files = std::wcstoul(argv[2], nullptr, 10);
    const std::size_t folders = std::wcstoul(argv[3], nullptr, 10);
    const unsigned threads = argc > 4 ? static_cast<unsigned>(std::wcstoul(argv[4], nullptr, 10)) : 8;
    if (folders < 1) return 2;
    ::CreateDirectoryW(target.c_str(), nullptr);
    for (std::size_t f = 0; f < folders; ++f) ::CreateDirectoryW((target + L"\\d" + std::to_wstring(f)).c_str(), nullptr);
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    FILETIME written;
    ::SystemTimeToFileTime(&now, &written);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < (threads < 1 ? 1 : threads); ++t) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < files;) {
                const std::wstring path =
                    target + L"\\d" + std::to_wstring(i % folders) + L"\\f" + std::to_wstring(i) + L".txt";
                char text[64];
                const int length = std::snprintf(text, sizeof text, "small file %u of the benchmark\n",
                                                 static_cast<unsigned>(i));
                const velmor::UniqueFileHandle file(
                    ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
                DWORD wrote = 0;
                if (!file || !::WriteFile(file.get(), text, static_cast<DWORD>(length), &wrote, nullptr) ||
                    !::SetFileTime(file.get(), nullptr, nullptr, &written))
                    ++failed;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::printf("%u files written, %u failed\n", static_cast<unsigned>(files - failed), static_cast<unsigned>(failed));
    return failed == 0 ? 0 : 1;
}
