// Newest-first ordering against the exchange sort it replaces, and the
// parsing of the open-file dialog's buffer.
#include <gtest/gtest.h>

#include <random>

#include "base/CodePage.h"
#include "fileset/CFile.h"

namespace {

// The restart-from-the-front neighbour exchange, step by step as it was first
// specified: the oracle for the order the fast sort must give.
void exchangeSort(std::vector<CInfoFichier>& files) {
    const int n = static_cast<int>(files.size());
    int i = 0;
    while (i < n - 1) {
        CInfoFichier& a = files[i];
        CInfoFichier& b = files[i + 1];
        const bool exchange =
            (a.date() == b.date() && a.time() < b.time()) || a.date() < b.date();
        if (exchange) {
            CInfoFichier temporary = b;
            b = a;
            a = temporary;
            i = 0;
        } else {
            ++i;
        }
    }
}

CInfoFichier record(int id, std::uint16_t date, std::uint16_t time) {
    CInfoFichier r;
    r.setFullName("file-" + std::to_string(id));
    r.setDate(date);
    r.setTime(time);
    r.setSize(id);
    return r;
}

std::vector<CInfoFichier> sorted(const std::vector<CInfoFichier>& input) {
    FileArray files;
    for (const CInfoFichier& r : input) files.append(r);
    sortNewestFirst(files);
    return std::vector<CInfoFichier>(files.begin(), files.end());
}

}  // namespace

TEST(Ordering, MatchesTheExchangeSortOnRandomSets) {
    std::mt19937 random(20041215);
    for (int round = 0; round < 300; ++round) {
        const int n = static_cast<int>(random() % 60);
        // Few distinct keys in most rounds, so that equal keys and zero dates
        // are common; the full 16-bit range in the others.
        const unsigned keys = round % 3 == 0 ? 65536 : 1 + random() % 6;
        std::vector<CInfoFichier> input;
        for (int i = 0; i < n; ++i) {
            const auto pick = [&]() -> std::uint16_t {
                const unsigned k = random() % keys;
                return static_cast<std::uint16_t>(keys == 65536 ? k : (k == 0 ? 0 : 0x7F7D + k));
            };
            input.push_back(record(i, pick(), pick()));
        }
        std::vector<CInfoFichier> expected = input;
        exchangeSort(expected);
        ASSERT_EQ(sorted(input), expected) << "round " << round;
    }
}

TEST(Ordering, EdgeCasesOfTheKey) {
    const struct {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> keys;
        std::vector<int> order;
    } cases[] = {
        {{}, {}},
        {{{5, 5}}, {0}},
        {{{1, 0}, {2, 0}}, {1, 0}},
        {{{0x306F, 0x7F7D}, {0x306F, 0x8000}}, {1, 0}},  // 16:00:00 after 15:59:58
        {{{0x306F, 0xBF7D}, {0x3070, 0x0000}}, {1, 0}},  // the date decides first
        {{{0, 0}, {7, 7}, {0, 0}, {7, 7}, {0, 0}}, {1, 3, 0, 2, 4}},
    };
    for (const auto& c : cases) {
        std::vector<CInfoFichier> input;
        for (size_t i = 0; i < c.keys.size(); ++i)
            input.push_back(record(static_cast<int>(i), c.keys[i].first, c.keys[i].second));
        std::vector<CInfoFichier> expected;
        for (int i : c.order) expected.push_back(input[i]);
        EXPECT_EQ(sorted(input), expected);
        EXPECT_EQ(sorted(sorted(input)), expected);
    }
}

TEST(DialogSelection, SingleAndMultipleSelections) {
    const struct {
        std::wstring buffer;
        std::vector<std::wstring> paths;
    } cases[] = {
        {std::wstring(L"C:\\data\\a.csv\0\0", 15), {L"C:\\data\\a.csv"}},
        {std::wstring(L"C:\\data\0b.csv\0a.csv\0\0", 22), {L"C:\\data\\b.csv", L"C:\\data\\a.csv"}},
        {std::wstring(L"C:\\\0a.csv\0\0", 11), {L"C:\\\\a.csv"}},  // the backslash is always added
        {std::wstring(L"\0\0", 2), {L""}},
    };
    for (const auto& c : cases) {
        std::vector<wchar_t> buffer(kDialogBufferSize, L'\0');
        std::copy(c.buffer.begin(), c.buffer.end(), buffer.begin());
        EXPECT_EQ(parseDialogSelection(buffer.data(), buffer.size()), c.paths);
    }
}

// A host reads a name back into MAX_PATH bytes in its code page (1252 here,
// one byte for an e-acute, which UTF-8 gives two), or with its size in UTF-8.
TEST(DialogSelection, PathsTheHostCannotReadBackAreLeftOut) {
    ASSERT_EQ(GetACP(), 1252u);
    const std::string folder = "C:\\" + std::string(200, 'f') + "\\";
    const auto name = [&](std::size_t length, const std::string& unit) {
        std::string text = folder;
        while (text.size() < length) text += unit;
        return text;
    };
    EXPECT_TRUE(readableBack(name(259, "n")));
    EXPECT_FALSE(readableBack(name(260, "n")));
    EXPECT_FALSE(readableBack(name(275, "n")));
    // 204 characters and 55 e-acutes: 259 bytes in 1252, 314 in UTF-8; one
    // more is 260.
    EXPECT_TRUE(readableBack(name(314, "\xC3\xA9")));
    EXPECT_FALSE(readableBack(name(316, "\xC3\xA9")));
    ASSERT_TRUE(velmor::setTextCodePage(CP_UTF8));
    EXPECT_TRUE(readableBack(name(275, "n")));
    EXPECT_TRUE(readableBack(name(4000, "n")));
    velmor::setTextCodePage(0);
}

TEST(DialogSelection, NothingPastTheBufferIsRead) {
    // Guard bytes after the buffer would join a name if the parser read on.
    std::vector<wchar_t> memory(kDialogBufferSize + 16, L'Z');
    wchar_t* buffer = memory.data();

    std::fill(buffer, buffer + kDialogBufferSize, L'p');  // first string fills it
    EXPECT_EQ(parseDialogSelection(buffer, kDialogBufferSize),
              (std::vector<std::wstring>{std::wstring(kDialogBufferSize, L'p')}));

    std::fill(buffer, buffer + kDialogBufferSize, L'p');
    buffer[kDialogBufferSize - 1] = L'\0';  // the first string ends at the last place
    EXPECT_EQ(parseDialogSelection(buffer, kDialogBufferSize),
              (std::vector<std::wstring>{std::wstring(kDialogBufferSize - 1, L'p')}));

    // A multiple selection cut off by the buffer's end: complete names only.
    std::wstring cut(L"C:\\data");
    cut.push_back(L'\0');
    int complete = 0;
    while (cut.size() + 12 < kDialogBufferSize) {
        cut += L"name-" + std::to_wstring(complete++) + L".csv";
        cut.push_back(L'\0');
    }
    cut += std::wstring(kDialogBufferSize - cut.size(), L'q');
    std::copy(cut.begin(), cut.end(), buffer);
    const std::vector<std::wstring> paths = parseDialogSelection(buffer, kDialogBufferSize);
    ASSERT_EQ(static_cast<int>(paths.size()), complete);
    EXPECT_TRUE(paths.front() == L"C:\\data\\name-0.csv");
    EXPECT_TRUE(paths.back() == L"C:\\data\\name-" + std::to_wstring(complete - 1) + L".csv");
}
