// How soon a short call answers while another thread zips: a host's reader
// asks CVELMOR_getNbFiles and CVELMOR_getFullNameSized every 20 ms during the
// zip of FOLDER (every file below it) into ARCHIVE. Prints the worst answer
// and the zip's time with the reader beside it against the zip alone,
// alternating, the median of RUNS of each.
// Usage: bench_answers FOLDER ARCHIVE [RUNS]   (paths in UTF-8)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ProgramLibrary.h"
#include "TestFiles.h"
#include "base/Resource.h"
#include "frame/VelmorApi.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One unit for each UTF-8 byte is always room enough, since no character takes more UTF-16 units
// than bytes; the returned count then cuts the string to length. "é" is 2 bytes and ends as 1
// unit.
std::wstring wide(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    out.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], static_cast<int>(out.size()))));
    return out;
}

// A UTF-16 unit needs at most 3 bytes in UTF-8, so 4 for each never runs short.
std::string utf8(const std::wstring& text) {
    std::string out(text.size() * 4, '\0');
    out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                            &out[0], static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

// Fills the set with every file below folder: one find a folder.
void findBelow(const VelmorApi& api, const std::wstring& folder) {
    api.CVELMOR_find(utf8(folder + L"\\*").c_str());
    WIN32_FIND_DATAW data;
    const velmor::UniqueFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!search) return;
    do {
        const std::wstring name = data.cFileName;
        // Links to folders are not entered: one that points to a parent would make the recursion
        // endless.
        const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (name != L"." && name != L".." && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link)
            findBelow(api, folder + L"\\" + name);
    } while (FindNextFileW(search.get(), &data));
}

// Sorts its own copy, so the caller's order stands. An even number of values gives the upper of
// the middle two, as index 2 of 4; the list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_answers FOLDER ARCHIVE [RUNS]\n");
        return 2;
    }
    // Text that is not a number reads as 0 and is raised to 1, so median always has a value.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    SetEnvironmentVariableA("VELMOR_TRACE", "0");
    velmor::UniqueModule lib;
    VelmorApi api;
    if (!loadProgramLibrary(lib, api)) return 1;
    // Must come before findBelow, which passes its patterns in UTF-8.
    api.CVELMOR_SetTextCodePage(65001);
    findBelow(api, wide(argv[1]));
    const int files = api.CVELMOR_getNbFiles();
    const std::string archive = argv[2];

    std::vector<double> alone;
    std::vector<double> beside;
    // Plain variables suffice: only the reader writes them, one reader lives at a time, and they
    // are printed after its join.
    double worst = 0;
    long answers = 0;
    for (int run = 0; run < runs; ++run) {
        Clock::time_point start = Clock::now();
        api.CVELMOR_zipFile(archive.c_str());
        alone.push_back(secondsSince(start));

        std::atomic<bool> zipping{true};
        std::thread reader([&] {
            std::vector<char> name(4096);
            for (int i = 0; zipping; ++i) {
                Sleep(20);
                // Taken after the sleep, so the answer time covers the two calls alone.
                const Clock::time_point asked = Clock::now();
                const int count = api.CVELMOR_getNbFiles();
                // Steps through the names in turn; an empty set asks for index 0 rather than
                // dividing by zero.
                api.CVELMOR_getFullNameSized(count > 0 ? i % count : 0, name.data(), static_cast<int>(name.size()));
                worst = std::max(worst, secondsSince(asked));
                ++answers;
            }
        });
        start = Clock::now();
        api.CVELMOR_zipFile(archive.c_str());
        // Measured before the reader is stopped, since it may still be asleep for some 20 ms
        // before it sees the flag.
        beside.push_back(secondsSince(start));
        zipping = false;
        reader.join();
        if (api.CVELMOR_ZipLastStatus(nullptr, 0) < 0) {
            std::fprintf(stderr, "the zip failed with status %d\n", api.CVELMOR_ZipLastStatus(nullptr, 0));
            return 1;
        }
    }
    const double zipAlone = median(alone);
    const double zipBeside = median(beside);
    std::printf("%d files, %d runs: worst answer during a zip %.3f ms of %ld (goal <= 100 ms; the zip takes %.0f ms)\n",
                files, runs, worst * 1e3, answers, zipAlone * 1e3);
    std::printf("zip with the reader %.2f s, alone %.2f s: ratio %.3fx (goal <= 1.05x)\n", zipBeside, zipAlone,
                zipBeside / zipAlone);
    return 0;
}
