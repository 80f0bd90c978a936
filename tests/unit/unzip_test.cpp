// What an extraction reads from an entry's directory record (its name in
// each of the forms writers store, its date from each field) and the
// wildcards that choose entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/LocalTime.h"
#include "libdeflate.h"
#include "zip/CentralDirectory.h"
#include "zip/ExtractPath.h"
#include "zip/StoredEntry.h"

namespace {

std::string littleEndianBytes(std::uint64_t value, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string extraField(unsigned id, const std::string& data) {
    return littleEndianBytes(id, 2) + littleEndianBytes(data.size(), 2) + data;
}

// The Unicode path field for a stored name, with the CRC of crcOf.
std::string unicodePath(const std::string& crcOf, const std::string& utf8) {
    const std::uint32_t crc = libdeflate_crc32(0, crcOf.data(), crcOf.size());
    return extraField(0x7075, std::string(1, '\1') + littleEndianBytes(crc, 4) + utf8);
}

velmor::DirectoryEntry entryNamed(const std::string& name, unsigned madeBy = 20) {
    velmor::DirectoryEntry entry;
    entry.name = name;
    entry.madeBy = madeBy;
    return entry;
}

}  // namespace

TEST(StoredNames, EachFormWritersStore) {
    const std::string greek = "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1";  // "Ελλάδα"
    // 0x82 and 0x94 are "é" and "ö" in code page 437.
    const std::string oem = "caf\x82-\x94.txt";
    struct Case {
        const char* what;
        velmor::DirectoryEntry entry;
        std::string expected;
    };
    velmor::DirectoryEntry flagged = entryNamed(greek);
    flagged.flags = 0x800;
    velmor::DirectoryEntry withField = entryNamed(oem);
    withField.extra = extraField(0x5455, "\x01\0\0\0\0") + unicodePath(oem, greek);
    velmor::DirectoryEntry staleField = entryNamed(oem);
    staleField.extra = unicodePath("renamed since", greek);
    const Case cases[] = {
        {"flagged UTF-8", flagged, greek},
        {"the Unicode path field whose CRC is the name's", withField, greek},
        {"a field for another name is left alone", staleField, "caf\xc3\xa9-\xc3\xb6.txt"},
        {"the OEM code page, from a writer on Windows", entryNamed(oem), "caf\xc3\xa9-\xc3\xb6.txt"},
        {"a Unix writer's UTF-8, unflagged", entryNamed(greek, (3 << 8) | 30), greek},
        {"a Unix writer's bytes that are no UTF-8", entryNamed(oem, (3 << 8) | 30), "caf\xc3\xa9-\xc3\xb6.txt"},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_TRUE(velmor::storedNameText(c.entry, name)) << c.what;
        EXPECT_EQ(name, c.expected) << c.what;
    }
    velmor::DirectoryEntry lying = entryNamed("bad\xff");
    lying.flags = 0x800;
    std::string name;
    EXPECT_FALSE(velmor::storedNameText(lying, name));
    EXPECT_EQ(name, "bad\xef\xbf\xbd");  // shown with U+FFFD
}

TEST(StoredNames, FoldersAndLinksByTheirWritersMarks) {
    EXPECT_TRUE(velmor::isFolderEntry(entryNamed("logs/"), "logs/"));
    EXPECT_TRUE(velmor::isFolderEntry(entryNamed("logs\\"), "logs\\"));
    velmor::DirectoryEntry windowsFolder = entryNamed("logs", (10 << 8) | 20);
    windowsFolder.externalAttributes = FILE_ATTRIBUTE_DIRECTORY;
    EXPECT_TRUE(velmor::isFolderEntry(windowsFolder, "logs"));
    velmor::DirectoryEntry unixFile = entryNamed("file", (3 << 8) | 30);
    unixFile.externalAttributes = (0100644u << 16) | FILE_ATTRIBUTE_DIRECTORY;  // the low bits mean nothing there
    EXPECT_FALSE(velmor::isFolderEntry(unixFile, "file"));
    EXPECT_FALSE(velmor::isLinkEntry(unixFile));
    velmor::DirectoryEntry link = entryNamed("link", (3 << 8) | 30);
    link.externalAttributes = 0120777u << 16;
    EXPECT_TRUE(velmor::isLinkEntry(link));
    // The same bits from a writer on Windows are no Unix mode.
    link.madeBy = (10 << 8) | 20;
    EXPECT_FALSE(velmor::isLinkEntry(link));
}

TEST(StoredTimes, NtfsThenExtendedTimeThenTheDosDate) {
    const velmor::LocalTimeZone zone;
    // 2023-07-14 10:30:21.5 UTC as a file time, and in seconds since 1970.
    const std::uint64_t ticks = 133338042215000000ull;
    const std::uint64_t seconds = 1689330621ull;
    velmor::DirectoryEntry entry = entryNamed("a.txt");
    // DOS: 2023-07-14 12:30:20 local (Berlin summer time, two hours ahead).
    entry.dosDate = ((2023 - 1980) << 9) | (7 << 5) | 14;
    entry.dosTime = (12 << 11) | (30 << 5) | 10;
    const std::uint64_t dos = velmor::ticksOf(velmor::storedWriteTime(entry, zone));

    entry.extra = extraField(0x5455, std::string(1, '\x01') + littleEndianBytes(seconds, 4));
    EXPECT_EQ(velmor::ticksOf(velmor::storedWriteTime(entry, zone)), seconds * 10000000ull + 116444736000000000ull);

    const std::string ntfs = std::string(4, '\0') + littleEndianBytes(1, 2) + littleEndianBytes(24, 2) +
                             littleEndianBytes(ticks, 8) + std::string(16, '\0');
    entry.extra += extraField(0x000A, ntfs);
    EXPECT_EQ(velmor::ticksOf(velmor::storedWriteTime(entry, zone)), ticks);

    // Without any field: the DOS date as local time, with the summer rule
    // of that date (the suite runs in Europe/Berlin).
    EXPECT_EQ(dos, ticks - 15000000ull);

    // A field that holds no time gives way to the next one.
    const std::uint64_t older = seconds - 3600;
    const std::uint64_t fromUnix = older * 10000000ull + 116444736000000000ull;
    const std::string ntfsZero = std::string(4, '\0') + littleEndianBytes(1, 2) + littleEndianBytes(24, 2) +
                                 std::string(24, '\0');
    const std::string oldUnix = extraField(0x5855, littleEndianBytes(seconds, 4) + littleEndianBytes(older, 4));
    const struct {
        const char* what;
        std::string extra;
        std::uint64_t expected;
    } fallbacks[] = {
        {"an NTFS time of 0, then the extended time",
         extraField(0x000A, ntfsZero) + extraField(0x5455, std::string(1, '\x01') + littleEndianBytes(seconds, 4)),
         seconds * 10000000ull + 116444736000000000ull},
        {"an NTFS time past the year 9999",
         extraField(0x000A, std::string(4, '\0') + littleEndianBytes(1, 2) + littleEndianBytes(24, 2) +
                                littleEndianBytes(0x7FFFFFFFFFFFFFFFull, 8) + std::string(16, '\0')) + oldUnix,
         fromUnix},
        {"an extended time of 0, then the old Unix field",
         extraField(0x5455, std::string(1, '\x01') + littleEndianBytes(0, 4)) + oldUnix, fromUnix},
        {"an extended time without its modification flag",
         extraField(0x5455, std::string(1, '\x02') + littleEndianBytes(seconds, 4)) + oldUnix, fromUnix},
        {"the old Unix field alone", oldUnix, fromUnix},
        {"an extended time without its modification flag, alone",
         extraField(0x5455, std::string(1, '\x02') + littleEndianBytes(seconds, 4)), dos},
    };
    entry.dosDate = ((2023 - 1980) << 9) | (7 << 5) | 14;
    for (const auto& c : fallbacks) {
        entry.extra = c.extra;
        EXPECT_EQ(velmor::ticksOf(velmor::storedWriteTime(entry, zone)), c.expected) << c.what;
    }
    entry.extra.clear();
    entry.dosDate = 0;  // no month, no day: 1980-01-01
    EXPECT_NE(velmor::ticksOf(velmor::storedWriteTime(entry, zone)), 0u);
}

TEST(StoredAttributes, ReadOnlyAndHiddenAsEachWriterMarksThem) {
    const struct {
        unsigned madeBy;
        std::uint32_t external;
        DWORD expected;
    } cases[] = {
        {20, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {(10 << 8) | 20, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_READONLY},
        {(14 << 8) | 20, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
        {(3 << 8) | 30, 0100444u << 16, FILE_ATTRIBUTE_READONLY},
        {(3 << 8) | 30, 0100644u << 16, 0},
        {(3 << 8) | 30, 0, 0},  // no mode at all
        {(3 << 8) | 30, FILE_ATTRIBUTE_READONLY, 0},  // DOS bits mean nothing from Unix
        {(19 << 8) | 20, FILE_ATTRIBUTE_READONLY, 0},  // a system of no known marks
    };
    for (const auto& c : cases) {
        velmor::DirectoryEntry entry = entryNamed("a.txt", c.madeBy);
        entry.externalAttributes = c.external;
        EXPECT_EQ(velmor::storedAttributes(entry), c.expected) << c.madeBy << " " << c.external;
    }
}

TEST(EntryPatterns, WildcardsLetterCaseAsideAndSeveralAtOnce) {
    struct Case {
        const char* name;
        const char* patterns;
        bool matches;
    };
    const Case cases[] = {
        {"logs/a.txt", "logs/*.txt", true},
        {"logs/deeper/a.txt", "logs/*.txt", true},  // "*" takes "/" too
        {"LOGS\\A.TXT", "logs/*.txt", true},        // "\" is "/", case aside
        {"logs/a.txt", "logs/?.txt", true},
        {"logs/ab.txt", "logs/?.txt", false},
        {"logs/a.txt", "logs?a.txt", false},  // "?" is no "/"
        {"\xf0\x9f\x98\x80.txt", "?.txt", true},  // an emoji is one character
        {"report.xml", "*.txt|*.xml", true},
        {"report.doc", "*.txt|*.xml", false},
        {"report.doc", "|", false},
        {"a", "*", true},
        {"a", "a*", true},
        {"logs/a.txt", "logs/*", true},
    };
    for (const Case& c : cases) EXPECT_EQ(velmor::matchesPatterns(c.name, c.patterns), c.matches) << c.name << " " << c.patterns;
}

TEST(EntryLevels, DotLevelsApplyWithinTheFolder) {
    std::vector<std::wstring> levels;
    velmor::ZipProblemReason reason{};
    ASSERT_TRUE(velmor::extractLevels("a/./b/../c\\d.txt", levels, reason));
    EXPECT_EQ(levels, (std::vector<std::wstring>{L"a", L"c", L"d.txt"}));
    // One file to the system: letter case aside, by its own capitals
    // (U+00E9 and U+00C9, Greek sigma and its capital).
    const velmor::SameFileOrder order;
    const std::wstring key = velmor::levelsKey(levels);
    const std::wstring other = velmor::levelsKey({L"A", L"C", L"D.TXT"});
    EXPECT_FALSE(order(key, other) || order(other, key));
    EXPECT_FALSE(order(L"caf\u00e9\u03c3", L"CAF\u00c9\u03a3") || order(L"CAF\u00c9\u03a3", L"caf\u00e9\u03c3"));
    EXPECT_TRUE(order(L"A", L"A\\B"));  // a folder before what it holds
}
