// A host in the UTF-8 text mode: names in any script and of any length, in
// and out of every export, exactly as they are on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "TestFiles.h"
#include "VelmorHost.h"
#include "XMLParser.h"
#include "ZipReport.h"
#include "base/CodePage.h"
#include "frame/VELMOR.h"

namespace {

// Written as escaped bytes, so the value doesn't depend on the encoding the compiler assumes for
// the source. Six letters of two bytes each make 12 bytes.
const std::string kGreek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";  // Ελλάδα
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";           // 日本語
// Four bytes in UTF-8 and a surrogate pair in UTF-16, so a conversion that treats each UTF-16 unit
// as a whole character would spoil it.
const std::string kEmoji = "\xF0\x9F\x98\x80";                                  // a grinning face
// 120 Greek letters: 240 bytes in UTF-8, and no 8.3 alias stands in.
std::string longGreek() {
    std::string name;
    for (int i = 0; i < 120; ++i) name += "\xCE\xB1";
    return name;
}

// Goes to the disk by the wide path, without the library's exports, so a test can compare what the
// library does with files made independently of it.
void writeUtf8File(const std::string& path, const std::string& content) {
    writeFile(velmor::utf8ToWide(path), content);
}

std::string readUtf8File(const std::string& path) { return readFile(velmor::utf8ToWide(path)); }

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(velmor::utf8ToWide(path).c_str()); }

}  // namespace

// Each test gets its own host, switched to UTF-8 before the body runs; if the switch is refused,
// the body is not run.
class TextMode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.CVELMOR_SetTextCodePage(CP_UTF8), 1); }

    // Asks for the length first, then fetches the name into a buffer with one more byte for the
    // terminator, which the resize cuts off again. For an index without a record the length is -1:
    // the buffer is then one byte, the second call gets size 0 and the result is empty.
    std::string name(int index) const {
        const int length = host.CVELMOR_getFullNameSized(index, nullptr, 0);
        std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
        host.CVELMOR_getFullNameSized(index, &text[0], length + 1);
        text.resize(text.size() - 1);
        return text;
    }

    VelmorHost host;
    TempDir temp;
    // The temporary folder's path is in the ANSI code page and goes through UTF-16 to UTF-8.
    // Members are initialised in the order of declaration, so this one has to stay below temp.
    const std::string dir = velmor::wideToUtf8(velmor::toWide(CP_ACP, temp.path()));
};

TEST_F(TextMode, OnlyTheAnsiCodePageAndUtf8AreTaken) {
    EXPECT_EQ(host.CVELMOR_SetTextCodePage(1252), 0);
    EXPECT_EQ(host.CVELMOR_SetTextCodePage(932), 0);
    // Still UTF-8: the refused values changed nothing.
    host.CVELMOR_add((dir + kGreek).c_str());
    EXPECT_EQ(name(0), dir + kGreek);
    EXPECT_EQ(host.CVELMOR_SetTextCodePage(0), 1);
    // The record was added as UTF-8 but is read in the ANSI code page, so the conversion belongs
    // to the reading call. Each of the six Greek letters becomes one question mark, which holds
    // where that code page has no Greek.
    EXPECT_EQ(host.fullName(0), velmor::toHost(dir) + "??????");
}

TEST_F(TextMode, FindAndAddGiveEveryNameAsItIs) {
    // A set, because the order in which a search returns names is not fixed.
    const std::set<std::string> names = {kGreek + ".txt", kJapanese + ".txt", kEmoji + ".txt", longGreek() + ".txt",
                                         "plain.txt"};
    for (const std::string& file : names) writeUtf8File(dir + file, file);
    host.CVELMOR_find((dir + "*.txt").c_str());
    EXPECT_EQ(host.CVELMOR_FindLastSkipped(), 0);
    std::set<std::string> found;
    for (int i = 0; i < host.CVELMOR_getNbFiles(); ++i) {
        found.insert(name(i).substr(dir.size()));
        // Each file holds its own name as content, so reading it back through the returned path
        // shows that the path leads to the right file.
        EXPECT_EQ(readUtf8File(name(i)), name(i).substr(dir.size())) << name(i);
    }
    EXPECT_EQ(found, names);

    const std::string path = dir + longGreek() + ".txt";
    host.CVELMOR_clearFiles();
    host.CVELMOR_add(path.c_str());
    // The file's content is its name: 240 bytes of Greek plus 4 for ".txt" gives 244.
    EXPECT_EQ(host.CVELMOR_getSize(0), static_cast<int>(longGreek().size() + 4));
    // The length first, then the name; a buffer one byte short is left alone.
    const int length = host.CVELMOR_getFullNameSized(0, nullptr, 0);
    ASSERT_EQ(length, static_cast<int>(path.size()));
    // The filler and the eight spare bytes make any unwanted write visible.
    std::string buffer(path.size() + 8, '#');
    // A size equal to the length leaves no room for the terminator: the length is still returned,
    // but nothing is written.
    EXPECT_EQ(host.CVELMOR_getFullNameSized(0, &buffer[0], length), length);
    EXPECT_EQ(buffer, std::string(path.size() + 8, '#'));
    EXPECT_EQ(host.CVELMOR_getFullNameSized(0, &buffer[0], length + 1), length);
    // Two bytes past the name are compared: the terminator, and the filler after it, which must be
    // untouched.
    EXPECT_EQ(buffer.substr(0, path.size() + 2), path + std::string(1, '\0') + "#");
    // The set holds one record, so index 1 is the first one past the end.
    EXPECT_EQ(host.CVELMOR_getFullNameSized(1, &buffer[0], 1), -1);
    EXPECT_EQ(host.CVELMOR_getFullNameSized(-1, nullptr, 0), -1);
    char whole[1024];
    // This export is given no buffer size, so the caller must provide enough room for the name and
    // its terminator.
    host.CVELMOR_getFullName(whole, 0);
    EXPECT_EQ(whole, path);
}

