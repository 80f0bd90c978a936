// Directory trees, copying, short names, file creation and shell launch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "CurrentDir.h"
#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"

using Lines = std::vector<std::string>;

// Each test gets its own host and its own temporary folder, so no file set or directory tree
// carries over from one test to the next. Members go in reverse order of declaration: the folder
// first, then the host.
class Utils : public ::testing::Test {
protected:
    VelmorHost host;
    TempDir dir;
};

TEST_F(Utils, CreateDirectoriesWalksAndCreatesEveryLevel) {
    TraceCapture trace;
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "data\\logs\\2004").c_str()), 1);
    // Three levels were missing, yet there is one trace line: it belongs to the call, not to each
    // level made.
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_CreateDirectories\n"}));
    EXPECT_TRUE(isDir(dir / "data\\logs\\2004"));

    // The cases run in order on one tree. The first relies on data\logs left by the call above,
    // and the repeated path shows that a complete tree counts as success.
    const struct {
        std::string path;
        int result;
        const char* mustExist;
    } cases[] = {
        {dir / "data\\logs\\2005", 1, "data\\logs\\2005"},  // parent exists
        {dir / "c\\d\\", 1, "c\\d"},                        // closing backslash
        {dir / "data\\logs\\2004", 1, "data\\logs\\2004"},  // everything present
        {dir / "data\\logs\\2004", 1, "data\\logs\\2004"},  // again
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.CVELMOR_CreateDirectories(c.path.c_str()), c.result) << c.path;
        EXPECT_TRUE(isDir(dir / c.mustExist)) << c.path;
    }
}

TEST_F(Utils, CreateDirectoriesStopsAtALevelItCannotCreate) {
    // A level that is a file fails, and the file stays a file.
    writeFile(dir / "file", "x");
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "file").c_str()), 0);
    // Here the file stands in the middle of the path, while in the call before it was the last
    // level. Both stop the walk.
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "file\\below").c_str()), 0);
    EXPECT_FALSE(isDir(dir / "file"));
    EXPECT_EQ(readFile(dir / "file"), "x");

    makeDir(dir / "hidden");
    SetFileAttributesA((dir / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // A hidden folder stops the walk as a file does, although it exists and is a folder.
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "hidden\\below").c_str()), 0);
    EXPECT_FALSE(exists(dir / "hidden\\below"));

    // The levels made before the failing one stay.
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "made\\file\\deeper").c_str()), 1);
    // This needs the folder "made" from the call before, where "file" was a new folder below it
    // and not the file written at the start.
    writeFile(dir / "made\\plain", "x");
    // The walk makes "kept" and "level", the two ".." lead back to the temporary folder, "made" is
    // already there, and "plain" is a file and ends it. The result is 0, but nothing made on the
    // way is taken back.
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "kept\\level\\..\\..\\made\\plain\\x").c_str()), 0);
    EXPECT_TRUE(isDir(dir / "kept\\level"));
}

TEST_F(Utils, CreateDirectoriesDoubledBackslashHandsThePrefixOnUnchanged) {
    // The prefix ending in a backslash is not found by the search, and mkdir
    // of an existing folder fails.
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "a\\\\b").c_str()), 0);
    // The first prefix, "a", is made as usual. The failure comes at the second prefix, "a\", so
    // "b" is never reached.
    EXPECT_TRUE(isDir(dir / "a"));
    EXPECT_FALSE(exists(dir / "a\\b"));
}

TEST_F(Utils, CreateDirectoriesPathsWithoutALevelToCreate) {
    // A bare root or drive succeeds with nothing to make. The empty string fails, and so does this
    // network path.
    const struct {
        const char* path;
        int result;
    } cases[] = {{"", 0}, {"\\", 1}, {"C:\\", 1}, {"C:", 1}, {"\\\\server\\share\\x", 0}};
    for (const auto& c : cases) EXPECT_EQ(host.CVELMOR_CreateDirectories(c.path), c.result) << c.path;
    EXPECT_EQ(host.CVELMOR_CreateDirectories(nullptr), 0);
}

