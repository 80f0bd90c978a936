// What a host learns when a copy, a folder, a file, a short name or a launch
// fails: the system's error and a sentence that names the cause and the
// path, on the calling thread. Names Windows reserves are refused as
// targets, and a target another program holds is left alone.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "VelmorHost.h"
#include "ZipReport.h"
#include "base/Resource.h"

namespace {

struct LastFailure {
    int error;
    std::string sentence;
};

LastFailure lastFailure(const VelmorHost& host) {
    char message[1024] = {};
    const int error = host.CVELMOR_LastFailure(message, sizeof message);
    return {error, message};
}

// Opened by "another program": reading shared, but neither writing nor
// replacing it.
velmor::UniqueFileHandle holdOpen(const std::string& path) {
    return velmor::UniqueFileHandle(
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// In code page 1252: 0xB9, 0xB2 and 0xB3 are the superscript one, two and
// three that Windows' naming rules put after COM and LPT.
const char* const kReservedNames[] = {"NUL", "CON", "aux", "COM1", "LPT1.zip", "nul.txt", "a.zip.", "a.zip ",
                                      "conin$", "CONOUT$", "COM0", "CLOCK$", "lpt\xb9", "lpt\xb2.log", "COM\xb3",
                                      "PRN", "prn.log", "nul .txt", "Lpt0.zip"};

}  // namespace

// Each cause of a failed call has its error, and a sentence that names it
// with its path; a call that succeeds gives 0.
TEST(LastFailure, EachCauseIsNamedWithItsPath) {
    TempDir dir;
    writeFile(dir / "source.txt", "source");
    writeFile(dir / "read-only.txt", "kept");
    SetFileAttributesA((dir / "read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    makeDir(dir / "folder");
    writeFile(dir / "file", "a file where a folder is asked for");
    makeDir(dir / "hidden");
    SetFileAttributesA((dir / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    writeFile(dir / "locked.txt", "locked");
    const velmor::UniqueFileHandle locked(
        CreateFileA((dir / "locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked);
    std::string deep = dir.path();
    while (deep.size() < 317) deep += "level-of-a-long-path\\";
    deep.resize(317);
    char buffer[MAX_PATH];
    VelmorHost host;
    const struct {
        const char* name;
        std::function<int()> call;  // the export's result
        int result;
        int error;
        std::string words;
    } cases[] = {
        {"copy", [&] { return host.CVELMOR_copy((dir / "source.txt").c_str(), (dir / "copy.txt").c_str()); }, 1, 0,
         "succeeded"},
        {"copy onto a read-only file",
         [&] { return host.CVELMOR_copy((dir / "source.txt").c_str(), (dir / "read-only.txt").c_str()); }, 0,
         ERROR_ACCESS_DENIED, dir / "read-only.txt: the target is read-only"},
        {"copy onto a folder",
         [&] { return host.CVELMOR_copy((dir / "source.txt").c_str(), (dir / "folder").c_str()); }, 0,
         ERROR_ACCESS_DENIED, "the target is a folder"},
        {"copy into a missing folder",
         [&] { return host.CVELMOR_copy((dir / "source.txt").c_str(), (dir / "nowhere\\x.txt").c_str()); }, 0,
         ERROR_PATH_NOT_FOUND, "the folder of " + (dir / "nowhere\\x.txt") + " does not exist"},
        {"copy of a missing file",
         [&] { return host.CVELMOR_copy((dir / "missing.txt").c_str(), (dir / "x.txt").c_str()); }, 0,
         ERROR_FILE_NOT_FOUND, "the source " + (dir / "missing.txt") + " does not exist"},
        {"copy of a folder", [&] { return host.CVELMOR_copy((dir / "folder").c_str(), (dir / "x.txt").c_str()); },
         0, ERROR_ACCESS_DENIED, "is a folder, not a file"},
        {"copy of a locked file",
         [&] { return host.CVELMOR_copy((dir / "locked.txt").c_str(), (dir / "x.txt").c_str()); }, 0,
         ERROR_SHARING_VIOLATION, "another program holds " + (dir / "locked.txt")},
        {"copy of nothing", [&] { return host.CVELMOR_copy(nullptr, (dir / "x.txt").c_str()); }, 0,
         ERROR_INVALID_PARAMETER, "null or empty"},
        {"folders", [&] { return host.CVELMOR_CreateDirectories((dir / "a\\b\\c").c_str()); }, 1, 0, "succeeded"},
        {"folders through a file", [&] { return host.CVELMOR_CreateDirectories((dir / "file\\b").c_str()); }, 0,
         ERROR_DIRECTORY, dir / "file is a file"},
        {"folders through a hidden one",
         [&] { return host.CVELMOR_CreateDirectories((dir / "hidden\\b").c_str()); }, 0, ERROR_ACCESS_DENIED,
         dir / "hidden is a hidden or system folder"},
        {"folders too long", [&] { return host.CVELMOR_CreateDirectories(deep.c_str()); }, 0,
         ERROR_FILENAME_EXCED_RANGE, "it is 317 characters long"},
        {"folders on a share", [&] { return host.CVELMOR_CreateDirectories("\\\\server\\share\\x"); }, 0,
         ERROR_NOT_SUPPORTED, "network paths"},
        {"a file in a missing folder",
         [&] { return host.CVELMOR_CreateFile((dir / "nowhere\\x.txt").c_str(), buffer, MAX_PATH); }, 0,
         ERROR_PATH_NOT_FOUND, "its folder does not exist"},
        {"a file that is a folder", [&] { return host.CVELMOR_CreateFile((dir / "folder").c_str(), buffer, MAX_PATH); },
         0, ERROR_ACCESS_DENIED, "it is a folder"},
        {"a file and its short name",
         [&] { return host.CVELMOR_CreateFile((dir / "new.txt").c_str(), buffer, MAX_PATH); }, 1, 0, "succeeded"},
        {"a short name too long for its buffer",
         [&] { return host.CVELMOR_CreateFile((dir / "new.txt").c_str(), buffer, 4); }, 0, ERROR_INSUFFICIENT_BUFFER,
         "the buffer holds 4"},
        {"the short name of a missing file",
         [&] {
             return static_cast<int>(host.CVELMOR_GetShortPathName((dir / "missing.txt").c_str(), buffer, MAX_PATH));
         },
         0, ERROR_FILE_NOT_FOUND, dir / "missing.txt: it does not exist"},
        {"a conversion without a buffer",
         [&] { return host.CVELMOR_ConvertLongNameIntoShortName((dir / "new.txt").c_str(), nullptr, MAX_PATH); }, 1,
         ERROR_INVALID_PARAMETER, "null"},
        {"a launch of a missing file",
         [&] { return host.CVELMOR_ShellExecute((dir / "missing.bat").c_str(), nullptr, 0); }, 0,
         ERROR_FILE_NOT_FOUND, dir / "missing.bat: it does not exist"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.name;
        const LastFailure failure = lastFailure(host);
        EXPECT_EQ(failure.error, c.error) << c.name << ": " << failure.sentence;
        EXPECT_NE(failure.sentence.find(c.words), std::string::npos) << c.name << ": " << failure.sentence;
    }
    EXPECT_EQ(readFile(dir / "read-only.txt"), "kept");
    EXPECT_FALSE(exists(dir / "x.txt"));
    SetFileAttributesA((dir / "read-only.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

    // The failure is the calling thread's: another one has none.
    int otherError = -1;
    std::thread([&] { otherError = host.CVELMOR_LastFailure(nullptr, 0); }).join();
    EXPECT_EQ(otherError, 0);
    EXPECT_EQ(host.CVELMOR_LastFailure(nullptr, 0), ERROR_FILE_NOT_FOUND);
}

// A name Windows reserves is never made a target: no zip, copy, file or
// folder of that name is written, and each says why.
TEST(LastFailure, ReservedNamesAreRefusedAsTargets) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    char buffer[MAX_PATH];
    VelmorHost host;
    host.CVELMOR_add((dir / "a.txt").c_str());
    for (const char* name : kReservedNames) {
        const std::string target = dir / name;
        host.CVELMOR_zipFile(target.c_str());
        const ZipReport report = lastZipReport(host);
        EXPECT_EQ(report.status, VELMOR_ZIP_RESERVED_NAME) << name;
        EXPECT_NE(report.sentence.find("reserves"), std::string::npos) << report.sentence;
        EXPECT_EQ(host.CVELMOR_copy((dir / "a.txt").c_str(), target.c_str()), 0) << name;
        EXPECT_EQ(host.CVELMOR_LastFailure(nullptr, 0), ERROR_INVALID_NAME) << name;
        EXPECT_EQ(host.CVELMOR_CreateFile(target.c_str(), buffer, MAX_PATH), 0) << name;
        EXPECT_EQ(host.CVELMOR_LastFailure(nullptr, 0), ERROR_INVALID_NAME) << name;
        EXPECT_EQ(host.CVELMOR_CreateDirectories((target + "\\below").c_str()), 0) << name;
        EXPECT_EQ(host.CVELMOR_LastFailure(nullptr, 0), ERROR_INVALID_NAME) << name;
    }
    // The same names in the UTF-8 mode.
    ASSERT_EQ(host.CVELMOR_SetTextCodePage(CP_UTF8), 1);
    for (const char* name : {"lpt\xc2\xb9", "COM\xc2\xb2.txt", "conout$"}) {
        EXPECT_EQ(host.CVELMOR_copy((dir / "a.txt").c_str(), (dir / name).c_str()), 0) << name;
        EXPECT_EQ(host.CVELMOR_LastFailure(nullptr, 0), ERROR_INVALID_NAME) << name;
    }
    ASSERT_EQ(host.CVELMOR_SetTextCodePage(0), 1);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});
    // Names that only begin like a device are ordinary.
    for (const char* name : {"LPT12.txt", "COM10.log", "console"}) {
        EXPECT_EQ(host.CVELMOR_copy((dir / "a.txt").c_str(), (dir / name).c_str()), 1) << name;
        EXPECT_EQ(readFile(dir / name), "a") << name;
    }
    // Reading a source by its exact name stays as it is.
    EXPECT_EQ(host.CVELMOR_copy("\\\\.\\NUL", (dir / "empty.txt").c_str()), 0);
}

// A level longer than a name may be is named as the cause, not taken for a
// missing source or folder.
TEST(LastFailure, ALevelLongerThanANameMayBeSaysSo) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    VelmorHost host;
    const std::string level(256, 'n');
    EXPECT_EQ(host.CVELMOR_copy((dir / "a.txt").c_str(), (dir / level).c_str()), 0);
    LastFailure failure = lastFailure(host);
    EXPECT_EQ(failure.error, ERROR_FILENAME_EXCED_RANGE);
    EXPECT_NE(failure.sentence.find("longer than the 255 characters"), std::string::npos) << failure.sentence;
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / level + "\\below").c_str()), 0);
    failure = lastFailure(host);
    EXPECT_EQ(failure.error, ERROR_FILENAME_EXCED_RANGE);
    EXPECT_NE(failure.sentence.find("longer than the 255 characters"), std::string::npos) << failure.sentence;
    // 255 is allowed, its partial's name cut to fit beside it.
    EXPECT_EQ(host.CVELMOR_copy((dir / "a.txt").c_str(), (dir / level.substr(1)).c_str()), 1);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", level.substr(1)}));
}

// A target that another program holds open is left as it is: found before
// anything is written, and when it is taken meanwhile, at the replace.
TEST(LastFailure, ATargetHeldByAnotherProgramIsLeftAlone) {
    TempDir dir;
    writeFile(dir / "a.txt", std::string(100000, 'a'));
    writeFile(dir / "held.zip", "old");
    writeFile(dir / "held.txt", "old");
    VelmorHost host;
    host.CVELMOR_add((dir / "a.txt").c_str());
    {
        const velmor::UniqueFileHandle held = holdOpen(dir / "held.zip");
        const velmor::UniqueFileHandle heldText = holdOpen(dir / "held.txt");
        host.CVELMOR_zipFile((dir / "held.zip").c_str());
        EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_TARGET_IN_USE);
        EXPECT_EQ(host.CVELMOR_copy((dir / "a.txt").c_str(), (dir / "held.txt").c_str()), 0);
        const LastFailure failure = lastFailure(host);
        EXPECT_EQ(failure.error, ERROR_SHARING_VIOLATION);
        EXPECT_NE(failure.sentence.find("another program holds the target open"), std::string::npos)
            << failure.sentence;
    }
    // Taken at the last progress call, after the check and before the replace.
    velmor::UniqueFileHandle late;
    ProgressRecorder recorder;
    recorder.answer = [&](const ProgressCall& call) {
        if (call.filesDone == call.filesTotal && !late) late = holdOpen(dir / "held.zip");
        return 1;
    };
    host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &recorder);
    host.CVELMOR_zipFile((dir / "held.zip").c_str());
    ASSERT_TRUE(late);
    const ZipReport report = lastZipReport(host);
    EXPECT_LT(report.status, 0) << report.sentence;
    late.reset();
    EXPECT_EQ(readFile(dir / "held.zip"), "old");
    EXPECT_EQ(readFile(dir / "held.txt"), "old");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "held.txt", "held.zip"}));

