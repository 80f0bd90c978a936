// A host for the extraction checks: loads VELMOR.dll from its own folder,
// in the UTF-8 mode, and extracts, lists or tests an archive:
//   unzip_host [--replace] [--cancel-at start|half|end] ARCHIVE FOLDER [PATTERN]
//   unzip_host --list ARCHIVE
//   unzip_host [--cancel-at start|half|end] --test ARCHIVE
// --cancel-at answers 0 to the first progress call, to the first that
// passes half the bytes, or to the last. It prints each progress call
// ("progress DONE TOTAL FILES FILESTOTAL"), each listed entry ("entry SIZE
// DATE NAME"), the status ("status CODE"), its sentence ("sentence TEXT")
// and each problem ("problem REASON NAME"); --peak, last, the most memory
// the process held ("peak BYTES").
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProgramLibrary.h"
#include "TestFiles.h"
#include "base/Resource.h"
#include "frame/VelmorApi.h"

namespace {

struct Cancel {
    std::string at;  // "", "start", "half" or "end"
    bool answered = false;
};

int VELMOR_CALL report(unsigned long long done, unsigned long long total, int files, int filesTotal, void* context) {
    auto* cancel = static_cast<Cancel*>(context);
    std::printf("progress %llu %llu %d %d\n", done, total, files, filesTotal);
    std::fflush(stdout);
    const bool now = (cancel->at == "start") || (cancel->at == "half" && done > 0 && done * 2 >= total) ||
                     (cancel->at == "end" && done == total && files == filesTotal && files > 0);
    if (!now || cancel->answered) return 1;
    cancel->answered = true;
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(length), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], length, nullptr, nullptr);
        arg.resize(static_cast<std::size_t>(length - 1));
        args.push_back(arg);
    }
    LocalFree(wide);
    bool replace = false;
    bool peak = false;
    std::string mode = "unzip";
    Cancel cancel;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--replace") {
            replace = true;
        } else if (args[i] == "--peak") {
            peak = true;
        } else if (args[i] == "--list" || args[i] == "--test") {
            mode = args[i].substr(2);
        } else if (args[i] == "--cancel-at" && i + 1 < args.size()) {
            cancel.at = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    if (mode == "unzip" ? rest.size() < 2 || rest.size() > 3 : rest.size() != 1) {
        std::fprintf(stderr, "usage: unzip_host [--replace] [--cancel-at start|half|end] ARCHIVE FOLDER [PATTERN]\n");
        return 2;
    }
    velmor::UniqueModule lib;
    VelmorApi api;
    if (!loadProgramLibrary(lib, api)) return 1;
    if (!api.CVELMOR_SetTextCodePage(CP_UTF8)) {
        std::fprintf(stderr, "VELMOR.dll refuses the UTF-8 mode\n");
        return 1;
    }
    api.CVELMOR_SetZipProgress(&report, &cancel);
    api.CVELMOR_SetUnzipReplace(replace ? 1 : 0);
    std::vector<char> text(32768);
    int status = 0;
    if (mode == "list") {
        const int count = api.CVELMOR_listZip(rest[0].c_str());
        status = count >= 0 ? 1 : count;
        for (int i = 0; i < count; ++i) {
            char date[20] = {};
            long long size = 0;
            api.CVELMOR_getZipEntry(i, text.data(), static_cast<int>(text.size()), date, &size);
            std::printf("entry %lld %s %s\n", size, date, text.data());
        }
    } else if (mode == "test") {
        status = api.CVELMOR_testZip(rest[0].c_str()) == 1 ? 1 : api.CVELMOR_ZipLastStatus(nullptr, 0);
    } else {
        status = api.CVELMOR_unzipFile(rest[0].c_str(), rest[1].c_str(), rest.size() == 3 ? rest[2].c_str() : nullptr);
    }
    std::printf("status %d\n", api.CVELMOR_ZipLastStatus(text.data(), static_cast<int>(text.size())));
    std::printf("sentence %s\n", text.data());
    if (status != api.CVELMOR_ZipLastStatus(nullptr, 0)) std::printf("returned %d\n", status);
    for (int i = 0; i < api.CVELMOR_ZipLastProblemCount(); ++i) {
        const int reason = api.CVELMOR_ZipLastProblem(i, text.data(), static_cast<int>(text.size()));
        std::printf("problem %d %s\n", reason, text.data());
    }
    PROCESS_MEMORY_COUNTERS memory{};
    if (peak && K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
        std::printf("peak %llu\n", static_cast<unsigned long long>(memory.PeakWorkingSetSize));
    return 0;
}
