// The run-time loader and FileZipper against fixture DLLs: a small DLL, a
// recording ZLIB.DLL and one that lacks a function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "CallLog.h"
#include "TestFiles.h"
#include "VelmorHost.h"
#include "base/CodePage.h"
#include "base/ModuleDir.h"
#include "base/PendingFile.h"
#include "base/Resource.h"
#include "zip/ArchiveWriter.h"
#include "zip/EntryNames.h"
#include "zip/FileZipper.h"

namespace {

// The other folder names are appended straight to programDir(), so it has to end in a backslash.
// These constants are built at start-up in the order written, so kFixtures must stay above the
// ones that use it.
const std::string kFixtures = programDir() + "fixtures\\";
const std::string kTiny = kFixtures + "tiny.dll";
const std::string kFakeDir = kFixtures + "zlib-fake\\";
const std::string kPartialDir = kFixtures + "zlib-partial\\";

// GetModuleHandleA takes no reference of its own, so asking does not disturb the load counts under
// test. A full path asks for that one file; a bare name matches a loaded module by its base name.
bool isLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

// The log is reached through the zipper's module handle, so the zipper must have loaded the fake
// library before this is called.
std::vector<std::string> fakeLog(const FileZipper& zipper) { return CallLog(zipper.handle(), "fakeZip").lines(); }

void resetFakeLog(const FileZipper& zipper) { CallLog(zipper.handle(), "fakeZip").reset(); }

// Makes g_sModuleDir name a folder for the scope of a test.
class ModuleDir {
public:
    // The old value is saved in the initializer, before the body overwrites it. Nested objects
    // therefore restore in reverse order. Declare one before the FileZipper it is meant for, since
    // the tests expect the zipper to be ready or not straight after construction.
    explicit ModuleDir(const std::string& dir) : m_saved(g_sModuleDir) { g_sModuleDir = dir; }
    ~ModuleDir() { g_sModuleDir = m_saved; }

private:
    std::string m_saved;
};

}  // namespace

TEST(Loader, EmptyPathLoadsNothing) {
    DLLloader loader("");
    EXPECT_EQ(loader.handle(), nullptr);
    EXPECT_EQ(loader.libName(), "");
    EXPECT_EQ(loader.getProc("fixtureValue"), nullptr);
    // Unloading with nothing loaded must be harmless and leave the handle null.
    loader.unload();
    EXPECT_EQ(loader.handle(), nullptr);
}

TEST(Loader, LoadResolveAndFreeTakeOneReference) {
    // The later checks that the DLL is gone prove something only if nothing held it at the start.
    ASSERT_FALSE(isLoaded(kTiny));
    {
        DLLloader loader(kTiny);
        ASSERT_NE(loader.handle(), nullptr);
        EXPECT_EQ(loader.libName(), kTiny);
        auto value = reinterpret_cast<int (*)()>(loader.getProc("fixtureValue"));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value(), 42);
        EXPECT_EQ(loader.getProc("FixtureValue"), nullptr);  // case matters
        EXPECT_EQ(loader.getProc(""), nullptr);
        EXPECT_EQ(loader.getProc("missing"), nullptr);
        // A failed lookup must not cost the loader its library.
        EXPECT_NE(loader.handle(), nullptr);
        const HINSTANCE first = loader.handle();
        // A second reference here would survive the single unload below, and the module would
        // still be found loaded.
        loader.load(kTiny);  // the same path: no second reference
        EXPECT_EQ(loader.handle(), first);
        loader.unload();
        EXPECT_FALSE(isLoaded(kTiny));
        // The loader can be used again after unload, and it stays loaded here so that the
        // destructor has something to free.
        loader.load(kTiny);
        EXPECT_TRUE(isLoaded(kTiny));
    }
    EXPECT_FALSE(isLoaded(kTiny));  // the destructor freed it
}

