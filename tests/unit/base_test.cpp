// The owners of system resources, paths, and text in its code pages.
#include <gtest/gtest.h>

#include "CurrentDir.h"
#include "TestFiles.h"
#include "base/CodePage.h"
#include "base/DirSearch.h"
#include "base/ExactPath.h"
#include "base/LocalTime.h"
#include "base/PendingFile.h"
#include "base/QuickLock.h"
#include "base/ReservedNames.h"
#include "base/Resource.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

TEST(Resource, FileHandleTreatsNullAndInvalidAsEmpty) {
    for (HANDLE empty : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        velmor::UniqueFileHandle handle(empty);
        EXPECT_FALSE(handle);
        handle.reset();  // closes nothing
        EXPECT_EQ(handle.get(), INVALID_HANDLE_VALUE);
    }
}

namespace {
int g_closed = 0;
// A closer that, like many system calls, overwrites the last error.
void closeNoisily(int) {
    ++g_closed;
    SetLastError(ERROR_SUCCESS);
}
using NoisyResource = velmor::UniqueAny<int, &closeNoisily, -1>;
}  // namespace

TEST(Resource, ClosingKeepsTheLastErrorAndClosesOnce) {
    g_closed = 0;
    {
        NoisyResource resource(7);
        NoisyResource empty;
        SetLastError(ERROR_DISK_FULL);
        resource.reset();
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        resource.reset(8);
        NoisyResource moved(std::move(resource));
        EXPECT_FALSE(resource);
    }
    EXPECT_EQ(g_closed, 2);
}

TEST(Resource, MoveHandsOverOwnership) {
    TempDir dir;
    velmor::UniqueStdioFile first(std::fopen((dir / "f.txt").c_str(), "wb"));
    ASSERT_TRUE(first);
    velmor::UniqueStdioFile second(std::move(first));
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_GE(std::fputs("kept", second.get()), 0);
    second.reset();
    EXPECT_EQ(readFile(dir / "f.txt"), "kept");
}

