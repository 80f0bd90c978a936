// A host for the archive checks: loads VELMOR.dll from its own folder, fills
// the set (find for a pattern with wildcards, add for a path) and zips it.
// Faults can be staged between filling the set and zipping:
//   zip_host [--lock PATH] [--delete PATH] [--rmdir DIR] [--test] [--update MODE]
//            [--read-back] [--cancel-at BYTES] ARCHIVE [PATH...]
// --lock holds PATH open without sharing, --delete removes a file and
// --rmdir a whole folder after the set is filled; --test reads the archive
// back afterwards. --update sets CVELMOR_SetZipUpdate's mode, --read-back
// the zip's own read-back test, --cancel-at cancels from the progress
// callback once BYTES are done. It prints what the library tells: each
// record's size ("size INDEX BYTES"), the zip's status ("status CODE") and
// sentence ("sentence TEXT"), the bytes done when it cancelled ("cancelled
// at BYTES"), each problem ("problem REASON PATH") and with --test the
// test's result ("tested 1|0").
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramLibrary.h"
#include "TestFiles.h"
#include "base/Resource.h"
#include "frame/VelmorApi.h"

namespace {

// Cancels once bytesDone reaches the bytes it points to, and keeps the
// bytes done at the cancel.
struct Cancel {
    unsigned long long at = 0;
    unsigned long long answered = 0;
};
int __cdecl cancelAt(unsigned long long done, unsigned long long, int, int, void* context) {
    auto* cancel = static_cast<Cancel*>(context);
    if (done < cancel->at) return 1;
    if (cancel->answered == 0) cancel->answered = done;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> locks, deletions, removals, rest;
    bool test = false;
    bool readBack = false;
    int update = 0;
    Cancel cancel;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--test") {
            test = true;
        } else if (arg == "--read-back") {
            readBack = true;
        } else if (arg == "--update" && i + 1 < argc) {
            update = std::atoi(argv[++i]);
        } else if (arg == "--cancel-at" && i + 1 < argc) {
            cancel.at = std::strtoull(argv[++i], nullptr, 10);
        } else if ((arg == "--lock" || arg == "--delete" || arg == "--rmdir") && i + 1 < argc) {
            (arg == "--lock" ? locks : arg == "--delete" ? deletions : removals).push_back(argv[++i]);
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.empty()) {
        std::fprintf(stderr, "usage: zip_host [--lock PATH] [--delete PATH] [--rmdir DIR] [--test] [--update MODE] "
                             "[--read-back] [--cancel-at BYTES] ARCHIVE [PATH...]\n");
        return 2;
    }
    velmor::UniqueModule lib;
    VelmorApi api;
    if (!loadProgramLibrary(lib, api)) return 1;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i].find_first_of("*?") != std::string::npos) {
            api.CVELMOR_find(rest[i].c_str());
        } else {
            api.CVELMOR_add(rest[i].c_str());
        }
    }
    std::vector<velmor::UniqueFileHandle> held;
    for (const std::string& locked : locks)
        held.emplace_back(CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    for (const std::string& file : deletions) DeleteFileA(file.c_str());
    for (const std::string& dir : removals) removeTree(dir);
    for (int i = 0; i < api.CVELMOR_getNbFiles(); ++i) std::printf("size %d %lld\n", i, api.CVELMOR_getSize64(i));
    api.CVELMOR_SetZipUpdate(update);
    api.CVELMOR_SetZipTest(readBack ? 1 : 0);
    if (cancel.at != 0) api.CVELMOR_SetZipProgress(&cancelAt, &cancel);
    api.CVELMOR_zipFile(rest[0].c_str());
    std::vector<char> sentence(4096);
    std::printf("status %d\n", api.CVELMOR_ZipLastStatus(sentence.data(), static_cast<int>(sentence.size())));
    std::printf("sentence %s\n", sentence.data());
    if (cancel.answered != 0) std::printf("cancelled at %llu\n", cancel.answered);
    std::vector<char> path(32768);
    for (int i = 0; i < api.CVELMOR_ZipLastProblemCount(); ++i) {
        const int reason = api.CVELMOR_ZipLastProblem(i, path.data(), static_cast<int>(path.size()));
        std::printf("problem %d %s\n", reason, path.data());
    }
    if (test) std::printf("tested %d\n", api.CVELMOR_testZip(rest[0].c_str()));
    return 0;
}
