// What a host learns of a zip from the library: the status and its
// sentence, the files not read whole, progress and cancel, the read-back
// test and true sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Deployment.h"
#include "TestFiles.h"
#include "VelmorHost.h"
#include "ZipReport.h"

namespace {

// Files that take a second or more to zip on one thread, so that progress
// comes in several calls.
class SlowSet : public ::testing::Test {
protected:
    static constexpr std::size_t kPart = 4 << 20;
    static constexpr unsigned long long kTotal = 8ull * kPart;

    // kPart random hex digits, the same for the same seed: deflate makes
    // them smaller (so they are deflated, not stored), and slowly.
    static std::string randomPart(std::uint32_t seed) {
        std::string block(kPart, '\0');
        for (char& c : block) c = "0123456789abcdef"[(seed = seed * 1103515245u + 12345u) >> 28];
        return block;
    }
    // A file of 40 parts (160 MiB): more than the workers read ahead.
    static void writeLongFile(const std::string& path, std::uint32_t seed) {
        const std::string block = randomPart(seed);
        const velmor::UniqueStdioFile out(std::fopen(path.c_str(), "wb"));
        for (int i = 0; i < 40; ++i) std::fwrite(block.data(), 1, block.size(), out.get());
    }

    static void SetUpTestSuite() {
        s_dir = new TempDir;
        const std::string block = randomPart(7);
        for (int i = 0; i < 5; ++i) writeFile(*s_dir / ("part" + std::to_string(i) + ".bin"), block);
        // The last one large enough to be read across several calls.
        writeFile(*s_dir / "part5.bin", block + block + block);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        SetEnvironmentVariableA("VELMOR_ZIP_THREADS", "1");
        host.CVELMOR_find((*s_dir / "part*.bin").c_str());
        ASSERT_EQ(host.CVELMOR_getNbFiles(), 6);
        writeFile(dir / "old.zip", "");
        host.CVELMOR_SetZipProgress(nullptr, nullptr);
    }
    void TearDown() override { SetEnvironmentVariableA("VELMOR_ZIP_THREADS", nullptr); }

    static TempDir* s_dir;
    VelmorHost host;
    TempDir dir;
};
TempDir* SlowSet::s_dir = nullptr;

}  // namespace