TEST(Loader, AnotherPathFreesTheFirst) {
    DLLloader loader(kTiny);
    ASSERT_TRUE(isLoaded(kTiny));
    std::string otherSpelling = kTiny;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can be. Windows ignores case in paths, so the text differs while the
    // file is the same; libName must then give the new spelling.
    for (char& c : otherSpelling) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    loader.load(otherSpelling);  // the same file written differently
    EXPECT_EQ(loader.libName(), otherSpelling);
    EXPECT_NE(loader.handle(), nullptr);
    // A failed load still gives up the library held before, and clears the name along with the
    // handle.
    loader.load(kFixtures + "no-such.dll");
    EXPECT_EQ(loader.handle(), nullptr);
    EXPECT_EQ(loader.libName(), "");
    EXPECT_FALSE(isLoaded(kTiny));  // freed and not restored
    loader.load(kTiny);
    // Loading an empty path acts as an unload.
    loader.load("");
    EXPECT_EQ(loader.handle(), nullptr);
    EXPECT_FALSE(isLoaded(kTiny));
}

TEST(Zipper, CheckAndReplaceRoot) {
    // Result 0 means a root was cut off, 1 that the source came back unchanged. "C:\D:\x" loses
    // "C:\" and then "D:\", giving "x". In "x\D:\deep\C:\f" everything through "D:\" goes, but the
    // later "C:\" stays because the rest no longer begins with it. Only a colon followed by a
    // backslash counts, so "C:/logs/a.txt" is left alone.
    const struct {
        const char* source;
        const char* entry;
        int result;
    } cases[] = {
        {"C:\\logs\\a.txt", "logs\\a.txt", 0},
        {"C:\\ab", "ab", 0},
        {"C:\\a", "a", 0},
        {"C:\\", "", 0},
        {"C:\\D:\\x", "x", 0},  // no entry begins with a drive root
        {"logs\\a.txt", "logs\\a.txt", 1},
        {"\\\\server\\share\\a.txt", "\\\\server\\share\\a.txt", 1},
        {"x\\D:\\deep\\C:\\f", "deep\\C:\\f", 0},
        {"C:/logs/a.txt", "C:/logs/a.txt", 1},
        {"", "", 1},
    };
    FileZipper zipper;
    for (const auto& c : cases) {
        // The old text shows that the entry is overwritten in every case, even when the answer is
        // empty or no root was found.
        std::string entry = "previous";
        EXPECT_EQ(zipper.checkAndReplaceRoot(c.source, entry), c.result) << c.source;
        EXPECT_EQ(entry, c.entry) << c.source;
    }
}

namespace {

// Puts the lowest byte first: 0x031E in 2 bytes becomes 1E 03. The cast keeps the low 8 bits of
// each shift. At most 8 bytes may be asked for, as a shift by 64 is undefined.
std::string littleEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
}

// A zip64 extra field holding values, 8 bytes each.
std::string zip64Field(std::initializer_list<std::uint64_t> values) {
    // The length counts the values but not the 4 bytes of id and length before them. {20, 10}
    // gives a length of 16 and a field of 20 bytes.
    std::string field = littleEndian(1, 2) + littleEndian(8 * values.size(), 2);
    for (const std::uint64_t value : values) field += littleEndian(value, 8);
    return field;
}

// A directory record of "a.txt" with these 32-bit fields and extra fields.
std::string directoryRecord(std::uint32_t compressed, std::uint32_t size, std::uint32_t offset,
                            const std::string& extra) {
    // The order and widths are the format itself: 46 fixed bytes, with the compressed size at byte
    // 20, the size at 24 and the offset at 42, then the name and the extra fields. The name length
    // 5 must match "a.txt" if the name is ever changed.
    return littleEndian(0x02014b50, 4) + littleEndian(0x031E, 2) + littleEndian(45, 2) + littleEndian(0, 2) +
           littleEndian(8, 2) + littleEndian(0x5A7B6C5D, 4) + littleEndian(0x12345678, 4) +
           littleEndian(compressed, 4) + littleEndian(size, 4) + littleEndian(5, 2) + littleEndian(extra.size(), 2) +
           littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(0x81A40000, 4) +
           littleEndian(offset, 4) + "a.txt" + extra;
}

}  // namespace

