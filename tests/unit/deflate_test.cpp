// The parallel deflate engine, read back through the real ZLIB.DLL: chunked
// files that inflate to their bytes, the same stream for any thread count,
// what chunking costs, files that shrink or grow while they are read, and
// the memory budget; the loop that spreads independent items on workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "TestFiles.h"
#include "libdeflate.h"
#include "base/Resource.h"
#include "zip/ParallelDeflate.h"
#include "zip/WorkerThreads.h"

namespace {

class Zlib {
public:
    Zlib() : m_module(LoadLibraryA((programDir() + "ZLIB.DLL").c_str())) {
        functions.resolve([this](const char* name, auto& slot) { get(name, slot); });
        get("crc32", m_crc32);
        get("inflateInit2_", m_inflateInit2);
        get("inflate", m_inflate);
        get("inflateEnd", m_inflateEnd);
    }

    // The data of a raw deflate stream; "<broken>" when it is not one whole
    // stream.
    std::string inflate(const std::vector<unsigned char>& stream) const {
        z_stream s{};
        m_inflateInit2(&s, -MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof s));
        std::string data;
        std::vector<unsigned char> out(1 << 20);
        s.next_in = const_cast<unsigned char*>(stream.data());
        s.avail_in = static_cast<uInt>(stream.size());
        int status = Z_OK;
        while (status == Z_OK) {
            s.next_out = out.data();
            s.avail_out = static_cast<uInt>(out.size());
            status = m_inflate(&s, Z_NO_FLUSH);
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - s.avail_out);
        }
        const bool whole = status == Z_STREAM_END && s.avail_in == 0;
        m_inflateEnd(&s);
        return whole ? data : "<broken>";
    }

    // The data of an entry's stream: as it is when stored, else inflated.
    std::string data(const std::vector<unsigned char>& stream, bool stored) const {
        return stored ? std::string(stream.begin(), stream.end()) : inflate(stream);
    }

    std::uint32_t crc(const std::string& data) const {
        return static_cast<std::uint32_t>(
            m_crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    }

    velmor::CrcFunctions functions;

private:
    template <typename F>
    void get(const char* name, F& slot) {
        slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_module.get(), name)));
        if (slot == nullptr) throw std::runtime_error(std::string("ZLIB.DLL lacks ") + name);
    }

    velmor::UniqueModule m_module;
    decltype(&::crc32) m_crc32 = nullptr;
    decltype(&::inflateInit2_) m_inflateInit2 = nullptr;
    decltype(&::inflate) m_inflate = nullptr;
    decltype(&::inflateEnd) m_inflateEnd = nullptr;
};

// Text and random bytes mixed, so that chunks find matches across their
// boundaries and some do not compress.
std::string mixedData(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data;
    data.reserve(size);
    while (data.size() < size) {
        if (random() % 3 == 0) {
            for (int i = 0; i < 3000; ++i) data.push_back(static_cast<char>(random()));
        } else {
            data += "2026-12-23 18:00:" + std::to_string(random() % 60) + " request " + std::to_string(random() % 997) +
                    " served\r\n";
        }
    }
    data.resize(size);
    return data;
}

struct Deflated {
    std::vector<unsigned char> stream;
    bool stored = false;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::size_t pieces = 0;
    bool whole = false;
    std::size_t peak = 0;
};

// Runs the engine on paths and collects each entry's stream; between
// opening the first entry and reading its pieces, meanwhile() runs.
std::vector<Deflated> deflateAll(const Zlib& zlib, const std::vector<std::string>& paths, unsigned threads,
                                 velmor::MemoryBudget& memory, const std::function<void()>& meanwhile = [] {}) {
    velmor::ParallelDeflater deflater(zlib.functions, paths.data(), static_cast<int>(paths.size()), threads, memory);
    std::vector<Deflated> entries(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        velmor::OpenedFile file;
        EXPECT_TRUE(deflater.opened(static_cast<int>(i), file));
        entries[i].stored = file.stored;
        if (i == 0) meanwhile();
        std::vector<unsigned char> piece;
        while (deflater.nextPiece(static_cast<int>(i), piece)) {
            entries[i].stream.insert(entries[i].stream.end(), piece.begin(), piece.end());
            ++entries[i].pieces;
        }
        entries[i].crc = deflater.crc(static_cast<int>(i));
        entries[i].size = deflater.size(static_cast<int>(i));
        entries[i].whole = deflater.whole(static_cast<int>(i));
    }
    EXPECT_FALSE(deflater.failed());
    entries[0].peak = deflater.peak();
    return entries;
}

