// A deterministic random-input run (fixed seed, bounded count) over the
// operations that take text from a host: nothing crashes, and simple
// properties hold.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "TestFiles.h"
#include "XMLParser.h"
#include "base/CodePage.h"
#include "base/Resource.h"
#include "fileset/CFile.h"
#include "utils/CreateDirectories.h"
#include "zip/FileZipper.h"

namespace {

// Draws path-like text from a seeded generator, passes it to the file set, the directory creator,
// the zip root stripper and the XPath queries, and checks properties that must hold whatever was
// drawn. Each test has its own generator and seed, so tests do not influence one another. Within a
// test the draws form one sequence: adding or removing a draw changes the inputs after it.
// Expected values are worked out from the input itself or from a listing of the disk, not from the
// code under test.
class RandomText {
public:
    explicit RandomText(unsigned seed) : m_random(seed) {}

    // Text of up to maxLength bytes, mostly path-like characters.
    std::string path(std::size_t maxLength) {
        // The backslash appears three times, which makes it likelier than the other characters and
        // gives several levels and doubled separators.
        static const std::string alphabet = "abcXYZ019 ._-\\\\\\/:*?|<>\"~$\xE9\xFF";
        std::string text(m_random() % (maxLength + 1), ' ');
        // About one character in eight is any byte from 1 to 255. Zero is left out because the
        // text is passed on as a C string and would end there.
        for (char& c : text) c = m_random() % 8 ? alphabet[m_random() % alphabet.size()] : char(1 + m_random() % 255);
        return text;
    }
    // A directory name from characters a folder may or may not accept.
    std::string component() {
        // Without a backslash the text stays a single level. Some characters are forbidden in
        // Windows names, and dots or spaces may fall at the end, where Windows drops them.
        static const std::string alphabet = "abcdefXYZ0123 .-_\xE9\xB5*?|";
        std::string text(1 + m_random() % 8, 'a');
        for (char& c : text) c = alphabet[m_random() % alphabet.size()];
        return text;
    }
    // Gives 0 to bound - 1; the bound must not be 0, as the remainder would be undefined.
    unsigned number(unsigned bound) { return m_random() % bound; }

private:
    std::mt19937 m_random;
};

std::string upper(std::string text) {
    // The cast matters for bytes such as 0xE9: as a negative char they would be outside what
    // toupper accepts.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// A path as the file system may store it: letter case, doubled backslashes
// and the trailing dots and spaces of each level do not count.
std::string normalised(const std::string& path) {
    // Levels are gathered one at a time and joined by single backslashes: "C:\a. \\b" becomes
    // "C:\A\B".
    std::string result;
    std::string level;
    const auto flush = [&] {
        while (!level.empty() && (level.back() == '.' || level.back() == ' ')) level.pop_back();
        // A level left empty adds nothing, which is how doubled backslashes collapse and levels of
        // dots alone vanish.
        if (!level.empty()) result += (result.empty() ? "" : "\\") + level;
        level.clear();
    };
    for (char c : upper(path)) {
        if (c == '\\') {
            flush();
        } else {
            level += c;
        }
    }
    // The last level has no backslash after it to trigger the flush.
    flush();
    return result;
}

// Collects the normalised paths of the directories below dir, at any depth, but not dir itself. A
// folder that does not exist adds nothing.
void listDirs(const std::string& dir, std::set<std::string>& found) {
    WIN32_FIND_DATAA data;
    velmor::UniqueFindHandle search(FindFirstFileA((dir + "\\*").c_str(), &data));
    if (!search) return;
    do {
        const std::string name = data.cFileName;
        // Following "." or ".." would make the recursion revisit the same folders.
        if (name == "." || name == ".." || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        found.insert(normalised(dir + "\\" + name));
        listDirs(dir + "\\" + name, found);
    } while (FindNextFileA(search.get(), &data));
}

}  // namespace

TEST(RandomInput, AddAppendsExactlyOneRecordNamedAsGiven) {
    RandomText random(1);
    CFile set;
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 300, so the empty name and names beyond MAX_PATH are both
        // included.
        const std::string path = random.path(300);
        set.add(path.c_str());
        ASSERT_EQ(set.getNbFiles(), i + 1);
        std::string name;
        ASSERT_TRUE(set.records().nameOf(i, name));
        // The set is never emptied, so index i is the record just added; its name must match byte
        // for byte.
        ASSERT_EQ(name, path);
    }
}

TEST(RandomInput, FindNamesBeginWithThePatternsDirectoryPart) {
    RandomText random(2);
    TempDir dir;
    for (const char* name : {"a.txt", "b.log", "abc", "x y.z"}) writeFile(dir / name, name);
    CFile set;
    for (int i = 0; i < 1500; ++i) {
        const std::string pattern = (random.number(2) ? dir.path() : std::string()) + random.path(12);
        // Results pile up in one set, and earlier ones belong to other patterns, so only the
        // records from this position on are checked.
        const int before = set.getNbFiles();
        // The set takes UTF-8, as the export gives it the host's text.
        set.find(velmor::fromHost(pattern.c_str()).c_str());
        const std::size_t slash = pattern.rfind('\\');
        // The part up to and including the last backslash is expected: "C:\d\*.txt" gives "C:\d\".
        // Without a backslash it is empty and any name passes.
        const std::string dirPart = velmor::fromHost(slash == std::string::npos ? "" : pattern.substr(0, slash + 1).c_str());
        for (int k = before; k < set.getNbFiles(); ++k) {
            std::string name;
            ASSERT_TRUE(set.records().nameOf(k, name));
            ASSERT_EQ(name.compare(0, dirPart.size(), dirPart), 0) << pattern;
        }
    }
}

TEST(RandomInput, CreatedDirectoriesLieAlongTheGivenPath) {
    RandomText random(3);
    TempDir dir;
    for (int i = 0; i < 400; ++i) {
        // Each path begins with a level of its own, so that whatever appears
        // below it came from this call.
        const std::string root = dir / ("run" + std::to_string(i));
        std::string path = root;
        const unsigned levels = 1 + random.number(4);
        // One separator in ten is doubled, which must not count as a level.
        for (unsigned l = 0; l < levels; ++l) path += (random.number(10) ? "\\" : "\\\\") + random.component();
        if (random.number(4) == 0) path += '\\';
        createDirectories(velmor::fromHost(path.c_str()));
        std::set<std::string> allowed = {normalised(path)};
        // Adds each prefix that ends before a backslash, beginning with root itself. For
        // root\ab\\c these are root and root\ab, the second found twice and kept once by the set.
        for (std::size_t c = path.find('\\', root.size()); c != std::string::npos; c = path.find('\\', c + 1))
            allowed.insert(normalised(path.substr(0, c)));
        std::set<std::string> created;
        listDirs(root, created);
        // Checked in one direction only: a level with forbidden characters may not be created, but
        // whatever does exist must lie on the path.
        for (const std::string& made : created) ASSERT_TRUE(allowed.count(made)) << made << " from " << path;
    }
}

TEST(RandomInput, EntryNamesNeverBeginWithADriveRoot) {
    RandomText random(4);
    FileZipper zipper;
    for (int i = 0; i < 20000; ++i) {
        std::string source = random.path(20);
        // Half the sources get a ":\" at a random place, the very end included, since chance alone
        // would seldom produce one.
        if (random.number(2)) source.insert(random.number(static_cast<unsigned>(source.size()) + 1), ":\\");
        std::string entry;
        const int result = zipper.checkAndReplaceRoot(source, entry);
        // The size test comes first so that the two indexed characters exist.
        ASSERT_TRUE(entry.size() < 3 || entry[1] != ':' || entry[2] != '\\') << source;
        // The entry must be an unchanged tail of the source: a root may be cut from the front, but
        // nothing rewritten.
        ASSERT_EQ(source.compare(source.size() - entry.size(), entry.size(), entry), 0) << source;
        // The result is 1 when the source holds no ":\" at all, as in "a:b", and 0 when it does.
        ASSERT_EQ(result, source.find(":\\") == std::string::npos ? 1 : 0) << source;
    }
}

TEST(RandomInput, XPathQueriesOnRandomFilesNeverOverrun) {
    RandomText random(5);
    TempDir dir;
    // The draws below use the literal bounds 21 and 8, which have to follow the lengths of these
    // two arrays.
    static const char* const pieces[] = {"/", "//", "a", "b", "@id", "*", "[", "]", "1", "text()", "..", ".",
                                         "count(", ")", "'x'", "|", "=", " and ", "concat(", ",", "node()"};
    static const char* const documents[] = {
        "<a id='1'><b>x</b><b id='2'>y</b></a>", "<a>", "", "<?xml version='1.0'?><a/>", "<a><b><a>deep</a></b></a>",
        "<!DOCTYPE a [<!ENTITY e 'v'>]><a>&e;</a>", "\xEF\xBB\xBF<a>bom</a>", "<a>\x01\x02</a>"};
    CFile set;
    for (int i = 0; i < 40; ++i) {
        std::string content = documents[random.number(8)];
        // Flipping this bit changes a letter's case, so a closing tag may stop matching, or turns
        // "<" into a control character. The emptiness check also keeps the bound above 0.
        if (random.number(3) == 0 && !content.empty()) content[random.number(static_cast<unsigned>(content.size()))] ^= 0x20;
        writeFile(dir / ("doc" + std::to_string(i) + ".xml"), content);
        set.add((dir / ("doc" + std::to_string(i) + ".xml")).c_str());
    }
    for (int i = 0; i < 4000; ++i) {
        std::string expression;
        for (unsigned n = random.number(7); n > 0; --n) expression += pieces[random.number(21)];
        char buffer[24];
        std::memset(buffer, '#', sizeof buffer);
        // The declared size is at most 8 of the 24 bytes, so the rest serves as a guard area, and
        // 0 leaves no room even for a terminator.
        const uint32_t size = random.number(9);
        XPathStringResult result{buffer, size, 0};
        // Indexes run from -2 to 41 while the set holds records 0 to 39, so both ends are
        // overstepped by two.
        const int index = static_cast<int>(random.number(44)) - 2;
        const bool nodeQuery = random.number(4) == 0;
        const int status = nodeQuery ? set.XPathSetNode(expression.c_str(), index)
                                     : set.XPathGetString(expression.c_str(), &result, index);
        ASSERT_TRUE(status == 0 || status == 1);
        // Holds for failed queries and node queries too: no byte from the declared size on may
        // change.
        for (std::size_t k = size; k < sizeof buffer; ++k) ASSERT_EQ(buffer[k], '#') << expression;
        if (status == 1 && !nodeQuery) {
            // Success promises a terminated string within the declared size, so with size 0 a
            // string query must not return 1.
            ASSERT_NE(std::memchr(buffer, '\0', size), nullptr);
        }
    }
}
