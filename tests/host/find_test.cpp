// Filling the set from a wildcard pattern, and ordering it newest first.
#include <gtest/gtest.h>

#include "CurrentDir.h"
#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"

namespace {

std::string forwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

class Find : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "a.txt", "aaa");
        setModified(dir / "a.txt", 2004, 3, 15, 14, 7, 36);
        writeFile(dir / "b.txt", "bbbbbb");
        setModified(dir / "b.txt", 2001, 1, 2, 3, 4, 6);
        writeFile(dir / "other.log", "x");
        writeFile(dir / "hidden.txt", "h");
        SetFileAttributesA((dir / "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
        writeFile(dir / "system.txt", "s");
        SetFileAttributesA((dir / "system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
        makeDir(dir / "folder.txt");
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (int i = 0; i < host.getNbFiles(); ++i) result.push_back(host.fullName(i));
        return result;
    }

    VelmorHost host;
    TempDir dir;
};

TEST_F(Find, AddsEachOrdinaryMatchWithItsOwnDateTimeAndSize) {
    TraceCapture trace;
    host.find((dir / "*.txt").c_str());
    EXPECT_EQ(trace.lines().front(), "In CVELMOR_find\n");
    ASSERT_EQ(names(), (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));
    EXPECT_EQ(host.date(0), "15/03/2004 14:07:36");
    EXPECT_EQ(host.getSize(0), 3);
    EXPECT_EQ(host.date(1), "02/01/2001 03:04:06");
    EXPECT_EQ(host.getSize(1), 6);
}

TEST_F(Find, OnlyABackslashEndsTheDirectoryPart) {
    host.find(forwardSlashes(dir / "*.txt").c_str());
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(Find, RelativePatternsKeepTheirDirectoryPartAsWritten) {
    makeDir(dir / "sub");
    const std::string dirName = dir.path().substr(0, dir.path().size() - 1);
    const std::string leaf = dirName.substr(dirName.find_last_of('\\') + 1);
    {
        CurrentDir cd(dir.path());
        host.find("*.txt");
    }
    {
        CurrentDir cd(dir / "sub");
        host.find(("..\\..\\" + leaf + "\\b*.txt").c_str());
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "..\\..\\" + leaf + "\\b.txt"}));
    EXPECT_EQ(host.getSize(2), 6);
}

TEST_F(Find, APatternWithoutWildcardsAddsThatFileOnce) {
    host.find((dir / "b.txt").c_str());
    EXPECT_EQ(names(), (std::vector<std::string>{dir / "b.txt"}));
}

TEST_F(Find, AppendsAfterWhatTheSetHoldsEveryTime) {
    host.add("C:\\first");
    host.find((dir / "*.txt").c_str());
    host.find((dir / "*.txt").c_str());
    EXPECT_EQ(names(), (std::vector<std::string>{"C:\\first", dir / "a.txt", dir / "b.txt",
                                                 dir / "a.txt", dir / "b.txt"}));
}

TEST_F(Find, PatternsThatMatchNothingAddNothing) {
    host.add("C:\\first");
    const std::string patterns[] = {dir / "*.csv", dir / "missing\\*.txt", dir / "folder.txt",
                                    dir / "hidden.txt", "", dir.path()};
    for (const std::string& pattern : patterns) host.find(pattern.c_str());
    host.find(nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"C:\\first"}));
}

TEST_F(Find, NewestFirstOrderingOfRealFiles) {
    writeFile(dir / "c.txt", "c");
    setModified(dir / "c.txt", 2004, 3, 15, 16, 0, 0);
    writeFile(dir / "d.txt", "d");
    setModified(dir / "d.txt", 2004, 3, 15, 14, 7, 36);  // same moment as a.txt
    host.add((dir / "missing-1").c_str());
    host.find((dir / "*.txt").c_str());
    host.add((dir / "missing-2").c_str());
    TraceCapture trace;
    host.UnChronoSort();
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"In CVELMOR_UnChronoSort\n"}));
    EXPECT_EQ(names(), (std::vector<std::string>{dir / "c.txt", dir / "a.txt", dir / "d.txt",
                                                 dir / "b.txt", dir / "missing-1",
                                                 dir / "missing-2"}));
    host.UnChronoSort();
    EXPECT_EQ(names()[0], dir / "c.txt");
    EXPECT_EQ(host.getSize(0), 1);
    EXPECT_EQ(host.date(0), "15/03/2004 16:00:00");
}

TEST_F(Find, OrderingAnEmptySetDoesNothing) {
    host.UnChronoSort();
    EXPECT_EQ(host.getNbFiles(), 0);
}