    // A copy's target taken while the copy runs, once its partial is there.
    writeFile(dir / "big.bin", std::string(64u << 20, 'b'));
    std::atomic<bool> copying{true};
    velmor::UniqueFileHandle taken;
    std::thread taker([&] {
        while (copying.load() && !taken) {
            for (const std::string& name : namesIn(dir.path()))
                if (name.find(".velmor-partial-") != std::string::npos) taken = holdOpen(dir / "held.txt");
        }
    });
    const int copied = host.CVELMOR_copy((dir / "big.bin").c_str(), (dir / "held.txt").c_str());
    copying = false;
    taker.join();
    ASSERT_TRUE(taken) << "the copy ended before its target could be taken";
    EXPECT_EQ(copied, 0);
    EXPECT_NE(lastFailure(host).sentence.find("holds the target open"), std::string::npos) << lastFailure(host).sentence;
    taken.reset();
    EXPECT_EQ(readFile(dir / "held.txt"), "old");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "big.bin", "held.txt", "held.zip"}));
}

// Parameters of any length the system takes reach the program whole.
TEST(LastFailure, LongParametersReachTheProgram) {
    TempDir dir;
    const std::string program = programDir() + "fixtures\\show_window.exe";
    const std::string out = dir / "seen.txt";
    VelmorHost host;
    EXPECT_EQ(host.CVELMOR_ShellExecute(program.c_str(), ("\"" + out + "\" " + std::string(20000, 'p')).c_str(), 0),
              1);
    EXPECT_EQ(host.CVELMOR_LastFailure(nullptr, 0), 0);
    for (int i = 0; i < 200 && readFile(out).empty(); ++i) Sleep(50);
    Sleep(100);
    EXPECT_NE(readFile(out).find("length=20000"), std::string::npos) << readFile(out);
}