// Each cause of a failed zip or test has its code, and a sentence that
// names the cause.
TEST(ZipOutcome, EachCauseHasItsCodeAndSentence) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    makeDir(dir / "folder.zip");
    writeFile(dir / "locked.zip", "");
    SetFileAttributesA((dir / "locked.zip").c_str(), FILE_ATTRIBUTE_READONLY);
    writeFile(dir / "text.txt", "no archive");
    const struct {
        const char* name;
        std::function<void(VelmorHost&)> run;
        int status;
        const char* words;
    } cases[] = {
        {"empty set", [&](VelmorHost& h) { h.CVELMOR_zipFile((dir / "empty.zip").c_str()); },
         VELMOR_ZIP_NOTHING_TO_ZIP, "nothing to zip"},
        {"missing folder",
         [&](VelmorHost& h) {
             h.CVELMOR_add((dir / "a.txt").c_str());
             h.CVELMOR_zipFile((dir / "nowhere\\x.zip").c_str());
         },
         VELMOR_ZIP_NO_FOLDER, "folder does not exist"},
        {"target is a folder",
         [&](VelmorHost& h) {
             h.CVELMOR_add((dir / "a.txt").c_str());
             h.CVELMOR_zipFile((dir / "folder.zip").c_str());
         },
         VELMOR_ZIP_TARGET_IS_FOLDER, "names a folder"},
        {"read-only target",
         [&](VelmorHost& h) {
             h.CVELMOR_add((dir / "a.txt").c_str());
             h.CVELMOR_zipFile((dir / "locked.zip").c_str());
         },
         VELMOR_ZIP_TARGET_READ_ONLY, "read-only"},
        {"cancelled",
         [&](VelmorHost& h) {
             h.CVELMOR_add((dir / "a.txt").c_str());
             h.CVELMOR_SetZipProgress([](unsigned long long, unsigned long long, int, int, void*) { return 0; },
                                      nullptr);
             h.CVELMOR_zipFile((dir / "c.zip").c_str());
         },
         VELMOR_ZIP_CANCELLED, "cancelled"},
        {"not an archive", [&](VelmorHost& h) { h.CVELMOR_testZip((dir / "text.txt").c_str()); },
         VELMOR_ZIP_NOT_AN_ARCHIVE, "not a zip archive"},
        {"no archive", [&](VelmorHost& h) { h.CVELMOR_testZip((dir / "none.zip").c_str()); },
         VELMOR_ZIP_NOT_AN_ARCHIVE, "missing"},
    };
    for (const auto& c : cases) {
        VelmorHost host;
        EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_NONE);
        c.run(host);
        const ZipReport outcome = lastZipReport(host);
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_NE(outcome.sentence.find(c.words), std::string::npos) << c.name << ": " << outcome.sentence;
    }
    EXPECT_EQ(readFile(dir / "locked.zip"), "");
    EXPECT_FALSE(exists(dir / "c.zip"));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "empty.zip", "folder.zip", "locked.zip",
                                                              "text.txt"}));
    SetFileAttributesA((dir / "locked.zip").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// What ZLIB.DLL lacks, and data the 32-bit format cannot hold, say so.
TEST(ZipOutcome, ALackingZipLibraryIsNamed) {
    TempDir data;
    writeFile(data / "a.txt", "a");
    ASSERT_TRUE(writeSparseFile(data / "big.bin", 2200ull << 20));
    const struct {
        std::string zlib;
        const char* archive;
        int zipStatus;
        int testStatus;
    } cases[] = {
        {"", "a.txt", VELMOR_ZIP_NO_ZLIB, VELMOR_ZIP_NO_UNZIP},
        {fixture("zlib-partial\\ZLIB.DLL"), "a.txt", VELMOR_ZIP_NO_ZLIB, VELMOR_ZIP_NO_UNZIP},
        // Only the five 32-bit functions, and no reader.
        {fixture("zlib-fake\\ZLIB.DLL"), "big.bin", VELMOR_ZIP_TOO_LARGE, VELMOR_ZIP_NO_UNZIP},
    };
    for (const auto& c : cases) {
        std::vector<std::string> dlls = {realXmlParser()};
        if (!c.zlib.empty()) dlls.push_back(c.zlib);
        Deployment deployment(dlls);
        VelmorHost host(deployment.velmor());
        host.CVELMOR_add((data / c.archive).c_str());
        host.CVELMOR_zipFile((deployment.dir() / "out.zip").c_str());
        const ZipReport zipped = lastZipReport(host);
        EXPECT_EQ(zipped.status, c.zipStatus) << c.zlib;
        EXPECT_NE(zipped.sentence.find("ZLIB.DLL"), std::string::npos) << zipped.sentence;
        EXPECT_FALSE(exists(deployment.dir() / "out.zip"));
        EXPECT_EQ(host.CVELMOR_testZip((data / "a.txt").c_str()), 0);
        EXPECT_EQ(lastZipReport(host).status, c.testStatus) << c.zlib;
    }
}

// Every file not read whole is named with its reason; what could be read
// is stored, and the archive is whole.
TEST(ZipOutcome, ProblemsNameEachFileAndItsReason) {
    TempDir dir;
    writeFile(dir / "good.txt", "good");
    writeFile(dir / "locked.txt", "held");
    makeDir(dir / "folder");
    HANDLE held = CreateFileA((dir / "locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    for (const char* threads : {"1", "4"}) {
        SetEnvironmentVariableA("VELMOR_ZIP_THREADS", threads);
        VelmorHost host;
        for (const char* name : {"good.txt", "locked.txt", "gone.txt", "folder"}) host.CVELMOR_add((dir / name).c_str());
        host.CVELMOR_add("\\\\.\\NUL");
        host.CVELMOR_zipFile((dir / "out.zip").c_str());
        EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_INCOMPLETE) << threads;
        EXPECT_EQ(zipProblems(host), (std::vector<std::pair<int, std::string>>{
                                      {VELMOR_ZIP_PROBLEM_CANNOT_OPEN, dir / "locked.txt"},
                                      {VELMOR_ZIP_PROBLEM_VANISHED, dir / "gone.txt"},
                                      {VELMOR_ZIP_PROBLEM_IS_FOLDER, dir / "folder"},
                                      {VELMOR_ZIP_PROBLEM_NOT_A_FILE, "\\\\.\\NUL"},
                                  }))
            << threads;
        EXPECT_EQ(entriesOfWholeArchive(dir / "out.zip"), 5);
        EXPECT_EQ(host.CVELMOR_testZip((dir / "out.zip").c_str()), 1);
        // Paths are cut to the host's buffer; an index past the list names none.
        char cut[6];
        EXPECT_EQ(host.CVELMOR_ZipLastProblem(0, cut, sizeof cut), 0) << "the test's outcome replaced the zip's";
        host.CVELMOR_zipFile((dir / "out.zip").c_str());
        EXPECT_EQ(host.CVELMOR_ZipLastProblem(0, cut, sizeof cut), VELMOR_ZIP_PROBLEM_CANNOT_OPEN);
        EXPECT_EQ(std::string(cut), (dir / "locked.txt").substr(0, 5));
        EXPECT_EQ(host.CVELMOR_ZipLastProblem(4, cut, sizeof cut), 0);
        EXPECT_EQ(host.CVELMOR_ZipLastProblem(-1, nullptr, 0), 0);
    }
    SetEnvironmentVariableA("VELMOR_ZIP_THREADS", nullptr);
    CloseHandle(held);
    VelmorHost host;
    host.CVELMOR_add((dir / "good.txt").c_str());
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN);
    EXPECT_EQ(host.CVELMOR_ZipLastProblemCount(), 0);
}

