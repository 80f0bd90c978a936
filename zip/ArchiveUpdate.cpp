/*
 * Builds a new archive out of an old one and the files of a request. The constructor judges the
 * old archive, plans the steps and loads its directory records; write then walks the plan once,
 * copying old records as bytes and taking new data from the workers, so that entries land in plan
 * order. The old file stays open from construction to release, so write has to run before release.
 * The request is held by reference and must outlive the object.
 */
#include "zip/ArchiveUpdate.h"

#include <algorithm>

#include "base/ExactPath.h"
#include "base/LocalTime.h"
#include "zip/ArchiveBytes.h"
#include "zip/ArchiveWriter.h"
#include "zip/MemoryBudget.h"
#include "zip/NewEntry.h"
#include "zip/ParallelDeflate.h"
#include "zip/WorkerThreads.h"
#include "zip/ZipProgress.h"
#include "zip.h"

namespace velmor {

// Any failure to read the attributes, not just a missing file, counts as nothing to update.
bool ArchiveUpdate::applies(const ZipRequest& request) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return request.update != ZipUpdate::New &&
           ::GetFileAttributesExW(exactPath(request.archive).c_str(), GetFileExInfoStandard, &data) != FALSE;
}

// The stages run in order and the first failure sets the status: judging, damage, planning, then
// loading the directory.
ArchiveUpdate::ArchiveUpdate(const ZipRequest& request) : m_request(request) {
    m_status = statusOf(judgeArchive(request.archive, m_old));
    if (m_status != ZipStatus::Written) return;
    // Nothing damaged is copied forward: the archive goes whole or not at
    // all. What cannot be read here (encrypted, other methods) is copied.
    for (const EntryVerdict& verdict : m_old.verdicts)
        if (verdict.refused && !refusedOnlyAsUnreadable(verdict)) m_damaged.push_back(verdict.problem);
    if (!m_damaged.empty()) {
        m_status = ZipStatus::DamagedArchive;
        return;
    }
    try {
        m_plan = planUpdate(m_old, request.paths, request.update);
        const std::vector<DirectoryEntry>& entries = m_old.directory.entries;
        // An empty archive has no first or last entry to measure from, so its directory text stays
        // empty.
        if (!entries.empty()) {
            m_directoryAt = entries.front().recordAt;
            // One read covers the records from the first to the end of the last: with the first at
            // 1000 and the last at 1200, 60 bytes long, it takes 260 bytes from 1000. copy
            // subtracts m_directoryAt to find a record in them.
            const std::uint64_t end = entries.back().recordAt + entries.back().recordSize;
            m_directory.resize(static_cast<std::size_t>(end - m_directoryAt));
            if (!readExactlyAt(m_old.file.get(), m_directoryAt, reinterpret_cast<unsigned char*>(&m_directory[0]),
                               m_directory.size()))
                m_status = ZipStatus::NotAnArchive;
        }
        // Comes last because the comparison needs the plan, and a directory that could not be read
        // must not count as kept.
        m_keeps = m_status == ZipStatus::Written && writesTheSame();
    } catch (const std::bad_alloc&) {
        m_status = ZipStatus::NoMemory;
    }
}

// A false here costs only a rewrite, while a wrong true would drop changes, so each doubt or
// failed read answers false.
bool ArchiveUpdate::writesTheSame() const {
    // Every entry copied, in its order and its place: one after the other
    // from the first byte on, the directory right after the last.
    const std::vector<DirectoryEntry>& entries = m_old.directory.entries;
    if (m_plan.steps.size() != entries.size()) return false;
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // With equal counts, index i at step i means that nothing was added, dropped or moved.
        // Records at 0 to 120 and 120 to 300 pass when the second header is at 120 and the
        // directory at 300; a gap between them fails.
        if (!m_plan.steps[i].copy || m_plan.steps[i].index != i || entries[i].localHeader != at) return false;
        at = m_old.verdicts[i].recordEnd;
    }
    const EndRecord& end = m_old.directory.end;
    if (end.bytesBefore != 0 || end.directoryOffset != at) return false;
    // Its records one after the other, each kept as it stands (its offset
    // is the same), then the end records as they are written.
    std::uint64_t directoryEnd = at;
    for (const DirectoryEntry& entry : entries) {
        if (entry.recordAt != directoryEnd) return false;
        directoryEnd += entry.recordSize;
    }
    const std::vector<unsigned char> written = endRecords(at, directoryEnd - at, entries.size(), end.comment);
    // The exact file size rules out bytes after the end records, which the comparison below would
    // not see.
    if (m_old.directory.fileSize != directoryEnd + written.size()) return false;
    std::vector<unsigned char> there(written.size());
    return readExactlyAt(m_old.file.get(), directoryEnd, there.data(), there.size()) && there == written;
}

// Gives progress the same two calls for an entry that write gives for a small copied one.
void ArchiveUpdate::reportKept(ZipProgress& progress) const {
    for (const DirectoryEntry& entry : m_old.directory.entries)
        if (!progress.read(entry.size) || !progress.fileDone(entry.size)) return;
}

std::vector<std::uint64_t> ArchiveUpdate::sizes() const {
    std::vector<std::uint64_t> sizes;
    sizes.reserve(m_plan.steps.size());
    for (const UpdateStep& step : m_plan.steps) {
        if (step.copy) {
            sizes.push_back(m_old.directory.entries[step.index].size);
        } else {
            // A path without a listed size counts as 0.
            sizes.push_back(step.index < m_request.sizes.size() ? m_request.sizes[step.index] : 0);
        }
    }
    return sizes;
}