TEST_F(Utils, CreateDirectoriesRelativePathsStartAtTheCurrentDirectory) {
    // Both relative forms below are resolved against this folder, so the expected trees appear
    // inside it.
    CurrentDir cd(dir.path());
    EXPECT_EQ(host.CVELMOR_CreateDirectories("logs\\2004"), 1);
    EXPECT_TRUE(isDir(dir / "logs\\2004"));
    // Without a backslash after the colon, the path is relative to the current directory of drive
    // C. The check therefore needs the temporary folder to be on that drive.
    EXPECT_EQ(host.CVELMOR_CreateDirectories("C:drive\\relative"), 1);
    EXPECT_TRUE(isDir(dir / "drive\\relative"));
    // One leading backslash names the current drive's root.
    const std::string rooted = (dir / "rooted\\x").substr(2);
    // Dropping the first two characters removes the drive letter and colon, so "C:\t\rooted\x"
    // becomes "\t\rooted\x". The assertion stops the test if the folder's path does not have that
    // form.
    ASSERT_EQ(rooted[0], '\\');
    EXPECT_EQ(host.CVELMOR_CreateDirectories(rooted.c_str()), 1);
    EXPECT_TRUE(isDir(dir / "rooted\\x"));
    // Had the path been taken as relative, the whole tree would have appeared again below the
    // temporary folder.
    EXPECT_FALSE(exists(dir / rooted.substr(1)));
}

TEST_F(Utils, CopyReplacesATargetAndFailsForAMissingSource) {
    writeFile(dir / "src", "new content");
    writeFile(dir / "dst", "old");
    TraceCapture trace;
    // Success is checked as nonzero rather than as 1.
    EXPECT_NE(host.CVELMOR_copy((dir / "src").c_str(), (dir / "dst").c_str()), 0);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_copy\n"}));
    EXPECT_EQ(readFile(dir / "dst"), "new content");
    // A missing source must not leave an empty target behind, which the next line checks.
    EXPECT_EQ(host.CVELMOR_copy((dir / "missing").c_str(), (dir / "dst2").c_str()), 0);
    EXPECT_FALSE(exists(dir / "dst2"));
    EXPECT_EQ(host.CVELMOR_copy(nullptr, (dir / "dst").c_str()), 0);
    EXPECT_EQ(host.CVELMOR_copy((dir / "src").c_str(), nullptr), 0);
}

TEST_F(Utils, GetShortPathNameNamesTheSameFile) {
    writeFile(dir / "a rather long file name.text", "x");
    const std::string path = dir / "a rather long file name.text";
    char buffer[MAX_PATH] = {};
    TraceCapture trace;
    const unsigned long length = host.CVELMOR_GetShortPathName(path.c_str(), buffer, MAX_PATH);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_GetShortPathName\n"}));
    // On success the returned length leaves out the terminating zero.
    EXPECT_EQ(length, std::strlen(buffer));
    // The check is on the file's identity and not on the spelling, because a volume may keep no
    // short names, and then the long one comes back.
    EXPECT_TRUE(sameFile(buffer, path)) << buffer;
    // With too small a buffer the return value is nonzero as well, so a caller must compare it
    // with the buffer's size before using the text.
    EXPECT_GT(host.CVELMOR_GetShortPathName(path.c_str(), buffer, 1), 1u);  // the size needed
    // Clearing here leaves just the two calls with a null argument in the trace. Each still writes
    // its line, although it returns 0.
    trace.clear();
    EXPECT_EQ(host.CVELMOR_GetShortPathName(nullptr, buffer, MAX_PATH), 0u);
    EXPECT_EQ(host.CVELMOR_GetShortPathName(path.c_str(), nullptr, MAX_PATH), 0u);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_GetShortPathName\n", "In CVELMOR_GetShortPathName\n"}));
}

