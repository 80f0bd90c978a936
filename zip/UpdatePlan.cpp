#include "zip/UpdatePlan.h"

#include <map>

#include "base/ExactPath.h"
#include "base/LocalTime.h"
#include "zip/NewEntry.h"
#include "zip/StoredEntry.h"

namespace velmor {

namespace {

// Two seconds in 100 ns.
constexpr std::uint64_t kDosStep = 20000000;

// Whether the file at path is the one entry holds.
bool unchanged(const DirectoryEntry& entry, const EntryVerdict& verdict, const std::string& path,
               const LocalTimeZone& zone) {
    if (verdict.folder || (verdict.refused && !refusedOnlyAsUnreadable(verdict))) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !::GetFileAttributesExW(exactPath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    if (size != entry.size) return false;
    auto ticks = [](const FILETIME& time) { return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; };
    const std::uint64_t written = ticks(data.ftLastWriteTime);
    FILETIME stored{};
    if (storedNtfsWriteTime(entry, stored)) return ticks(stored) == written;
    // Within the DOS date's step: writers cut the time to it (as ours does)
    // or round it up (as Info-ZIP's does).
    const std::uint64_t dos = ticks(storedDosTime(entry, zone));
    return (written > dos ? written - dos : dos - written) < kDosStep;
}

}  // namespace

UpdatePlan planUpdate(const JudgedArchive& archive, const std::vector<std::string>& paths, ZipUpdate mode) {
    const std::vector<DirectoryEntry>& entries = archive.directory.entries;
    // Each file takes the first entry of its name not taken yet.
    std::multimap<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < entries.size(); ++i) byName.emplace(archive.verdicts[i].name, i);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> entryOf(paths.size(), kNone);
    std::vector<std::size_t> fileOf(entries.size(), kNone);
    for (std::size_t p = 0; p < paths.size(); ++p) {
        const auto found = byName.find(newEntryName(paths[p]));
        if (found == byName.end()) continue;
        entryOf[p] = found->second;
        fileOf[found->second] = p;
        byName.erase(found);
    }
    const LocalTimeZone zone;
    UpdatePlan plan;
    auto take = [&](std::size_t file) {
        const std::size_t entry = entryOf[file];
        if (entry == kNone) {
            plan.steps.push_back({false, file});
            ++plan.added;
        } else if (unchanged(entries[entry], archive.verdicts[entry], paths[file], zone)) {
            plan.steps.push_back({true, entry});
            ++plan.copied;
        } else {
            plan.steps.push_back({false, file});
            ++plan.replaced;
        }
    };
    if (mode == ZipUpdate::Sync) {
        for (std::size_t p = 0; p < paths.size(); ++p) take(p);
        for (std::size_t e = 0; e < entries.size(); ++e) plan.dropped += fileOf[e] == kNone ? 1 : 0;
        return plan;
    }
    // The archive's entries stay in their order, each replaced in its place.
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (fileOf[e] != kNone) {
            take(fileOf[e]);
        } else {
            plan.steps.push_back({true, e});
            ++plan.copied;
        }
    }
    for (std::size_t p = 0; p < paths.size(); ++p)
        if (entryOf[p] == kNone) take(p);
    return plan;
}

}  // namespace velmor
