// Deflating the listed files on worker threads while the calling thread
// writes them into the archive in list order. Workers read and deflate with
// libdeflate at kLevel (a short piece at kShortLevel), into raw deflate
// streams; a file larger than a chunk is cut at fixed chunk boundaries,
// each chunk deflated on its own (without the data before it) and ended on
// a byte boundary, and the chunks join into one deflate stream. A file
// whose first chunk does not shrink is stored as it is, whole (a file of
// one chunk is judged by the chunk itself); one whose first 64 KiB do not
// shrink is stored without deflating anything. So the bytes are the same
// for any number of threads.
// The bytes held, read or deflated and not yet written, stay within a
// budget shared with the other operations running; the piece the writer
// waits for is always admitted (the budget is then passed by at most that
// piece), so the writer never waits for another operation's memory. When every worker waits for room in
// the budget with a piece of a later entry, and the piece the writer waits
// for is still to be deflated, the writer deflates it itself: so it never
// stalls, whatever order the files open in. The writer, whenever it calls
// in, closes the files the workers have read, and while it waits opens the
// next few for them. Workers touch nothing but
// their own buffers and the files they read; they end before the object is
// gone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Monitor.h"
#include "base/Resource.h"
#include "zip/MemoryBudget.h"
#include "zip/SourceFile.h"
#include "zlib.h"

struct libdeflate_compressor;

namespace velmor {

// The zlib function the writer calls, resolved from ZLIB.DLL: the CRC of a
// file from its chunks' CRCs.
struct CrcFunctions {
    decltype(&::crc32_combine) crc32_combine = nullptr;

    // Calls fill(name, slot) for each function: its export name and the
    // slot to put it in.
    template <typename Fill>
    void resolve(Fill fill) {
        fill("crc32_combine", crc32_combine);
    }

    bool complete() const { return crc32_combine != nullptr; }
};

class ParallelDeflater {
public:
    // Larger files are deflated in chunks of this size: the history each
    // chunk does without costs far less than 0.2 % of the size.
    static constexpr std::size_t kChunk = 4 << 20;
    // libdeflate's level 5: smaller than zlib's default level (6), in a
    // third of its time; level 6 saves another 0.7 % for 20 % more time.
    static constexpr int kLevel = 5;
    // A short piece (a small file, or a large one's end) at level 6: its
    // time goes mostly to opening the file, and the deflate's cost is small
    // beside it (0.2 % off a mixed folder's archive, in no time measurable).
    static constexpr int kShortLevel = 6;
    static constexpr std::size_t kShortPiece = 256 * 1024;

    // Starts threads workers on the count paths (kept by the caller until
    // this object is gone), holding their bytes in budget.
    ParallelDeflater(const CrcFunctions& zlib, const std::string* paths, int count, unsigned threads,
                     MemoryBudget& budget);
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    // Waits until entry (taken in list order) is opened; false when the
    // workers failed (out of memory).
    bool opened(int entry, OpenedFile& file);
    // Moves the next piece of entry's deflate stream into piece; false at
    // its end, after which crc and size tell the data's CRC-32 and length.
    bool nextPiece(int entry, std::vector<unsigned char>& piece);
    std::uint32_t crc(int entry);
    std::uint64_t size(int entry);
    // After its last piece: all of the size entry had when opened was read,
    // and the file ended there.
    bool whole(int entry);
    bool failed();
    // The most bytes held at once so far.
    std::size_t peak();

private:
    struct Piece;
    struct Entry;
    struct Task {
        int entry;
        std::size_t piece;
        bool open;  // the entry is to be opened first
    };

    struct CompressorDeleter {
        void operator()(libdeflate_compressor* compressor) const;
    };
    // One thread's compressors, one for each level; empty until made.
    struct Compressors {
        std::unique_ptr<libdeflate_compressor, CompressorDeleter> full;
        std::unique_ptr<libdeflate_compressor, CompressorDeleter> shortPieces;
        // false when memory runs out.
        bool make();
        libdeflate_compressor* forPiece(std::size_t length) const {
            return length < kShortPiece ? shortPieces.get() : full.get();
        }
    };

    void work();
    bool takeTask(Task& task);
    // With the lock held: the first pending task, taken.
    Task takeFirstPending();
    // With the lock held: whether the writer must deflate the piece it waits
    // for, since every worker waits for room with a later one.
    bool writerMustDeflate() const;
    template <typename Ready>
    void waitHelping(std::unique_lock<Monitor>& lock, Ready ready);
    void open(int entry, std::size_t firstTask);
    void deflatePiece(const Compressors& compressors, int entry, std::size_t piece);
    // Waits until the piece's bytes fit the budget; false when the piece is
    // not wanted any more.
    bool admit(int entry, std::size_t piece, std::size_t bytes);
    void release(std::size_t bytes);
    // Of admitted bytes, a piece keeps only kept.
    void keep(std::size_t admitted, std::size_t kept);
    // With the lock held: a piece done before its entry was judged keeps its
    // data beside its deflated form; once judged, the one not written goes.
    void settle(Entry& entry, Piece& piece);
    // With the lock held: out of memory; the writer and the workers stop.
    void fail();

    const CrcFunctions& m_zlib;
    const std::string* m_paths;
    const int m_count;

    Monitor m_monitor;
    Monitor::Condition m_forWriter;   // a piece done, a file to close or open, or a failure
    Monitor::Condition m_forWorkers;  // a task, room in the budget, or the end
    MemoryBudget::User m_share;
    std::vector<Entry> m_entries;
    int m_nextToOpen = 0;
    int m_opening = 0;              // entries handed out and not yet opened
    std::size_t m_openedAhead = 0;  // opened by the writer, first piece not yet taken
    std::vector<std::shared_ptr<UniqueFileHandle>> m_doneFiles;  // read: the writer closes them
    std::map<int, std::size_t> m_pendingPieces;  // entry -> its next piece to deflate
    int m_writing = 0;                           // the entry the writer waits for
    std::size_t m_waitingForRoom = 0;            // workers waiting in admit
    Compressors m_writerCompressors;
    std::size_t m_held = 0;  // this zip's part of the budget's bytes
    std::size_t m_peak = 0;
    bool m_stop = false;
    bool m_failed = false;
    std::vector<std::thread> m_threads;
};

}  // namespace velmor