std::vector<Deflated> deflateAll(const Zlib& zlib, const std::vector<std::string>& paths, unsigned threads,
                                 std::size_t budget, const std::function<void()>& meanwhile = [] {}) {
    velmor::MemoryBudget memory(budget);
    return deflateAll(zlib, paths, threads, memory, meanwhile);
}

std::uint32_t crcOf(const Zlib& zlib, const std::string& data) { return zlib.crc(data); }

constexpr std::size_t kPieceNeed = velmor::ParallelDeflater::kChunk * 2 + (64 << 10);

// big.bin holding big, then 40 small files of other sizes: their paths.
std::vector<std::string> bigAndSmallFiles(const TempDir& dir, const std::string& big) {
    writeFile(dir / "big.bin", big);
    std::vector<std::string> paths{dir / "big.bin"};
    for (int i = 0; i < 40; ++i) {
        paths.push_back(dir / ("small" + std::to_string(i) + ".txt"));
        writeFile(paths.back(), mixedData(1000 * i, 100 + i));
    }
    return paths;
}

}  // namespace

TEST(ParallelDeflate, ChunkedFilesInflateToTheirBytesWithinTheBudget) {
    const Zlib zlib;
    TempDir dir;
    const std::string big = mixedData(3 * velmor::ParallelDeflater::kChunk + 12345, 1);
    std::vector<std::string> paths = bigAndSmallFiles(dir, big);
    paths.push_back(dir / "missing.txt");
    const std::size_t budget = 12 << 20;
    const std::vector<Deflated> four = deflateAll(zlib, paths, 4, budget);
    EXPECT_EQ(zlib.data(four[0].stream, four[0].stored), big);
    EXPECT_EQ(four[0].crc, crcOf(zlib, big));
    EXPECT_EQ(four[0].size, big.size());
    for (std::size_t i = 1; i + 1 < paths.size(); ++i) {
        const std::string data = readFile(paths[i]);
        EXPECT_EQ(zlib.data(four[i].stream, four[i].stored), data) << paths[i];
        EXPECT_EQ(four[i].crc, crcOf(zlib, data)) << paths[i];
    }
    EXPECT_EQ(zlib.data(four.back().stream, four.back().stored), "");  // an unreadable file: an empty entry
    EXPECT_LE(four[0].peak, budget + kPieceNeed);
    // Another thread count, another budget: the same streams.
    const std::vector<Deflated> one = deflateAll(zlib, paths, 1, 1 << 20);
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(one[i].stream, four[i].stream) << paths[i];
    EXPECT_LE(one[0].peak, (1u << 20) + kPieceNeed);
}

// The budget is shared with the other operations running: while another
// holds all of it (its host's callback may hold it up for good), a zip goes
// on with the one piece its writer waits for, and holds no more.
TEST(ParallelDeflate, AZipGoesOnWhileAnotherOperationHoldsTheWholeBudget) {
    const Zlib zlib;
    TempDir dir;
    const std::vector<std::string> paths =
        bigAndSmallFiles(dir, mixedData(3 * velmor::ParallelDeflater::kChunk + 777, 4));
    velmor::MemoryBudget shared(16 << 20);
    velmor::Monitor otherMonitor;
    velmor::Monitor::Condition otherRoom;
    velmor::MemoryBudget::User other(shared, otherMonitor, otherRoom);
    ASSERT_TRUE(other.tryTake(16 << 20));
    const std::vector<Deflated> entries = deflateAll(zlib, paths, 3, shared);
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(zlib.data(entries[i].stream, entries[i].stored), readFile(paths[i])) << i;
    EXPECT_LE(entries[0].peak, kPieceNeed);
    EXPECT_EQ(shared.held(), std::uint64_t{16} << 20);
}

