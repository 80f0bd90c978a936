// The exported FileZipper used by a C++ host through the import library.
#include <gtest/gtest.h>

#include <memory>

#include "TestFiles.h"
#include "zip/FileZipper.h"

namespace {

// Wants a local file header at the start and an end record somewhere; 22 bytes is the size of an
// end record without a comment. An archive with no entries fails, since it starts with the end
// record.
bool looksLikeZip(const std::string& path) {
    const std::string data = readFile(path);
    return data.size() >= 22 && data.compare(0, 4, "PK\x03\x04") == 0 &&
           data.find("PK\x05\x06") != std::string::npos;
}

}  // namespace

TEST(ExportedZipper, DestroyingOneLeavesTheOtherReady) {
    TempDir dir;
    writeFile(dir / "a.txt", "some text to pack");
    const std::string paths[] = {dir / "a.txt"};
    auto first = std::make_unique<FileZipper>();
    FileZipper second;
    ASSERT_TRUE(first->isReady());
    EXPECT_EQ(first->zipFiles(dir / "first.zip", 1, paths), 1);
    // The second zipper is built while the first lives and used after it is gone, so anything they
    // share must outlast the first.
    first.reset();
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(second.zipFiles(dir / "second.zip", 1, paths), 1);
    EXPECT_TRUE(looksLikeZip(dir / "first.zip"));
    EXPECT_TRUE(looksLikeZip(dir / "second.zip"));
    std::string entry;
    EXPECT_EQ(second.checkAndReplaceRoot("C:\\logs\\a.txt", entry), 0);
    EXPECT_EQ(entry, "logs\\a.txt");
}

TEST(ExportedZipper, MissingArchiveFolderGivesMinusOne) {
    TempDir dir;
    FileZipper zipper;
    zipper.init();
    ASSERT_TRUE(zipper.isReady());
    // With no input files, the -1 can only concern the archive itself.
    EXPECT_EQ(zipper.zipFiles(dir / "missing\\out.zip", 0, nullptr), -1);
    EXPECT_FALSE(exists(dir / "missing"));
}