// A record copied to a new offset keeps every byte but the offset's: in
// its 32-bit field while it fits, else in the zip64 field, which is added
// after the other extra fields or extended after the sizes it holds.
TEST(ArchiveWriter, ACopiedRecordTakesItsNewOffsetWhereItsFormSays) {
    // 5 GiB is 0x140000000, which does not fit in 32 bits. kAll in a 32-bit field says that the
    // real value is in the zip64 field.
    const std::uint64_t kFive = 5ull << 30;
    const std::uint32_t kAll = 0xFFFFFFFFu;
    // An unrelated extra field of 36 bytes, placed before or after the zip64 field to show that it
    // is copied untouched and that the zip64 field is found in either position.
    const std::string ntfs = littleEndian(0x000A, 2) + littleEndian(32, 2) + std::string(32, '\x11');
    // An empty moved means the record is refused. The zip64 field lists size, compressed size and
    // offset, each only when its 32-bit field is kAll, so two kAll sizes need 16 bytes and a field
    // of 8 is too short. In the last case the extra fields already take 4 + 0xFFF4 = 65528 bytes;
    // 12 more for a new zip64 field make 65540, past the 65535 that a 16-bit length can hold.
    const struct {
        const char* what;
        std::string record;
        std::uint64_t offset;
        std::string moved;
    } cases[] = {
        {"a 32-bit offset", directoryRecord(10, 20, 0x100, ntfs), 0x7000, directoryRecord(10, 20, 0x7000, ntfs)},
        {"past 4 GiB, no zip64 field", directoryRecord(10, 20, 0x100, ntfs), kFive,
         directoryRecord(10, 20, kAll, ntfs + zip64Field({kFive}))},
        {"past 4 GiB, both sizes in the field", directoryRecord(kAll, kAll, 0x100, zip64Field({20, 10}) + ntfs), kFive,
         directoryRecord(kAll, kAll, kAll, zip64Field({20, 10, kFive}) + ntfs)},
        {"past 4 GiB, the size alone in the field", directoryRecord(10, kAll, 0x100, ntfs + zip64Field({20})), kFive,
         directoryRecord(10, kAll, kAll, ntfs + zip64Field({20, kFive}))},
        {"a 64-bit offset after both sizes", directoryRecord(kAll, kAll, kAll, zip64Field({20, 10, 6ull << 30})), kFive,
         directoryRecord(kAll, kAll, kAll, zip64Field({20, 10, kFive}))},
        {"a 64-bit offset, moved below 4 GiB", directoryRecord(10, 20, kAll, zip64Field({kFive})), 0x7000,
         directoryRecord(10, 20, kAll, zip64Field({0x7000}))},
        {"a zip64 field short of its sizes", directoryRecord(kAll, kAll, 0x100, zip64Field({20})), kFive, ""},
        {"no room for the field", directoryRecord(10, 20, 0x100, littleEndian(0x6666, 2) + littleEndian(0xFFF4, 2) +
                                                                      std::string(0xFFF4, '\0')),
         kFive, ""},
    };
    // Comparing inside EXPECT_TRUE makes a failure print the case's description instead of two
    // binary records.
    for (const auto& c : cases) EXPECT_TRUE(velmor::movedRecord(c.record, c.offset) == c.moved) << c.what;
}