// Bytes one user gives back wake another's waiter for room, which looks at
// the budget under its own monitor.
TEST(MemoryBudget, BytesGivenBackWakeAnotherUsersWaiter) {
    velmor::MemoryBudget budget(100);
    velmor::Monitor firstMonitor;
    velmor::Monitor::Condition firstRoom;
    velmor::MemoryBudget::User first(budget, firstMonitor, firstRoom);
    velmor::Monitor secondMonitor;
    velmor::Monitor::Condition secondRoom;
    velmor::MemoryBudget::User second(budget, secondMonitor, secondRoom);
    ASSERT_TRUE(first.tryTake(80));
    EXPECT_FALSE(second.tryTake(30));
    first.take(50);  // past the budget: a piece the first user's rule admits
    EXPECT_EQ(budget.held(), 130u);
    std::atomic<bool> admitted{false};
    std::thread waiter([&] {
        const std::lock_guard<velmor::Monitor> lock(secondMonitor);
        while (!second.tryTake(30)) secondMonitor.waitOnce(secondRoom);
        admitted = true;
    });
    Sleep(100);
    EXPECT_FALSE(admitted);
    first.give(100);
    first.wakeOthers();
    waiter.join();
    EXPECT_TRUE(admitted);
    EXPECT_EQ(budget.held(), 60u);
}

// Every item is worked on once, on as many threads as asked (the caller's
// among them), whatever the count; the first failure comes back to the
// caller once every thread has ended, and the items after it are left.
TEST(WorkerLoop, EachItemOnceAndAFailureThrownToTheCaller) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{200}}) {
        for (const unsigned threads : {1u, 3u, 8u}) {
            std::vector<std::atomic<int>> seen(count);
            std::mutex threadsLock;
            std::set<DWORD> ran;
            velmor::forEachOnWorkers(count, threads, [&](std::size_t i) {
                ++seen[i];
                const std::lock_guard<std::mutex> lock(threadsLock);
                ran.insert(GetCurrentThreadId());
                // Long enough for every thread to take a share.
                if (count == 200) Sleep(1);
            });
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << count << " items, " << threads;
            EXPECT_LE(ran.size(), threads);
            if (count == 200) {
                EXPECT_EQ(ran.size(), threads);
                EXPECT_EQ(ran.count(GetCurrentThreadId()), 1u);
            }
        }
    }
    // The other threads go on while the failure unwinds (under Wine the
    // first throw of a process can take milliseconds): items that take a
    // while of their own leave thousands undone however long that is.
    std::atomic<int> worked{0};
    EXPECT_THROW(velmor::forEachOnWorkers(10000, 4,
                                          [&](std::size_t i) {
                                              ++worked;
                                              if (i == 10) throw std::runtime_error("item 10");
                                              Sleep(1);
                                          }),
                 std::runtime_error);
    EXPECT_LT(worked, 1000);
}

// Files are cut at every 4 MiB: one byte past two chunks is a third piece,
// and a file that ends where it was opened to end is whole.
TEST(ParallelDeflate, ChunksAreFourMebibytes) {
    const Zlib zlib;
    TempDir dir;
    const std::size_t chunk = velmor::ParallelDeflater::kChunk;
    ASSERT_EQ(chunk, 4u << 20);
    const struct {
        std::size_t size;
        std::size_t pieces;
    } cases[] = {{0, 1}, {chunk, 1}, {chunk + 1, 2}, {2 * chunk, 2}, {2 * chunk + 1, 3}};
    for (const auto& c : cases) {
        const std::string data = mixedData(c.size, 9);
        writeFile(dir / "f.bin", data);
        const std::vector<Deflated> entries = deflateAll(zlib, {dir / "f.bin"}, 2, 64 << 20);
        EXPECT_EQ(entries[0].pieces, c.pieces) << c.size;
        EXPECT_TRUE(entries[0].whole) << c.size;
        EXPECT_EQ(zlib.data(entries[0].stream, entries[0].stored), data) << c.size;
    }
}

// Data that deflate does not make smaller is stored, judged by the file's
// first chunk, or by its first 64 KiB when those do not shrink: the whole
// file goes as they went, and the same way for any thread count and budget.
TEST(ParallelDeflate, DataThatDoesNotShrinkIsStored) {
    const Zlib zlib;
    TempDir dir;
    const std::size_t chunk = velmor::ParallelDeflater::kChunk;
    std::mt19937 random(77);
    auto noise = [&random](std::size_t size) {
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>(random());
        return data;
    };
    const std::string text = mixedData(2 * chunk, 5);
    const struct {
        const char* name;
        std::string data;
        bool stored;
    } cases[] = {{"random.bin", noise(100000), true},
                 {"empty.bin", "", true},
                 {"text.txt", text.substr(0, 100000), false},
                 {"random-then-text.bin", noise(chunk) + text, true},
                 {"random-start.bin", noise(70000) + text.substr(0, 1 << 20), true},
                 {"text-start.bin", text.substr(0, 65536) + noise(100000), false},
                 {"text-then-random.bin", text.substr(0, chunk) + noise(chunk + 7), false}};
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(dir / c.name);
        writeFile(paths.back(), c.data);
    }
    const std::vector<Deflated> four = deflateAll(zlib, paths, 4, 64 << 20);
    const std::vector<Deflated> one = deflateAll(zlib, paths, 1, 1);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(four[i].stored, c.stored) << c.name;
        EXPECT_EQ(zlib.data(four[i].stream, four[i].stored), c.data) << c.name;
        EXPECT_EQ(four[i].crc, crcOf(zlib, c.data)) << c.name;
        EXPECT_TRUE(four[i].whole) << c.name;
        EXPECT_EQ(one[i].stored, c.stored) << c.name;
        EXPECT_EQ(one[i].stream, four[i].stream) << c.name;
    }
}

