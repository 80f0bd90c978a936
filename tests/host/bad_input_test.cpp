// What a host can pass that it should not: null pointers, empty strings, long
// paths, bytes above 127, wildcards, odd separators. Each call gives its
// documented or a failure result and writes nothing past a given length.
#include <gtest/gtest.h>

#include <cstring>

#include "AddressSpace.h"
#include "Deployment.h"
#include "TestFiles.h"
#include "VelmorHost.h"
#include "XMLParser.h"

namespace {

// A path under dir of exactly length characters.
std::string pathOfLength(const TempDir& dir, std::size_t length) {
    // Backslashes land at indices 49, 99, 149 and so on, so no name on the way grows past the
    // length a file system takes; only the whole path is long. A directory already longer than
    // length comes back uncut, which is why the caller asserts the size.
    std::string path = dir.path();
    while (path.size() < length) path += (path.size() % 50 == 49) ? '\\' : 'n';
    // Length 5000 needs this: its last index is 4999, and 4999 % 50 is 49, so the loop would end
    // the path in a separator.
    if (path.back() == '\\') path.back() = 'n';
    return path;
}

}  // namespace

// Each test gets its own host and its own directory, so the tests count records from zero and may
// list the whole directory to show that nothing was made.
class BadInput : public ::testing::Test {
protected:
    VelmorHost host;
    TempDir dir;
};

TEST_F(BadInput, NullPointersGiveFailureResults) {
    writeFile(dir / "doc.xml", "<r>text</r>");
    // One good record first: index 0 is then valid below, so the null pointer is the only thing
    // wrong in each call, and a count still at 1 shows that the null names added nothing.
    host.CVELMOR_add((dir / "doc.xml").c_str());
    char buffer[MAX_PATH] = "unchanged";
    host.CVELMOR_add(nullptr);
    host.CVELMOR_find(nullptr);
    host.CVELMOR_zipFile(nullptr);
    host.CVELMOR_getFullName(nullptr, 0);
    host.CVELMOR_getDate(nullptr, 0);
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.CVELMOR_copy(nullptr, nullptr), 0);
    EXPECT_EQ(host.CVELMOR_XPathGetString(0, 0, 0), 0);
    // The result block itself is valid and claims 64 bytes, but its text pointer is null; the
    // query has a real document to run on and must still answer 0.
    XPathStringResult noBuffer{nullptr, 64, 0};
    EXPECT_EQ(host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>("/r"), reinterpret_cast<intptr_t>(&noBuffer), 0), 0);
    EXPECT_EQ(host.CVELMOR_XPathSetNode(0, 0), 0);
    EXPECT_EQ(host.CVELMOR_GetShortPathName(nullptr, nullptr, MAX_PATH), 0u);
    // A null name gives 1 here, while an empty one gives 3 in the next test; hosts can tell the
    // two apart.
    EXPECT_EQ(host.CVELMOR_ConvertLongNameIntoShortName(nullptr, nullptr, MAX_PATH), 1);
    EXPECT_EQ(host.CVELMOR_ShellExecute(nullptr, nullptr, 1), 0);
    EXPECT_EQ(host.CVELMOR_CreateDirectories(nullptr), 0);
    EXPECT_EQ(host.CVELMOR_CreateFile(nullptr, buffer, MAX_PATH), 0);
    EXPECT_EQ(host.CVELMOR_testZip(nullptr), 0);
    host.CVELMOR_SetZipProgress(nullptr, buffer);
    // Neither zipFile nor testZip was given a name above, and that is the status kept. A null
    // buffer with a claimed size of 100 gets no text, yet the status is still returned.
    EXPECT_EQ(host.CVELMOR_ZipLastStatus(nullptr, 100), VELMOR_ZIP_NO_ARCHIVE_NAMED);
    EXPECT_EQ(host.CVELMOR_ZipLastProblem(0, nullptr, 100), 0);
    EXPECT_STREQ(buffer, "unchanged");
}