// A file that becomes shorter while it is read is stored as far as it
// could be read, and named. It is cut once its first piece is written: the
// workers read ahead at most their memory budget (128 MB, 16 pieces with
// room for their output), so much of the file is still unread.
TEST_F(SlowSet, AFileThatShrinksWhileReadIsNamed) {
    const std::string shrinking = dir / "shrinking.bin";
    writeLongFile(shrinking, 11);
    host.CVELMOR_add(shrinking.c_str());
    ProgressRecorder recorder;
    recorder.answer = [&](const ProgressCall& call) {
        if (call.filesDone == 6 && call.bytesDone > kTotal) {
            HANDLE file = CreateFileA(shrinking.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            LARGE_INTEGER half;
            half.QuadPart = 1 << 20;
            SetFilePointerEx(file, half, nullptr, FILE_BEGIN);
            SetEndOfFile(file);
            CloseHandle(file);
        }
        return 1;
    };
    host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &recorder);
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_INCOMPLETE);
    EXPECT_EQ(zipProblems(host),
              (std::vector<std::pair<int, std::string>>{{VELMOR_ZIP_PROBLEM_CHANGED_SIZE, shrinking}}));
    EXPECT_EQ(host.CVELMOR_testZip((dir / "out.zip").c_str()), 1);
}

// Progress starts at zero, never goes down, ends at the totals, and comes
// at most every 100 ms between.
TEST_F(SlowSet, ProgressIsMonotoneAndEndsAtTheTotals) {
    ProgressRecorder recorder;
    std::vector<ULONGLONG> ticks;
    recorder.answer = [&](const ProgressCall&) {
        ticks.push_back(GetTickCount64());
        return 1;
    };
    host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &recorder);
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN);
    const std::vector<ProgressCall>& calls = recorder.calls;
    ASSERT_GE(calls.size(), 4u);
    const unsigned long long total = kTotal;
    EXPECT_EQ(calls.front().bytesDone, 0u);
    EXPECT_EQ(calls.front().filesDone, 0);
    EXPECT_EQ(calls.back().bytesDone, total);
    EXPECT_EQ(calls.back().filesDone, 6);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].bytesTotal, total);
        EXPECT_EQ(calls[i].filesTotal, 6);
        if (i == 0) continue;
        EXPECT_GE(calls[i].bytesDone, calls[i - 1].bytesDone) << i;
        EXPECT_GE(calls[i].filesDone, calls[i - 1].filesDone) << i;
        if (i + 1 < calls.size()) {
            EXPECT_GE(ticks[i] - ticks[i - 1], 90u) << i;
        }
    }
    // Switched off, it is called no more.
    host.CVELMOR_SetZipProgress(nullptr, &recorder);
    const std::size_t before = calls.size();
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    EXPECT_EQ(calls.size(), before);
}