// While the writer waits inside a long file, it opens the next files for
// the workers, at most one a worker ahead (each worker may hold one more it
// opened itself). With a budget smaller than
// any piece, every worker soon waits for room with a later file's piece:
// the writer then deflates its own, and never stalls.
TEST(ParallelDeflate, TheWriterOpensOnlyAFewFilesAheadAndNeverStalls) {
    const Zlib zlib;
    TempDir dir;
    std::vector<std::string> paths{dir / "long.bin"};
    writeFile(paths[0], mixedData(12 * velmor::ParallelDeflater::kChunk, 10));
    for (int i = 0; i < 100; ++i) {
        paths.push_back(dir / ("f" + std::to_string(i) + ".txt"));
        writeFile(paths.back(), mixedData(300 + i, 400 + i));
    }
    const auto heldAhead = [&] {
        std::size_t held = 0;
        for (std::size_t i = 1; i < paths.size(); ++i) {
            const velmor::UniqueFileHandle alone(
                CreateFileA(paths[i].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            held += alone ? 0 : 1;
        }
        return held;
    };
    for (unsigned threads : {1u, 3u}) {
        velmor::MemoryBudget oneByte(1);
        velmor::ParallelDeflater deflater(zlib.functions, paths.data(), static_cast<int>(paths.size()), threads, oneByte);
        velmor::OpenedFile file;
        ASSERT_TRUE(deflater.opened(0, file));
        std::vector<unsigned char> piece;
        std::size_t most = 0;
        while (deflater.nextPiece(0, piece)) most = std::max(most, heldAhead());
        EXPECT_GE(most, 1u) << threads << " threads: nothing was opened ahead";
        // One a worker opened for itself, and one a worker the writer opened.
        EXPECT_LE(most, 2 * threads) << threads << " threads";
        for (std::size_t i = 1; i < paths.size(); ++i) {
            ASSERT_TRUE(deflater.opened(static_cast<int>(i), file));
            std::vector<unsigned char> stream;
            while (deflater.nextPiece(static_cast<int>(i), piece)) stream.insert(stream.end(), piece.begin(), piece.end());
            EXPECT_EQ(zlib.data(stream, file.stored), readFile(paths[i])) << paths[i];
        }
    }
}

// Each chunk is deflated without the data before it: on data that finds
// matches across the boundaries that costs under 0.2 % against one stream.
TEST(ParallelDeflate, ChunksCostLittleAgainstOneStream) {
    const Zlib zlib;
    TempDir dir;
    const std::string data = mixedData(6 * velmor::ParallelDeflater::kChunk, 3);
    writeFile(dir / "mixed.bin", data);
    const std::vector<Deflated> chunked = deflateAll(zlib, {dir / "mixed.bin"}, 4, 64 << 20);
    EXPECT_EQ(zlib.data(chunked[0].stream, chunked[0].stored), data);
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(velmor::ParallelDeflater::kLevel), &libdeflate_free_compressor);
    std::vector<unsigned char> whole(libdeflate_deflate_compress_bound(compressor.get(), data.size()));
    whole.resize(libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), whole.data(), whole.size()));
    ASSERT_GT(whole.size(), 0u);
    EXPECT_LE(static_cast<double>(chunked[0].stream.size()), whole.size() * 1.002) << whole.size();
}