TEST_F(TextMode, FoldersCopiesAndNewFilesTakeSuchPaths) {
    const std::string folder = dir + kGreek + "\\" + kJapanese + "\\" + kEmoji + "\\" + longGreek();
    // None of the four nested levels exists yet, so a single call has to create them one below the
    // other.
    EXPECT_EQ(host.CVELMOR_CreateDirectories(folder.c_str()), 1);
    EXPECT_NE(attributesOf(folder) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // INVALID_FILE_ATTRIBUTES has the directory bit set too, so the check above would also pass
    // for a missing folder; this one rules that out.
    EXPECT_NE(attributesOf(folder), INVALID_FILE_ATTRIBUTES);

    const std::string source = dir + kGreek + ".txt";
    writeUtf8File(source, "greek");
    const std::string copy = folder + "\\" + kJapanese + kEmoji + ".txt";
    EXPECT_EQ(host.CVELMOR_copy(source.c_str(), copy.c_str()), 1);
    EXPECT_EQ(readUtf8File(copy), "greek");

    const std::string created = folder + "\\" + kEmoji + ".txt";
    char shortPath[2048] = {};
    EXPECT_EQ(host.CVELMOR_CreateFile(created.c_str(), shortPath, sizeof shortPath), 1);
    EXPECT_NE(attributesOf(created), INVALID_FILE_ATTRIBUTES);
    // The returned path may be spelt differently from the one passed in, so the test asks only
    // that it names something that exists.
    EXPECT_NE(attributesOf(shortPath), INVALID_FILE_ATTRIBUTES) << shortPath;

    // A failure names the path as the host gave it.
    const std::string missing = dir + kJapanese + "-missing.txt";
    EXPECT_EQ(host.CVELMOR_copy(missing.c_str(), (dir + "x.txt").c_str()), 0);
    char sentence[1024];
    host.CVELMOR_LastFailure(sentence, sizeof sentence);
    EXPECT_NE(std::string(sentence).find(missing + " does not exist"), std::string::npos) << sentence;
    const std::string script = dir + kGreek + ".bat";
    EXPECT_EQ(host.CVELMOR_ShellExecute(script.c_str(), nullptr, 0), 0);
    host.CVELMOR_LastFailure(sentence, sizeof sentence);
    EXPECT_NE(std::string(sentence).find(script + ": it does not exist"), std::string::npos) << sentence;
}

TEST_F(TextMode, XPathExpressionsAndResultsAreUtf8) {
    const std::string file = dir + kGreek + ".xml";
    // <χώρα όνομα="Ελλάδα">Αθήνα 😀</χώρα>
    const std::string country = "\xCF\x87\xCF\x8E\xCF\x81\xCE\xB1";
    const std::string called = "\xCF\x8C\xCE\xBD\xCE\xBF\xCE\xBC\xCE\xB1";
    const std::string athens = "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 " + kEmoji;
    writeUtf8File(file, "<" + country + " " + called + "=\"" + kGreek + "\">" + athens + "</" + country + ">");
    host.CVELMOR_add(file.c_str());
    // The library is told of one byte less than the buffer has. The text is read up to the first
    // zero byte, so the call must terminate it even when it fails, as the truncation case below
    // relies on.
    const auto query = [&](const std::string& expression, uint32_t size, std::string& text) {
        std::vector<char> buffer(size + 1, '#');
        XPathStringResult result{buffer.data(), size, 0};
        const int ok = host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(expression.c_str()),
                                                   reinterpret_cast<intptr_t>(&result), 0);
        text = buffer.data();
        return ok;
    };
    std::string text;
    EXPECT_EQ(query("/" + country + "/@" + called, 64, text), 1);
    EXPECT_EQ(text, kGreek);
    EXPECT_EQ(host.CVELMOR_XPathLastStatus(), XPATH_OK);
    EXPECT_EQ(query("string(/" + country + ")", 64, text), 1);
    EXPECT_EQ(text, athens);
    // Cut between characters: 'Α' and 'θ' are two bytes each, the room five.
    EXPECT_EQ(query("/" + country, 6, text), 0);
    EXPECT_EQ(host.CVELMOR_XPathLastStatus(), XPATH_TRUNCATED);
    EXPECT_EQ(text, athens.substr(0, 4));
}

TEST_F(TextMode, ZipStoresAndNamesSuchFiles) {
    const std::string present = dir + kJapanese + ".txt";
    writeUtf8File(present, "present");
    const std::string missing = dir + kGreek + "-missing.txt";
    host.CVELMOR_add(present.c_str());
    host.CVELMOR_add(missing.c_str());
    const std::string archive = dir + kEmoji + kGreek + ".zip";
    host.CVELMOR_zipFile(archive.c_str());
    // One recorded file is on disk and the other is not: the zip is still written, but reported as
    // incomplete.
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_INCOMPLETE);
    const auto problems = zipProblems(host);
    // Stops the test unless there is exactly one problem, since the next line reads the first
    // element.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].second, missing);
    // An archive that lacks a missing file must still pass its own test.
    EXPECT_EQ(host.CVELMOR_testZip(archive.c_str()), 1);
    EXPECT_NE(attributesOf(archive), INVALID_FILE_ATTRIBUTES);
}
