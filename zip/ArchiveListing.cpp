#include "zip/ArchiveListing.h"

#include "zip/CentralDirectory.h"
#include "zip/StoredEntry.h"

namespace velmor {

ZipStatus listArchive(const std::string& archive, std::vector<ListedEntry>& entries) {
    entries.clear();
    if (archive.empty()) return ZipStatus::NoArchiveNamed;
    CentralDirectory directory;
    const ZipStatus read = statusOf(readCentralDirectory(archive, directory));
    if (read != ZipStatus::Written) return read;
    entries.reserve(directory.entries.size());
    for (const DirectoryEntry& entry : directory.entries) {
        ListedEntry listed;
        // A name flagged UTF-8 that is not shows its bad bytes as U+FFFD.
        storedNameText(entry, listed.name);
        listed.dosDate = entry.dosDate;
        listed.dosTime = entry.dosTime;
        listed.size = entry.size;
        entries.push_back(std::move(listed));
    }
    return ZipStatus::Written;
}

}  // namespace velmor
