#include "zip/ParallelDeflate.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "libdeflate.h"
#include "zip.h"

namespace velmor {

namespace {

// What zlib would judge a file by: the start of its data.
constexpr std::size_t kTextSample = 64 * 1024;
// What a longer first piece is first judged by: when its start does not
// shrink, the file is stored without deflating the piece at all.
constexpr std::size_t kShrinkSample = 64 * 1024;

// Reads up to length bytes at offset; fewer at the end of the file or on an
// error. A handle that other readers share is read at explicit positions;
// one that is read alone, from its start, is read where it stands, since
// under Wine each read at a position costs a trip to the wine server (its
// completion is posted there).
std::size_t readAt(HANDLE file, std::uint64_t offset, unsigned char* buffer, std::size_t length, bool shared) {
    std::size_t total = 0;
    while (total < length) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + total;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(length - total, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file, buffer + total, wanted, &got, shared ? &at : nullptr) || got == 0) break;
        total += got;
    }
    return total;
}

// Whether deflate makes size bytes of data smaller; scratch holds its output.
bool shrinks(libdeflate_compressor* compressor, const unsigned char* data, std::size_t size,
             std::vector<unsigned char>& scratch) {
    scratch.resize(libdeflate_deflate_compress_bound(compressor, size));
    const std::size_t written = libdeflate_deflate_compress(compressor, data, size, scratch.data(), scratch.size());
    return written != 0 && written < size;
}

// zlib's verdict on data: binary when it holds a control character other
// than tab, line feed, carriage return and a few rare ones, text when it
// holds any other byte, binary when empty.
bool looksLikeText(const unsigned char* data, std::size_t size) {
    // Bytes 0-6, 14-25 and 28-31.
    constexpr std::uint32_t kBinary = 0xF3FFC07Fu;
    bool text = false;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c < 32 && (kBinary >> c) & 1u) return false;
        if (c >= 32 || c == 9 || c == 10 || c == 13) text = true;
    }
    return text;
}

}  // namespace

void ParallelDeflater::CompressorDeleter::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

bool ParallelDeflater::Compressors::make() {
    if (!full) full.reset(libdeflate_alloc_compressor(kLevel));
    if (!shortPieces) shortPieces.reset(libdeflate_alloc_compressor(kShortLevel));
    return full && shortPieces;
}

struct ParallelDeflater::Piece {
    std::vector<unsigned char> out;
    // Read before its entry was judged: its data, kept until it is.
    bool unjudged = false;
    std::vector<unsigned char> data;
    std::uint32_t crc = 0;
    std::uint64_t length = 0;  // bytes of data it holds
    bool whole = false;        // its planned data was read, and (the last) the file ends there
    bool done = false;
    std::size_t held = 0;      // its share of the bytes held
};