void ArchiveUpdate::count(ZipOutcome& outcome) const {
    outcome.updated = true;
    outcome.copied = m_plan.copied;
    outcome.replaced = m_plan.replaced;
    outcome.added = m_plan.added;
    outcome.dropped = m_plan.dropped;
}

// False means that reading, writing or moving the record failed; the writer's error tells a failed
// write from the others. A cancel returns true, and write finds it by asking progress.
bool ArchiveUpdate::copy(std::size_t index, RecordWindow& records, ArchiveWriter& writer, ZipProgress& progress) {
    const DirectoryEntry& entry = m_old.directory.entries[index];
    // Taken from the old directory as it stands; the writer changes only what the record's new
    // place requires.
    const std::string record =
        m_directory.substr(static_cast<std::size_t>(entry.recordAt - m_directoryAt), entry.recordSize);
    const std::uint64_t from = entry.localHeader;
    const std::uint64_t length = m_old.verdicts[index].recordEnd - from;
    if (length <= kRecordWindow) {
        const unsigned char* bytes = records.at(from, static_cast<std::size_t>(length));
        if (bytes == nullptr || !writer.copyEntry(bytes, static_cast<std::size_t>(length), record)) return false;
        progress.read(entry.size);
        return true;
    }
    // A large record in pieces, its progress in step with them.
    writer.beginCopy();
    std::uint64_t reported = 0;
    for (std::uint64_t done = 0; done < length;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kRecordWindow, length - done));
        const unsigned char* bytes = records.at(from + done, size);
        if (bytes == nullptr || !writer.write(bytes, size)) return false;
        done += size;
        // Progress counts uncompressed bytes while the copy counts record bytes, so it is scaled:
        // size 3,000,000 and length 1,000,000 give 750,000 after 250,000 bytes. Doubles keep the
        // product from overflowing 64 bits.
        const auto now = static_cast<std::uint64_t>(static_cast<double>(entry.size) * static_cast<double>(done) /
                                                    static_cast<double>(length));
        // Cancelled before endCopy, so the partial record gets no entry in the new directory.
        if (!progress.read(now - reported)) return true;
        reported = now;
    }
    return writer.endCopy(record);
}

int ArchiveUpdate::write(const std::string& path, const CrcFunctions& crc, ZipProgress& progress,
                         std::vector<ZipProblem>& problems, DWORD& writeError) {
    ArchiveWriter writer(path);
    if (!writer.isOpen()) {
        writeError = writer.error();
        return ZIP_ERRNO;
    }
    // The files to write, in the new archive's order, for the workers.
    std::vector<std::string> files;
    // Maps a worker's file number back to the request: steps copy, path 4, copy, path 7 give files
    // 0 and 1, and listed holds 4 and 7.
    std::vector<std::size_t> listed;
    for (const UpdateStep& step : m_plan.steps) {
        if (step.copy) continue;
        files.push_back(m_request.paths[step.index]);
        listed.push_back(step.index);
    }
    const LocalTimeZone zone;
    // The old records, a window at a time: most lie in the order they go.
    RecordWindow records(m_old.file.get(), m_old.directory.fileSize);
    ParallelDeflater deflater(crc, files.data(), static_cast<int>(files.size()), workerThreads(),
                              MemoryBudget::workers());
    std::vector<unsigned char> piece;
    // Counts the steps that are not copies, in the order files was filled, so each step meets its
    // own file.
    int next = 0;
    auto failed = [&]() {
        writeError = writer.error();
        return ZIP_ERRNO;
    };
    for (const UpdateStep& step : m_plan.steps) {
        if (step.copy) {
            if (!copy(step.index, records, writer, progress)) return writer.error() != 0 ? failed() : ZIP_INTERNALERROR;
            // The early returns from this loop skip finish, so the file at path is left without a
            // directory.
            if (progress.cancelled() || !progress.fileDone(m_old.directory.entries[step.index].size)) return ZIP_OK;
            continue;
        }
        const int i = next++;
        OpenedFile file;
        // The entry's header is made from what opening the file told, so this comes before its
        // first piece.
        if (!deflater.opened(i, file)) return ZIP_INTERNALERROR;
        if (!writer.beginEntry(newEntryFor(files[static_cast<std::size_t>(i)], file, true, zone))) return failed();
        std::uint64_t done = 0;
        while (deflater.nextPiece(i, piece)) {
            if (!writer.write(piece.data(), piece.size())) return failed();
            // The deflater tells the data written so far.
            const std::uint64_t now = deflater.size(i);
            // The deflater's size is a running total, and progress wants the increase: totals of
            // 100 and then 250 report 100 and 150.
            if (!progress.read(now - done)) return ZIP_OK;
            done = now;
        }
        // The end of the pieces alone does not prove success, so this is asked before the CRC and
        // size are recorded.
        if (deflater.failed()) return ZIP_INTERNALERROR;
        // Without a system error, the false came from sizes too large for an entry begun without
        // zip64.
        if (!writer.endEntry(deflater.crc(i), deflater.size(i)))
            return writer.error() != 0 ? failed() : ZIP_BADZIPFILE;
        const std::string& name = files[static_cast<std::size_t>(i)];
        const std::size_t index = listed[static_cast<std::size_t>(i)];
        // The entry is already written by now; the problem only names it. An unreadable file gets
        // its own reason and not a changed size as well.
        if (!file.readable) {
            problems.push_back({name, file.problem, {}});
        } else if (!deflater.whole(i) || !m_request.asListed(index, deflater.size(i))) {
            problems.push_back({name, ZipProblemReason::ChangedSize, {}});
        }
        if (!progress.fileDone(deflater.size(i))) return ZIP_OK;
    }
    // The old archive's comment is carried over.
    if (!writer.finish(m_old.directory.end.comment)) return failed();
    return ZIP_OK;
}

}  // namespace velmor