// What an entry is named after: levels joined by "/", no root of any kind,
// "." and ".." applied as text and never above the top.
TEST(EntryNames, LevelsWithoutRootsOrEscapes) {
    // In "C:\x\..\..\..\Windows\a.dll" the first ".." removes "x" and the other two find nothing
    // left to remove, so "Windows/a.dll" remains. A server and share stay as ordinary levels, so
    // files from different shares keep different names. The UNC prefix is recognised in either
    // case, and a trailing dot as in "report." is kept.
    const struct {
        const wchar_t* path;
        const wchar_t* entry;
    } cases[] = {
        {L"C:\\logs\\a.txt", L"logs/a.txt"},
        {L"C:/logs/a.txt", L"logs/a.txt"},
        {L"data\\sub\\a.txt", L"data/sub/a.txt"},
        {L"data\\..\\data\\.\\a.txt", L"data/a.txt"},
        {L"C:\\x\\..\\..\\..\\Windows\\a.dll", L"Windows/a.dll"},
        {L"..\\..\\a.txt", L"a.txt"},
        {L"Z:data\\a.txt", L"data/a.txt"},
        {L"Z:..\\a.txt", L"a.txt"},
        {L"\\\\?\\C:\\data\\a.txt", L"data/a.txt"},
        {L"\\\\server\\share\\a.txt", L"server/share/a.txt"},
        {L"\\\\?\\UNC\\server\\share\\x.txt", L"server/share/x.txt"},
        {L"\\\\?\\unc\\server\\share\\x.txt", L"server/share/x.txt"},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x.txt", L"Device/HarddiskVolume1/x.txt"},
        {L"\\\\.\\UNC\\server\\share\\x.txt", L"server/share/x.txt"},
        {L"\\rooted\\\\a.txt", L"rooted/a.txt"},
        {L"C:\\D:\\x", L"x"},
        {L"report.", L"report."},
        {L"caf\u00e9\\\u65e5\u672c.txt", L"caf\u00e9/\u65e5\u672c.txt"},
        {L"C:\\", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(velmor::entryName(c.path) == c.entry) << velmor::wideToUtf8(c.path);
    }
}

TEST(Zipper, IsNotReadyWithoutACompleteZipLibrary) {
    TempDir empty;
    // Three ways to have no usable library: a folder without the DLL, a DLL that lacks a function,
    // and no module folder at all.
    for (const std::string& dir : {empty.path(), kPartialDir, std::string()}) {
        ModuleDir moduleDir(dir);
        FileZipper zipper;
        EXPECT_FALSE(zipper.isReady()) << dir;
        const std::string archive = empty / "out.zip";
        const std::string paths[] = {programDir() + "VELMOR.dll"};
        // The result is 1 here too, the same as for a finished archive, so a caller can tell the
        // difference only by isReady.
        EXPECT_EQ(zipper.zipFiles(archive, 1, paths), 1);
        EXPECT_FALSE(exists(archive));
    }
}

TEST(Zipper, NeverLoadsABareNameThroughTheSearchOrder) {
    // ZLIB.DLL lies next to this program, first on the search order; with no
    // module folder known it must still not be used.
    ASSERT_TRUE(exists(programDir() + "ZLIB.DLL"));
    ModuleDir moduleDir("");
    FileZipper zipper;
    EXPECT_FALSE(zipper.isReady());
    EXPECT_EQ(zipper.handle(), nullptr);
    // The bare name would match a ZLIB.DLL loaded from any folder, so this also relies on earlier
    // tests having released theirs.
    EXPECT_FALSE(isLoaded("ZLIB.DLL"));
}

TEST(Zipper, PassesEachEntryToTheZipLibrary) {
    ModuleDir moduleDir(kFakeDir);
    TempDir dir;
    // The sizes sit on the edge of the 8192-byte blocks. 8192 bytes must give one write with no
    // empty one after it, 8193 gives writes of 8192 and 1, and an empty file gives none.
    writeFile(dir / "block.bin", std::string(8192, 'b'));
    writeFile(dir / "block1.bin", std::string(8193, 'c'));
    writeFile(dir / "empty.bin", "");
    setModified(dir / "block.bin", 2019, 7, 1, 8, 0, 2);
    setModified(dir / "block1.bin", 2021, 12, 31, 23, 59, 58);
    setModified(dir / "empty.bin", 2004, 1, 15, 16, 30, 58);
    // Without "C:\", levels joined by "/".
    std::string drive = dir.path().substr(3);
    std::replace(drive.begin(), drive.end(), '\\', '/');
    // A path that cannot be read and an empty path still get an entry each, with no data and the
    // date 1980-0-1, and do not turn the result into a failure.
    const std::string paths[] = {dir / "block.bin", dir / "block1.bin", dir / "empty.bin",
                                 dir / "missing.bin", ""};
    FileZipper zipper;
    ASSERT_TRUE(zipper.isReady());
    resetFakeLog(zipper);
    EXPECT_EQ(zipper.zipFiles(dir / "out.zip", 5, paths), 1);
    // The archive is written beside the target, under a name that says what
    // it is, and then takes the target's place.
    std::vector<std::string> log = fakeLog(zipper);
    ASSERT_FALSE(log.empty());
    // Only the start of the temporary name is known, up to the process id and a dash; what follows
    // can vary. So the first line is checked by its beginning and end, then removed to let the
    // rest be compared exactly.
    const std::string opened = "zipOpen " + (dir / "out.zip") + ".velmor-partial-" + velmor::machineTag() + "-" +
                               std::to_string(GetCurrentProcessId()) + "-";
    EXPECT_EQ(log[0].rfind(opened, 0), 0u) << log[0];
    EXPECT_EQ(log[0].substr(log[0].size() - 2), " 0") << log[0];
    log.erase(log.begin());
    EXPECT_TRUE(exists(dir / "out.zip"));
    const std::string fixed = " fa=0,0 extra=0,0,0,0 comment=0 method=8 level=-1 handle=1";
    // Months count from 0 in these lines: July, set as 7, is logged as 6, and December as 11.
    const std::vector<std::string> expected = {
        "zipOpenNewFileInZip " + drive + "block.bin 2019-6-1 8:0:2 dos=0" + fixed,
        "zipWriteInFileInZip 8192",
        "zipCloseFileInZip",
        "zipOpenNewFileInZip " + drive + "block1.bin 2021-11-31 23:59:58 dos=0" + fixed,
        "zipWriteInFileInZip 8192",
        "zipWriteInFileInZip 1",
        "zipCloseFileInZip",
        "zipOpenNewFileInZip " + drive + "empty.bin 2004-0-15 16:30:58 dos=0" + fixed,
        "zipCloseFileInZip",
        "zipOpenNewFileInZip " + drive + "missing.bin 1980-0-1 0:0:0 dos=0" + fixed,
        "zipCloseFileInZip",
        "zipOpenNewFileInZip  1980-0-1 0:0:0 dos=0" + fixed,
        "zipCloseFileInZip",
        "zipClose ' '",
    };
    EXPECT_EQ(log, expected);
}

// The first failure of the zip library decides the result; nothing is
// written after it, and the target is neither made nor replaced.
TEST(Zipper, AnyFailureIsTheResultAndLeavesTheTargetAlone) {
    ModuleDir moduleDir(kFakeDir);
    TempDir dir;
    // The names tell the fake which call is to fail. entriesOpened includes the entry that fails:
    // with "fail-close" second, 2 are opened; with it first, 1, because the entry after it is
    // never started.
    const struct {
        std::string archive;
        std::vector<std::string> paths;
        int result;
        std::size_t entriesOpened;
    } cases[] = {
        {dir / "fail-open.zip", {"C:\\a.txt"}, -1, 0},
        {dir / "out.zip", {}, 1, 0},
        {dir / "out.zip", {"C:\\ok", "C:\\fail-close"}, -104, 2},
        {dir / "out.zip", {"C:\\fail-close", "C:\\ok"}, -104, 1},
        {dir / "out.zip", {"C:\\ok", "C:\\fail-entry"}, -102, 2},
        {dir / "out.zip", {"C:\\fail-entry", "C:\\ok"}, -102, 1},
        {dir / "fail-finish.zip", {"C:\\ok"}, -104, 1},  // the archive does not close
    };
    FileZipper zipper;
    for (const auto& c : cases) {
        // Written anew for each case, since a successful run replaces the contents and the next
        // case needs something to lose.
        writeFile(dir / "out.zip", "the archive before");
        resetFakeLog(zipper);
        EXPECT_EQ(zipper.zipFiles(c.archive, static_cast<int>(c.paths.size()), c.paths.data()), c.result);
        const std::vector<std::string> log = fakeLog(zipper);
        // Once the archive has been opened it must be closed, even after an entry failed. Only a
        // failed open, -1, leaves nothing to close.
        EXPECT_EQ(log.back() == "zipClose ' '", c.result != -1) << c.archive;
        std::size_t opened = 0;
        for (const std::string& line : log) opened += line.rfind("zipOpenNewFileInZip ", 0) == 0;
        EXPECT_EQ(opened, c.entriesOpened) << c.paths.size();
        // A success replaces the target (with what the fake wrote: nothing).
        EXPECT_EQ(readFile(dir / "out.zip"), c.result == 1 ? "" : "the archive before");
        EXPECT_FALSE(exists(dir / "fail-finish.zip"));
    }
    WIN32_FIND_DATAA found;
    // The pattern matches the temporary names, so a hit means a run did not remove its partial
    // archive. The message reads found only when the search succeeded, which is when it has been
    // filled.
    const velmor::UniqueFindHandle search(FindFirstFileA((dir / "*partial*").c_str(), &found));
    EXPECT_FALSE(search) << "left behind: " << found.cFileName;
    resetFakeLog(zipper);
    EXPECT_EQ(zipper.zipFiles(dir / "out.zip", -3, nullptr), 1);  // a negative count: no entries
    // Just the open and the close of an empty archive; with no entries the null array is not read.
    EXPECT_EQ(fakeLog(zipper).size(), 2u);
}

// Without the 64-bit functions, data that could pass 2 GiB is refused before
// anything is written.
TEST(Zipper, ThirtyTwoBitLibraryRefusesWhatItCannotHold) {
    ModuleDir moduleDir(kFakeDir);
    TempDir dir;
    const std::string big = dir / "big.bin";
    // 0x7FFF0000 is 65536 bytes short of 2 GiB, so the file alone would fit, yet it is refused
    // because the archive around it might not. A sparse file has this length without filling the
    // disk.
    ASSERT_TRUE(writeSparseFile(big, 0x7FFF0000));
    FileZipper zipper;
    resetFakeLog(zipper);
    const std::string paths[] = {big};
    EXPECT_EQ(zipper.zipFiles(dir / "out.zip", 1, paths), -103);
    // Not even zipOpen was called, so the sizes are judged before the archive is opened.
    EXPECT_TRUE(fakeLog(zipper).empty());
    EXPECT_FALSE(exists(dir / "out.zip"));
}

TEST(Zipper, InitAgainStaysReadyOnOneReference) {
    const std::string fake = kFakeDir + "ZLIB.DLL";
    {
        ModuleDir moduleDir(kFakeDir);
        FileZipper zipper;
        ASSERT_TRUE(zipper.isReady());
        const HINSTANCE handle = zipper.handle();
        // If this took another reference, the destructor's single release would leave the DLL
        // loaded and the check after the scope would fail.
        zipper.init();
        EXPECT_TRUE(zipper.isReady());
        EXPECT_EQ(zipper.handle(), handle);
    }
    EXPECT_FALSE(isLoaded(fake));
}

TEST(Zipper, AReadyObjectKeepsItsFunctionsWhateverOthersLoad) {
    ModuleDir moduleDir(kFakeDir);
    FileZipper ready;
    ASSERT_TRUE(ready.isReady());
    {
        // Hides the fake's folder for the inner scope only. The failed attempt of the other object
        // must not clear what the first one resolved, which it would if the function pointers were
        // shared.
        ModuleDir noLibrary("");
        FileZipper other;  // resolves nothing of its own
        EXPECT_FALSE(other.isReady());
    }
    const std::string paths[] = {"C:\\x"};
    resetFakeLog(ready);
    EXPECT_EQ(ready.zipFiles("C:\\out.zip", 1, paths), 1);
    // One entry without data makes four calls: open the archive, open the entry, close the entry,
    // close the archive.
    EXPECT_EQ(fakeLog(ready).size(), 4u);
}

TEST(Zipper, TwoObjectsHoldTheirOwnReference) {
    ModuleDir moduleDir(kFakeDir);
    auto first = std::make_unique<FileZipper>();
    FileZipper second;
    // Drops one of the two references. If both objects relied on a single one, the module would be
    // unloaded here and the second would call into freed code.
    first.reset();
    EXPECT_TRUE(second.isReady());
    resetFakeLog(second);
    const std::string paths[] = {"C:\\x"};
    EXPECT_EQ(second.zipFiles("C:\\out.zip", 1, paths), 1);
    EXPECT_EQ(fakeLog(second).size(), 4u);
}
