#include "zip/UpdatePlan.h"

#include <map>

#include "base/ExactPath.h"
#include "base/LocalTime.h"
#include "zip/NewEntry.h"
#include "zip/StoredEntry.h"
#include "zip/WorkerThreads.h"

namespace velmor {

namespace {

// Two seconds in 100 ns.
constexpr std::uint64_t kDosStep = 20000000;

// A listed file as the plan sees it: the entry name it goes under, and
// whether it is a file now, of what size and last-write time.
struct ListedFile {
    std::string name;
    bool isFile = false;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
};

// Its attributes, for the listed file at path (exact).
void lookAt(const std::wstring& path, ListedFile& listed) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    listed.isFile = true;
    listed.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    listed.written = ticksOf(data.ftLastWriteTime);
}

// Whether the listed file is the one entry holds.
bool unchanged(const DirectoryEntry& entry, const EntryVerdict& verdict, const ListedFile& file,
               const LocalTimeZone& zone) {
    if (verdict.folder || (verdict.refused && !refusedOnlyAsUnreadable(verdict))) return false;
    if (!file.isFile || file.size != entry.size) return false;
    FILETIME stored{};
    if (storedNtfsWriteTime(entry, stored)) return ticksOf(stored) == file.written;
    // Within the DOS date's step: writers cut the time to it (as ours does)
    // or round it up (as Info-ZIP's does).
    const std::uint64_t dos = ticksOf(storedDosTime(entry, zone));
    return (file.written > dos ? file.written - dos : dos - file.written) < kDosStep;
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
    // The names here; the attributes on workers, since each look waits on
    // the system and looks at different files overlap. The workers take no
    // memory: under Wine threads that do wait on one another for it.
    std::vector<ListedFile> files(paths.size());
    std::vector<std::wstring> exact(paths.size());
    for (std::size_t p = 0; p < paths.size(); ++p) {
        files[p].name = newEntryName(paths[p]);
        if (!paths[p].empty()) exact[p] = exactPath(paths[p]);
    }
    forEachOnWorkers(paths.size(), workerThreads(), [&](std::size_t p) {
        if (!exact[p].empty()) lookAt(exact[p], files[p]);
    });
    for (std::size_t p = 0; p < paths.size(); ++p) {
        const auto found = byName.find(files[p].name);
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
        } else if (unchanged(entries[entry], archive.verdicts[entry], files[file], zone)) {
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
