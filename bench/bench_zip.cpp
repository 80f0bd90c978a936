// Zipping about 50 MB of mixed files (text and incompressible) with
// FileZipper against a plain loop that calls the same five minizip functions
// with the same data, in the same process; and FileZipper with a progress
// callback against the same zip without one; and the zip with its read-back
// test against the same zip without it, beside the test alone (reading the
// archive once).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TestFiles.h"
#include "base/ModuleDir.h"
#include "base/Resource.h"
#include "zip.h"
#include "zip/FileZipper.h"
#include "zip/ZipOutcome.h"
#include "zip/ZipRequest.h"

namespace {

// Fills dir with 50 files, log-like text for even numbers and random bytes for odd ones, and
// returns their paths in number order. dir must end with a backslash because names are appended to
// it directly.
std::vector<std::string> makeFiles(const std::string& dir) {
    CreateDirectoryA(dir.c_str(), nullptr);
    std::vector<std::string> paths;
    // The fixed seed gives the same contents whenever the folder starts empty. A file skipped
    // below draws no numbers, so filling the gaps of a half-filled folder can give other contents.
    std::mt19937 random(50);
    for (int i = 0; i < 50; ++i) {
        const std::string path = dir + "file-" + std::to_string(i) + (i % 2 ? ".bin" : ".txt");
        paths.push_back(path);
        // An existing file is reused whatever it holds, so after a change to the generator the old
        // files must be deleted first. Its path is already in the list and is still zipped.
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        std::string data;
        data.reserve(1 << 20);
        // Random files end at exactly 1,048,576 bytes; text files end with the line that reaches
        // that size, so they can be a few bytes longer.
        while (data.size() < (1u << 20)) {
            if (i % 2) {
                data.push_back(static_cast<char>(random()));
            } else {
                data += "2004-12-22 18:12:20 INFO request " + std::to_string(random() % 100000) +
                        " served in " + std::to_string(random() % 500) + " ms\r\n";
            }
        }
        writeFile(path, data);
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

    // The function pointers taken below point into this module, so it has to stay loaded through
    // the last plain run.
    const velmor::UniqueModule zlib(LoadLibraryA((g_sModuleDir + "ZLIB.DLL").c_str()));
    if (!zlib) {
        std::fprintf(stderr, "ZLIB.DLL missing next to the benchmark\n");
        return 1;
    }
    const auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(zlib.get(), name)); };
    auto open = reinterpret_cast<decltype(&zipOpen)>(get("zipOpen"));
    auto openEntry = reinterpret_cast<decltype(&zipOpenNewFileInZip)>(get("zipOpenNewFileInZip"));
    auto write = reinterpret_cast<decltype(&zipWriteInFileInZip)>(get("zipWriteInFileInZip"));
    auto closeEntry = reinterpret_cast<decltype(&zipCloseFileInZip)>(get("zipCloseFileInZip"));
    auto close = reinterpret_cast<decltype(&zipClose)>(get("zipClose"));

