// Filling the set from a wildcard pattern, and ordering it newest first.
#include <gtest/gtest.h>

#include <set>

#include "CurrentDir.h"
#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"
#include "base/CodePage.h"

namespace {

// Works on its own copy of the path, so the caller's string keeps its backslashes.
std::string forwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

// Each test starts in a folder with two ordinary .txt files, a.txt and b.txt, whose sizes and
// dates differ so that mixed-up records show. Around them are entries a search for *.txt must
// leave out: one with another extension, and three whose names match but which are hidden, system
// or a folder.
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
    // Lists the recorded paths in index order. It goes through the exports, which write trace
    // lines of their own, so a test that captures the trace checks it before calling this.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (int i = 0; i < host.CVELMOR_getNbFiles(); ++i) result.push_back(host.fullName(i));
        return result;
    }

    VelmorHost host;
    TempDir dir;
};

TEST_F(Find, AddsEachOrdinaryMatchWithItsOwnDateTimeAndSize) {
    TraceCapture trace;
    host.CVELMOR_find((dir / "*.txt").c_str());
    EXPECT_EQ(trace.lines().front(), "In CVELMOR_find\n");
    ASSERT_EQ(names(), (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));
    EXPECT_EQ(host.date(0), "15/03/2004 14:07:36");
    EXPECT_EQ(host.CVELMOR_getSize(0), 3);
    EXPECT_EQ(host.date(1), "02/01/2001 03:04:06");
    EXPECT_EQ(host.CVELMOR_getSize(1), 6);
}

TEST_F(Find, OnlyABackslashEndsTheDirectoryPart) {
    // The search itself accepts forward slashes, but with no backslash in the pattern the
    // directory part is empty, so the records hold bare file names.
    host.CVELMOR_find(forwardSlashes(dir / "*.txt").c_str());
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(Find, RelativePatternsKeepTheirDirectoryPartAsWritten) {
    makeDir(dir / "sub");
    const std::string dirName = dir.path().substr(0, dir.path().size() - 1);
    const std::string leaf = dirName.substr(dirName.find_last_of('\\') + 1);
    {
        CurrentDir cd(dir.path());
        host.CVELMOR_find("*.txt");
    }
    {
        CurrentDir cd(dir / "sub");
        // From sub, two steps up lead to the parent of the test folder, and leaf leads back down
        // into it. The record must keep this detour instead of a resolved path.
        host.CVELMOR_find(("..\\..\\" + leaf + "\\b*.txt").c_str());
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "..\\..\\" + leaf + "\\b.txt"}));
    // Six bytes is the size of b.txt, so the relative pattern reached the real file.
    EXPECT_EQ(host.CVELMOR_getSize(2), 6);
}

TEST_F(Find, APatternWithoutWildcardsAddsThatFileOnce) {
    host.CVELMOR_find((dir / "b.txt").c_str());
    EXPECT_EQ(names(), (std::vector<std::string>{dir / "b.txt"}));
}

TEST_F(Find, AppendsAfterWhatTheSetHoldsEveryTime) {
    host.CVELMOR_add("C:\\first");
    host.CVELMOR_find((dir / "*.txt").c_str());
    host.CVELMOR_find((dir / "*.txt").c_str());
    // Nothing is merged: one record from add and two from each search make five.
    EXPECT_EQ(names(), (std::vector<std::string>{"C:\\first", dir / "a.txt", dir / "b.txt",
                                                 dir / "a.txt", dir / "b.txt"}));
}

TEST_F(Find, PatternsThatMatchNothingAddNothing) {
    host.CVELMOR_add("C:\\first");
    // The cases differ: no match in an existing folder, a missing folder, a folder and a hidden
    // file given by exact name, an empty pattern, and a path that ends in a backslash with no name
    // after it. Where add would store a zero record, find stores none.
    const std::string patterns[] = {dir / "*.csv", dir / "missing\\*.txt", dir / "folder.txt",
                                    dir / "hidden.txt", "", dir.path()};
    for (const std::string& pattern : patterns) host.CVELMOR_find(pattern.c_str());
    host.CVELMOR_find(nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"C:\\first"}));
}

TEST_F(Find, NewestFirstOrderingOfRealFiles) {
    writeFile(dir / "c.txt", "c");
    setModified(dir / "c.txt", 2004, 3, 15, 16, 0, 0);
    writeFile(dir / "d.txt", "d");
    setModified(dir / "d.txt", 2004, 3, 15, 14, 7, 36);  // same moment as a.txt
    // One missing file goes in before the real ones and one after, so the first has to move from
    // index 0 to behind all four dated files.
    host.CVELMOR_add((dir / "missing-1").c_str());
    host.CVELMOR_find((dir / "*.txt").c_str());
    host.CVELMOR_add((dir / "missing-2").c_str());
    TraceCapture trace;
    host.CVELMOR_UnChronoSort();
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"In CVELMOR_UnChronoSort\n"}));
    // c.txt is newest at 16:00. a.txt and d.txt share 14:07:36 and keep the order they were added
    // in, as do the two missing files, whose zero dates put them last.
    EXPECT_EQ(names(), (std::vector<std::string>{dir / "c.txt", dir / "a.txt", dir / "d.txt",
                                                 dir / "b.txt", dir / "missing-1",
                                                 dir / "missing-2"}));
    // Sorting again must not turn the order round. The size and date read next show that they
    // moved together with the name.
    host.CVELMOR_UnChronoSort();
    EXPECT_EQ(names()[0], dir / "c.txt");
    EXPECT_EQ(host.CVELMOR_getSize(0), 1);
    EXPECT_EQ(host.date(0), "15/03/2004 16:00:00");
}

