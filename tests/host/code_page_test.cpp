// A host in a double-byte ANSI code page (932 or 936, as the locale it runs in
// gives it): paths through characters whose second byte is 0x5C, the
// backslash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "TestFiles.h"
#include "VelmorHost.h"
#include "XMLParser.h"
#include "ZipReport.h"
#include "frame/VELMOR.h"

namespace {

std::string narrow(const std::wstring& text) {
    char buffer[1024] = {};
    const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), buffer,
                                           sizeof buffer, nullptr, nullptr);
    return std::string(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::wstring widened(const std::string& text) {
    wchar_t buffer[1024] = {};
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), buffer, 1024);
    return std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(widened(path).c_str()); }

}  // namespace

class CodePage : public ::testing::Test {
protected:
    void SetUp() override {
        // Wine takes the ANSI code page from the locale the test runs in.
        const char* locale = std::getenv("LC_ALL");
        ASSERT_NE(locale, nullptr) << "run in a Japanese or a Chinese locale";
        ASSERT_EQ(GetACP(), std::strncmp(locale, "ja_JP", 5) == 0 ? 932u : 936u) << locale;
        // Three characters whose second byte is a backslash in this code page.
        const std::wstring wide = GetACP() == 932 ? L"\u8868\u30bd\u80fd" : L"\u4e57\u4fd3\u5630";
        for (wchar_t c : wide) {
            levels.push_back(narrow(std::wstring(1, c)));
            ASSERT_EQ(levels.back().size(), 2u);
            ASSERT_EQ(levels.back()[1], '\\');
        }
    }

    VelmorHost host;
    TempDir dir;
    std::vector<std::string> levels;
};

TEST_F(CodePage, FoldersFilesArchivesAndQueriesThroughSuchCharacters) {
    const std::string folder = dir / (levels[0] + "\\" + levels[1] + "\\" + levels[2]);
    ASSERT_EQ(host.CVELMOR_CreateDirectories(folder.c_str()), 1);
    EXPECT_NE(attributesOf(folder), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributesOf(folder) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Nothing was made of the first bytes alone.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{levels[0]});

    const std::string file = folder + "\\" + levels[1] + ".xml";
    const std::string root = levels[2];
    writeFile(widened(file), "<?xml version='1.0' encoding='" + std::string(GetACP() == 932 ? "shift_jis" : "gbk") +
                                 "'?><" + root + " a='" + levels[0] + "'>" + levels[1] + "</" + root + ">");
    host.CVELMOR_find((folder + "\\*.xml").c_str());
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.fullName(0), file);

    char text[64] = {};
    XPathStringResult result{text, sizeof text, 0};
    const std::string attribute = "/" + root + "/@a";
    EXPECT_EQ(host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(attribute.c_str()),
                                          reinterpret_cast<intptr_t>(&result), 0),
              1);
    EXPECT_EQ(std::string(text), levels[0]);
    const std::string element = "/" + root;
    EXPECT_EQ(host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(element.c_str()),
                                          reinterpret_cast<intptr_t>(&result), 0),
              1);
    EXPECT_EQ(std::string(text), levels[1]);

    const std::string archive = folder + "\\" + levels[2] + ".zip";
    host.CVELMOR_zipFile(archive.c_str());
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN) << lastZipReport(host).sentence;
    EXPECT_EQ(host.CVELMOR_testZip(archive.c_str()), 1);

    const std::string copy = folder + "\\" + levels[0] + ".xml";
    EXPECT_EQ(host.CVELMOR_copy(file.c_str(), copy.c_str()), 1);
    EXPECT_NE(attributesOf(copy), INVALID_FILE_ATTRIBUTES);

    char shortPath[MAX_PATH] = {};
    const unsigned long length = host.CVELMOR_GetShortPathName(copy.c_str(), shortPath, sizeof shortPath);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(length, std::strlen(shortPath));
    EXPECT_NE(attributesOf(shortPath), INVALID_FILE_ATTRIBUTES) << shortPath;
    // A buffer too small asks for the size with the NUL, and is left alone.
    char small[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(host.CVELMOR_GetShortPathName(copy.c_str(), small, sizeof small), length + 1);
    EXPECT_EQ(small[0], '#');
}

// A sentence cut to a buffer never ends in half a character.
TEST_F(CodePage, CutTextEndsBetweenCharacters) {
    const std::string missing = dir / (levels[0] + levels[1] + levels[2] + ".txt");
    EXPECT_EQ(host.CVELMOR_copy(missing.c_str(), (dir / "x.txt").c_str()), 0);
    char whole[1024] = {};
    host.CVELMOR_LastFailure(whole, sizeof whole);
    const std::string sentence = whole;
    const std::size_t at = sentence.find(levels[0] + levels[1]);
    ASSERT_NE(at, std::string::npos) << sentence;
    // Room for the text up to the middle of the second character.
    std::vector<char> cut(at + 4, '#');
    host.CVELMOR_LastFailure(cut.data(), static_cast<int>(cut.size()));
    EXPECT_EQ(std::string(cut.data()), sentence.substr(0, at + 2));
}
