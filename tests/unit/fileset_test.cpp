// Internals of the file set that no host can see.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"
#include "fileset/CFile.h"
#include "base/DirSearch.h"
#include "base/ModuleDir.h"
#include "frame/Module.h"

namespace {

// Builds small inputs, runs one low-level operation on each and compares the outcome with literal
// values: growth of the record array, record comparison and dumping, packed date text, directory
// search and the module folder. Records are made in memory, while the search tests put real files
// in a temporary folder, because attributes and timestamps have to come from Windows. The module
// folder and the shared instance are process-wide state, so the tests that touch them reset that
// state themselves.
CInfoFichier record(const std::string& name, std::uint16_t date = 0, std::uint16_t time = 0,
                    std::int32_t size = 0) {
    CInfoFichier r;
    r.setFullName(name);
    r.setDate(date);
    r.setTime(time);
    r.setSize(size);
    return r;
}

}  // namespace

TEST(FileArray, CapacityStartsAtFiveAndGrowsByFour) {
    FileArray files;
    EXPECT_EQ(files.capacity(), 5);
    EXPECT_EQ(files.count(), 0);
    // Entry i is the capacity once i + 1 records are in. The sixth append finds 5 places full and
    // goes to 9, the tenth goes to 13 and the fourteenth to 17.
    const int expected[] = {5, 5, 5, 5, 5, 9, 9, 9, 9, 13, 13, 13, 13, 17};
    for (int i = 0; i < 14; ++i) {
        files.append(record(std::to_string(i)));
        EXPECT_EQ(files.capacity(), expected[i]) << "after append " << i + 1;
    }
    // Growing must also keep contents and order, which the capacities alone would not show.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(files[i].fullName(), std::to_string(i));
}

TEST(FileArray, GrowthDoesNotMoveRecords) {
    FileArray files;
    files.append(record("first"));
    const CInfoFichier* first = &files[0];
    // From 5 places, 1001 records need 249 growths of four, so storage that relocated its elements
    // would almost surely change the address taken above. Callers may therefore hold a record's
    // address across appends.
    for (int i = 0; i < 1000; ++i) files.append(record("more"));
    EXPECT_EQ(&files[0], first);
}

TEST(FileArray, ClearKeepsCapacityAndRestartsAtZero) {
    FileArray files;
    // Seven records push the capacity to 9, so a clear that fell back to the initial 5 would be
    // noticed.
    for (int i = 0; i < 7; ++i) files.append(record("r" + std::to_string(i)));
    files.clear();
    EXPECT_EQ(files.count(), 0);
    EXPECT_EQ(files.capacity(), 9);
    files.append(record("new"));
    EXPECT_EQ(files.count(), 1);
    // Index 0 held "r0" before the clear; the reused place must show the new record.
    EXPECT_EQ(files[0].fullName(), "new");
    EXPECT_EQ(files.capacity(), 9);
}

TEST(CInfoFichierTest, DefaultCopyAndEquality) {
    const CInfoFichier empty;
    EXPECT_EQ(empty, record(""));
    CInfoFichier a = record("C:\\a", 1, 2, 3);
    CInfoFichier copy(a);
    EXPECT_EQ(copy, a);
    a = a;
    // Compared with the separate copy, since a record damaged by self-assignment could still equal
    // itself.
    EXPECT_EQ(a, copy);
    // Each field counts; the name's letter case too.
    const CInfoFichier others[] = {record("C:\\A", 1, 2, 3), record("C:\\a", 1, 2, 4), record("C:\\a", 1, 3, 3),
                                   record("C:\\a", 2, 2, 3)};
    // Against a, the four differ in name, size, time and date in turn, one field each, so a
    // comparison that skipped a field would fail on exactly one of them.
    for (const CInfoFichier& other : others) EXPECT_NE(other, a) << other.fullName();
}

