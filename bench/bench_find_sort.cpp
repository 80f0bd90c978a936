// find over a folder of 20,000 files against a plain _findfirst/_findnext
// loop that builds the same names, in each text mode, and the newest-first
// ordering of 100,000 oldest-first records against std::stable_sort of a
// vector.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TestFiles.h"
#include "base/CodePage.h"
#include "fileset/CFile.h"

namespace {

// A folder of files named stem-N.log (stem in the ANSI code page).
std::string makeFolder(int files, const std::string& stem) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    const std::string dir = std::string(base) + "velmor-bench-find-" + stem + std::to_string(files) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    for (int i = 0; i < files; ++i) {
        const std::string path = dir + stem + "-" + std::to_string(i) + ".log";
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        writeFile(path, "");
    }
    return dir;
}

}  // namespace

int main() {
    constexpr int kFiles = 20000;
    // ASCII names, and names with a letter beyond it that the code page holds.
    for (const std::string& stem : {std::string("file"), std::string("caf\xE9")}) {
        const std::string dir = makeFolder(kFiles, stem);
        const std::string pattern = dir + "*.log";
        // The set takes UTF-8, as the export gives it.
        const std::string utf8Pattern = velmor::ansiToUtf8(pattern);
        std::size_t plainCount = 0;
        int findCount = 0;
        // The three take turns, so that a slow moment of the machine falls on
        // one round of each rather than on all rounds of one.
        double plainSeconds = 1e9;
        double modeSeconds[2] = {1e9, 1e9};
        for (int round = 0; round < 7; ++round) {
            plainSeconds = std::min(plainSeconds, bestSeconds(1, [&] {
                std::vector<std::string> names;
                _finddata_t data;
                const intptr_t handle = _findfirst(pattern.c_str(), &data);
                if (handle != -1) {
                    do {
                        if (!(data.attrib & (_A_SUBDIR | _A_HIDDEN | _A_SYSTEM))) names.push_back(dir + data.name);
                    } while (_findnext(handle, &data) == 0);
                    _findclose(handle);
                }
                plainCount = names.size();
            }));
            for (const int mode : {0, 1}) {
                velmor::setTextCodePage(mode == 0 ? 0 : CP_UTF8);
                modeSeconds[mode] = std::min(modeSeconds[mode], bestSeconds(1, [&] {
                    CFile set;
                    set.find(utf8Pattern.c_str());
                    findCount = set.getNbFiles();
                }));
                velmor::setTextCodePage(0);
            }
        }
        for (const int mode : {0, 1})
            std::printf("find over %d %s files, %s mode (%d found, baseline %zu): %.1f ms, _findfirst loop %.1f ms, "
                        "ratio %.3fx (goal <= 1.05x)\n",
                        kFiles, stem == "file" ? "ASCII" : "accented", mode == 0 ? "ANSI" : "UTF-8", findCount,
                        plainCount, modeSeconds[mode] * 1e3, plainSeconds * 1e3, modeSeconds[mode] / plainSeconds);
    }

    constexpr int kRecords = 100000;
    std::vector<CInfoFichier> oldestFirst(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        oldestFirst[i].setFullName("C:\\data\\logs\\file-" + std::to_string(i) + ".log");
        oldestFirst[i].setDate(static_cast<std::uint16_t>(0x2000 + i / 50));
        oldestFirst[i].setTime(static_cast<std::uint16_t>((i % 50) * 1000));
    }
    const auto newer = [](const CInfoFichier& a, const CInfoFichier& b) {
        return a.date() != b.date() ? a.date() > b.date() : a.time() > b.time();
    };
    double vectorSeconds = 1e9;
    double setSeconds = 1e9;
    for (int round = 0; round < 5; ++round) {
        std::vector<CInfoFichier> v = oldestFirst;
        vectorSeconds = std::min(vectorSeconds, bestSeconds(1, [&] { std::stable_sort(v.begin(), v.end(), newer); }));
        FileArray files;
        for (const CInfoFichier& r : oldestFirst) files.append(r);
        setSeconds = std::min(setSeconds, bestSeconds(1, [&] { sortNewestFirst(files); }));
    }
    std::printf("newest-first ordering of %d oldest-first records: %.1f ms, std::stable_sort %.1f ms, "
                "ratio %.3fx (goal <= 1.5x)\n",
                kRecords, setSeconds * 1e3, vectorSeconds * 1e3, setSeconds / vectorSeconds);
    return 0;
}