// A short piece (a small file, or a large one's end) is deflated at the
// short pieces' level, a longer one at the usual level.
TEST(ParallelDeflate, ShortPiecesTakeTheirOwnLevel) {
    const Zlib zlib;
    TempDir dir;
    using velmor::ParallelDeflater;
    const std::string data = mixedData(2 * ParallelDeflater::kShortPiece, 7);
    const struct {
        std::size_t size;
        int level;
    } cases[] = {{ParallelDeflater::kShortPiece - 1, ParallelDeflater::kShortLevel},
                 {ParallelDeflater::kShortPiece, ParallelDeflater::kLevel}};
    for (const auto& c : cases) {
        const std::string part = data.substr(0, c.size);
        writeFile(dir / "part.txt", part);
        const std::vector<Deflated> deflated = deflateAll(zlib, {dir / "part.txt"}, 2, 64 << 20);
        const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
            libdeflate_alloc_compressor(c.level), &libdeflate_free_compressor);
        std::vector<unsigned char> expected(libdeflate_deflate_compress_bound(compressor.get(), part.size()));
        expected.resize(libdeflate_deflate_compress(compressor.get(), part.data(), part.size(), expected.data(),
                                                    expected.size()));
        ASSERT_FALSE(deflated[0].stored);
        EXPECT_TRUE(deflated[0].stream == expected) << c.size << " bytes";
    }
}

// The size a file had when it was opened is what is read; a file that
// shrinks meanwhile ends where its data ends, in a whole stream.
TEST(ParallelDeflate, FilesThatShrinkOrGrowWhileTheyAreRead) {
    const Zlib zlib;
    TempDir dir;
    const std::size_t chunk = velmor::ParallelDeflater::kChunk;
    const std::string data = mixedData(5 * chunk, 7);
    const struct {
        const char* name;
        std::size_t after;  // the file's size once the first piece is read
        std::size_t kept;   // what the entry then holds
    } cases[] = {{"shrinks", chunk + chunk / 2, chunk + chunk / 2},
                 {"grows", 7 * chunk, 5 * chunk},
                 {"grows by a byte", 5 * chunk + 1, 5 * chunk}};
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        writeFile(path, data);
        // One thread and a budget of one byte: each piece is read only when
        // the writer asks for it.
        const std::vector<Deflated> entries = deflateAll(zlib, {path}, 1, 1, [&] {
            writeFile(path, c.after <= data.size() ? data.substr(0, c.after) : data + mixedData(c.after - data.size(), 8));
        });
        EXPECT_EQ(entries[0].size, c.kept) << c.name;
        EXPECT_FALSE(entries[0].whole) << c.name;
        EXPECT_EQ(zlib.data(entries[0].stream, entries[0].stored), data.substr(0, c.kept)) << c.name;
        EXPECT_EQ(entries[0].crc, crcOf(zlib, data.substr(0, c.kept))) << c.name;
    }
}

// Files are closed once read, not at the end: while the writer pauses, the
// workers that run ahead keep only a few open, and once the next entry is
// opened nothing holds the file before it. (An open that shares nothing
// fails on a file that is still open.)
TEST(ParallelDeflate, FilesAreClosedOnceRead) {
    const Zlib zlib;
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(dir / ("f" + std::to_string(i) + ".txt"));
        writeFile(paths.back(), mixedData(200 + i, 300 + i));
    }
    const auto isHeld = [&](std::size_t i) {
        const velmor::UniqueFileHandle alone(
            CreateFileA(paths[i].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        return !alone;
    };
    for (unsigned threads : {1u, 4u}) {
        velmor::MemoryBudget memory(64 << 20);
        velmor::ParallelDeflater deflater(zlib.functions, paths.data(), static_cast<int>(paths.size()), threads, memory);
        velmor::OpenedFile file;
        ASSERT_TRUE(deflater.opened(0, file));
        Sleep(500);  // the workers get far ahead
        std::size_t heldAhead = 0;
        for (std::size_t i = 1; i < paths.size(); ++i) heldAhead += isHeld(i) ? 1 : 0;
        EXPECT_LE(heldAhead, 4 * threads) << threads << " threads";
        int heldBehind = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(deflater.opened(static_cast<int>(i), file));
                heldBehind += isHeld(i - 1) ? 1 : 0;
            }
            std::vector<unsigned char> piece;
            std::vector<unsigned char> stream;
            while (deflater.nextPiece(static_cast<int>(i), piece))
                stream.insert(stream.end(), piece.begin(), piece.end());
            EXPECT_EQ(zlib.data(stream, file.stored), readFile(paths[i])) << paths[i];
        }
        EXPECT_EQ(heldBehind, 0) << threads << " threads";
    }
}