TEST(CInfoFichierTest, DumpStructWritesItsFiveLines) {
    // Date and time print as unsigned 16-bit numbers, 0xFFFF as 65535, while the size keeps its
    // sign.
    const struct {
        CInfoFichier record;
        std::vector<std::string> lines;
    } cases[] = {
        {CInfoFichier(),
         {"CInfoFichier::dumpStruct\n", "    m_sFullName: ''\n", "    m_usDate: '0'\n", "    m_usTime: '0'\n",
          "    m_lSize: '0'\n"}},
        {record("C:\\x.txt", 0xFFFF, 0x8000, -7),
         {"CInfoFichier::dumpStruct\n", "    m_sFullName: 'C:\\x.txt'\n", "    m_usDate: '65535'\n",
          "    m_usTime: '32768'\n", "    m_lSize: '-7'\n"}},
    };
    for (const auto& c : cases) {
        // The capture must exist before the dump, and a new one per case keeps the lines of the
        // previous case out.
        TraceCapture trace;
        c.record.dumpStruct();
        EXPECT_EQ(trace.lines(), c.lines);
    }
}

TEST(DateText, FormatsEveryFieldFromTheUnsignedBits) {
    // A date packs years since 1980 in 7 bits, month in 4 and day in 5: 0x306F is 24, 3, 15, hence
    // 15/03/2004. A time packs hour, minute and two-second units: 0x70F2 is 14, 7, 18, hence
    // 14:07:36. Impossible values are printed as they are, and 0x8000 must give hour 16, not a
    // negative one.
    const struct {
        std::uint16_t date, time;
        const char* text;
    } cases[] = {
        {0x0000, 0x0000, "00/00/1980 00:00:00"}, {0xFFFF, 0xFFFF, "31/15/2107 31:63:62"},
        {0x306F, 0x70F2, "15/03/2004 14:07:36"}, {0x579F, 0xBF7D, "31/12/2023 23:59:58"},
        {0x0021, 0x001D, "01/01/1980 00:00:58"}, {0x8000, 0x8000, "00/00/2044 16:00:00"},
    };
    for (const auto& c : cases) {
        char text[kDateTextSize];
        formatDateText(c.date, c.time, text);
        EXPECT_STREQ(text, c.text) << std::hex << c.date << " " << c.time;
    }
}