TEST_F(Find, OrderingAnEmptySetDoesNothing) {
    host.CVELMOR_UnChronoSort();
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 0);
}

// A name the ANSI code page cannot hold is recorded under its short name,
// which opens the file: the record has its data, size and date.
TEST(FindNames, NamesOutsideTheCodePageAreRecordedByTheirShortName) {
    VelmorHost host;
    TempDir dir;
    // Widens byte by byte, which gives the right path only while the folder's path is ASCII.
    const std::wstring wideDir(dir.path().begin(), dir.path().end());
    const std::wstring name = wideDir + L"\u65e5\u672c\u8a9e.txt";  // "Japanese" in kanji
    {
        // Opened with no sharing, so the handle must be closed at the end of this block before the
        // file can be dated and read below.
        const velmor::UniqueFileHandle file(
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.get(), "kanji", 5, &written, nullptr));
    }
    char shortName[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(name.c_str(), nullptr, 0), 0u);
    std::wstring shortWide(MAX_PATH, L'\0');
    // On success the call returns the length without the NUL, so the resize cuts the string to the
    // path itself.
    shortWide.resize(GetShortPathNameW(name.c_str(), &shortWide[0], MAX_PATH));
    WideCharToMultiByte(CP_ACP, 0, shortWide.c_str(), -1, shortName, MAX_PATH, nullptr, nullptr);
    // The system may shorten the folders in the path too, while a record keeps the directory as
    // the pattern wrote it. Only the last level is therefore taken from the short path and put
    // behind dir.
    const std::string expected = dir / std::string(shortName).substr(std::string(shortName).rfind('\\') + 1);
    setModified(expected, 2015, 8, 1, 12, 0, 0);
    writeFile(dir / "plain.txt", "p");

    host.CVELMOR_find((dir / "*.txt").c_str());
    // A set is used because the test does not rely on where the search lists the kanji name
    // relative to plain.txt.
    std::set<std::string> found;
    for (int i = 0; i < host.CVELMOR_getNbFiles(); ++i) found.insert(host.fullName(i));
    EXPECT_EQ(found, (std::set<std::string>{expected, dir / "plain.txt"}));
    for (int i = 0; i < host.CVELMOR_getNbFiles(); ++i) {
        if (host.fullName(i) != expected) continue;
        // Opening the file by the recorded text proves that the short name leads to the same data.
        EXPECT_EQ(readFile(host.fullName(i)), "kanji");
        EXPECT_EQ(host.CVELMOR_getSize(i), 5);
        EXPECT_EQ(host.date(i), "01/08/2015 12:00:00");
    }
}

// A name the code page cannot hold and that has no short name either is left
// out of the set and counted; the next call counts afresh.
TEST(FindNames, ANameLeftOutIsCountedUntilTheNextCall) {
    VelmorHost host;
    TempDir dir;
    const std::wstring wideDir(dir.path().begin(), dir.path().end());
    // Omega: a legal 8.3 name in the OEM code page, for which Windows makes
    // no short name when short names are off. Wine makes one for every name
    // outside ASCII, of ASCII, which every code page holds: the test is for
    // Windows.
    const std::wstring omega = wideDir + L"\u03a9.txt";
    // The temporary handle closes at the end of the statement, leaving an empty file for the
    // search.
    ASSERT_TRUE(velmor::UniqueFileHandle(
        CreateFileW(omega.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
    WIN32_FIND_DATAW found;
    const velmor::UniqueFindHandle search(FindFirstFileW(omega.c_str(), &found));
    ASSERT_TRUE(search);
    // With a short name the file would be recorded under it, as in the test above, and nothing
    // would be skipped.
    if (found.cAlternateFileName[0] != L'\0')
        GTEST_SKIP() << "the system made a short name: " << velmor::wideToUtf8(found.cAlternateFileName);
    writeFile(dir / "plain.txt", "p");

    host.CVELMOR_find((dir / "*.txt").c_str());
    // Two files match, but only plain.txt gets a record; the other shows in this count alone.
    EXPECT_EQ(host.CVELMOR_FindLastSkipped(), 1);
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.fullName(0), dir / "plain.txt");
    // An add is enough to reset the count, even though no new search has run.
    host.CVELMOR_add((dir / "plain.txt").c_str());
    EXPECT_EQ(host.CVELMOR_FindLastSkipped(), 0);
}