namespace {

// The packed local date and time as the system gives them, without memory;
// a local year outside 1980 to 2107 held to the nearest end of that range.
bool systemDosDateTime(std::uint64_t ticks, WORD& date, WORD& time) {
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal;
    SYSTEMTIME local;
    FILETIME localTime;
    if (!FileTimeToSystemTime(&utc, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return false;
    if (local.wYear < 1980 || local.wYear > 2107) {
        date = local.wYear < 1980 ? 0x0021 : 0xFF9F;
        time = local.wYear < 1980 ? 0 : 0xBF7D;
        return true;
    }
    return SystemTimeToFileTime(&local, &localTime) && FileTimeToDosDateTime(&localTime, &date, &time);
}

std::uint64_t ticksAt(int year, int month, int day, int hour, int minute) {
    const SYSTEMTIME when = systemTime(year, month, day, hour, minute, 0);
    FILETIME time;
    SystemTimeToFileTime(&when, &time);
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

// One zone object converts many dates, each day's offset remembered: every
// result is the system's, on days of a daylight-saving change too (the tests
// run in a zone that has them), at the ends of the DOS range, and held to
// those ends outside it.
TEST(LocalTimeZone, RememberedOffsetsGiveTheSystemsDates) {
    constexpr std::uint64_t kMinute = 600000000ULL;
    std::vector<std::uint64_t> moments;
    // Every 7 minutes and 3 seconds through the days around the changes of
    // 2019 (UTC), in both directions, and odd ticks within them.
    for (const std::uint64_t start : {ticksAt(2019, 3, 30, 0, 0), ticksAt(2019, 10, 26, 0, 0)})
        for (std::uint64_t t = start; t < start + 3 * 1440 * kMinute; t += 7 * kMinute + 30000000ULL + 12345)
            moments.push_back(t);
    for (const std::uint64_t start : {ticksAt(2019, 10, 28, 0, 0), ticksAt(2019, 4, 1, 0, 0)})
        for (std::uint64_t t = start; t > start - 3 * 1440 * kMinute; t -= 11 * kMinute + 7)
            moments.push_back(t);
    // Around the ends of what a DOS date holds, and far outside.
    for (const std::uint64_t edge : {ticksAt(1980, 1, 1, 0, 0), ticksAt(2108, 1, 1, 0, 0)})
        for (int m = -180; m <= 180; m += 13) moments.push_back(edge + static_cast<std::uint64_t>(m) * kMinute);
    moments.push_back(0);
    moments.push_back(~0ULL);
    moments.push_back(0x7FFFFFFFFFFFFFFFULL);
    // Dates scattered over the DOS range, each day seen several times.
    std::mt19937_64 random(20261223);
    std::uniform_int_distribution<std::uint64_t> anyTime(ticksAt(1980, 1, 1, 0, 0), ticksAt(2107, 12, 31, 0, 0));
    for (int i = 0; i < 300; ++i) {
        const std::uint64_t t = anyTime(random);
        for (int k = 0; k < 4; ++k) moments.push_back(t + static_cast<std::uint64_t>(k) * 997 * 10000000ULL);
    }

    velmor::LocalTimeZone zone;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::uint64_t t : moments) {
            WORD expectedDate = 0xFFFF, expectedTime = 0xFFFF, date = 0xFFFF, time = 0xFFFF;
            const bool expected = systemDosDateTime(t, expectedDate, expectedTime);
            const FILETIME utc{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
            ASSERT_EQ(zone.toLocalDosDateTime(utc, date, time), expected) << t;
            if (!expected) continue;
            ASSERT_EQ(date, expectedDate) << t;
            ASSERT_EQ(time, expectedTime) << t;
        }
    }
}

// Only this machine's partials of the target, named by the whole pattern,
// writable, and left by a process that has ended, are removed.
TEST(PendingFile, StalePartialsAreOnlyOursAndOnlyEnded) {
    TempDir dir;
    const std::string target = dir / "X.zip";
    const std::string tag = target + ".velmor-partial-";
    const std::string machine = velmor::machineTag();
    const std::string other = machine == "00000000" ? "00000001" : "00000000";
    FILETIME created, ended, kernel, user;
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user));
    char start[32];
    std::snprintf(start, sizeof start, "%llx",
                  (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    const std::string self = std::to_string(GetCurrentProcessId());
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {machine + "-99997-0-1", true},                     // a process that runs no more
        {machine + "-" + self + "-" + start + "-1", false},  // this one
        {machine + "-" + self + "-1234-1", true},          // its number, reused by another
        {other + "-99997-0-1", false},                     // another machine's
        {machine + "-99997-0-1.keep", false},              // only begins like a partial
        {machine + "-99997-0", false},
        {"99997-0-1", false},                              // no machine in it
        {machine + "-99997-0-1-2", false},
    };
    for (const auto& c : cases) writeFile(tag + c.name, "partial");
    writeFile(tag + machine + "-99998-0-1", "read-only");
    SetFileAttributesA((tag + machine + "-99998-0-1").c_str(), FILE_ATTRIBUTE_READONLY);
    writeFile(dir / "Y.zip.velmor-partial-" + machine + "-99997-0-1", "another target's");
    EXPECT_EQ(velmor::removeStalePartials(target), 2);
    for (const auto& c : cases) EXPECT_EQ(exists(tag + c.name), !c.removed) << c.name;
    EXPECT_TRUE(exists(tag + machine + "-99998-0-1"));
    EXPECT_TRUE(exists(dir / "Y.zip.velmor-partial-" + machine + "-99997-0-1"));
    // A folder's sweep, as an extraction makes one, takes every target's by
    // the same rules.
    EXPECT_EQ(velmor::removeStalePartialsIn(velmor::exactPath(dir.path())), 1);
    EXPECT_FALSE(exists(dir / "Y.zip.velmor-partial-" + machine + "-99997-0-1"));
    for (const auto& c : cases) EXPECT_EQ(exists(tag + c.name), !c.removed) << c.name;
    EXPECT_TRUE(exists(tag + machine + "-99998-0-1"));
    SetFileAttributesA((tag + machine + "-99998-0-1").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The exact form of a path: roots kept as roots, "." and ".." applied as
// text and never above the root, trailing dots and spaces kept.
TEST(ExactPath, RootsLevelsAndNamesAsWritten) {
    TempDir dir;
    const CurrentDir current(dir.path());
    std::wstring folder = velmor::toWide(CP_ACP, dir.path());
    folder.pop_back();  // no closing backslash
    const std::wstring drive = folder.substr(0, 2);
    const struct {
        std::wstring path;
        std::wstring exact;
    } cases[] = {
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"C:\\logs\\a.txt", L"\\\\?\\C:\\logs\\a.txt"},
        {L"C:/logs/./a.txt", L"\\\\?\\C:\\logs\\a.txt"},
        {L"C:\\a\\..\\..\\..\\b", L"\\\\?\\C:\\b"},
        {L"C:\\dir\\report.", L"\\\\?\\C:\\dir\\report."},
        {L"C:\\dir\\name  ", L"\\\\?\\C:\\dir\\name  "},
        {L"\\\\server\\share\\a.txt", L"\\\\?\\UNC\\server\\share\\a.txt"},
        {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
        {L"\\\\server\\share\\..\\..\\a", L"\\\\?\\UNC\\server\\share\\a"},
        {L"\\\\?\\C:\\x.", L"\\\\?\\C:\\x."},
        {L"\\\\.\\NUL", L"\\\\.\\NUL"},
        {L"sub\\f.txt", L"\\\\?\\" + folder + L"\\sub\\f.txt"},
        {L"..\\f.txt", L"\\\\?\\" + folder.substr(0, folder.rfind(L'\\')) + L"\\f.txt"},
        {drive + L"name", L"\\\\?\\" + folder + L"\\name"},
        {L"\\top.txt", L"\\\\?\\" + drive + L"\\top.txt"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(velmor::exactPath(c.path) == c.exact)
            << velmor::wideToUtf8(c.path) << " -> " << velmor::wideToUtf8(velmor::exactPath(c.path));
}

TEST(ReservedNames, LevelsAfterTheRootOnly) {
    const struct {
        const wchar_t* path;
        bool reserved;
    } cases[] = {
        {L"\\\\?\\UNC\\server\\share\\aux", true},
        {L"\\\\?\\UNC\\server\\aux\\x", false},  // a share of that name is no device
        {L"\\\\server\\nul\\x", false},
        {L"\\\\server\\share\\clock$\\x", true},
        {L"\\\\?\\C:\\logs\\CONIN$.txt", true},
        {L"C:\\logs\\lpt\u00b3", true},
        {L"C:\\logs\\com\u00b9.txt", true},
        {L"C:\\logs\\com\u2074", false},  // only 1, 2 and 3 are kept
        {L"C:\\logs\\LPT12.txt", false},
        {L"C:\\logs\\COM0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velmor::holdsReservedLevel(c.path), c.reserved) << velmor::wideToUtf8(c.path);
}

// Windows refuses WC_NO_BEST_FIT_CHARS and a default character for UTF-8 and
// the stateful code pages, which Wine lets by: the rule is what Windows takes.
TEST(CodePage, EachCodePageIsAskedWithTheFlagsWindowsTakes) {
    const struct {
        UINT codePage;
        DWORD flags;
        bool asksDefaultChar;
    } cases[] = {
        {1252, WC_NO_BEST_FIT_CHARS, true},  // single-byte
        {932, WC_NO_BEST_FIT_CHARS, true},   // double-byte
        {65001, WC_ERR_INVALID_CHARS, false},
        {54936, WC_ERR_INVALID_CHARS, false},
        {50220, 0, false},  // ISO-2022-JP takes no flags
        {65000, 0, false},
        {57004, 0, false},
    };
    for (const auto& c : cases) {
        const velmor::NarrowingRule rule = velmor::narrowingRule(c.codePage);
        EXPECT_EQ(rule.flags, c.flags) << c.codePage;
        EXPECT_EQ(rule.asksDefaultChar, c.asksDefaultChar) << c.codePage;
    }
}

TEST(CodePage, LossIsFoundWhateverTheRule) {
    const std::wstring greek = L"\x0395\x03BB";
    const struct {
        UINT codePage;
        std::wstring text;
        bool lossy;
    } cases[] = {
        {1252, L"caf\x00E9", false},
        {1252, greek, true},
        {1252, L"\xFF3C", true},  // a full-width backslash is never a backslash
        {932, L"\x8868\x30BD", false},
        {65001, greek + L"\xD83D\xDE00", false},
        {65001, L"a\xD800" L"b", true},  // a lone surrogate
        {65000, greek + L"\x65E5", false},  // no flags: converted back to look for loss
    };
    for (const auto& c : cases) {
        bool lossy = !c.lossy;
        const std::string converted = velmor::fromWide(c.codePage, c.text, &lossy);
        EXPECT_EQ(lossy, c.lossy) << c.codePage << " " << velmor::wideToUtf8(c.text);
        EXPECT_FALSE(converted.empty()) << c.codePage;
        if (!c.lossy) {
            EXPECT_TRUE(velmor::toWide(c.codePage, converted) == c.text) << c.codePage;
        }
    }
    EXPECT_EQ(velmor::fromWide(1252, L"\x0394x"), "?x");  // delta becomes '?', not d
}

TEST(CodePage, TextIsCutBetweenCharacters) {
    const std::string utf8 = "a\xCE\x95\xF0\x9F\x98\x80" "b";  // a, epsilon (2 bytes), an emoji (4 bytes), b
    const std::size_t utf8Cuts[] = {0, 1, 1, 3, 3, 3, 3, 7, 8};
    for (std::size_t limit = 0; limit <= utf8.size(); ++limit)
        EXPECT_EQ(velmor::cutBetweenCharacters(utf8, limit, CP_UTF8), utf8Cuts[limit]) << limit;
    // Shift-JIS: the second byte of a character may be a backslash.
    const std::string sjis = "\x95\x5C\x83\x5Cx";  // two characters whose trail bytes are 0x5C
    const std::size_t sjisCuts[] = {0, 0, 2, 2, 4, 5};
    for (std::size_t limit = 0; limit <= sjis.size(); ++limit)
        EXPECT_EQ(velmor::cutBetweenCharacters(sjis, limit, 932), sjisCuts[limit]) << limit;
}

TEST(CodePage, TheTextModeTakesOnlyTheAnsiCodePageOrUtf8) {
    EXPECT_EQ(velmor::hostCodePage(), GetACP());
    EXPECT_FALSE(velmor::setTextCodePage(1252));
    EXPECT_FALSE(velmor::setTextCodePage(932));
    EXPECT_EQ(velmor::hostCodePage(), GetACP());
    EXPECT_TRUE(velmor::setTextCodePage(CP_UTF8));
    EXPECT_EQ(velmor::hostCodePage(), static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(velmor::fromHost("\xCE\x95"), "\xCE\x95");
    EXPECT_TRUE(velmor::setTextCodePage(0));
    EXPECT_EQ(velmor::fromHost("caf\xE9"), "caf\xC3\xA9");
    bool lossy = false;
    EXPECT_EQ(velmor::toHost("\xCE\x95x", &lossy), "?x");
    EXPECT_TRUE(lossy);
}

// A call keeps the mode it began with, whatever another thread sets
// meanwhile; a call made within it on the same thread (a callback calling
// in) takes the mode then in force, and gives the outer one back.
TEST(CodePage, ACallKeepsTheTextModeItBeganWith) {
    ASSERT_TRUE(velmor::setTextCodePage(0));
    {
        const velmor::TextModeOfCall outer;
        std::thread([] { velmor::setTextCodePage(CP_UTF8); }).join();
        EXPECT_EQ(velmor::hostCodePage(), GetACP());
        {
            const velmor::TextModeOfCall inner;
            EXPECT_EQ(velmor::hostCodePage(), static_cast<UINT>(CP_UTF8));
        }
        EXPECT_EQ(velmor::hostCodePage(), GetACP());
        SetLastError(1234);
        velmor::hostCodePage();
        EXPECT_EQ(GetLastError(), 1234u);
    }
    EXPECT_EQ(velmor::hostCodePage(), static_cast<UINT>(CP_UTF8));
    velmor::setTextCodePage(0);
}

// One holder at a time, however many threads want it, including one that
// holds it long.
TEST(QuickLock, OneHolderAtATime) {
    velmor::QuickLock lock;
    long counted = 0;
    std::atomic<int> holders{0};
    std::atomic<bool> together{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                const std::lock_guard<velmor::QuickLock> held(lock);
                if (++holders != 1) together = true;
                ++counted;
                if (t == 0 && i % 5000 == 0) Sleep(20);
                --holders;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(together);
    EXPECT_EQ(counted, 6 * 20000);
}

// A found name goes to a host in its code page whole, or as the short name;
// an entry with neither cannot be given (a volume without 8.3 names).
TEST(DirSearch, AFoundNameIsTheLongOneTheShortOneOrNone) {
    const auto found = [](const wchar_t* name, const wchar_t* alias) {
        WIN32_FIND_DATAW data{};
        wcscpy(data.cFileName, name);
        wcscpy(data.cAlternateFileName, alias);
        return data;
    };
    const struct {
        WIN32_FIND_DATAW data;
        UINT codePage;
        bool openable;
        std::string name;
    } cases[] = {
        {found(L"plain.txt", L""), 1252, true, "plain.txt"},
        {found(L"caf\x00E9.txt", L"CAF~1.TXT"), 1252, true, "caf\xC3\xA9.txt"},
        {found(L"\x0395\x03BB.txt", L"__~1.TXT"), 1252, true, "__~1.TXT"},
        {found(L"\x0395\x03BB.txt", L""), 1252, false, ""},
        {found(L"\x0395\x03BB.txt", L""), CP_UTF8, true, "\xCE\x95\xCE\xBB.txt"},
        {found(L"\x8868.txt", L""), 932, true, "\xE8\xA1\xA8.txt"},
        {found(L"a\xD800.txt", L""), CP_UTF8, false, ""},
    };
    for (const auto& c : cases) {
        std::string name;
        EXPECT_EQ(openableName(c.data, c.codePage, name), c.openable) << c.name;
        if (c.openable) {
            EXPECT_EQ(name, c.name);
        }
    }
}