TEST_F(BadInput, EmptyStringsGiveFailureResults) {
    char buffer[MAX_PATH] = "unchanged";
    host.CVELMOR_find("");
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 0);
    host.CVELMOR_add("");
    // Unlike a null pointer, an empty string is added as a record; only the empty search pattern
    // adds none.
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.CVELMOR_copy("", ""), 0);
    EXPECT_EQ(host.CVELMOR_CreateDirectories(""), 0);
    EXPECT_EQ(host.CVELMOR_CreateFile("", buffer, MAX_PATH), 0);
    EXPECT_EQ(host.CVELMOR_GetShortPathName("", buffer, MAX_PATH), 0u);
    EXPECT_EQ(host.CVELMOR_ConvertLongNameIntoShortName("", buffer, MAX_PATH), 3);
    EXPECT_EQ(host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(""), 0, 0), 0);
    // Nothing is expected of this call but that it returns.
    host.CVELMOR_zipFile("");
}

TEST_F(BadInput, LongPathsAreHandledWithoutCrashing) {
    // MAX_PATH is 260 with the NUL, so 259 is the longest path that fits, 260 and 261 are just
    // past it, and 5000 is far beyond.
    for (std::size_t length : {259u, 260u, 261u, 5000u}) {
        const std::string path = pathOfLength(dir, length);
        ASSERT_EQ(path.size(), length);
        // Records pile up over the passes, so the count before is also the index of the record
        // added next.
        const int before = host.CVELMOR_getNbFiles();
        host.CVELMOR_add(path.c_str());
        EXPECT_EQ(host.CVELMOR_getNbFiles(), before + 1);
        EXPECT_EQ(host.fullName(before), path);
        host.CVELMOR_find((path + "\\*").c_str());
        EXPECT_EQ(host.CVELMOR_getNbFiles(), before + 1);
        const int created = host.CVELMOR_CreateDirectories(path.c_str());
        // Either outcome is accepted, since the system decides how long a directory path may be;
        // what must hold is that the result agrees with the disk.
        EXPECT_EQ(created == 1, isDir(path)) << length;
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        // The export is told of 8 bytes out of 64, so the other 56 must keep their mark.
        host.CVELMOR_CreateFile((path + "\\f").c_str(), buffer, 8);
        for (std::size_t i = 8; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << length;
        EXPECT_EQ(host.CVELMOR_copy(path.c_str(), (path + "x").c_str()), 0);
        host.CVELMOR_zipFile((path + ".zip").c_str());
        // For 259 and 260 an archive may or may not appear; for 261 and 5000 there must be none.
        EXPECT_FALSE(exists(path + ".zip") && length > 260);
    }
}

TEST_F(BadInput, BuffersAreNeverWrittenPastTheirLength) {
    writeFile(dir / "a file with a long name.text", "x");
    const std::string path = dir / "a file with a long name.text";
    char full[MAX_PATH];
    // On success this is the length without the NUL. If it were 30, a length of 30 below would be
    // one byte too small and 31 would fit exactly, so the loop tries both sides of that edge.
    const unsigned long needed = host.CVELMOR_GetShortPathName(path.c_str(), full, MAX_PATH);
    ASSERT_GT(needed, 0u);
    for (unsigned long length : {0ul, 1ul, 5ul, needed, needed + 1}) {
        // The marks are set once for the three calls, so an overrun by one of them still shows in
        // the check after the last. The 16 extra bytes leave marks to check even when the path
        // nearly fills MAX_PATH.
        char buffer[MAX_PATH + 16];
        std::memset(buffer, '#', sizeof buffer);
        host.CVELMOR_GetShortPathName(path.c_str(), buffer, length);
        host.CVELMOR_ConvertLongNameIntoShortName(path.c_str(), buffer, length);
        host.CVELMOR_CreateFile(path.c_str(), buffer, length);
        for (std::size_t i = length; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << "length " << length;
    }
    // The zip's sentence and problem paths, cut to the size given.
    host.CVELMOR_add((dir / "missing.txt").c_str());
    // The only record names a file that does not exist, which gives the zip exactly one problem
    // and so a path for index 0 to cut.
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    ASSERT_EQ(host.CVELMOR_ZipLastProblemCount(), 1);
    for (int size : {0, 1, 5, -3}) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        host.CVELMOR_ZipLastStatus(buffer, size);
        host.CVELMOR_ZipLastProblem(0, buffer, size);
        // A size of 0 or -3 allows no byte at all, not even a NUL, so the check then starts at the
        // first byte.
        for (std::size_t i = size > 0 ? size : 0; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << size;
        if (size > 0) {
            // The text left is the problem's path, written over the sentence. It is longer than
            // any size tried, so it fills the buffer: size 5 leaves 4 characters and the NUL, size
            // 1 the NUL alone.
            EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(size - 1));
        }
    }
}

TEST_F(BadInput, BytesAbove127InNames) {
    const std::string name = dir / "caf\xE9 r\xE9sum\xE9.txt";
    writeFile(name, "accents");
    host.CVELMOR_add(name.c_str());
    host.CVELMOR_find((dir / "caf\xE9*").c_str());
    // The same file is there twice, once from add and once from find: records are not merged, and
    // both must carry the bytes unchanged.
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 2);
    EXPECT_EQ(host.fullName(0), name);
    EXPECT_EQ(host.fullName(1), name);
    EXPECT_EQ(host.CVELMOR_getSize(1), 7);
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "\xC0\xE9\xFF\\\xB5").c_str()), 1);
    EXPECT_TRUE(isDir(dir / "\xC0\xE9\xFF\\\xB5"));
    char buffer[MAX_PATH];
    EXPECT_EQ(host.CVELMOR_CreateFile((dir / "\xE0\xE8.txt").c_str(), buffer, MAX_PATH), 1);
    EXPECT_TRUE(sameFile(buffer, dir / "\xE0\xE8.txt"));
}