struct ParallelDeflater::Entry {
    bool opened = false;
    OpenedFile file;
    std::shared_ptr<UniqueFileHandle> handle;  // shared by its pieces' readers
    std::vector<Piece> pieces;
    std::size_t piecesToRead = 0;
    std::size_t nextToWrite = 0;
    bool judged = false;  // its first piece told whether it is stored (file.stored)
    bool ended = false;  // a piece read short: the data ends with it
    bool readShort = false;  // a piece written did not read as planned (short, or the file went on)
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

ParallelDeflater::ParallelDeflater(const CrcFunctions& zlib, const std::string* paths, int count,
                                   unsigned threads, MemoryBudget& budget)
    : m_zlib(zlib), m_paths(paths), m_count(count < 0 ? 0 : count), m_share(budget, m_monitor, m_forWorkers),
      m_entries(m_count) {
    try {
        m_threads.reserve(threads);
        for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
    } catch (...) {
        // Fewer threads than asked: the ones started do the work.
        if (m_threads.empty()) m_failed = true;
    }
}

ParallelDeflater::~ParallelDeflater() {
    {
        const std::lock_guard<Monitor> lock(m_monitor);
        m_stop = true;
    }
    m_monitor.notifyAll(m_forWorkers);
    for (std::thread& thread : m_threads) thread.join();
}

bool ParallelDeflater::failed() {
    const std::lock_guard<Monitor> lock(m_monitor);
    return m_failed;
}

std::size_t ParallelDeflater::peak() {
    const std::lock_guard<Monitor> lock(m_monitor);
    return m_peak;
}

std::uint32_t ParallelDeflater::crc(int entry) {
    const std::lock_guard<Monitor> lock(m_monitor);
    return m_entries[entry].crc;
}

std::uint64_t ParallelDeflater::size(int entry) {
    const std::lock_guard<Monitor> lock(m_monitor);
    return m_entries[entry].size;
}

bool ParallelDeflater::whole(int entry) {
    const std::lock_guard<Monitor> lock(m_monitor);
    const Entry& e = m_entries[entry];
    return e.file.readable && !e.readShort && e.size == e.file.size;
}

// ---- the writer's side ----------------------------------------------------------

bool ParallelDeflater::opened(int entry, OpenedFile& file) {
    std::unique_lock<Monitor> lock(m_monitor);
    m_writing = entry;
    m_monitor.notifyAll(m_forWorkers);
    Entry& e = m_entries[entry];
    waitHelping(lock, [&] { return m_failed || (e.opened && e.pieces[0].done); });
    if (m_failed) return false;
    file = e.file;
    return true;
}

bool ParallelDeflater::nextPiece(int entry, std::vector<unsigned char>& piece) {
    std::unique_lock<Monitor> lock(m_monitor);
    Entry& e = m_entries[entry];
    waitHelping(lock, [&] {
        return m_failed || e.ended || e.nextToWrite >= e.pieces.size() || e.pieces[e.nextToWrite].done;
    });
    if (m_failed || e.ended || e.nextToWrite >= e.pieces.size()) {
        // What was deflated past the end is dropped.
        for (std::size_t k = e.nextToWrite; k < e.pieces.size(); ++k) {
            release(e.pieces[k].held);
            e.pieces[k].held = 0;
            e.pieces[k].out = std::vector<unsigned char>();
        }
        e.ended = true;
        m_monitor.notifyAll(m_forWorkers);
        lock.unlock();
        m_share.wakeOthers();
        return false;
    }
    Piece& p = e.pieces[e.nextToWrite];
    piece = std::move(p.out);
    release(p.held);
    p.held = 0;
    e.crc = e.nextToWrite == 0 ? p.crc
                               : static_cast<std::uint32_t>(m_zlib.crc32_combine(e.crc, p.crc, static_cast<z_off_t>(p.length)));
    e.size += p.length;
    if (!p.whole) {
        e.ended = true;
        e.readShort = true;
    }
    ++e.nextToWrite;
    m_monitor.notifyAll(m_forWorkers);
    lock.unlock();
    m_share.wakeOthers();
    return true;
}

// Under Wine opening and closing a file is mostly waiting for the wine
// server. The writer closes the files the workers are done with, at each
// call, so that none stays open long after its entry is written; while it
// waits it also opens the next ones for them. The workers then spend their
// time deflating.
template <typename Ready>
void ParallelDeflater::waitHelping(std::unique_lock<Monitor>& lock, Ready ready) {
    for (;;) {
        if (!m_doneFiles.empty()) {
            std::vector<std::shared_ptr<UniqueFileHandle>> closing;
            closing.swap(m_doneFiles);
            lock.unlock();
            closing.clear();
            lock.lock();
        } else if (ready()) {
            return;
        } else if (writerMustDeflate()) {
            const Task task = takeFirstPending();
            lock.unlock();
            try {
                if (!m_writerCompressors.make()) throw std::bad_alloc();
                deflatePiece(m_writerCompressors, task.entry, task.piece);
                lock.lock();
            } catch (...) {
                lock.lock();
                fail();
            }
        } else if (m_nextToOpen < m_count && m_openedAhead < m_threads.size() && !m_stop) {
            const int ahead = m_nextToOpen++;
            ++m_opening;
            ++m_openedAhead;
            lock.unlock();
            try {
                open(ahead, 0);
                lock.lock();
            } catch (...) {
                // Out of memory: as when a worker runs out.
                lock.lock();
                fail();
            }
        } else {
            m_monitor.waitOnce(m_forWriter);
        }
    }
}

// ---- the workers ----------------------------------------------------------------

void ParallelDeflater::work() {
    Compressors compressors;
    if (!compressors.make()) {
        const std::lock_guard<Monitor> lock(m_monitor);
        fail();
        return;
    }
    try {
        for (Task task; takeTask(task);) {
            if (task.open) open(task.entry, 1);
            deflatePiece(compressors, task.entry, task.piece);
        }
    } catch (...) {
        const std::lock_guard<Monitor> lock(m_monitor);
        fail();
    }
}

void ParallelDeflater::fail() {
    m_failed = true;
    m_monitor.notifyAll(m_forWriter);
    m_monitor.notifyAll(m_forWorkers);
}

// The first task in list order: a piece of an entry opened already, else
// the next entry to open.
bool ParallelDeflater::takeTask(Task& task) {
    std::unique_lock<Monitor> lock(m_monitor);
    for (;;) {
        if (m_stop || m_failed) return false;
        if (!m_pendingPieces.empty()) {
            task = takeFirstPending();
            return true;
        }
        if (m_nextToOpen < m_count) {
            task = {m_nextToOpen++, 0, true};
            ++m_opening;
            return true;
        }
        // Entries still being opened may bring pieces; otherwise all is done.
        if (m_opening == 0) return false;
        m_monitor.waitOnce(m_forWorkers);
    }
}

ParallelDeflater::Task ParallelDeflater::takeFirstPending() {
    const auto first = m_pendingPieces.begin();
    const Task task{first->first, first->second, false};
    if (task.piece == 0) {
        // One the writer opened: it may open another.
        --m_openedAhead;
        m_monitor.notifyAll(m_forWriter);
    }
    if (++first->second >= m_entries[first->first].pieces.size()) m_pendingPieces.erase(first);
    return task;
}

bool ParallelDeflater::writerMustDeflate() const {
    if (m_stop || m_failed || m_pendingPieces.empty() || m_waitingForRoom < m_threads.size()) return false;
    const auto first = m_pendingPieces.begin();
    const Entry& e = m_entries[m_writing];
    return first->first == m_writing && !e.ended && first->second == e.nextToWrite;
}

// Opens entry and makes tasks of its pieces from firstTask on (a worker
// that opens an entry deflates its first piece itself).
void ParallelDeflater::open(int entry, std::size_t firstTask) {
    OpenedFile file;
    auto handle = std::make_shared<UniqueFileHandle>(openListedFile(m_paths[entry], file));
    const std::size_t pieces = file.size <= kChunk ? 1 : static_cast<std::size_t>((file.size + kChunk - 1) / kChunk);
    const std::lock_guard<Monitor> lock(m_monitor);
    Entry& e = m_entries[entry];
    e.file = file;
    e.handle = std::move(handle);
    e.pieces.resize(pieces);
    e.piecesToRead = pieces;
    e.opened = true;
    --m_opening;
    if (firstTask < pieces) m_pendingPieces[entry] = firstTask;
    m_monitor.notifyAll(m_forWorkers);
    // The writer may have to deflate a piece of it (writerMustDeflate).
    m_monitor.notifyAll(m_forWriter);
}

bool ParallelDeflater::admit(int entry, std::size_t piece, std::size_t bytes) {
    const Entry& e = m_entries[entry];
    bool waiting = false;
    bool admitted = false;
    while (!m_stop && !m_failed && !e.ended) {
        if (m_share.tryTake(bytes)) {
            admitted = true;
            break;
        }
        if (entry == m_writing && piece == e.nextToWrite) {
            // The piece the writer waits for is always admitted.
            m_share.take(bytes);
            admitted = true;
            break;
        }
        if (!waiting) {
            // The writer deflates its own piece once every worker waits here.
            waiting = true;
            ++m_waitingForRoom;
            m_monitor.notifyAll(m_forWriter);
        }
        m_monitor.waitOnce(m_forWorkers);
    }
    if (waiting) --m_waitingForRoom;
    if (!admitted) return false;
    m_held += bytes;
    m_peak = std::max(m_peak, m_held);
    return true;
}

void ParallelDeflater::release(std::size_t bytes) {
    bytes = std::min(bytes, m_held);
    m_held -= bytes;
    m_share.give(bytes);
}

void ParallelDeflater::keep(std::size_t admitted, std::size_t kept) {
    if (kept <= admitted) {
        release(admitted - kept);
    } else {
        m_share.take(kept - admitted);
        m_held += kept - admitted;
        m_peak = std::max(m_peak, m_held);
    }
}

void ParallelDeflater::settle(Entry& entry, Piece& piece) {
    if (!entry.judged || !piece.unjudged) return;
    piece.unjudged = false;
    std::size_t dropped = 0;
    if (entry.file.stored) {
        dropped = piece.out.capacity();
        piece.out = std::move(piece.data);
    } else {
        dropped = piece.data.capacity();
    }
    piece.data = std::vector<unsigned char>();
    dropped = std::min(dropped, piece.held);
    piece.held -= dropped;
    release(dropped);
}

void ParallelDeflater::deflatePiece(const Compressors& compressors, int entry, std::size_t piece) {
    std::unique_lock<Monitor> lock(m_monitor);
    Entry& e = m_entries[entry];
    // Known stored: a later piece is only read.
    const bool storing = e.judged && e.file.stored;
    const std::uint64_t offset = std::uint64_t{piece} * kChunk;
    const std::size_t length =
        e.file.size > offset ? static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, e.file.size - offset)) : 0;
    const bool last = piece + 1 == e.pieces.size();
    const bool shared = e.pieces.size() > 1;
    libdeflate_compressor* const compressor = compressors.forPiece(length);
    // A part that is not the last ends with an empty stored block.
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, length) + 16;
    const std::size_t need = length + bound;
    std::shared_ptr<UniqueFileHandle> handle;
    if (!e.ended && admit(entry, piece, need)) handle = e.handle;
    lock.unlock();

    Piece result;
    bool text = false;
    bool stored = false;
    if (handle) {
        // The last piece asks for one byte more: a file that goes on past
        // the size it had when opened did not end where it was to.
        std::vector<unsigned char> input(last ? length + 1 : length);
        std::size_t got = *handle ? readAt(handle->get(), offset, input.data(), input.size(), shared) : 0;
        result.whole = got == length;
        got = std::min(got, length);
        result.length = got;
        result.crc = libdeflate_crc32(0, input.data(), got);
        text = looksLikeText(input.data(), std::min(got, kTextSample));
        input.resize(got);
        // Data that is already packed (images, archives, media) shows it in
        // its start: such a file costs no deflate at all.
        if (piece == 0 && got > kShrinkSample && !shrinks(compressor, input.data(), kShrinkSample, result.out))
            stored = true;
        if (!storing && !stored) {
            // A piece that reads short ends the data, and its stream with it.
            result.out.resize(bound);
            const std::size_t written = libdeflate_deflate_compress_part(
                compressor, input.data(), got, result.out.data(), result.out.size(), last || !result.whole ? 1 : 0);
            if (written == 0) throw std::runtime_error("deflate failed");
            // Held until written: only what it needs.
            result.out.resize(written);
            result.out.shrink_to_fit();
            // Deflate that does not make it smaller is only cost: stored.
            if (piece == 0) stored = written >= got;
        }
        if (storing || stored) {
            result.out = std::move(input);
        } else if (piece != 0) {
            result.unjudged = true;
            result.data = std::move(input);
        }
    }

    lock.lock();
    result.done = true;
    if (piece == 0) {
        e.file.text = text;
        e.file.stored = stored;
        e.judged = true;
    }
    if (handle) {
        if (e.ended) {
            result.out = std::vector<unsigned char>();
            result.data = std::vector<unsigned char>();
        }
        result.held = result.out.capacity() + result.data.capacity();
        keep(need, result.held);
    }
    e.pieces[piece] = std::move(result);
    if (piece == 0) {
        for (Piece& done : e.pieces) settle(e, done);
    } else {
        settle(e, e.pieces[piece]);
    }
    std::shared_ptr<UniqueFileHandle> read;
    if (--e.piecesToRead == 0) read = std::move(e.handle);
    // The writer closes the file, unless a few wait for it already: then
    // this worker does, so that no file stays open much longer than it is
    // read.
    if (read && m_doneFiles.size() < 2 * m_threads.size()) m_doneFiles.push_back(std::move(read));
    m_monitor.notifyAll(m_forWriter);
    m_monitor.notifyAll(m_forWorkers);
    // Closed, when it is, outside the lock.
    lock.unlock();
    m_share.wakeOthers();
    handle.reset();
    read.reset();
}

}  // namespace velmor