// Cancelled at the first call, halfway or at the last: the old archive is
// as it was, and nothing is left beside it.
TEST_F(SlowSet, CancelKeepsTheOldArchive) {
    writeFile(dir / "old.zip", readFile(programDir() + "VELMOR.dll"));
    const std::string old = readFile(dir / "old.zip");
    const struct {
        const char* name;
        std::function<bool(const ProgressCall&)> stop;
    } cases[] = {
        {"first", [](const ProgressCall&) { return true; }},
        {"halfway", [](const ProgressCall& c) { return c.bytesDone >= c.bytesTotal / 2; }},
        {"last", [](const ProgressCall& c) { return c.filesDone == c.filesTotal; }},
    };
    for (const auto& c : cases) {
        ProgressRecorder recorder;
        recorder.answer = [&](const ProgressCall& call) { return c.stop(call) ? 0 : 1; };
        host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &recorder);
        const ULONGLONG start = GetTickCount64();
        host.CVELMOR_zipFile((dir / "old.zip").c_str());
        EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_CANCELLED) << c.name;
        EXPECT_EQ(readFile(dir / "old.zip"), old) << c.name;
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"old.zip"})) << c.name;
        if (std::string(c.name) == "halfway") {
            EXPECT_LT(recorder.calls.back().bytesDone, recorder.calls.back().bytesTotal);
        }
        if (std::string(c.name) == "first") {
            EXPECT_EQ(recorder.calls.size(), 1u);
            EXPECT_LT(GetTickCount64() - start, 1000u);
        }
    }
}

// The callback may call the library: the zip goes on with the set as it
// stood when it began.
TEST_F(SlowSet, ACallbackThatChangesTheSetDoesNotChangeTheZip) {
    struct Context {
        VelmorHost* host;
        std::vector<int> counts;
    } context{&host, {}};
    host.CVELMOR_SetZipProgress(
        [](unsigned long long, unsigned long long, int, int, void* c) {
            auto& self = *static_cast<Context*>(c);
            self.counts.push_back(self.host->CVELMOR_getNbFiles());
            self.host->CVELMOR_clearFiles();
            return 1;
        },
        &context);
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN);
    ASSERT_GE(context.counts.size(), 2u);
    EXPECT_EQ(context.counts.front(), 6);
    EXPECT_EQ(context.counts.back(), 0);
    EXPECT_EQ(entriesOfWholeArchive(dir / "out.zip"), 6);
    EXPECT_EQ(host.CVELMOR_testZip((dir / "out.zip").c_str()), 1);
}

// The read-back test, on its own or before a zip replaces its target,
// finds a flipped byte and names its entry.
TEST(ZipOutcome, TheTestNamesTheFirstDamagedEntry) {
    TempDir dir;
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        writeFile(dir / name, std::string(name) + " holds a line of text\r\n" + std::string(5000, 'x'));
    VelmorHost host;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) host.CVELMOR_add((dir / name).c_str());
    host.CVELMOR_SetZipTest(1);
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN);
    ASSERT_EQ(host.CVELMOR_testZip((dir / "out.zip").c_str()), 1);
    std::string bytes = readFile(dir / "out.zip");
    // Inside the second entry's data: past its local header and name.
    const std::size_t second = bytes.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    const auto field = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    bytes[second + 30 + field(second + 26) + field(second + 28) + 4] ^= 0x55;
    writeFile(dir / "bad.zip", bytes);
    EXPECT_EQ(host.CVELMOR_testZip((dir / "bad.zip").c_str()), 0);
    const ZipReport outcome = lastZipReport(host);
    EXPECT_EQ(outcome.status, VELMOR_ZIP_TEST_FAILED);
    std::string entry = (dir / "two.txt").substr(3);
    std::replace(entry.begin(), entry.end(), '\\', '/');
    EXPECT_EQ(zipProblems(host), (std::vector<std::pair<int, std::string>>{{VELMOR_ZIP_PROBLEM_DAMAGED, entry}}));
    EXPECT_NE(outcome.sentence.find(entry), std::string::npos) << outcome.sentence;
}