TEST_F(BadInput, WildcardsWhereNoneIsExpected) {
    writeFile(dir / "a.txt", "a");
    char buffer[MAX_PATH] = "unchanged";
    // The wildcard is in the first level to be made, so nothing may be created on the way to z;
    // the listing at the end checks that.
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "x*y\\z").c_str()), 0);
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "q?\\z").c_str()), 0);
    // The pattern does match a.txt, but copy takes one name and must not expand it.
    EXPECT_EQ(host.CVELMOR_copy((dir / "*.txt").c_str(), (dir / "copy.txt").c_str()), 0);
    EXPECT_EQ(host.CVELMOR_CreateFile((dir / "*.new").c_str(), buffer, MAX_PATH), 0);
    EXPECT_EQ(host.CVELMOR_GetShortPathName((dir / "*.txt").c_str(), buffer, MAX_PATH), 0u);
    EXPECT_FALSE(exists(dir / "copy.txt"));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST_F(BadInput, OddSeparatorsTrailingDotsAndSpaces) {
    writeFile(dir / "a.txt", "aaa");
    // Doubled separators still name the file; with forward slashes only the
    // names carry no directory part.
    std::string forward = dir.path();
    for (char& c : forward)
        if (c == '\\') c = '/';
    host.CVELMOR_find((dir / "\\*.txt").c_str());
    host.CVELMOR_find((forward + "/*.txt").c_str());
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 2);
    // The record keeps the directory part as the pattern spelled it, doubled separator included,
    // rather than a tidied path.
    EXPECT_EQ(host.fullName(0), dir / "\\a.txt");
    EXPECT_EQ(host.fullName(1), "a.txt");
    // Trailing dots and spaces would be dropped by the system, or kept in
    // names no ordinary program can open: refused, and nothing is made.
    for (const char* odd : {"dots...", "dots\\spaces  ", "ok\\dots.\\below"}) {
        // In the last case the first level, ok, is a good name. It must not be made either, so the
        // whole path has to be judged before the first directory is created.
        EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / odd).c_str()), 0) << odd;
        EXPECT_EQ(host.CVELMOR_LastFailure(nullptr, 0), ERROR_INVALID_NAME) << odd;
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});
    // Forward slashes are not taken as separators here, and not even the first level is left
    // behind.
    EXPECT_EQ(host.CVELMOR_CreateDirectories((dir / "fwd/a/b").c_str()), 0);
    EXPECT_FALSE(exists(dir / "fwd"));
}

