// What a host learns of an archive's listing and of an extraction through
// the exports: counts, names read with their lengths, dates and sizes, and
// each cause that stops an extraction, with its status and sentence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Deployment.h"
#include "TestFiles.h"
#include "VelmorHost.h"

namespace {

// The status comes back through the reference and the sentence as the return value, so one call
// yields both halves of the same outcome. The buffer starts zeroed and so reads as an empty string
// if nothing is written to it.
std::string lastSentence(const VelmorHost& velmor, int& status) {
    char sentence[512] = {};
    status = velmor.CVELMOR_ZipLastStatus(sentence, sizeof sentence);
    return sentence;
}

}  // namespace

TEST(ZipListing, EntriesWithTheirNamesDatesAndSizes) {
    VelmorHost velmor;
    const TempDir dir;
    writeFile(dir / "first.txt", "one");
    writeFile(dir / "second-with-a-longer-name.log", std::string(70000, 'x'));
    // The time is set after the file is written, since writing stamps it anew, and before the
    // archive is made. The seconds are even because a zip entry's classic time field counts in
    // steps of two.
    setModified(dir / "first.txt", 2004, 3, 14, 9, 26, 52);
    velmor.CVELMOR_add((dir / "first.txt").c_str());
    velmor.CVELMOR_add((dir / "second-with-a-longer-name.log").c_str());
    velmor.CVELMOR_zipFile((dir / "a.zip").c_str());
    // A null buffer of size 0 asks for the status alone.
    ASSERT_EQ(velmor.CVELMOR_ZipLastStatus(nullptr, 0), 1);

    ASSERT_EQ(velmor.CVELMOR_listZip((dir / "a.zip").c_str()), 2);
    int status = 0;
    lastSentence(velmor, status);
    EXPECT_EQ(status, 1);
    const std::string expected = velmor.fullName(1).substr(3);  // without "C:\"
    // Asking without a buffer gives the length without the terminating zero, hence the extra
    // character allotted to the name below.
    const int length = velmor.CVELMOR_getZipEntry(1, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(length, static_cast<int>(expected.size()));
    // One byte short: nothing is written.
    std::vector<char> name(static_cast<std::size_t>(length) + 1, '#');
    // A size equal to the length leaves no room for the terminating zero. The length is still
    // returned, so a caller must compare it with the size it passed to know whether the name was
    // written.
    EXPECT_EQ(velmor.CVELMOR_getZipEntry(1, name.data(), length, nullptr, nullptr), length);
    EXPECT_EQ(name[0], '#');
    char date[20] = {};
    long long size = 0;
    EXPECT_EQ(velmor.CVELMOR_getZipEntry(1, name.data(), length + 1, date, &size), length);
    // The entry's name has forward slashes where the full name has backslashes. The length is the
    // same either way, which is why it could be compared before this conversion.
    std::string slashed = expected;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    EXPECT_EQ(std::string(name.data()), slashed);
    EXPECT_EQ(size, 70000);
    EXPECT_EQ(velmor.CVELMOR_getZipEntry(0, nullptr, 0, date, nullptr), static_cast<int>(velmor.fullName(0).size()) - 3);
    EXPECT_STREQ(date, "14/03/2004 09:26:52");
    // With two entries the valid indexes are 0 and 1, so these two lie just outside on either
    // side.
    for (int index : {-1, 2}) EXPECT_EQ(velmor.CVELMOR_getZipEntry(index, name.data(), length + 1, date, &size), -1);

    // A listing that fails leaves an empty one, with its cause.
    EXPECT_EQ(velmor.CVELMOR_listZip((dir / "missing.zip").c_str()), -11);
    const std::string sentence = lastSentence(velmor, status);
    EXPECT_EQ(status, -11);
    EXPECT_NE(sentence.find("not a zip archive"), std::string::npos) << sentence;
    // Index 0 was valid after the first listing, so -1 here shows that the earlier entries are
    // gone.
    EXPECT_EQ(velmor.CVELMOR_getZipEntry(0, nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(velmor.CVELMOR_listZip(nullptr), -13);
}

TEST(Unzip, EachCauseThatStopsItHasItsCodeAndSentence) {
    VelmorHost velmor;
    const TempDir dir;
    writeFile(dir / "a.txt", "a");
    velmor.CVELMOR_add((dir / "a.txt").c_str());
    velmor.CVELMOR_zipFile((dir / "a.zip").c_str());
    writeFile(dir / "not-a.zip", "plain text");
    writeFile(dir / "file", "in the way");
    struct Case {
        const char* archive;
        std::string folder;
        int status;
        const char* words;
    };
    // The last two folders cannot come to exist: one lies below an ordinary file, the other has a
    // device name that Windows reserves.
    const Case cases[] = {
        {nullptr, dir / "out", -13, "no archive was named"},
        {"not-a.zip", dir / "out", -11, "not a zip archive; nothing was extracted"},
        {"a.zip", dir / "file\\below", -18, "the target folder could not be made"},
        {"a.zip", dir / "nul", -18, "the target folder could not be made"},
    };
    for (const Case& c : cases) {
        // The string holds the joined path for the whole iteration, so the pointer handed over
        // stays valid. The case without an archive passes a real null pointer, not an empty
        // string.
        const std::string archive = c.archive != nullptr ? dir / c.archive : std::string();
        EXPECT_EQ(velmor.CVELMOR_unzipFile(c.archive != nullptr ? archive.c_str() : nullptr, c.folder.c_str(), nullptr),
                  c.status)
            << c.words;
        int status = 0;
        const std::string sentence = lastSentence(velmor, status);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(sentence.find(c.words), std::string::npos) << sentence;
        // These causes stop the extraction as a whole and add nothing to the count of problems.
        EXPECT_EQ(velmor.CVELMOR_ZipLastProblemCount(), 0);
    }
    // The first two cases named this folder as their target, so the archive is refused before the
    // folder is made.
    EXPECT_FALSE(exists(dir / "out"));

    // Without ZLIB.DLL beside it the library cannot inflate.
    const Deployment alone({});
    VelmorHost lonely(alone.velmor());
    // The archive is the one the first host wrote, so the failure comes from the library's
    // surroundings and not from the archive.
    EXPECT_EQ(lonely.CVELMOR_unzipFile((dir / "a.zip").c_str(), (dir / "out").c_str(), nullptr), -12);
    EXPECT_FALSE(exists(dir / "out"));
}
