// What a host can pass that it should not: null pointers, empty strings, long
// paths, bytes above 127, wildcards, odd separators. Each call gives its
// documented or a failure result and writes nothing past a given length.
#include <gtest/gtest.h>

#include <cstring>

#include "Deployment.h"
#include "TestFiles.h"
#include "VelmorHost.h"
#include "XMLParser.h"

namespace {

// A path under dir of exactly length characters.
std::string pathOfLength(const TempDir& dir, std::size_t length) {
    std::string path = dir.path();
    while (path.size() < length) path += (path.size() % 50 == 49) ? '\\' : 'n';
    if (path.back() == '\\') path.back() = 'n';
    return path;
}

}  // namespace

class BadInput : public ::testing::Test {
protected:
    VelmorHost host;
    TempDir dir;
};

TEST_F(BadInput, NullPointersGiveFailureResults) {
    writeFile(dir / "doc.xml", "<r>text</r>");
    host.add((dir / "doc.xml").c_str());
    char buffer[MAX_PATH] = "unchanged";
    host.add(nullptr);
    host.find(nullptr);
    host.zipFile(nullptr);
    host.getFullName(nullptr, 0);
    host.getDate(nullptr, 0);
    EXPECT_EQ(host.getNbFiles(), 1);
    EXPECT_EQ(host.copy(nullptr, nullptr), 0);
    EXPECT_EQ(host.xpathGetString(0, 0, 0), 0);
    XPathStringResult noBuffer{nullptr, 64, 0};
    EXPECT_EQ(host.xpathGetString(reinterpret_cast<intptr_t>("/r"), reinterpret_cast<intptr_t>(&noBuffer), 0), 0);
    EXPECT_EQ(host.xpathSetNode(0, 0), 0);
    EXPECT_EQ(host.getShortPathName(nullptr, nullptr, MAX_PATH), 0u);
    EXPECT_EQ(host.convertLongNameIntoShortName(nullptr, nullptr, MAX_PATH), 1);
    EXPECT_EQ(host.shellExecute(nullptr, nullptr, 1), 0);
    EXPECT_EQ(host.createDirectories(nullptr), 0);
    EXPECT_EQ(host.createFile(nullptr, buffer, MAX_PATH), 0);
    EXPECT_STREQ(buffer, "unchanged");
}

TEST_F(BadInput, EmptyStringsGiveFailureResults) {
    char buffer[MAX_PATH] = "unchanged";
    host.find("");
    EXPECT_EQ(host.getNbFiles(), 0);
    host.add("");
    EXPECT_EQ(host.getNbFiles(), 1);
    EXPECT_EQ(host.copy("", ""), 0);
    EXPECT_EQ(host.createDirectories(""), 0);
    EXPECT_EQ(host.createFile("", buffer, MAX_PATH), 0);
    EXPECT_EQ(host.getShortPathName("", buffer, MAX_PATH), 0u);
    EXPECT_EQ(host.convertLongNameIntoShortName("", buffer, MAX_PATH), 3);
    EXPECT_EQ(host.xpathGetString(reinterpret_cast<intptr_t>(""), 0, 0), 0);
    host.zipFile("");
}