TEST(Surroundings, ABrokenZipLibraryOnlyDisablesZipping) {
    TempDir source;
    writeFile(source / "ZLIB.DLL.text", "this is not a DLL at all");
    const std::string zlib = readFile(realZlib());
    // The first third of the real library starts with genuine headers and then breaks off, so it
    // fails later in loading than plain text does.
    writeFile(source / "ZLIB.DLL.truncated", zlib.substr(0, zlib.size() / 3));
    for (const char* variant : {"ZLIB.DLL.text", "ZLIB.DLL.truncated"}) {
        Deployment deployment({realXmlParser()});
        // The broken library is in place before the host is constructed, so it is the one found
        // whether it is loaded at once or at the first zip.
        CopyFileA((source / variant).c_str(), (deployment.dir() / "ZLIB.DLL").c_str(), FALSE);
        VelmorHost host(deployment.velmor());
        writeFile(deployment.dir() / "a.txt", "abc");
        host.CVELMOR_add((deployment.dir() / "a.txt").c_str());
        host.CVELMOR_zipFile((deployment.dir() / "out.zip").c_str());
        EXPECT_FALSE(exists(deployment.dir() / "out.zip")) << variant;
        host.CVELMOR_find((deployment.dir() / "*.txt").c_str());
        // One record comes from add and one from find, both for a.txt, whose three bytes give the
        // size checked next.
        EXPECT_EQ(host.CVELMOR_getNbFiles(), 2);
        EXPECT_EQ(host.CVELMOR_getSize(1), 3);
        EXPECT_EQ(host.CVELMOR_CreateDirectories((deployment.dir() / "still\\works").c_str()), 1);
    }
}

// An export that runs out of memory tells so and changes nothing: no
// exception reaches the host, whose runtime could not catch it.
TEST_F(BadInput, AnExportThatRunsOutOfMemoryTellsAndChangesNothing) {
    if (sizeof(void*) == 8) GTEST_SKIP() << "Wine itself fails once a 64-bit address space is all reserved";
    writeFile(dir / "a.txt", "a");
    host.CVELMOR_add((dir / "a.txt").c_str());
    // The name, over 8 million characters, is built before the address space is taken, so the
    // test's own allocation succeeds and a copy of it inside the library cannot.
    const std::string huge = dir / (std::string(8 << 20, 'x') + ".txt");
    // The starting values differ from the results expected below, so a 0 can only have come from
    // the call.
    int copied = -1;
    int directories = -1;
    int tested = -1;
    int zipStatus = 0;
    int failure = 0;
    {
        // Results are only collected in this scope and checked after it, because the test
        // framework's assertions need memory themselves.
        const AddressSpaceTaken taken;
        host.CVELMOR_add(huge.c_str());
        host.CVELMOR_find(huge.c_str());
        host.CVELMOR_zipFile(huge.c_str());
        // Read before testZip, which sets the status anew; the read after the scope then belongs
        // to testZip.
        zipStatus = host.CVELMOR_ZipLastStatus(nullptr, 0);
        tested = host.CVELMOR_testZip(huge.c_str());
        copied = host.CVELMOR_copy(huge.c_str(), huge.c_str());
        directories = host.CVELMOR_CreateDirectories(huge.c_str());
        failure = host.CVELMOR_LastFailure(nullptr, 0);
    }
    EXPECT_EQ(zipStatus, VELMOR_ZIP_NO_MEMORY);
    EXPECT_EQ(tested, 0);
    EXPECT_EQ(host.CVELMOR_ZipLastStatus(nullptr, 0), VELMOR_ZIP_NO_MEMORY);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(directories, 0);
    EXPECT_EQ(failure, ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.fullName(0), dir / "a.txt");
    // With memory back, the same host must zip its one untouched record.
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    EXPECT_EQ(host.CVELMOR_ZipLastStatus(nullptr, 0), VELMOR_ZIP_WRITTEN);
}

namespace {

// An archive of count empty stored entries, each named by 200 characters:
// a central directory of more than a megabyte.
std::string archiveOfManyEntries(int count) {
    // Writes the lowest byte first, as the zip format wants: 6000 is 0x1770 and becomes 70 17. A
    // value of 0 also serves to fill several fields at once, such as the 20 bytes below.
    const auto number = [](std::string& out, unsigned long value, int bytes) {
        for (int i = 0; i < bytes; ++i, value >>= 8) out += static_cast<char>(value & 0xFF);
    };
    std::string local;
    std::string directory;
    for (int i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        // The digits in front keep the padded names distinct.
        name += std::string(200 - name.size(), 'n');
        // Taken before the local header is appended, because the directory must point at its
        // start. Each local entry is 30 + 200 bytes, so entry 2 starts at 460.
        const unsigned long offset = static_cast<unsigned long>(local.size());
        local += "PK\x03\x04";
        number(local, 10, 2);  // version needed
        // Zeros are true values here: method 0 is stored, and an empty entry has a CRC and sizes
        // of 0.
        number(local, 0, 2 + 2 + 4 + 4 + 4 + 4);  // flags, method, time, date, CRC, sizes
        number(local, static_cast<unsigned long>(name.size()), 2);
        number(local, 0, 2);
        local += name;
        directory += "PK\x01\x02";
        number(directory, 20, 2);
        number(directory, 10, 2);
        number(directory, 0, 2 + 2 + 4 + 4 + 4 + 4);  // flags, method, time, date, CRC, sizes
        number(directory, static_cast<unsigned long>(name.size()), 2);
        number(directory, 0, 2 + 2 + 2 + 2 + 4);  // extra, comment, disk, attributes
        number(directory, offset, 4);
        directory += name;
    }
    std::string end = "PK\x05\x06";
    number(end, 0, 4);
    // The count has two bytes in this record, so it must stay at or below 65535. For 6000 entries
    // of 46 + 200 bytes the directory is 1,476,000 bytes.
    number(end, static_cast<unsigned long>(count), 2);
    number(end, static_cast<unsigned long>(count), 2);
    number(end, static_cast<unsigned long>(directory.size()), 4);
    // The directory follows the local entries directly, so their total size is its offset.
    number(end, static_cast<unsigned long>(local.size()), 4);
    number(end, 0, 2);
    return local + directory + end;
}

}  // namespace