TEST_F(Utils, ConvertLongNameIntoShortNameCodesAndLines) {
    writeFile(dir / "present.txt", "x");
    const std::string present = dir / "present.txt";
    const std::string missing = dir / "missing.txt";
    char buffer[MAX_PATH];
    // The trace lines show how far each call got. Null arguments are refused before the short path
    // is asked for, while codes 3 and 4 come from what that inner call gave back. In the last case
    // a length of 1 cannot hold the path, so the inner call reports a larger size and the code is
    // 4.
    const struct {
        const char* longPath;
        char* shortPath;
        unsigned long length;
        int code;
        Lines lines;
    } cases[] = {
        {present.c_str(), buffer, MAX_PATH, 0,
         {"In CVELMOR_ConvertLongNameIntoShortName\n", "In CVELMOR_GetShortPathName\n"}},
        {present.c_str(), nullptr, MAX_PATH, 1,
         {"In CVELMOR_ConvertLongNameIntoShortName\n", "function paramters error\n"}},
        {nullptr, buffer, MAX_PATH, 1,
         {"In CVELMOR_ConvertLongNameIntoShortName\n", "function paramters error\n"}},
        {missing.c_str(), buffer, MAX_PATH, 3,
         {"In CVELMOR_ConvertLongNameIntoShortName\n", "In CVELMOR_GetShortPathName\n",
          "conversion error\n"}},
        {present.c_str(), buffer, 1, 4,
         {"In CVELMOR_ConvertLongNameIntoShortName\n", "In CVELMOR_GetShortPathName\n",
          "output buffer is too small\n"}},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the lines of earlier cases out of the comparison.
        TraceCapture trace;
        EXPECT_EQ(host.CVELMOR_ConvertLongNameIntoShortName(c.longPath, c.shortPath, c.length), c.code);
        EXPECT_EQ(trace.lines(), c.lines) << "code " << c.code;
    }
    // The later cases share the buffer, so the conversion runs once more before its content is
    // checked.
    ASSERT_EQ(host.CVELMOR_ConvertLongNameIntoShortName(present.c_str(), buffer, MAX_PATH), 0);
    EXPECT_TRUE(sameFile(buffer, present));
}

