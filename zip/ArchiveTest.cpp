// FileZipper::test: every entry of an archive read back and checked, as a
// zip tool's test does, after its directory was read whole and each entry
// judged as a listing and an extraction judge it (see ArchiveJudgement).
#include <utility>
#include <vector>

#include "zip/ArchiveJudgement.h"
#include "zip/EntryData.h"
#include "zip/FileZipper.h"
#include "zip/MemoryBudget.h"
#include "zip/ZipFunctionTables.h"
#include "zip/ZipFunctions.h"
#include "zip/ZipOutcome.h"
#include "zip/ZipProgress.h"

namespace {

enum class ReadBack { Whole, Damaged, Cancelled };

// The bytes of the entry in hand, counted in the budget the workers of
// every operation share. A test holds one entry at a time, so it never
// waits for room: it takes what the entry needs.
class HeldBytes {
public:
    explicit HeldBytes(velmor::MemoryBudget& budget) : m_share(budget, m_monitor, m_room) {}
    void hold(std::uint64_t bytes) {
        m_share.take(bytes);
        m_held = bytes;
    }
    void giveBack() {
        m_share.give(m_held);
        m_held = 0;
        m_share.wakeOthers();
    }

private:
    velmor::Monitor m_monitor;
    velmor::Monitor::Condition m_room;
    velmor::MemoryBudget::User m_share;
    std::uint64_t m_held = 0;
};

// Reads the entry to its end, checking its size and CRC; a damaged one is
// named in problem.
ReadBack readEntry(velmor::EntryData& data, const velmor::DirectoryEntry& entry, const velmor::EntryVerdict& verdict,
                   std::vector<unsigned char>& bytes, velmor::ZipProgress& progress, velmor::ZipProblem& problem) {
    velmor::DataCheck check = velmor::DataCheck::Whole;
    std::uint64_t read = 0;
    bool cancelled = false;
    if (velmor::EntryData::inflatesWhole(entry)) {
        check = data.readWhole(entry, verdict.dataStart, bytes);
        read = check == velmor::DataCheck::Whole ? entry.size : 0;
        velmor::EntryData::keepSmall(bytes);
        if (read != 0 && !progress.read(read)) cancelled = true;
    } else {
        check = data.readStreamed(entry, verdict.dataStart, [&](const unsigned char*, std::size_t length) {
            read += length;
            if (progress.read(length)) return true;
            cancelled = true;
            return false;
        });
    }
    if (cancelled || !progress.fileDone(read)) return ReadBack::Cancelled;
    if (check == velmor::DataCheck::Whole) return ReadBack::Whole;
    problem = velmor::problemOf(check, velmor::shownName(verdict.name));
    return ReadBack::Damaged;
}

}  // namespace

velmor::ZipStatus FileZipper::readBack(const velmor::JudgedArchive& judged, velmor::ZipProgress& progress,
                                       std::vector<velmor::ZipProblem>& problems, bool unreadableCopied) {
    using velmor::ZipStatus;
    const std::vector<velmor::DirectoryEntry>& entries = judged.directory.entries;
    const velmor::InflateFunctions& inflate = velmor::ZipFunctionTables::of(this).inflate;
    if (!inflate.complete()) return ZipStatus::NoUnzipLibrary;
    velmor::EntryData data(inflate, judged.file.get());
    if (!data.hasDecompressor()) return ZipStatus::NoMemory;
    HeldBytes held(velmor::MemoryBudget::workers());
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const velmor::EntryVerdict& verdict = judged.verdicts[i];
        if (verdict.refused) {
            // Refused before its data is read: the entry that would inflate
            // one stretch many times is never inflated.
            if (!(unreadableCopied && velmor::refusedOnlyAsUnreadable(verdict))) problems.push_back(verdict.problem);
            if (!progress.fileDone(0)) return ZipStatus::Cancelled;
            continue;
        }
        held.hold(velmor::EntryData::memoryFor(entries[i]));
        velmor::ZipProblem problem;
        const ReadBack read = readEntry(data, entries[i], verdict, bytes, progress, problem);
        held.giveBack();
        if (read == ReadBack::Cancelled) return ZipStatus::Cancelled;
        if (read == ReadBack::Damaged) problems.push_back(std::move(problem));
    }
    return problems.empty() ? ZipStatus::Written : ZipStatus::TestFailed;
}

velmor::ZipOutcome FileZipper::test(const std::string& archive) { return test(archive, velmor::ZipProgressSink()); }

velmor::ZipOutcome FileZipper::test(const std::string& archive, velmor::ZipProgressSink sink) {
    using velmor::ZipStatus;
    velmor::ZipOutcome outcome;
    outcome.operation = velmor::ZipOperation::Test;
    if (archive.empty()) {
        outcome.status = ZipStatus::NoArchiveNamed;
        return outcome;
    }
    if (m_bReady != 1 || !velmor::ZipFunctionTables::of(this).inflate.complete()) {
        outcome.status = ZipStatus::NoUnzipLibrary;
        return outcome;
    }
    velmor::JudgedArchive judged;
    outcome.status = velmor::statusOf(velmor::judgeArchive(archive, judged));
    if (outcome.status != ZipStatus::Written) return outcome;
    outcome.bytesBefore = judged.directory.end.bytesBefore;
    std::vector<std::uint64_t> sizes;
    sizes.reserve(judged.directory.entries.size());
    for (const velmor::DirectoryEntry& entry : judged.directory.entries) sizes.push_back(entry.size);
    velmor::ZipProgress progress(sink, std::move(sizes));
    outcome.status = progress.start() ? readBack(judged, progress, outcome.problems) : ZipStatus::Cancelled;
    if (outcome.status != ZipStatus::Cancelled && !progress.finish()) outcome.status = ZipStatus::Cancelled;
    if (outcome.status == ZipStatus::Cancelled) outcome.problems.clear();
    return outcome;
}