// getSize64 has the whole size of a file past 4 GiB; getSize its low 32 bits.
TEST(ZipOutcome, TrueSizesPastFourGigabytes) {
    TempDir dir;
    const std::uint64_t size = (5ull << 30) + 12345;
    ASSERT_TRUE(writeSparseFile(dir / "big.bin", size));
    VelmorHost host;
    host.CVELMOR_add((dir / "big.bin").c_str());
    host.CVELMOR_find((dir / "*.bin").c_str());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(host.CVELMOR_getSize64(i), static_cast<long long>(size)) << i;
        EXPECT_EQ(host.CVELMOR_getSize(i), static_cast<int>((1u << 30) + 12345)) << i;
    }
    EXPECT_EQ(host.CVELMOR_getSize64(2), -1);
    EXPECT_EQ(host.CVELMOR_getSize64(-1), -1);
}

// With the read-back test, progress goes on through it: the bytes count
// twice, the last call comes once the archive was read back, and a cancel
// there keeps the old archive.
TEST_F(SlowSet, TheReadBackIsPartOfTheZipsProgress) {
    writeFile(dir / "old.zip", readFile(programDir() + "VELMOR.dll"));
    const std::string old = readFile(dir / "old.zip");
    host.CVELMOR_SetZipTest(1);
    ProgressRecorder recorder;
    host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &recorder);
    host.CVELMOR_zipFile((dir / "old.zip").c_str());
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN);
    const std::vector<ProgressCall>& calls = recorder.calls;
    ASSERT_GE(calls.size(), 2u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].bytesTotal, 2 * kTotal) << i;
        EXPECT_LE(calls[i].bytesDone, calls[i].bytesTotal) << i;
        if (i > 0) {
            EXPECT_GE(calls[i].bytesDone, calls[i - 1].bytesDone) << i;
        }
    }
    EXPECT_EQ(calls.back().bytesDone, 2 * kTotal);
    EXPECT_EQ(calls.back().filesDone, 6);

    // A 0 once the files are written: the read-back stops, nothing changes.
    const std::string written = readFile(dir / "old.zip");
    for (const auto& stopAt : {kTotal + 1, 2 * kTotal}) {
        ProgressRecorder cancelling;
        cancelling.answer = [&](const ProgressCall& call) { return call.bytesDone >= stopAt ? 0 : 1; };
        host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &cancelling);
        writeFile(dir / "old.zip", old);
        host.CVELMOR_zipFile((dir / "old.zip").c_str());
        EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_CANCELLED) << stopAt;
        EXPECT_EQ(readFile(dir / "old.zip"), old) << stopAt;
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"old.zip"})) << stopAt;
    }

    // The test alone reports over the entries' sizes, and takes a cancel.
    writeFile(dir / "new.zip", written);
    ProgressRecorder testing;
    host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &testing);
    EXPECT_EQ(host.CVELMOR_testZip((dir / "new.zip").c_str()), 1);
    ASSERT_GE(testing.calls.size(), 2u);
    EXPECT_EQ(testing.calls.front().bytesDone, 0u);
    EXPECT_EQ(testing.calls.front().bytesTotal, kTotal);
    EXPECT_EQ(testing.calls.back().bytesDone, kTotal);
    EXPECT_EQ(testing.calls.back().filesDone, 6);
    EXPECT_EQ(testing.calls.back().filesTotal, 6);
    testing.answer = [](const ProgressCall&) { return 0; };
    EXPECT_EQ(host.CVELMOR_testZip((dir / "new.zip").c_str()), 0);
    const ZipReport cancelled = lastZipReport(host);
    EXPECT_EQ(cancelled.status, VELMOR_ZIP_CANCELLED);
    EXPECT_NE(cancelled.sentence.find("test was cancelled"), std::string::npos) << cancelled.sentence;
}