TEST_F(Utils, CreateFileLeavesAnExistingFileAndCreatesAMissingOne) {
    writeFile(dir / "existing.txt", "keep me");
    char buffer[MAX_PATH] = {};
    TraceCapture trace;
    EXPECT_EQ(host.CVELMOR_CreateFile((dir / "existing.txt").c_str(), buffer, MAX_PATH), 1);
    // The second line shows that the short path comes from the library's own GetShortPathName
    // export, called once the file is known to exist.
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_CreateFile\n", "In CVELMOR_GetShortPathName\n"}));
    EXPECT_EQ(readFile(dir / "existing.txt"), "keep me");
    EXPECT_TRUE(sameFile(buffer, dir / "existing.txt"));

    EXPECT_EQ(host.CVELMOR_CreateFile((dir / "new file.txt").c_str(), buffer, MAX_PATH), 1);
    EXPECT_TRUE(exists(dir / "new file.txt"));
    EXPECT_EQ(readFile(dir / "new file.txt"), "");
    // An ordinary file that can be written.
    const DWORD attributes = GetFileAttributesA((dir / "new file.txt").c_str());
    // None of these four attributes may be set. Others, such as the archive attribute, are left
    // out of the mask because they do not matter here.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_DIRECTORY), 0u);
    {
        // OPEN_EXISTING makes this fail rather than create the file. Share mode 0 also needs that
        // no other handle is open, so success shows that the library closed its own. The block
        // ends the exclusive handle before the file is read back.
        const velmor::UniqueFileHandle writer(CreateFileA((dir / "new file.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                                          OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(writer);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(writer.get(), "data", 4, &written, nullptr));
        EXPECT_EQ(written, 4u);
    }
    EXPECT_EQ(readFile(dir / "new file.txt"), "data");
    EXPECT_TRUE(sameFile(buffer, dir / "new file.txt"));

    // The file stays although no short path could be written.
    EXPECT_EQ(host.CVELMOR_CreateFile((dir / "no buffer.txt").c_str(), nullptr, MAX_PATH), 0);
    EXPECT_TRUE(exists(dir / "no buffer.txt"));
}

TEST_F(Utils, CreateFileFailsInAMissingDirectoryWithOneTraceLine) {
    char buffer[MAX_PATH] = {};
    TraceCapture trace;
    EXPECT_EQ(host.CVELMOR_CreateFile((dir / "missing\\x.txt").c_str(), buffer, MAX_PATH), 0);
    EXPECT_EQ(host.CVELMOR_CreateFile(nullptr, buffer, MAX_PATH), 0);
    // There is no GetShortPathName line for either call, so the failure comes before the
    // conversion is tried.
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_CreateFile\n", "In CVELMOR_CreateFile\n"}));
    EXPECT_FALSE(exists(dir / "missing"));
}

TEST_F(Utils, CreateFileKeepsAnExistingFileItCannotRead) {
    writeFile(dir / "locked.txt", "data");
    // Share mode 0 makes each further attempt to open the file fail while this handle lives. The
    // library must then return 0 rather than replace a file it cannot open.
    velmor::UniqueFileHandle lock(CreateFileA((dir / "locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    char buffer[MAX_PATH] = {};
    EXPECT_EQ(host.CVELMOR_CreateFile((dir / "locked.txt").c_str(), buffer, MAX_PATH), 0);
    // The lock has to go first, or the test itself could not read the file.
    lock.reset();
    EXPECT_EQ(readFile(dir / "locked.txt"), "data");
}

// The show argument reaches the launched program: 0 hides it, other values
// show it.
TEST_F(Utils, ShellExecuteHandsTheShowStateToTheProgram) {
    const std::string program = programDir() + "fixtures\\show_window.exe";
    ASSERT_TRUE(exists(program));
    // The value is not passed on as it is: 0 arrives as 0, but 1 arrives as 5.
    const struct {
        int show;
        const char* seen;
    } cases[] = {{0, "flags=1 show=0"}, {1, "flags=1 show=5"}};
    for (const auto& c : cases) {
        const std::string out = dir / ("shown-" + std::to_string(c.show) + ".txt");
        // The path is quoted because a temporary folder's path may contain spaces, which would
        // split it into several arguments.
        EXPECT_EQ(host.CVELMOR_ShellExecute(program.c_str(), ("\"" + out + "\"").c_str(), c.show), 1);
        // The call returns without waiting for the program, so the test polls for up to 200 times
        // 50 ms, that is ten seconds. The file must have content, since it can exist before
        // anything is written to it. The short sleep afterwards lets a write that has begun
        // finish.
        for (int i = 0; i < 200 && readFile(out).empty(); ++i) Sleep(50);
        Sleep(100);
        EXPECT_EQ(readFile(out), c.seen) << "show " << c.show;
    }
}

TEST_F(Utils, ShellExecuteLaunchesAndReportsFailure) {
    const std::string script = dir / "marker.bat";
    // In a batch file %~1 is the first argument without its quotes, so the script puts its own
    // around it.
    writeFile(script, "@echo off\r\necho done> \"%~1\"\r\n");
    for (int show : {0, 1, 7}) {
        // Each show value has its own marker, so a file left by an earlier round cannot pass for
        // this one.
        const std::string marker = dir / ("marker-" + std::to_string(show) + ".txt");
        const std::string parameters = "\"" + marker + "\"";
        TraceCapture trace;
        EXPECT_EQ(host.CVELMOR_ShellExecute(script.c_str(), parameters.c_str(), show), 1);
        EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_ShellExecute\n"}));
        for (int i = 0; i < 200 && !exists(marker); ++i) Sleep(50);
        EXPECT_TRUE(exists(marker)) << "show " << show;
    }
    writeFile(dir / "document.velmornoapp", "x");
    // No application is registered for this made-up extension, so the file exists but cannot be
    // opened.
    EXPECT_EQ(host.CVELMOR_ShellExecute((dir / "document.velmornoapp").c_str(), nullptr, 1), 0);
    // Input the shell cannot take is refused before it reaches the shell.
    const std::string longFile = dir / (std::string(MAX_PATH, 'f') + ".bat");
    EXPECT_EQ(host.CVELMOR_ShellExecute(longFile.c_str(), nullptr, 1), 0);
    EXPECT_EQ(host.CVELMOR_ShellExecute(std::string(5000, 'f').c_str(), nullptr, 1), 0);
    // The script is valid here, so the 40000 characters of parameters are the one cause of the
    // refusal.
    EXPECT_EQ(host.CVELMOR_ShellExecute(script.c_str(), std::string(40000, 'p').c_str(), 1), 0);
    EXPECT_EQ(host.CVELMOR_ShellExecute((dir / "missing.bat").c_str(), nullptr, 1), 0);
    EXPECT_EQ(host.CVELMOR_ShellExecute(nullptr, nullptr, 1), 0);
}