// Reads, listings, extractions and queries that run out of memory say so:
// no length of a name that was not copied, no empty listing, no query that
// merely failed.
TEST_F(BadInput, ReadsListingsAndQueriesThatRunOutOfMemoryTellSo) {
    if (sizeof(void*) == 8) GTEST_SKIP() << "Wine itself fails once a 64-bit address space is all reserved";
    // A letter outside ASCII: the name is converted as it is read back.
    const std::string huge = dir / ("caf\xE9" + std::string(8 << 20, 'x') + ".txt");
    host.CVELMOR_add(huge.c_str());
    const std::string doc = dir / "big.xml";
    writeFile(doc, "<r><a>" + std::string(4 << 20, 't') + "</a></r>");
    host.CVELMOR_add(doc.c_str());
    const std::string archive = dir / "many.zip";
    writeFile(archive, archiveOfManyEntries(6000));
    // The listing works while memory is free, so its failure below can only be due to the lack of
    // it.
    ASSERT_EQ(host.CVELMOR_listZip(archive.c_str()), 6000);
    int nameLength = 0;
    int listed = 0;
    int listStatus = 0;
    int extracted = 0;
    int answered = -1;
    int queryStatus = 0;
    {
        const AddressSpaceTaken taken;
        // A null buffer asks for the length alone. Even that needs the name converted, so it must
        // give -1 and not a length.
        nameLength = host.CVELMOR_getFullNameSized(0, nullptr, 0);
        listed = host.CVELMOR_listZip(archive.c_str());
        listStatus = host.CVELMOR_ZipLastStatus(nullptr, 0);
        extracted = host.CVELMOR_unzipFile(archive.c_str(), (dir / "out").c_str(), nullptr);
        char text[16] = {};
        XPathStringResult result{text, sizeof text, 0};
        // Index 1 is big.xml, as the long name took index 0.
        answered = host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>("string-length(/r/a)"),
                                               reinterpret_cast<intptr_t>(&result), 1);
        queryStatus = host.CVELMOR_XPathLastStatus();
    }
    EXPECT_EQ(nameLength, -1);
    EXPECT_EQ(listed, VELMOR_ZIP_NO_MEMORY);
    EXPECT_EQ(listStatus, VELMOR_ZIP_NO_MEMORY);
    EXPECT_EQ(extracted, VELMOR_ZIP_NO_MEMORY);
    EXPECT_EQ(host.CVELMOR_ZipLastStatus(nullptr, 0), VELMOR_ZIP_NO_MEMORY);
    EXPECT_EQ(answered, 0);
    // The answer 0 is what any failed query gives; only this status tells that memory was the
    // cause.
    EXPECT_EQ(queryStatus, XPATH_NO_MEMORY);
    // Then all is there again.
    EXPECT_EQ(host.CVELMOR_getFullNameSized(0, nullptr, 0), static_cast<int>(huge.size()));
    EXPECT_EQ(host.CVELMOR_listZip(archive.c_str()), 6000);
    char text[16] = {};
    XPathStringResult result{text, sizeof text, 0};
    EXPECT_EQ(host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>("string-length(/r/a)"),
                                          reinterpret_cast<intptr_t>(&result), 1),
              1);
    // This is 4 << 20, the number of letters written into the element.
    EXPECT_STREQ(text, "4194304");
}