// A file whose data does not end where it was listed, or where it ended
// when it was opened, is named; it is stored as far as it was opened, and
// progress never passes its total.
TEST_F(SlowSet, AFileThatGoesOnPastItsSizeIsNamed) {
    const std::string grown = dir / "grown.txt";
    writeFile(grown, "ten bytes.");
    host.CVELMOR_add(grown.c_str());
    writeFile(grown, "ten bytes. and ten more");
    // Under Wine a /proc file shows the size 0, and has data.
    const std::string proc = "Z:\\proc\\self\\status";
    host.CVELMOR_add(proc.c_str());
    ASSERT_EQ(host.CVELMOR_getSize64(7), 0);
    // Opened, then made longer while the workers are held back by their
    // memory budget.
    const std::string growing = dir / "growing.bin";
    writeLongFile(growing, 13);
    host.CVELMOR_add(growing.c_str());
    const unsigned long long listed = kTotal + 10 + 40ull * kPart;
    ProgressRecorder recorder;
    bool appended = false;
    recorder.answer = [&](const ProgressCall& call) {
        if (call.filesDone == 8 && !appended) {
            const velmor::UniqueStdioFile out(std::fopen(growing.c_str(), "ab"));
            std::fputs("more", out.get());
            appended = true;
        }
        return 1;
    };
    host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &recorder);
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    EXPECT_TRUE(appended);
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_INCOMPLETE);
    EXPECT_EQ(zipProblems(host), (std::vector<std::pair<int, std::string>>{{VELMOR_ZIP_PROBLEM_CHANGED_SIZE, grown},
                                                                       {VELMOR_ZIP_PROBLEM_CHANGED_SIZE, proc},
                                                                       {VELMOR_ZIP_PROBLEM_CHANGED_SIZE, growing}}));
    for (const ProgressCall& call : recorder.calls) EXPECT_LE(call.bytesDone, call.bytesTotal);
    EXPECT_EQ(recorder.calls.front().bytesTotal, listed);
    // The last call counts what was stored: the grown file whole, the
    // /proc file empty, the growing one as opened.
    EXPECT_EQ(recorder.calls.back().bytesTotal, listed + 13);
    EXPECT_EQ(host.CVELMOR_testZip((dir / "out.zip").c_str()), 1);
}

// With the read-back on, the calls between the first and the last keep
// their interval, and bytesDone never passes bytesTotal: neither for a file
// that yields 9 MiB where 1 MiB was listed, nor while the archive is read
// back.
TEST_F(SlowSet, ProgressKeepsItsIntervalAndItsTotalWithTheReadBack) {
    const std::string grown = dir / "grown.bin";
    writeFile(grown, randomPart(3).substr(0, 1 << 20));
    host.CVELMOR_add(grown.c_str());
    writeFile(grown, randomPart(3) + randomPart(4) + randomPart(5).substr(0, 1 << 20));
    writeLongFile(dir / "long.bin", 11);
    host.CVELMOR_add((dir / "long.bin").c_str());
    host.CVELMOR_SetZipTest(1);
    ProgressRecorder recorder;
    host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &recorder);
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    host.CVELMOR_SetZipTest(0);
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_INCOMPLETE);
    EXPECT_EQ(zipProblems(host), (std::vector<std::pair<int, std::string>>{{VELMOR_ZIP_PROBLEM_CHANGED_SIZE, grown}}));
    const std::vector<ProgressCall>& calls = recorder.calls;
    ASSERT_GE(calls.size(), 4u);
    const unsigned long long stored = kTotal + (9u << 20) + 40ull * kPart;
    EXPECT_EQ(calls.back().bytesDone, 2 * stored);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_LE(calls[i].bytesDone, calls[i].bytesTotal) << i;
        if (i == 0) continue;
        EXPECT_GE(calls[i].bytesDone, calls[i - 1].bytesDone) << i;
        // Ours is read a little after the library's own: it may lag by a
        // millisecond.
        if (i > 1 && i + 1 < calls.size()) {
            EXPECT_GE(calls[i].tick - calls[i - 1].tick, 99u) << i;
        }
    }
}

