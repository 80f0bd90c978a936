// Filling, counting, clearing and reading the file set through the exports.
#include <gtest/gtest.h>

#include <cstring>

#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"

using Lines = std::vector<std::string>;

// gtest builds a new fixture for each test, so every test starts with its own host and folder and
// counts records from zero. Tests fill the set through the exports and read it back by index, in
// the order of adding. dir is declared after host and so is destroyed first, while the host still
// exists.
class FileSet : public ::testing::Test {
protected:
    VelmorHost host;
    TempDir dir;
};

TEST_F(FileSet, AddTakesDateTimeAndSizeOfAnExistingFile) {
    writeFile(dir / "a.txt", "hello");
    setModified(dir / "a.txt", 2004, 3, 15, 14, 7, 36);
    host.CVELMOR_add((dir / "a.txt").c_str());
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.fullName(0), dir / "a.txt");
    // The day comes before the month, the clock has 24 hours, and single digits are padded: month
    // 3 and minute 7 read as 03 and 07.
    EXPECT_EQ(host.date(0), "15/03/2004 14:07:36");
    EXPECT_EQ(host.CVELMOR_getSize(0), 5);
}

TEST_F(FileSet, AfternoonTimesReadCorrectly) {
    // An empty file is still an ordinary one: its size is 0, yet the record carries the file's
    // real date, unlike the records of missing paths.
    writeFile(dir / "late.txt", "");
    setModified(dir / "late.txt", 2023, 12, 31, 23, 59, 58);
    host.CVELMOR_add((dir / "late.txt").c_str());
    EXPECT_EQ(host.date(0), "31/12/2023 23:59:58");
}

TEST_F(FileSet, PathsThatNameNoOrdinaryFileGiveZeroRecords) {
    makeDir(dir / "sub");
    // Both files with a special attribute hold six bytes, so a size of 0 below shows that their
    // data was passed over, not that they were empty.
    writeFile(dir / "hidden.txt", "secret");
    SetFileAttributesA((dir / "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    writeFile(dir / "system.txt", "system");
    SetFileAttributesA((dir / "system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
    const std::string paths[] = {dir / "missing.txt", dir / "sub", dir / "hidden.txt", dir / "system.txt", "",
                                 "C:\\no\\such\\dir\\x.txt", "a|b<c>"};
    // Each path takes a record even when nothing is found, so record i stays the one for paths[i],
    // the empty string included.
    for (const std::string& path : paths) host.CVELMOR_add(path.c_str());
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(host.fullName(i), paths[i]);
        EXPECT_EQ(host.date(i), "00/00/1980 00:00:00") << paths[i];
        EXPECT_EQ(host.CVELMOR_getSize(i), 0) << paths[i];
    }
}

TEST_F(FileSet, WildcardPathKeepsItsTextAndTakesTheFirstMatch) {
    writeFile(dir / "a.log", "aaa");
    writeFile(dir / "b.log", "bbbbbbb");
    // The two matches differ in size, 3 and 7 bytes, so the size alone tells which one the record
    // describes.
    host.CVELMOR_add((dir / "*.log").c_str());
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.fullName(0), dir / "*.log");
    EXPECT_EQ(host.CVELMOR_getSize(0), 3);  // the search lists a.log first
}

TEST_F(FileSet, SamePathTwiceGivesTwoEqualRecords) {
    writeFile(dir / "a.txt", "12");
    host.CVELMOR_add((dir / "a.txt").c_str());
    host.CVELMOR_add((dir / "a.txt").c_str());
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 2);
    EXPECT_EQ(host.fullName(0), host.fullName(1));
    EXPECT_EQ(host.date(0), host.date(1));
    EXPECT_EQ(host.CVELMOR_getSize(0), host.CVELMOR_getSize(1));
}

TEST_F(FileSet, ClearEmptiesAndAppendingStartsAgainAtZero) {
    // These paths need not exist, since add keeps the text either way.
    for (int i = 0; i < 7; ++i) host.CVELMOR_add(("C:\\x\\" + std::to_string(i)).c_str());
    host.CVELMOR_clearFiles();
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 0);
    // Clearing a set that is already empty must be harmless and leave the count at 0.
    host.CVELMOR_clearFiles();
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 0);
    host.CVELMOR_add("C:\\after");
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.fullName(0), "C:\\after");
}

TEST_F(FileSet, GrowthKeepsRecordsInOrder) {
    for (int i = 0; i < 40; ++i) host.CVELMOR_add(("C:\\x\\" + std::to_string(i)).c_str());
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 40);
    // Reading begins only after the last add, so a record lost or moved while the set grew would
    // show at its index.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(host.fullName(i), "C:\\x\\" + std::to_string(i));
}