TEST(DirSearchTest, MaskAdmitsOrdinaryFilesAndDirectoriesOnRequest) {
    TempDir dir;
    writeFile(dir / "plain.txt", "1");
    writeFile(dir / "readonly.txt", "22");
    // Read-only files still count as ordinary; hidden and system ones do not.
    SetFileAttributesA((dir / "readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    writeFile(dir / "hidden.txt", "333");
    SetFileAttributesA((dir / "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    writeFile(dir / "system.txt", "4444");
    SetFileAttributesA((dir / "system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
    makeDir(dir / "sub.txt");
    makeDir(dir / "hiddendir.txt");
    SetFileAttributesA((dir / "hiddendir.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);

    const auto names = [&](unsigned mask) {
        std::vector<std::string> found;
        DirSearch search;
        FindRecord r;
        // findFirst already fills r with the first match, so the body runs before findNext
        // overwrites it.
        for (bool more = search.findFirst((dir / "*.txt").c_str(), mask, r); more;
             more = search.findNext(r))
            found.push_back(r.name);
        // Windows promises no order for search results, so they are sorted before comparing.
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names(kSearchOrdinaryFiles), (std::vector<std::string>{"plain.txt", "readonly.txt"}));
    // The directory mask adds to the ordinary files instead of replacing them, and a hidden
    // directory still stays out.
    EXPECT_EQ(names(kSearchDirectories),
              (std::vector<std::string>{"plain.txt", "readonly.txt", "sub.txt"}));
    // Windows refuses to delete a read-only file, so the attribute is lifted before the temporary
    // folder goes away.
    SetFileAttributesA((dir / "readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(DirSearchTest, RecordCarriesSizeAndLocalPackedTime) {
    TempDir dir;
    writeFile(dir / "f.bin", std::string(1234, 'x'));
    // Summer and winter times alike: the offset is the one in force then.
    const struct {
        // Seconds are even because the packed time counts in twos. The years 1980 and 2107 are the
        // ends of the 7-bit year field, 1980 + 127.
        int year, month, day, hour, minute, second;
    } moments[] = {{2019, 7, 4, 18, 30, 10}, {2019, 1, 4, 18, 30, 10}, {1980, 1, 1, 0, 0, 0},
                   {2107, 12, 31, 23, 59, 58},
                   // On both sides of the daylight-saving changes of 2019.
                   {2019, 3, 31, 1, 59, 58}, {2019, 3, 31, 3, 0, 0}, {2019, 10, 27, 1, 59, 58},
                   {2019, 10, 27, 3, 0, 2}};
    for (const auto& m : moments) {
        setModified(dir / "f.bin", m.year, m.month, m.day, m.hour, m.minute, m.second);
        DirSearch search;
        FindRecord r;
        // Asserted, because the checks below read a record that only a successful search fills.
        ASSERT_TRUE(search.findFirst((dir / "f.bin").c_str(), kSearchOrdinaryFiles, r));
        EXPECT_EQ(r.name, "f.bin");
        EXPECT_EQ(r.size, 1234);
        EXPECT_EQ(r.wr_date, packDate(m.year, m.month, m.day)) << m.year << "-" << m.month;
        EXPECT_EQ(r.wr_time, packTime(m.hour, m.minute, m.second)) << m.year << "-" << m.month;
        EXPECT_FALSE(search.findNext(r));
    }
    DirSearch search;
    FindRecord r;
    // A null pattern, an empty one and one without a match are all reported as false.
    EXPECT_FALSE(search.findFirst(nullptr, 0, r));
    EXPECT_FALSE(search.findFirst("", 0, r));
    EXPECT_FALSE(search.findFirst((dir / "none*").c_str(), 0, r));
}

TEST(ModuleDir, TakesDriveAndDirectoryOfAWholePath) {
    // The length stands for what GetModuleFileNameA returns: 0 on failure, the buffer size when
    // the path was cut. Both must give an empty folder even though the text still holds a usable
    // one. Otherwise the final backslash is kept, so a file name can be appended directly.
    const struct {
        const char* path;
        DWORD length;
        const char* dir;
    } cases[] = {
        {"C:\\Tools\\Lib\\x.dll", 18, "C:\\Tools\\Lib\\"},
        {"\\\\server\\share\\x.dll", 20, "\\\\server\\share\\"},
        {"C:\\x.dll", 8, "C:\\"},
        {"C:\\Tools\\x.dll", 0, ""},                // the call failed
        {"C:\\Tools\\Lib\\x.dl", MAX_PATH, ""},     // truncated
    };
    for (const auto& c : cases)
        EXPECT_EQ(velmor::moduleDirFromPath(c.path, c.length, MAX_PATH), c.dir) << c.path;
}

TEST(ModuleDir, AttachRecordsTheModulesFolder) {
    // Emptied first, so that a value left from an earlier attach cannot satisfy the check.
    g_sModuleDir.clear();
    TraceCapture trace;
    velmor::DllEntryPoint(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(g_sModuleDir, programDir());
    EXPECT_EQ(g_sModuleDir.back(), '\\');
    // Thread notifications must write nothing: the trace below still holds just the two process
    // lines.
    velmor::DllEntryPoint(GetModuleHandleA(nullptr), DLL_THREAD_ATTACH, nullptr);
    velmor::DllEntryPoint(GetModuleHandleA(nullptr), DLL_THREAD_DETACH, nullptr);
    EXPECT_EQ(trace.lines(),
              (std::vector<std::string>{"VELMOR DLL_PROCESS_ATTACH\n", "VELMOR DLL_PROCESS_ATTACH (end)\n"}));
}

TEST(Instance, CreatedOnFirstUseAndReleased) {
    CFile* first = getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(getInstance(), first);
    first->add("C:\\x");
    releaseInstance();
    // The second release finds no instance and must do nothing.
    releaseInstance();
    // The count shows that a new set was made; comparing pointers would not, since a new object
    // may get the old address.
    EXPECT_EQ(getInstance()->getNbFiles(), 0);
    releaseInstance();
}
