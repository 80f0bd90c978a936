// Newest-first ordering against the exchange sort it replaces, and the
// parsing of the open-file dialog's buffer.
#include <gtest/gtest.h>

#include <random>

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
        std::string buffer;
        std::vector<std::string> paths;
    } cases[] = {
        {std::string("C:\\data\\a.csv\0\0", 15), {"C:\\data\\a.csv"}},
        {std::string("C:\\data\0b.csv\0a.csv\0\0", 22), {"C:\\data\\b.csv", "C:\\data\\a.csv"}},
        {std::string("C:\\\0a.csv\0\0", 11), {"C:\\\\a.csv"}},  // the backslash is always added
        {std::string("\0\0", 2), {""}},
    };
    for (const auto& c : cases) {
        std::vector<char> buffer(kDialogBufferSize, '\0');
        std::copy(c.buffer.begin(), c.buffer.end(), buffer.begin());
        EXPECT_EQ(parseDialogSelection(buffer.data(), buffer.size()), c.paths);
    }
}

TEST(DialogSelection, PathsOfTwoHundredSixtyCharactersOrMoreAreLeftOut) {
    const std::string folder = "C:\\" + std::string(200, 'f');
    const auto name = [&](std::size_t length) { return std::string(length - folder.size() - 1, 'n'); };
    std::string multiple = folder + '\0';
    for (std::size_t length : {259u, 260u, 275u, 230u}) multiple += name(length) + '\0';
    multiple += '\0';
    const std::string single = folder + "\\" + name(260) + std::string(2, '\0');
    std::vector<char> buffer(kDialogBufferSize, '\0');
    std::copy(multiple.begin(), multiple.end(), buffer.begin());
    EXPECT_EQ(readableSelection(buffer.data(), buffer.size()),
              (std::vector<std::string>{folder + "\\" + name(259), folder + "\\" + name(230)}));
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::copy(single.begin(), single.end(), buffer.begin());
    EXPECT_EQ(readableSelection(buffer.data(), buffer.size()), std::vector<std::string>{});
}

TEST(DialogSelection, NothingPastTheBufferIsRead) {
    // Guard bytes after the buffer would join a name if the parser read on.
    std::vector<char> memory(kDialogBufferSize + 16, 'Z');
    char* buffer = memory.data();

    std::fill(buffer, buffer + kDialogBufferSize, 'p');  // first string fills it
    EXPECT_EQ(parseDialogSelection(buffer, kDialogBufferSize),
              (std::vector<std::string>{std::string(kDialogBufferSize, 'p')}));

    std::fill(buffer, buffer + kDialogBufferSize, 'p');
    buffer[kDialogBufferSize - 1] = '\0';  // the first string ends at the last place
    EXPECT_EQ(parseDialogSelection(buffer, kDialogBufferSize),
              (std::vector<std::string>{std::string(kDialogBufferSize - 1, 'p')}));

    // A multiple selection cut off by the buffer's end: complete names only.
    std::string cut("C:\\data");
    cut.push_back('\0');
    int complete = 0;
    while (cut.size() + 12 < kDialogBufferSize) {
        cut += "name-" + std::to_string(complete++) + ".csv";
        cut.push_back('\0');
    }
    cut += std::string(kDialogBufferSize - cut.size(), 'q');
    std::copy(cut.begin(), cut.end(), buffer);
    const std::vector<std::string> paths = parseDialogSelection(buffer, kDialogBufferSize);
    ASSERT_EQ(static_cast<int>(paths.size()), complete);
    EXPECT_EQ(paths.front(), "C:\\data\\name-0.csv");
    EXPECT_EQ(paths.back(), "C:\\data\\name-" + std::to_string(complete - 1) + ".csv");
}