TEST_F(FileSet, InvalidIndexesWriteNothingAndGiveZero) {
    char buffer[32];
    // Looks at the buffer as it is at the moment of the call; one byte other than the filler means
    // that a reader wrote something.
    const auto untouched = [&] {
        for (char c : buffer)
            if (c != '#') return false;
        return true;
    };
    for (int filled : {0, 2}) {
        // filled is the first index past the end: 0 for the empty set, 2 once two records are
        // there. The lowest int is written as a subtraction because 2147483648 does not fit an
        // int, and the braced list needs one type throughout.
        for (int index : {-1, filled, filled + 1, -2147483647 - 1, 2147483647}) {
            std::memset(buffer, '#', sizeof buffer);
            host.CVELMOR_getFullName(buffer, index);
            EXPECT_TRUE(untouched()) << filled << " records, index " << index;
            host.CVELMOR_getDate(buffer, index);
            EXPECT_TRUE(untouched()) << filled << " records, index " << index;
            EXPECT_EQ(host.CVELMOR_getSize(index), 0);
        }
        // The set is filled only after the empty round, so the same checks run again with two
        // records.
        if (filled == 0) {
            writeFile(dir / "a.txt", "abc");
            host.CVELMOR_add((dir / "a.txt").c_str());
            host.CVELMOR_add((dir / "a.txt").c_str());
        }
    }
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 2);
    EXPECT_EQ(host.CVELMOR_getSize(1), 3);
}

TEST_F(FileSet, ReadersWriteExactlyTheTextAndItsNul) {
    const std::string name = "C:\\some\\name.txt";
    host.CVELMOR_add(name.c_str());
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    host.CVELMOR_getFullName(buffer, 0);
    EXPECT_EQ(std::string(buffer), name);
    // The name has 16 characters, so its NUL is at index 16 and index 17 must still hold the
    // filler. The date below works the same way: 19 characters, NUL at 19, filler at 20.
    EXPECT_EQ(buffer[name.size() + 1], '#');
    std::memset(buffer, '#', sizeof buffer);
    host.CVELMOR_getDate(buffer, 0);
    EXPECT_EQ(std::strlen(buffer), 19u);
    EXPECT_EQ(buffer[20], '#');
}

TEST_F(FileSet, NullPointersAreIgnored) {
    // A null path adds no record, whereas an empty string adds one with zero data.
    host.CVELMOR_add(nullptr);
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 0);
    host.CVELMOR_add("C:\\x");
    // Index 0 is valid here, so it is the null buffer alone that the readers have to withstand.
    host.CVELMOR_getFullName(nullptr, 0);
    host.CVELMOR_getDate(nullptr, 0);
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 1);
}

TEST_F(FileSet, LongPathsAreStoredWhole) {
    // The first three lengths lie around MAX_PATH, which is 260; 5000 is far beyond it.
    for (size_t length : {259u, 260u, 261u, 5000u}) {
        // The prefix takes three characters, so 260 gives 257 times 'p'.
        std::string path = "C:\\" + std::string(length - 3, 'p');
        host.CVELMOR_add(path.c_str());
        EXPECT_EQ(host.fullName(host.CVELMOR_getNbFiles() - 1), path);
        EXPECT_EQ(host.CVELMOR_getSize(host.CVELMOR_getNbFiles() - 1), 0);
    }
}

TEST_F(FileSet, EachExportWritesItsTraceLineFirst) {
    char buffer[32];
    // The order matters: add comes first so that the readers find a record at index 0, and
    // clearing comes last. The 32 bytes of the buffer hold both the short path and the 19
    // characters of a date.
    const struct {
        const char* line;
        std::function<void()> call;
    } calls[] = {
        {"In CVELMOR_add\n", [&] { host.CVELMOR_add("C:\\x"); }},
        {"In CVELMOR_getNbFiles\n", [&] { host.CVELMOR_getNbFiles(); }},
        {"In CVELMOR_getFullName\n", [&] { host.CVELMOR_getFullName(buffer, 0); }},
        {"In CVELMOR_getDate\n", [&] { host.CVELMOR_getDate(buffer, 0); }},
        {"In CVELMOR_getSize\n", [&] { host.CVELMOR_getSize(0); }},
        {"In CVELMOR_clearFiles\n", [&] { host.CVELMOR_clearFiles(); }},
    };
    for (const auto& c : calls) {
        // A capture for each call keeps the lines of the calls apart, and comparing with a list of
        // one line makes an extra line fail too.
        TraceCapture trace;
        c.call();
        EXPECT_EQ(trace.lines(), (Lines{c.line}));
    }
}