// bytesTotal counts 64-bit sizes, and a cancel comes through within a file
// that one worker reads.
TEST(ZipOutcome, ACancelIsSeenWithinAFile) {
    TempDir dir;
    ASSERT_TRUE(writeSparseFile(dir / "huge.bin", 5ull << 30));
    writeFile(dir / "big.bin", std::string(100u << 20, 'b'));
    SetEnvironmentVariableA("VELMOR_ZIP_THREADS", "1");
    VelmorHost host;
    host.CVELMOR_add((dir / "huge.bin").c_str());
    ProgressRecorder recorder;
    recorder.answer = [](const ProgressCall&) { return 0; };
    host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &recorder);
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].bytesTotal, 5ull << 30);
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_CANCELLED);

    host.CVELMOR_clearFiles();
    host.CVELMOR_add((dir / "big.bin").c_str());
    ULONGLONG cancelledAt = 0;
    ProgressRecorder inFile;
    inFile.answer = [&](const ProgressCall& call) {
        if (call.bytesDone == 0) return 1;
        cancelledAt = GetTickCount64();
        return 0;
    };
    host.CVELMOR_SetZipProgress(&ProgressRecorder::report, &inFile);
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    const ULONGLONG returned = GetTickCount64();
    SetEnvironmentVariableA("VELMOR_ZIP_THREADS", nullptr);
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_CANCELLED);
    ASSERT_NE(cancelledAt, 0u) << "no call came within the file";
    EXPECT_LT(inFile.calls.back().bytesDone, 100ull << 20);
    EXPECT_LT(returned - cancelledAt, 1000u);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"big.bin", "huge.bin"}));
}

// Every call sets the status of its own thread: a bad argument too, and a
// thread never reads another's.
TEST(ZipOutcome, EachCallSetsTheStatusOfItsOwnThread) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    VelmorHost host;
    host.CVELMOR_add((dir / "gone.txt").c_str());
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    ASSERT_EQ(lastZipReport(host).status, VELMOR_ZIP_INCOMPLETE);
    ASSERT_EQ(host.CVELMOR_ZipLastProblemCount(), 1);
    host.CVELMOR_clearFiles();
    host.CVELMOR_add((dir / "a.txt").c_str());
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN);
    EXPECT_EQ(host.CVELMOR_ZipLastProblemCount(), 0) << "the list is the last zip's";
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { host.CVELMOR_zipFile(nullptr); }, [&] { host.CVELMOR_zipFile(""); },
             [&] { host.CVELMOR_testZip(nullptr); }, [&] { host.CVELMOR_testZip(""); }}) {
        host.CVELMOR_zipFile((dir / "out.zip").c_str());
        ASSERT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN);
        call();
        const ZipReport outcome = lastZipReport(host);
        EXPECT_EQ(outcome.status, VELMOR_ZIP_NO_ARCHIVE_NAMED);
        EXPECT_NE(outcome.sentence.find("no archive was named"), std::string::npos) << outcome.sentence;
    }

    // Another thread: its own outcome, and none before its first call.
    struct Seen {
        int before = 99;
        int after = 99;
        int problems = -1;
    } seen;
    host.CVELMOR_zipFile((dir / "out.zip").c_str());
    std::thread other([&] {
        seen.before = lastZipReport(host).status;
        host.CVELMOR_testZip((dir / "a.txt").c_str());
        seen.after = lastZipReport(host).status;
        seen.problems = host.CVELMOR_ZipLastProblemCount();
    });
    other.join();
    EXPECT_EQ(seen.before, VELMOR_ZIP_NONE);
    EXPECT_EQ(seen.after, VELMOR_ZIP_NOT_AN_ARCHIVE);
    EXPECT_EQ(lastZipReport(host).status, VELMOR_ZIP_WRITTEN);
}
