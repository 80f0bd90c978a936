// Directory trees, copying, short names, file creation and shell launch.
#include <gtest/gtest.h>

#include <cstring>

#include "CurrentDir.h"
#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"

using Lines = std::vector<std::string>;

class Utils : public ::testing::Test {
protected:
    VelmorHost host;
    TempDir dir;
};

TEST_F(Utils, CreateDirectoriesWalksAndCreatesEveryLevel) {
    TraceCapture trace;
    EXPECT_EQ(host.createDirectories((dir / "data\\logs\\2004").c_str()), 1);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_CreateDirectories\n"}));
    EXPECT_TRUE(isDir(dir / "data\\logs\\2004"));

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
        EXPECT_EQ(host.createDirectories(c.path.c_str()), c.result) << c.path;
        EXPECT_TRUE(isDir(dir / c.mustExist)) << c.path;
    }
}

TEST_F(Utils, CreateDirectoriesStopsAtALevelItCannotCreate) {
    writeFile(dir / "file", "x");
    EXPECT_EQ(host.createDirectories((dir / "file").c_str()), 1);  // present, nothing to do
    EXPECT_EQ(host.createDirectories((dir / "file\\below").c_str()), 0);

    makeDir(dir / "hidden");
    SetFileAttributesA((dir / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(host.createDirectories((dir / "hidden\\below").c_str()), 0);
    EXPECT_FALSE(exists(dir / "hidden\\below"));

    // The levels made before the failing one stay.
    EXPECT_EQ(host.createDirectories((dir / "made\\file\\deeper").c_str()), 1);
    writeFile(dir / "made\\plain", "x");
    EXPECT_EQ(host.createDirectories((dir / "kept\\level\\..\\..\\made\\plain\\x").c_str()), 0);
    EXPECT_TRUE(isDir(dir / "kept\\level"));
}

TEST_F(Utils, CreateDirectoriesDoubledBackslashHandsThePrefixOnUnchanged) {
    // The prefix ending in a backslash is not found by the search, and mkdir
    // of an existing folder fails.
    EXPECT_EQ(host.createDirectories((dir / "a\\\\b").c_str()), 0);
    EXPECT_TRUE(isDir(dir / "a"));
    EXPECT_FALSE(exists(dir / "a\\b"));
}

TEST_F(Utils, CreateDirectoriesPathsWithoutALevelToCreate) {
    const struct {
        const char* path;
        int result;
    } cases[] = {{"", 0}, {"\\", 1}, {"C:\\", 1}, {"C:", 1}, {"\\\\server\\share\\x", 0}};
    for (const auto& c : cases) EXPECT_EQ(host.createDirectories(c.path), c.result) << c.path;
    EXPECT_EQ(host.createDirectories(nullptr), 0);
}

TEST_F(Utils, CreateDirectoriesRelativePathsStartAtTheCurrentDirectory) {
    CurrentDir cd(dir.path());
    EXPECT_EQ(host.createDirectories("logs\\2004"), 1);
    EXPECT_TRUE(isDir(dir / "logs\\2004"));
    EXPECT_EQ(host.createDirectories("C:drive\\relative"), 1);
    EXPECT_TRUE(isDir(dir / "drive\\relative"));
    // One leading backslash names the current drive's root.
    const std::string rooted = (dir / "rooted\\x").substr(2);
    ASSERT_EQ(rooted[0], '\\');
    EXPECT_EQ(host.createDirectories(rooted.c_str()), 1);
    EXPECT_TRUE(isDir(dir / "rooted\\x"));
    EXPECT_FALSE(exists(dir / rooted.substr(1)));
}

TEST_F(Utils, CopyReplacesATargetAndFailsForAMissingSource) {
    writeFile(dir / "src", "new content");
    writeFile(dir / "dst", "old");
    TraceCapture trace;
    EXPECT_NE(host.copy((dir / "src").c_str(), (dir / "dst").c_str()), 0);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_copy\n"}));
    EXPECT_EQ(readFile(dir / "dst"), "new content");
    EXPECT_EQ(host.copy((dir / "missing").c_str(), (dir / "dst2").c_str()), 0);
    EXPECT_FALSE(exists(dir / "dst2"));
    EXPECT_EQ(host.copy(nullptr, (dir / "dst").c_str()), 0);
    EXPECT_EQ(host.copy((dir / "src").c_str(), nullptr), 0);
}

TEST_F(Utils, GetShortPathNameNamesTheSameFile) {
    writeFile(dir / "a rather long file name.text", "x");
    const std::string path = dir / "a rather long file name.text";
    char buffer[MAX_PATH] = {};
    TraceCapture trace;
    const unsigned long length = host.getShortPathName(path.c_str(), buffer, MAX_PATH);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_GetShortPathName\n"}));
    EXPECT_EQ(length, std::strlen(buffer));
    EXPECT_TRUE(sameFile(buffer, path)) << buffer;
    EXPECT_GT(host.getShortPathName(path.c_str(), buffer, 1), 1u);  // the size needed
    trace.clear();
    EXPECT_EQ(host.getShortPathName(nullptr, buffer, MAX_PATH), 0u);
    EXPECT_EQ(host.getShortPathName(path.c_str(), nullptr, MAX_PATH), 0u);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_GetShortPathName\n", "In CVELMOR_GetShortPathName\n"}));
}

TEST_F(Utils, ConvertLongNameIntoShortNameCodesAndLines) {
    writeFile(dir / "present.txt", "x");
    const std::string present = dir / "present.txt";
    const std::string missing = dir / "missing.txt";
    char buffer[MAX_PATH];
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
        TraceCapture trace;
        EXPECT_EQ(host.convertLongNameIntoShortName(c.longPath, c.shortPath, c.length), c.code);
        EXPECT_EQ(trace.lines(), c.lines) << "code " << c.code;
    }
    ASSERT_EQ(host.convertLongNameIntoShortName(present.c_str(), buffer, MAX_PATH), 0);
    EXPECT_TRUE(sameFile(buffer, present));
}

TEST_F(Utils, CreateFileLeavesAnExistingFileAndCreatesAMissingOne) {
    writeFile(dir / "existing.txt", "keep me");
    char buffer[MAX_PATH] = {};
    TraceCapture trace;
    EXPECT_EQ(host.createFile((dir / "existing.txt").c_str(), buffer, MAX_PATH), 1);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_CreateFile\n", "In CVELMOR_GetShortPathName\n"}));
    EXPECT_EQ(readFile(dir / "existing.txt"), "keep me");
    EXPECT_TRUE(sameFile(buffer, dir / "existing.txt"));

    EXPECT_EQ(host.createFile((dir / "new file.txt").c_str(), buffer, MAX_PATH), 1);
    EXPECT_TRUE(exists(dir / "new file.txt"));
    EXPECT_EQ(readFile(dir / "new file.txt"), "");
    EXPECT_TRUE(sameFile(buffer, dir / "new file.txt"));

    // The file stays although no short path could be written.
    EXPECT_EQ(host.createFile((dir / "no buffer.txt").c_str(), nullptr, MAX_PATH), 0);
    EXPECT_TRUE(exists(dir / "no buffer.txt"));
}

TEST_F(Utils, CreateFileFailsInAMissingDirectoryWithOneTraceLine) {
    char buffer[MAX_PATH] = {};
    TraceCapture trace;
    EXPECT_EQ(host.createFile((dir / "missing\\x.txt").c_str(), buffer, MAX_PATH), 0);
    EXPECT_EQ(host.createFile(nullptr, buffer, MAX_PATH), 0);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_CreateFile\n", "In CVELMOR_CreateFile\n"}));
    EXPECT_FALSE(exists(dir / "missing"));
}

TEST_F(Utils, CreateFileKeepsAnExistingFileItCannotRead) {
    writeFile(dir / "locked.txt", "data");
    velmor::UniqueFileHandle lock(CreateFileA((dir / "locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    char buffer[MAX_PATH] = {};
    EXPECT_EQ(host.createFile((dir / "locked.txt").c_str(), buffer, MAX_PATH), 0);
    lock.reset();
    EXPECT_EQ(readFile(dir / "locked.txt"), "data");
}

TEST_F(Utils, ShellExecuteLaunchesAndReportsFailure) {
    const std::string script = dir / "marker.bat";
    writeFile(script, "@echo off\r\necho done> \"%~1\"\r\n");
    for (int show : {0, 1, 7}) {
        const std::string marker = dir / ("marker-" + std::to_string(show) + ".txt");
        const std::string parameters = "\"" + marker + "\"";
        TraceCapture trace;
        EXPECT_EQ(host.shellExecute(script.c_str(), parameters.c_str(), show), 1);
        EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_ShellExecute\n"}));
        for (int i = 0; i < 200 && !exists(marker); ++i) Sleep(50);
        EXPECT_TRUE(exists(marker)) << "show " << show;
    }
    writeFile(dir / "document.velmornoapp", "x");
    EXPECT_EQ(host.shellExecute((dir / "document.velmornoapp").c_str(), nullptr, 1), 0);
    EXPECT_EQ(host.shellExecute((dir / "missing.bat").c_str(), nullptr, 1), 0);
    EXPECT_EQ(host.shellExecute(nullptr, nullptr, 1), 0);
}