TEST_F(BadInput, LongPathsAreHandledWithoutCrashing) {
    for (std::size_t length : {259u, 260u, 261u, 5000u}) {
        const std::string path = pathOfLength(dir, length);
        ASSERT_EQ(path.size(), length);
        const int before = host.getNbFiles();
        host.add(path.c_str());
        EXPECT_EQ(host.getNbFiles(), before + 1);
        EXPECT_EQ(host.fullName(before), path);
        host.find((path + "\\*").c_str());
        EXPECT_EQ(host.getNbFiles(), before + 1);
        const int created = host.createDirectories(path.c_str());
        EXPECT_EQ(created == 1, isDir(path)) << length;
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        host.createFile((path + "\\f").c_str(), buffer, 8);
        for (std::size_t i = 8; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << length;
        EXPECT_EQ(host.copy(path.c_str(), (path + "x").c_str()), 0);
        host.zipFile((path + ".zip").c_str());
        EXPECT_FALSE(exists(path + ".zip") && length > 260);
    }
}

TEST_F(BadInput, BuffersAreNeverWrittenPastTheirLength) {
    writeFile(dir / "a file with a long name.text", "x");
    const std::string path = dir / "a file with a long name.text";
    char full[MAX_PATH];
    const unsigned long needed = host.getShortPathName(path.c_str(), full, MAX_PATH);
    ASSERT_GT(needed, 0u);
    for (unsigned long length : {0ul, 1ul, 5ul, needed, needed + 1}) {
        char buffer[MAX_PATH + 16];
        std::memset(buffer, '#', sizeof buffer);
        host.getShortPathName(path.c_str(), buffer, length);
        host.convertLongNameIntoShortName(path.c_str(), buffer, length);
        host.createFile(path.c_str(), buffer, length);
        for (std::size_t i = length; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << "length " << length;
    }
}

TEST_F(BadInput, BytesAbove127InNames) {
    const std::string name = dir / "caf\xE9 r\xE9sum\xE9.txt";
    writeFile(name, "accents");
    host.add(name.c_str());
    host.find((dir / "caf\xE9*").c_str());
    ASSERT_EQ(host.getNbFiles(), 2);
    EXPECT_EQ(host.fullName(0), name);
    EXPECT_EQ(host.fullName(1), name);
    EXPECT_EQ(host.getSize(1), 7);
    EXPECT_EQ(host.createDirectories((dir / "\xC0\xE9\xFF\\\xB5").c_str()), 1);
    EXPECT_TRUE(isDir(dir / "\xC0\xE9\xFF\\\xB5"));
    char buffer[MAX_PATH];
    EXPECT_EQ(host.createFile((dir / "\xE0\xE8.txt").c_str(), buffer, MAX_PATH), 1);
    EXPECT_TRUE(sameFile(buffer, dir / "\xE0\xE8.txt"));
}

TEST_F(BadInput, WildcardsWhereNoneIsExpected) {
    writeFile(dir / "a.txt", "a");
    char buffer[MAX_PATH] = "unchanged";
    EXPECT_EQ(host.createDirectories((dir / "x*y\\z").c_str()), 0);
    EXPECT_EQ(host.createDirectories((dir / "q?\\z").c_str()), 0);
    EXPECT_EQ(host.copy((dir / "*.txt").c_str(), (dir / "copy.txt").c_str()), 0);
    EXPECT_EQ(host.createFile((dir / "*.new").c_str(), buffer, MAX_PATH), 0);
    EXPECT_EQ(host.getShortPathName((dir / "*.txt").c_str(), buffer, MAX_PATH), 0u);
    EXPECT_FALSE(exists(dir / "copy.txt"));
    std::vector<std::string> left;
    WIN32_FIND_DATAA data;
    velmor::UniqueFindHandle search(FindFirstFileA((dir / "*").c_str(), &data));
    do {
        if (std::strcmp(data.cFileName, ".") && std::strcmp(data.cFileName, "..")) left.push_back(data.cFileName);
    } while (FindNextFileA(search.get(), &data));
    EXPECT_EQ(left, std::vector<std::string>{"a.txt"});
}

TEST_F(BadInput, OddSeparatorsTrailingDotsAndSpaces) {
    writeFile(dir / "a.txt", "aaa");
    // Doubled separators still name the file; with forward slashes only the
    // names carry no directory part.
    std::string forward = dir.path();
    for (char& c : forward)
        if (c == '\\') c = '/';
    host.find((dir / "\\*.txt").c_str());
    host.find((forward + "/*.txt").c_str());
    ASSERT_EQ(host.getNbFiles(), 2);
    EXPECT_EQ(host.fullName(0), dir / "\\a.txt");
    EXPECT_EQ(host.fullName(1), "a.txt");
    // Trailing dots and spaces: the system may drop them or refuse the
    // name; either way the result tells the truth.
    EXPECT_EQ(host.createDirectories((dir / "dots...").c_str()), 1);
    EXPECT_TRUE(isDir(dir / "dots"));
    const int spaces = host.createDirectories((dir / "dots...\\spaces  ").c_str());
    EXPECT_EQ(spaces == 1, isDir(dir / "dots\\spaces") || isDir(dir / "dots\\spaces  "));
    EXPECT_EQ(host.createDirectories((dir / "fwd/a/b").c_str()), 0);
    EXPECT_FALSE(exists(dir / "fwd"));
}

TEST(Surroundings, ABrokenZipLibraryOnlyDisablesZipping) {
    TempDir source;
    writeFile(source / "ZLIB.DLL.text", "this is not a DLL at all");
    const std::string zlib = readFile(realZlib());
    writeFile(source / "ZLIB.DLL.truncated", zlib.substr(0, zlib.size() / 3));
    for (const char* variant : {"ZLIB.DLL.text", "ZLIB.DLL.truncated"}) {
        Deployment deployment({realXmlParser()});
        CopyFileA((source / variant).c_str(), (deployment.dir() / "ZLIB.DLL").c_str(), FALSE);
        VelmorHost host(deployment.velmor());
        writeFile(deployment.dir() / "a.txt", "abc");
        host.add((deployment.dir() / "a.txt").c_str());
        host.zipFile((deployment.dir() / "out.zip").c_str());
        EXPECT_FALSE(exists(deployment.dir() / "out.zip")) << variant;
        host.find((deployment.dir() / "*.txt").c_str());
        EXPECT_EQ(host.getNbFiles(), 2);
        EXPECT_EQ(host.getSize(1), 3);
        EXPECT_EQ(host.createDirectories((deployment.dir() / "still\\works").c_str()), 1);
    }
}
