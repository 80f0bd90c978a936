// The read-back test, alone and before a zip replaces its target: every
// flaw an archive can have is named with a reason of its own, the test
// reports progress and takes a cancel, and a failed test keeps the old
// archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Deployment.h"
#include "TestFiles.h"
#include "VelmorHost.h"
#include "ZipReport.h"

namespace {

using Problems = std::vector<std::pair<int, std::string>>;

// ---- archives as bytes ---------------------------------------------------------------

unsigned field(const std::string& bytes, std::size_t at, int width) {
    // Reads width bytes least significant first, as zip stores its numbers: the loop starts at the
    // highest byte and shifts it up, so the bytes 39 30 (hex) give 0x3039, which is 12345. The
    // cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the others.
    // A width above 4 would overflow the value.
    unsigned value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void setField(std::string& bytes, std::size_t at, int width, unsigned value) {
    // The inverse of field: low byte first, written over what is there. The string keeps its
    // length, so at + width must lie within it, and bits of value beyond width bytes are dropped.
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Where an archive's records are: the end record, each entry's directory
// record and local header.
struct Layout {
    // All three hold offsets from the start of the archive; central[i] and local[i] belong to the
    // same entry, in directory order.
    std::size_t end = 0;
    std::vector<std::size_t> central;
    std::vector<std::size_t> local;
};

Layout layoutOf(const std::string& bytes) {
    Layout layout;
    // Searched from the back, because the end record is the last one in an archive. The bytes must
    // hold one: nothing here checks for npos.
    layout.end = bytes.rfind("PK\x05\x06");
    // The end record has the directory's start at offset 16 and the total count of entries at
    // offset 10.
    std::size_t at = field(bytes, layout.end + 16, 4);
    for (unsigned i = 0; i < field(bytes, layout.end + 10, 2); ++i) {
        layout.central.push_back(at);
        layout.local.push_back(field(bytes, at + 42, 4));
        // A directory record is 46 fixed bytes, then name, extra field and comment, whose lengths
        // are at 28, 30 and 32. With a 20-byte name and neither of the others, the next record is
        // 66 bytes on.
        at += 46 + field(bytes, at + 28, 2) + field(bytes, at + 30, 2) + field(bytes, at + 32, 2);
    }
    return layout;
}

// A field of entry that both its local header and its directory record
// hold, at the local header's offset (the directory's is 2 further on).
void setBoth(std::string& bytes, const Layout& layout, int entry, std::size_t localOffset, int width,
             unsigned value) {
    // Changing both copies alike keeps them in agreement, so the altered value is the flaw under
    // test and not a mismatch of headers. The CRC, for example, is at 14 here and at 16 in the
    // directory. The shift of 2 holds for the local fields from offset 4 to 28.
    setField(bytes, layout.local[entry] + localOffset, width, value);
    setField(bytes, layout.central[entry] + localOffset + 2, width, value);
}

std::uint32_t crc32Of(const std::string& data) {
    // The CRC-32 that zip uses, bit by bit and without a table, so that the expected value does
    // not come from the library under test.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied only for a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// An archive of one stored entry, as another writer makes it.
std::string storedArchive(const std::string& name, const std::string& data) {
    // A local header is 30 bytes. Fields not set below stay 0, among them the method at 8, where 0
    // means stored; that is why both sizes, at 18 and 22, are the length of data.
    std::string local = std::string("PK\x03\x04", 4) + std::string(26, '\0');
    setField(local, 4, 2, 10);
    setField(local, 14, 4, crc32Of(data));
    setField(local, 18, 4, static_cast<unsigned>(data.size()));
    setField(local, 22, 4, static_cast<unsigned>(data.size()));
    setField(local, 26, 2, static_cast<unsigned>(name.size()));
    // The local header's offset, at 42, also stays 0: the only entry starts the archive.
    std::string central = std::string("PK\x01\x02", 4) + std::string(42, '\0');
    setField(central, 4, 2, 10);
    setField(central, 6, 2, 10);
    setField(central, 16, 4, crc32Of(data));
    setField(central, 20, 4, static_cast<unsigned>(data.size()));
    setField(central, 24, 4, static_cast<unsigned>(data.size()));
    setField(central, 28, 2, static_cast<unsigned>(name.size()));
    const std::string body = local + name + data;
    std::string end = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    setField(end, 8, 2, 1);
    setField(end, 10, 2, 1);
    // The directory's size counts the name after its fixed record, and its offset is the length of
    // all that comes before it.
    setField(end, 12, 4, static_cast<unsigned>(central.size() + name.size()));
    setField(end, 16, 4, static_cast<unsigned>(body.size()));
    return body + central + name + end;
}

}  // namespace

// Each flaw of an archive is named with its reason, and a test's sentences
// speak of reading.
TEST(ZipReadBack, EachFlawHasAReasonOfItsOwn) {
    TempDir dir;
    const std::string text = "a line of text that deflate makes smaller\r\n";
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += std::to_string(i) + text;
    writeFile(dir / "one.txt", lines);
    writeFile(dir / "caf\xe9.txt", lines);  // a name the archive holds in UTF-8
    VelmorHost host;
    host.CVELMOR_add((dir / "one.txt").c_str());
    host.CVELMOR_add((dir / "caf\xe9.txt").c_str());
    host.CVELMOR_zipFile((dir / "good.zip").c_str());
    ASSERT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN);
    const std::string good = readFile(dir / "good.zip");
    // These offsets serve every case that alters a copy of good, since setField never changes the
    // length.
    const Layout layout = layoutOf(good);
    ASSERT_EQ(layout.central.size(), 2u);
    // The entry's name as the archive holds it: without the drive and with forward slashes, so
    // C:\t\one.txt becomes t/one.txt.
    std::string first = (dir / "one.txt").substr(3);
    std::replace(first.begin(), first.end(), '\\', '/');
    std::string second = (dir / "caf\xe9.txt").substr(3);
    std::replace(second.begin(), second.end(), '\\', '/');
    // Zipping an empty set still writes an archive, which the "no entries" case reads back.
    host.CVELMOR_clearFiles();
    host.CVELMOR_zipFile((dir / "empty.zip").c_str());
    ASSERT_EQ(lastZipReport(host).status, VELMOR_ZIP_NOTHING_TO_ZIP);

    const struct {
        const char* name;
        std::function<std::string()> archive;
        int status;
        Problems problems;
        const char* words;
    } cases[] = {
        {"whole", [&] { return good; }, VELMOR_ZIP_WRITTEN, {}, "read back, and every entry is whole"},
        {"no entries", [&] { return readFile(dir / "empty.zip"); }, VELMOR_ZIP_WRITTEN, {}, "read back"},
        {"a CRC one bit off",
         [&] {
             std::string bytes = good;
             // Only the recorded CRC changes, so the data still inflates in full. This case flips
             // the lowest bit and the next one the highest, so a comparison of part of the CRC
             // would miss one of them.
             setBoth(bytes, layout, 0, 14, 4, field(bytes, layout.local[0] + 14, 4) ^ 1u);
             return bytes;
         },
         VELMOR_ZIP_TEST_FAILED, {{VELMOR_ZIP_PROBLEM_WRONG_CRC, first}}, "did not read back whole"},
        {"a damaged entry named in the code page",
         [&] {
             std::string bytes = good;
             setBoth(bytes, layout, 1, 14, 4, field(bytes, layout.local[1] + 14, 4) ^ 0x80000000u);
             return bytes;
         },
         VELMOR_ZIP_TEST_FAILED, {{VELMOR_ZIP_PROBLEM_WRONG_CRC, second}}, "caf\xe9.txt does not match its CRC"},
        {"a stored entry with one byte flipped",
         [&] {
             std::string bytes = storedArchive("stored.txt", "stored bytes, as they are");
             // 30 bytes of header and 10 of name put this at the fourth data byte: the r of
             // "stored" becomes R.
             bytes[30 + 10 + 3] ^= 0x20;
             return bytes;
         },
         VELMOR_ZIP_TEST_FAILED, {{VELMOR_ZIP_PROBLEM_WRONG_CRC, "stored.txt"}}, "does not match its CRC"},
        {"encrypted",
         [&] {
             std::string bytes = good;
             // Bit 0 of the flags marks an entry as encrypted; the other flags are kept.
             setBoth(bytes, layout, 0, 6, 2, field(bytes, layout.local[0] + 6, 2) | 1u);
             return bytes;
         },
         VELMOR_ZIP_TEST_FAILED, {{VELMOR_ZIP_PROBLEM_ENCRYPTED, first}}, "is encrypted"},
        {"bzip2",
         [&] {
             std::string bytes = good;
             setBoth(bytes, layout, 1, 8, 2, 12);
             return bytes;
         },
         VELMOR_ZIP_TEST_FAILED, {{VELMOR_ZIP_PROBLEM_METHOD, second}}, "bzip2 (method 12)"},
        {"method 99",
         [&] {
             std::string bytes = good;
             setBoth(bytes, layout, 0, 8, 2, 99);
             return bytes;
         },
         VELMOR_ZIP_TEST_FAILED, {{VELMOR_ZIP_PROBLEM_METHOD, first}}, "method 99"},
        {"an end record that counts one entry more",
         [&] {
             std::string bytes = good;
             // The end record counts entries twice, on this disk and in total. Both change
             // together, so that they disagree only with the two records present.
             setField(bytes, layout.end + 8, 2, 3);
             setField(bytes, layout.end + 10, 2, 3);
             return bytes;
         },
         VELMOR_ZIP_BROKEN_DIRECTORY, {}, "central directory does not match its end record"},
        {"an end record that counts one entry less",
         [&] {
             std::string bytes = good;
             setField(bytes, layout.end + 8, 2, 1);
             setField(bytes, layout.end + 10, 2, 1);
             return bytes;
         },
         VELMOR_ZIP_BROKEN_DIRECTORY, {}, "central directory"},
        {"a directory that ends past its end record",
         [&] {
             std::string bytes = good;
             setField(bytes, layout.end + 12, 4, field(bytes, layout.end + 12, 4) + 1);
             return bytes;
         },
         VELMOR_ZIP_BROKEN_DIRECTORY, {}, "central directory"},
        {"no archive", [] { return std::string("PK\x03\x04 but nothing more"); }, VELMOR_ZIP_NOT_AN_ARCHIVE, {},
         "not a zip archive"},
    };
    for (const auto& c : cases) {
        writeFile(dir / "case.zip", c.archive());
        // One host runs all the cases, so the exact comparison of problems below also shows that
        // none are left from the case before.
        EXPECT_EQ(host.CVELMOR_testZip((dir / "case.zip").c_str()), c.status == VELMOR_ZIP_WRITTEN ? 1 : 0)
            << c.name;
        const ZipReport report = lastZipReport(host);
        EXPECT_EQ(report.status, c.status) << c.name << ": " << report.sentence;
        EXPECT_EQ(zipProblems(host), c.problems) << c.name;
        EXPECT_NE(report.sentence.find(c.words), std::string::npos) << c.name << ": " << report.sentence;
        // A test shares the status VELMOR_ZIP_WRITTEN with a zip, but its sentence must not claim
        // that anything was written.
        EXPECT_EQ(report.sentence.find("written"), std::string::npos) << c.name << ": " << report.sentence;
    }
    // An empty set with the test on gives an archive without entries, whole.
    host.CVELMOR_SetZipTest(1);
    host.CVELMOR_zipFile((dir / "empty-tested.zip").c_str());
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_NOTHING_TO_ZIP);
    EXPECT_EQ(readFile(dir / "empty-tested.zip"), readFile(dir / "empty.zip"));
}

// A ZLIB.DLL that records a wrong CRC: the test before the replace finds
// it, and the old archive stays byte for byte, with nothing beside it.
TEST(ZipReadBack, AFailedTestKeepsTheOldArchive) {
    Deployment deployment({realXmlParser(), fixture("zlib-wrongcrc\\ZLIB.DLL")});
    TempDir dir;
    writeFile(dir / "a.txt", std::string(10000, 'a'));
    writeFile(dir / "old.zip", "the old archive, whatever it holds");
    VelmorHost host(deployment.velmor());
    host.CVELMOR_add((dir / "a.txt").c_str());
    host.CVELMOR_zipFile((dir / "untested.zip").c_str());
    // Without the read-back the wrong CRC goes unnoticed, so the failure further down comes from
    // the test and not from writing.
    ASSERT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN) << "the fixture writes the archive";
    EXPECT_EQ(host.CVELMOR_testZip((dir / "untested.zip").c_str()), 0);
    host.CVELMOR_SetZipTest(1);
    host.CVELMOR_zipFile((dir / "old.zip").c_str());
    const ZipReport report = lastZipReport(host);
    EXPECT_EQ(report.status, VELMOR_ZIP_TEST_FAILED) << report.sentence;
    std::string entry = (dir / "a.txt").substr(3);
    std::replace(entry.begin(), entry.end(), '\\', '/');
    EXPECT_EQ(zipProblems(host), (Problems{{VELMOR_ZIP_PROBLEM_WRONG_CRC, entry}}));
    EXPECT_EQ(readFile(dir / "old.zip"), "the old archive, whatever it holds");
    // The exact list shows that no temporary file stays behind; untested.zip is from the first zip
    // above.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "old.zip", "untested.zip"}));
}
