// Long use: calls the exports in a loop for a bounded time (add, find, sort,
// read, zip, XPath on many files, clear) and compares the process's memory
// and handle count after warm-up with those at the end.
//   soak [SECONDS]
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "XMLParser.h"
#include "base/Resource.h"
#include "frame/VelmorApi.h"

namespace {

struct Usage {
    SIZE_T privateBytes;  // GetProcessMemoryInfo, or committed private pages where it gives 0
    SIZE_T workingSet;
    DWORD handles;        // GetProcessHandleCount, or the next free handle slot where it gives 0
};

// Committed private memory, summed over the address space.
SIZE_T committedPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* address = nullptr;
         VirtualQuery(address, &info, sizeof info) == sizeof info; address = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < address) break;
    }
    return total;
}

// Handles are given out lowest free slot first, so leaked handles push the
// slot of a new one up.
DWORD nextHandleSlot() {
    velmor::UniqueHandle probe(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(probe.get()) / 4);
}

Usage usage() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    DWORD handles = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &handles) || handles == 0) handles = nextHandleSlot();
    const SIZE_T privateBytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : committedPrivateBytes();
    return {privateBytes, counters.WorkingSetSize, handles};
}



}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    velmor::UniqueModule lib(LoadLibraryA((programDir() + "VELMOR.dll").c_str()));
    VelmorApi v;
    std::string missing;
    if (!lib || !v.resolve(lib.get(), missing)) return 2;

    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    const std::string dir = std::string(base) + "velmor-soak-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    for (int i = 0; i < 40; ++i)
        writeFile(dir + "doc" + std::to_string(i) + ".xml",
                  "<r n='" + std::to_string(i) + "'><a>" + std::string(i * 10, 'x') + "</a><b><c>deep</c></b></r>");

    const auto round = [&](int r) {
        v.CVELMOR_find((dir + "*.xml").c_str());
        v.CVELMOR_add((dir + "missing.txt").c_str());
        v.CVELMOR_UnChronoSort();
        char name[MAX_PATH];
        char when[20];
        char text[64];
        for (int i = 0; i < v.CVELMOR_getNbFiles(); ++i) {
            v.CVELMOR_getFullName(name, i);
            v.CVELMOR_getDate(when, i);
            v.CVELMOR_getSize(i);
            XPathStringResult result{text, sizeof text, 0};
            if (i % 3 == 0) v.CVELMOR_XPathSetNode(reinterpret_cast<intptr_t>("/r/b"), i);
            v.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(i % 3 == 0 ? "c" : "/r/@n"), reinterpret_cast<intptr_t>(&result), i);
            v.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>("/r/a["), reinterpret_cast<intptr_t>(&result), i);
        }
        if (r % 5 == 0) v.CVELMOR_zipFile((dir + "soak.zip").c_str());
        v.CVELMOR_CreateDirectories((dir + "tree\\" + std::to_string(r % 7) + "\\x").c_str());
        v.CVELMOR_CreateFile((dir + "touched.txt").c_str(), name, MAX_PATH);
        v.CVELMOR_clearFiles();
    };

    for (int r = 0; r < 20; ++r) round(r);  // warm-up: caches and heaps settle
    const Usage start = usage();
    const DWORD begin = GetTickCount();
    int rounds = 0;
    while (GetTickCount() - begin < seconds * 1000) round(rounds++);
    const Usage end = usage();

    std::printf("soak: %d rounds in %.0f s\n", rounds, seconds);
    std::printf("  private bytes %8lu KB -> %8lu KB\n", static_cast<unsigned long>(start.privateBytes / 1024),
                static_cast<unsigned long>(end.privateBytes / 1024));
    std::printf("  working set   %8lu KB -> %8lu KB\n", static_cast<unsigned long>(start.workingSet / 1024),
                static_cast<unsigned long>(end.workingSet / 1024));
    std::printf("  handles       %8lu    -> %8lu\n", start.handles, end.handles);
    const SIZE_T kNoise = 2 * 1024 * 1024;
    const bool grew = end.privateBytes > start.privateBytes + kNoise || end.handles > start.handles + 4;
    if (grew) std::printf("soak: growth beyond noise\n");
    removeTree(dir.substr(0, dir.size() - 1));
    return grew ? 1 : 0;
}
