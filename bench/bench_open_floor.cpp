// The floor under zipping many small files: what opening, dating, reading
// and closing them costs with plain Win32 calls on worker threads, the work
// a zip cannot do without. bench/zip_vs_infozip.sh times it beside the zip.
// Usage: bench_open_floor FOLDER [THREADS]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/Resource.h"

namespace {

// Walks the tree depth first and appends to the one shared list; a folder that cannot be searched
// adds nothing.
void listFiles(const std::wstring& folder, std::vector<std::wstring>& files) {
    WIN32_FIND_DATAW data;
    const velmor::UniqueFindHandle search(::FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!search) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            listFiles(folder + L"\\" + name, files);
        } else {
            files.push_back(folder + L"\\" + name);
        }
    } while (::FindNextFileW(search.get(), &data));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open_floor FOLDER [THREADS]\n");
        return 2;
    }
    // A thread count that is not a number reads as 0; the loop that starts the workers raises it
    // to 1.
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::wcstoul(argv[2], nullptr, 10)) : 8;
    std::vector<std::wstring> files;
    listFiles(argv[1], files);
    // The next file to take. Each worker's atomic increment yields an index no other worker gets,
    // so the list is shared without a lock; it may run past the end by one for each worker.
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned long long> bytes{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < (threads < 1 ? 1 : threads); ++t) {
        workers.emplace_back([&] {
            // One buffer a worker, kept from file to file, so that allocation stays out of the
            // cost of each file.
            std::vector<char> buffer(1 << 20);
            for (std::size_t i; (i = next++) < files.size();) {
                const velmor::UniqueFileHandle file(::CreateFileW(files[i].c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                                                  nullptr));
                if (!file) continue;
                FILETIME written;
                LARGE_INTEGER size;
                ::GetFileTime(file.get(), nullptr, nullptr, &written);
                ::GetFileSizeEx(file.get(), &size);
                // A successful read of 0 bytes marks the end: a file of 2.5 MiB takes reads of 1,
                // 1 and 0.5 MiB and a fourth that gets nothing.
                for (DWORD got = 0; ::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                                               nullptr) &&
                                    got > 0;)
                    bytes += got;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::printf("%zu files, %llu bytes\n", files.size(), bytes.load());
    return 0;
}