    const double plainSeconds = bestSeconds(3, [&] {
        // Append mode 0 makes minizip create the archive anew, so each run writes all 50 entries
        // instead of adding to the last run's.
        zipFile z = open(archive.c_str(), 0);
        std::vector<char> buffer(8192);
        for (const std::string& path : paths) {
            zip_fileinfo info;
            std::memset(&info, 0, sizeof info);
            // Skipping three characters drops the drive and root: C:\Temp\a.txt is stored as
            // Temp\a.txt. Level -1 is zlib's default compression.
            openEntry(z, path.c_str() + 3, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, -1);
            const velmor::UniqueStdioFile in(std::fopen(path.c_str(), "rb"));
            for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0;)
                write(z, buffer.data(), static_cast<unsigned>(n));
            closeEntry(z);
        }
        close(z, " ");
    });
    // Shared by the timing lambdas below: zipFiles overwrites it on each run, while the later
    // measurements only ever set it to 0, so a failure there lasts to the exit code.
    int result = 0;
    const auto zipperSeconds = [&](const char* threads) {
        // A null value deletes the variable, so zipperSeconds(nullptr) runs without it. It is set
        // outside the timed part.
        SetEnvironmentVariableA("VELMOR_ZIP_THREADS", threads);
        const double seconds = bestSeconds(3, [&] {
            FileZipper zipper;
            result = zipper.zipFiles(archive, static_cast<int>(paths.size()), paths.data());
        });
        SetEnvironmentVariableA("VELMOR_ZIP_THREADS", nullptr);
        return seconds;
    };
    const double sequentialSeconds = zipperSeconds("1");
    // Saved here because the next measurement overwrites result.
    const int sequentialResult = result;
    const double parallelSeconds = zipperSeconds(nullptr);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    std::printf("zip %zu files of 1 MB (text and random), plain minizip loop %.0f ms:\n"
                "  FileZipper, one thread     %.0f ms, ratio %.3fx (goal <= 1.10x, result %d)\n"
                "  FileZipper, worker threads %.0f ms, ratio %.3fx (%lu processors, result %d)\n",
                paths.size(), plainSeconds * 1e3, sequentialSeconds * 1e3, sequentialSeconds / plainSeconds,
                sequentialResult, parallelSeconds * 1e3, parallelSeconds / plainSeconds,
                static_cast<unsigned long>(system.dwNumberOfProcessors), result);

    // The same zip through the request a host's CVELMOR_zipFile makes, with
    // and without a callback (which only counts its calls).
    int calls = 0;
    velmor::ZipRequest request;
    request.archive = archive;
    request.paths = paths;
    for (const std::string& path : paths) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
        // Joins the two 32-bit halves: high 1 and low 0 give 4,294,967,296. The sizes go in the
        // order of the paths; a failed query leaves the zeroed data and adds 0.
        request.sizes.push_back((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
    }
    const auto requestSeconds = [&](const char* threads, bool withProgress) {
        SetEnvironmentVariableA("VELMOR_ZIP_THREADS", threads);
        request.progress = withProgress ? velmor::ZipProgressSink{[](unsigned long long, unsigned long long, int, int,
                                                                     void* count) {
                                                                      ++*static_cast<int*>(count);
                                                                      return 1;
                                                                  },
                                                                  &calls}
                                        : velmor::ZipProgressSink{};
        const double seconds = bestSeconds(5, [&] {
            FileZipper zipper;
            velmor::ZipOutcome outcome;
            zipper.zip(request, outcome);
            if (outcome.status != velmor::ZipStatus::Written) result = 0;
        });
        SetEnvironmentVariableA("VELMOR_ZIP_THREADS", nullptr);
        return seconds;
    };
    // The cast gives both list elements the type const char*; with a bare nullptr the loop's list
    // type could not be deduced.
    for (const char* threads : {"1", static_cast<const char*>(nullptr)}) {
        const double without = requestSeconds(threads, false);
        // Reset so that the printed count covers only the runs with the callback that follow.
        calls = 0;
        const double with = requestSeconds(threads, true);
        std::printf("  %-26s %.0f ms with a progress callback (%d calls in 5 runs), %.0f ms without, ratio %.3fx "
                    "(goal <= 1.02x)\n",
                    threads ? "one thread:" : "worker threads:", with * 1e3, calls, without * 1e3, with / without);
    }

    // The read-back test: what it adds to a zip, against reading the
    // archive back alone.
    request.progress = velmor::ZipProgressSink{};
    const auto zipSeconds = [&](bool tested) {
        request.testBeforeReplace = tested;
        return bestSeconds(5, [&] {
            FileZipper zipper;
            velmor::ZipOutcome outcome;
            zipper.zip(request, outcome);
            if (outcome.status != velmor::ZipStatus::Written) result = 0;
        });
    };
    const double untested = zipSeconds(false);
    const double tested = zipSeconds(true);
    // Reads the archive that the zip runs above left on disk, so it has to come after them.
    const double testAlone = bestSeconds(5, [&] {
        FileZipper zipper;
        if (zipper.test(archive).status != velmor::ZipStatus::Written) result = 0;
    });
    // With 600 ms tested, 400 ms untested and 250 ms for the test alone, the last ratio is (600 -
    // 400) / 250 = 0.8.
    std::printf("  read-back test:            %.0f ms with it, %.0f ms without, ratio %.3fx; it adds %.0f ms, the "
                "test alone takes %.0f ms: ratio %.3fx (goal <= 1.0x)\n",
                tested * 1e3, untested * 1e3, tested / untested, (tested - untested) * 1e3, testAlone * 1e3,
                (tested - untested) / testAlone);
    // Only failed operations change the exit code; a missed speed goal shows in the printed ratios
    // alone.
    return result == 1 && sequentialResult == 1 ? 0 : 1;
}
