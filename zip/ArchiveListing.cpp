/*
 * Lists an archive in one pass over its directory, reading no entry's data. judgeArchive fills the
 * directory and the verdicts, which share one order, so index i pairs an entry's size and date
 * with its verdict's name. A refused entry is still listed, with its reason in outcome.problems;
 * an empty path or an unreadable directory returns early, leaving the list empty.
 */
#include "zip/ArchiveListing.h"

#include "base/LocalTime.h"
#include "zip/ArchiveJudgement.h"
#include "zip/StoredEntry.h"

namespace velmor {

void listArchive(const std::string& archive, std::vector<ListedEntry>& entries, ZipOutcome& outcome) {
    entries.clear();
    outcome.operation = ZipOperation::List;
    outcome.problems.clear();
    if (archive.empty()) {
        outcome.status = ZipStatus::NoArchiveNamed;
        return;
    }
    JudgedArchive judged;
    outcome.status = statusOf(judgeArchive(archive, judged));
    if (outcome.status != ZipStatus::Written) return;
    outcome.bytesBefore = judged.directory.end.bytesBefore;
    outcome.problems = refusals(judged);
    entries.reserve(judged.directory.entries.size());
    const LocalTimeZone zone;
    for (std::size_t i = 0; i < judged.directory.entries.size(); ++i) {
        const DirectoryEntry& entry = judged.directory.entries[i];
        ListedEntry listed;
        // A name flagged UTF-8 that is not shows its bad bytes as U+FFFD.
        listed.name = judged.verdicts[i].name;
        // A failed conversion is overwritten with zeros, whatever it left in the field.
        if (!zone.toLocalSystemTime(storedWriteTime(entry, zone), listed.written)) listed.written = SYSTEMTIME{};
        listed.size = entry.size;
        entries.push_back(std::move(listed));
    }
}

}  // namespace velmor
