#include "zip/Extraction.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "base/ExactPath.h"
#include "base/Failure.h"
#include "base/LocalTime.h"
#include "base/Monitor.h"
#include "base/PendingFile.h"
#include "base/ReservedNames.h"
#include "base/Resource.h"
#include "zip/EntryData.h"
#include "zip/ExtractPath.h"
#include "zip/MemoryBudget.h"
#include "zip/StoredEntry.h"
#include "zip/ZipFunctions.h"

namespace velmor {

namespace {

// ---- the plan: what each chosen entry is and where it goes ----------------------

struct PlannedEntry {
    std::size_t index = 0;  // in the directory
    std::string name;       // as a problem names it (shownName)
    std::wstring target;    // the exact path
    std::wstring folder;    // the key of its folder (of itself, for a folder)
    std::uint64_t dataStart = 0;
    // Its name may be the 8.3 alias of another file.
    bool mayBeAlias = false;
};

struct IndexedProblem {
    std::size_t index;
    ZipProblem problem;
};

struct Plan {
    std::vector<PlannedEntry> files;
    std::vector<PlannedEntry> folders;
    std::vector<IndexedProblem> problems;
    std::uint64_t chosen = 0;
    std::uint64_t extracted = 0;     // entries that need nothing made: the target folder itself
    std::uint64_t fileBytes = 0;     // declared sizes of the files to write
    std::uint64_t refusedBytes = 0;  // and of the entries refused already
};

// What an earlier entry of the extraction made of a key: within one
// extraction the first entry wins.
struct Claim {
    bool file = false;
    std::string name;  // the entry's, as a problem names it
};
using Claims = std::map<std::wstring, Claim, SameFileOrder>;

std::wstring joined(const std::wstring& root, const std::vector<std::wstring>& levels, std::size_t count) {
    std::wstring path = root;
    for (std::size_t i = 0; i < count; ++i) {
        if (path.empty() || path.back() != L'\\') path += L'\\';
        path += levels[i];
    }
    return path;
}

// Whether level has the form of a name the system makes up for a long one:
// at most eight characters with a "~" and a letter or digit after it, and an
// extension of at most three ("LONGFI~1.TXT"; Wine's "LON~1A2B.TXT").
bool hasShortNameForm(const std::wstring& level) {
    const std::size_t dot = level.rfind(L'.');
    const std::size_t base = dot == std::wstring::npos ? level.size() : dot;
    if (base == 0 || base > 8 || (dot != std::wstring::npos && level.size() - dot - 1 > 3)) return false;
    const std::size_t tilde = level.find(L'~');
    if (tilde >= base - 1) return false;
    const wchar_t next = level[tilde + 1];
    return (next >= L'0' && next <= L'9') || (next >= L'A' && next <= L'Z') || (next >= L'a' && next <= L'z');
}

// Why the name an entry would take is refused, or false when it is free:
// an earlier entry took it, or made a file where this one needs a folder.
bool claimedBefore(const Claims& claims, const std::wstring& key, const std::vector<std::size_t>& folderEnds,
                   bool folder, std::string& detail) {
    for (std::size_t end : folderEnds) {
        const auto found = claims.find(key.substr(0, end));
        if (found != claims.end() && found->second.file) {
            detail = "the earlier entry \"" + found->second.name + "\" is a file where it needs a folder";
            return true;
        }
    }
    const auto found = claims.find(key);
    if (found == claims.end()) return false;
    if (folder && !found->second.file) return false;
    detail = found->second.file ? "the earlier entry \"" + found->second.name + "\" is a file of that name"
                                : "an earlier entry needs a folder of that name";
    return true;
}

// The chosen entries of the judged archive, each judged as a target;
// folders gets the path of each folder they need, by its key.
Plan planExtraction(const UnzipRequest& request, const JudgedArchive& judged, const std::wstring& root,
                    std::map<std::wstring, std::wstring, SameFileOrder>& folders) {
    Plan plan;
    Claims claims;
    const CentralDirectory& directory = judged.directory;
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        const DirectoryEntry& entry = directory.entries[i];
        const EntryVerdict& verdict = judged.verdicts[i];
        if (!request.patterns.empty() && !matchesPatterns(verdict.name, request.patterns)) continue;
        ++plan.chosen;
        const std::string name = shownName(verdict.name);
        auto refuse = [&](ZipProblemReason reason, std::string detail = std::string()) {
            plan.problems.push_back({i, {name, reason, std::move(detail)}});
            plan.refusedBytes += entry.size;
        };
        if (verdict.refused) {
            plan.problems.push_back({i, verdict.problem});
            plan.refusedBytes += entry.size;
            continue;
        }
        if (!verdict.nameIsText) {
            refuse(ZipProblemReason::ForbiddenCharacter, "its name is flagged UTF-8 but is not");
            continue;
        }
        if (verdict.name.empty()) {
            refuse(ZipProblemReason::EmptyName);
            continue;
        }
        // bsdtar writes "./": the target folder, made in any case.
        if (verdict.folder && namesTheFolderItself(verdict.name)) {
            ++plan.extracted;
            continue;
        }
        std::vector<std::wstring> levels;
        ZipProblemReason reason = ZipProblemReason::Damaged;
        if (!extractLevels(verdict.name, levels, reason)) {
            refuse(reason);
            continue;
        }
        if (isLinkEntry(entry)) {
            refuse(ZipProblemReason::Link);
            continue;
        }
        // A file of that name would be swept by the next extraction or copy
        // in its folder.
        if (!verdict.folder && isPartialName(levels.back())) {
            refuse(ZipProblemReason::PartialName);
            continue;
        }
        const std::wstring key = levelsKey(levels);
        std::vector<std::size_t> ends;  // of each folder level's key in key
        for (std::size_t at = key.find(L'\\'); at != std::wstring::npos; at = key.find(L'\\', at + 1))
            ends.push_back(at);
        std::string detail;
        if (claimedBefore(claims, key, ends, verdict.folder, detail)) {
            refuse(ZipProblemReason::Duplicate, std::move(detail));
            continue;
        }
        for (std::size_t end : ends) claims.emplace(key.substr(0, end), Claim{false, std::string()});
        claims.emplace(key, Claim{!verdict.folder, name});
        PlannedEntry planned;
        planned.index = i;
        planned.name = name;
        planned.target = joined(root, levels, levels.size());
        planned.dataStart = verdict.dataStart;
        planned.mayBeAlias = hasShortNameForm(levels.back());
        if (verdict.folder) ends.push_back(key.size());
        // Deepest first: once a folder is known, so are those above it.
        for (std::size_t depth = ends.size(); depth > 0; --depth) {
            std::wstring& path = folders[key.substr(0, ends[depth - 1])];
            if (!path.empty()) break;
            path = joined(root, levels, depth);
        }
        planned.folder = ends.empty() ? std::wstring() : key.substr(0, ends.back());
        if (verdict.folder) {
            plan.folders.push_back(std::move(planned));
            continue;
        }
        plan.fileBytes += entry.size;
        plan.files.push_back(std::move(planned));
    }
    return plan;
}

// ---- folders ----------------------------------------------------------------------

bool isFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes path (exact) a folder, with the levels above it that are missing;
// 0, or the system's error. existed tells whether it was a folder already.
DWORD makeFolder(const std::wstring& path, bool& existed) {
    existed = false;
    if (::CreateDirectoryW(path.c_str(), nullptr)) return 0;
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        existed = isFolder(path);
        return existed ? 0 : ERROR_ALREADY_EXISTS;
    }
    if (error == ERROR_PATH_NOT_FOUND) {
        const std::size_t slash = path.find_last_of(L'\\');
        // "\\?\C:\" is the deepest a walk up reaches.
        bool above = false;
        if (slash == std::wstring::npos || slash < 7) return error;
        error = makeFolder(path.substr(0, slash), above);
        if (error != 0) return error;
        if (::CreateDirectoryW(path.c_str(), nullptr)) return 0;
        error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS && isFolder(path)) return 0;
    }
    return error;
}

// The free bytes of the volume that path (exact, which may not exist yet)
// is on, from the nearest folder of it that exists.
bool freeSpaceFor(std::wstring path, std::uint64_t& free) {
    for (;;) {
        ULARGE_INTEGER available;
        if (isFolder(path) && ::GetDiskFreeSpaceExW((path + L'\\').c_str(), &available, nullptr, nullptr)) {
            free = available.QuadPart;
            return true;
        }
        const std::size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash < 7) return false;
        path.resize(slash);
    }
}

// Sets the last-write time of the folder path (exact); 0, or the system's
// error.
DWORD dateFolder(const std::wstring& path, const FILETIME& written) {
    const UniqueFileHandle folder(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder || !::SetFileTime(folder.get(), nullptr, nullptr, &written)) return ::GetLastError();
    return 0;
}

std::string folderProblemText(DWORD error) {
    if (error == ERROR_ALREADY_EXISTS) return "a file of its folder's name is in the way";
    return "its folder could not be made: " + systemText(error);
}

// ---- progress -----------------------------------------------------------------------

// The host's callback on the calling thread: at the start with zeros, at
// most once an interval, and at the end.
class UnzipProgress {
public:
    UnzipProgress(ZipProgressSink sink, std::uint64_t bytes, std::uint64_t files)
        : m_sink(sink), m_bytes(bytes), m_files(static_cast<int>(std::min<std::uint64_t>(files, 0x7FFFFFFF))) {}

    // false once the host said stop.
    bool report(std::uint64_t bytesDone, std::uint64_t filesDone, bool now) {
        if (m_sink.callback == nullptr) return true;
        const std::uint64_t tick = ::GetTickCount64();
        if (!now && tick - m_lastCall < ZipProgress::kIntervalMs) return true;
        m_lastCall = tick;
        // Never back, never past the totals.
        m_bytesDone = std::max(m_bytesDone, std::min(bytesDone, m_bytes));
        m_filesDone = std::max(m_filesDone, static_cast<int>(std::min<std::uint64_t>(filesDone, m_files)));
        return m_sink.callback(m_bytesDone, m_bytes, m_filesDone, m_files, m_sink.context) != 0;
    }

private:
    ZipProgressSink m_sink;
    std::uint64_t m_bytes;
    int m_files;
    std::uint64_t m_bytesDone = 0;
    int m_filesDone = 0;
    std::uint64_t m_lastCall = 0;
};

// ---- the workers ---------------------------------------------------------------------

bool isDiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

bool writeAll(HANDLE file, const unsigned char* bytes, std::size_t length, DWORD& error) {
    for (std::size_t done = 0; done < length;) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(length - done, 16u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes + done, wanted, &written, nullptr) || written == 0) {
            error = ::GetLastError();
            if (error == 0) error = ERROR_WRITE_FAULT;
            return false;
        }
        done += written;
    }
    return true;
}

// A file's unique number on its volume.
bool fileNumber(HANDLE file, std::uint64_t& number) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) return false;
    number = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

// A partial file beside its target, removed unless it took the target's
// name.
class PartialFile {
public:
    explicit PartialFile(const std::wstring& target) : m_path(partialPathFor(target)) {}
    ~PartialFile() {
        m_file.reset();
        if (!m_created || ::DeleteFileW(m_path.c_str())) return;
        // Made read-only as its entry asks, and then not put in place.
        if (::GetLastError() == ERROR_ACCESS_DENIED && ::SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL))
            ::DeleteFileW(m_path.c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // 0, or the system's error.
    DWORD create() {
        m_file.reset(::CreateFileW(m_path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        m_created = static_cast<bool>(m_file);
        return m_created ? 0 : ::GetLastError();
    }
    HANDLE handle() const { return m_file.get(); }

    // Gives the file target's name (exact), in place of a file of that name
    // only when replace; 0, or the system's error. Renamed through its own
    // handle, while still open: under Wine a rename by name opens, asks and
    // closes the file once more.
    DWORD takeName(const std::wstring& target, bool replace) {
        // The system's own form of the exact path: "\\?\" is "\??\".
        const std::wstring name = L"\\??\\" + target.substr(4);
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = replace ? TRUE : FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
        std::copy(name.begin(), name.end(), rename->FileName);
        if (::SetFileInformationByHandle(m_file.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
            m_created = false;
            m_file.reset();
            return 0;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || error == ERROR_ACCESS_DENIED ||
            error == ERROR_SHARING_VIOLATION)
            return error;
        // A system that renames no open file this way: by name, closed.
        m_file.reset();
        if (::MoveFileExW(m_path.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
            m_created = false;
            return 0;
        }
        return ::GetLastError();
    }

private:
    std::wstring m_path;
    UniqueFileHandle m_file;
    bool m_created = false;
};

enum class Ending { NotDone, Extracted, Problem };
struct FileResult {
    Ending ending = Ending::NotDone;
    ZipProblem problem;
};

// The order to write files in: one of each folder in turn, each folder's in
// the archive's order. Files made at once in one folder wait for each other
// (under Wine several times as long as in different folders).
std::vector<std::size_t> takingTurns(const std::vector<PlannedEntry>& files) {
    std::map<std::wstring, std::vector<std::size_t>> byFolder;
    for (std::size_t i = 0; i < files.size(); ++i) byFolder[files[i].folder].push_back(i);
    std::vector<std::size_t> order;
    order.reserve(files.size());
    for (std::size_t turn = 0; order.size() < files.size(); ++turn)
        for (const auto& [folder, indexes] : byFolder)
            if (turn < indexes.size()) order.push_back(indexes[turn]);
    return order;
}

class Extractor {
public:
    Extractor(const InflateFunctions& zlib, const UnzipRequest& request, const CentralDirectory& directory,
              const std::vector<PlannedEntry>& files, MemoryBudget& budget)
        : m_zlib(zlib),
          m_request(request),
          m_directory(directory),
          m_files(files),
          m_order(takingTurns(files)),
          m_archive(exactPath(request.archive)),
          m_results(files.size()),
          m_share(budget, m_monitor, m_forRoom),
          m_recordMade(request.replace || std::any_of(files.begin(), files.end(),
                                                      [](const PlannedEntry& file) { return file.mayBeAlias; })) {}

    // Runs threads workers to the end, or to a stop; the calling thread
    // tells progress meanwhile (done before: what the plan settled).
    void run(unsigned threads, UnzipProgress& progress, std::uint64_t bytesBefore, std::uint64_t filesBefore) {
        const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(threads, m_files.size()));
        std::vector<std::thread> workers;
        try {
            for (std::size_t i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads do the same work; none, nothing.
            if (workers.empty()) stop(ZipStatus::NoMemory);
        }
        for (;;) {
            {
                std::unique_lock<Monitor> lock(m_monitor);
                if (m_finished == workers.size()) break;
                m_monitor.waitOnceFor(m_forCaller, static_cast<DWORD>(ZipProgress::kIntervalMs));
                if (m_finished == workers.size()) break;
            }
            if (!progress.report(bytesBefore + m_bytes.load(), filesBefore + m_filesDone.load(), false))
                stop(ZipStatus::Cancelled);
        }
        for (std::thread& worker : workers) worker.join();
        commitDeferred();
    }

    const std::vector<FileResult>& results() const { return m_results; }
    // None, or why the workers stopped before the end.
    ZipStatus stopped() const { return static_cast<ZipStatus>(m_stop.load()); }
    std::uint64_t bytesDone() const { return m_bytes.load(); }

private:
    // The first reason to stop wins; workers waiting for room wake to it.
    void stop(ZipStatus status) {
        int none = 0;
        m_stop.compare_exchange_strong(none, static_cast<int>(status));
        { const std::lock_guard<Monitor> lock(m_monitor); }
        m_monitor.notifyAll(m_forRoom);
    }
    bool stopping() const { return m_stop.load() != 0; }

    void work() {
        try {
            EntryData data(m_zlib, m_archive);
            if (!data.hasArchive()) stop(ZipStatus::NotAnArchive);
            if (!data.hasDecompressor()) stop(ZipStatus::NoMemory);
            LocalTimeZone zone;
            std::vector<unsigned char> bytes;
            while (!stopping()) {
                const std::size_t turn = m_next.fetch_add(1);
                if (turn >= m_order.size()) break;
                extractOne(data, zone, m_order[turn], bytes);
                m_filesDone.fetch_add(1);
            }
        } catch (const std::bad_alloc&) {
            stop(ZipStatus::NoMemory);
        }
        const std::lock_guard<Monitor> lock(m_monitor);
        ++m_finished;
        m_monitor.notifyAll(m_forCaller);
    }

    void problem(std::size_t at, ZipProblemReason reason, std::string detail = std::string()) {
        m_results[at] = {Ending::Problem, {m_files[at].name, reason, std::move(detail)}};
    }
    // A failure to write: a full disk stops everything, and the file it cut
    // short is no problem of its own.
    void writeFailed(std::size_t at, DWORD error, const char* what) {
        if (isDiskFull(error)) {
            stop(ZipStatus::DiskFull);
        } else {
            problem(at, ZipProblemReason::CannotCreate, std::string(what) + ": " + systemText(error));
        }
    }

    // Waits for room for bytes in the budget; an extraction that holds
    // nothing always takes its entry, so that it never waits for memory
    // another operation holds.
    void admit(std::uint64_t bytes) {
        std::unique_lock<Monitor> lock(m_monitor);
        while (!m_share.tryTake(bytes)) {
            if (m_held == 0 || stopping()) {
                m_share.take(bytes);
                break;
            }
            m_monitor.waitOnce(m_forRoom);
        }
        m_held += bytes;
    }
    void release(std::uint64_t bytes) {
        {
            const std::lock_guard<Monitor> lock(m_monitor);
            m_held -= bytes;
            m_share.give(bytes);
        }
        m_monitor.notifyAll(m_forRoom);
        m_share.wakeOthers();
    }

    void extractOne(EntryData& data, const LocalTimeZone& zone, std::size_t at, std::vector<unsigned char>& bytes) {
        const PlannedEntry& planned = m_files[at];
        const DirectoryEntry& entry = m_directory.entries[planned.index];
        const std::uint64_t memory = EntryData::memoryFor(entry);
        admit(memory);
        struct Release {
            Extractor& owner;
            std::uint64_t bytes;
            std::vector<unsigned char>& buffer;
            ~Release() {
                EntryData::keepSmall(buffer);
                owner.release(bytes);
            }
        } held{*this, memory, bytes};
        if (stopping()) return;
        auto partial = std::make_unique<PartialFile>(planned.target);
        if (EntryData::inflatesWhole(entry)) {
            // Checked whole before anything is written: a damaged entry
            // leaves nothing on the disk.
            const DataCheck check = data.readWhole(entry, planned.dataStart, bytes);
            if (check != DataCheck::Whole) {
                const ZipProblem found = problemOf(check, planned.name);
                problem(at, found.reason, found.detail);
                m_bytes.fetch_add(entry.size);
                return;
            }
            DWORD error = partial->create();
            if (error != 0) return writeFailed(at, error, "it could not be created");
            if (!writeAll(partial->handle(), bytes.data(), bytes.size(), error))
                return writeFailed(at, error, "writing it failed");
            m_bytes.fetch_add(entry.size);
        } else {
            DWORD error = partial->create();
            if (error != 0) return writeFailed(at, error, "it could not be created");
            std::uint64_t counted = 0;
            const DataCheck check = data.readStreamed(entry, planned.dataStart, [&](const unsigned char* piece, std::size_t length) {
                if (stopping() || !writeAll(partial->handle(), piece, length, error)) return false;
                m_bytes.fetch_add(length);
                counted += length;
                return true;
            });
            if (check == DataCheck::Stopped) {
                if (error != 0) writeFailed(at, error, "writing it failed");
                return;
            }
            if (check != DataCheck::Whole) {
                const ZipProblem found = problemOf(check, planned.name);
                problem(at, found.reason, found.detail);
                m_bytes.fetch_add(entry.size - std::min(entry.size, counted));
                return;
            }
        }
        commit(at, std::move(partial), storedWriteTime(entry, zone), storedAttributes(entry));
    }

    // Dates the whole partial, gives it the attributes its entry keeps, and
    // gives it the target's name, or, for a name that may be an 8.3 alias,
    // leaves it for commitDeferred.
    void commit(std::size_t at, std::unique_ptr<PartialFile> partial, const FILETIME& written, DWORD attributes) {
        FILE_BASIC_INFO basic{};
        basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(ticksOf(written));
        // 0 leaves a new file's attributes as the system made them.
        basic.FileAttributes = attributes == 0 ? 0 : attributes | FILE_ATTRIBUTE_ARCHIVE;
        if (!::SetFileInformationByHandle(partial->handle(), FileBasicInfo, &basic, sizeof basic))
            return problem(at, ZipProblemReason::CannotCreate,
                           "its date could not be set: " + systemText(::GetLastError()));
        if (m_files[at].mayBeAlias) {
            const std::lock_guard<Monitor> lock(m_commits);
            m_deferred.emplace_back(at, std::move(partial));
            return;
        }
        takeName(at, *partial);
    }

    // Names that may be another file's 8.3 alias take their names last, in
    // the archive's order, once every other file is in place: an entry that
    // names a file made earlier by its alias is then always the duplicate,
    // whichever worker was quicker.
    void commitDeferred() {
        std::sort(m_deferred.begin(), m_deferred.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [at, partial] : m_deferred) takeName(at, *partial);
        m_deferred.clear();
    }

    // Gives the whole, dated partial the target's name: in place of an
    // existing file only when replace is on, and never of a file this
    // extraction made.
    void takeName(std::size_t at, PartialFile& partial) {
        const PlannedEntry& planned = m_files[at];
        std::uint64_t number = 0;
        const bool numbered = m_recordMade && fileNumber(partial.handle(), number);
        DWORD error = 0;
        if (m_request.replace) {
            // Under the lock, so that no other worker's file takes the name
            // between the look and the rename.
            const std::lock_guard<Monitor> lock(m_commits);
            if (madeHere(planned.target)) return problem(at, ZipProblemReason::Duplicate);
            // Replacing never takes a read-only file's place, nor a folder's.
            const DWORD attributes = ::GetFileAttributesW(planned.target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return problem(at, ZipProblemReason::Exists, "a folder of that name is there");
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
                return problem(at, ZipProblemReason::ReadOnly);
            error = partial.takeName(planned.target, true);
            if (error == 0 && numbered) m_made.insert(number);
        } else {
            error = partial.takeName(planned.target, false);
            const std::lock_guard<Monitor> lock(m_commits);
            if (error == 0 && numbered) m_made.insert(number);
            // EXISTS only for what was there before the extraction.
            if ((error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && madeHere(planned.target))
                return problem(at, ZipProblemReason::Duplicate);
        }
        if (error == 0) {
            m_results[at].ending = Ending::Extracted;
            return;
        }
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return problem(at, ZipProblemReason::Exists);
        problem(at, ZipProblemReason::CannotCreate, "it could not take its name: " + systemText(error));
    }

    // With the commit lock held: whether target (or the file its 8.3 alias
    // names) is one this extraction made.
    bool madeHere(const std::wstring& target) {
        if (m_made.empty()) return false;
        const UniqueFileHandle existing(::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        std::uint64_t number = 0;
        return existing && fileNumber(existing.get(), number) && m_made.count(number) != 0;
    }

    const InflateFunctions& m_zlib;
    const UnzipRequest& m_request;
    const CentralDirectory& m_directory;
    const std::vector<PlannedEntry>& m_files;
    const std::vector<std::size_t> m_order;  // m_files' indexes in the order they are taken
    const std::wstring m_archive;
    std::vector<FileResult> m_results;  // each written by the one worker of its file

    std::atomic<std::size_t> m_next{0};
    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<std::uint64_t> m_filesDone{0};
    std::atomic<int> m_stop{0};

    Monitor m_monitor;
    Monitor::Condition m_forCaller;  // a worker ended
    Monitor::Condition m_forRoom;    // bytes left the budget, or a stop
    std::size_t m_finished = 0;
    std::uint64_t m_held = 0;  // this extraction's part of the budget's bytes
    MemoryBudget::User m_share;

    // Whether each file's number is kept in m_made: when replacing, and
    // when a name may be an alias of another.
    const bool m_recordMade;
    Monitor m_commits;
    std::set<std::uint64_t> m_made;
    std::vector<std::pair<std::size_t, std::unique_ptr<PartialFile>>> m_deferred;
};

}  // namespace

void extractEntries(const InflateFunctions& zlib, const UnzipRequest& request, const JudgedArchive& judged,
                    unsigned threads, MemoryBudget& budget, ZipOutcome& outcome) {
    outcome.operation = ZipOperation::Unzip;
    outcome.bytesBefore = judged.directory.end.bytesBefore;
    const CentralDirectory& directory = judged.directory;
    const std::wstring root = exactPath(hostPath(request.folder.empty() ? std::string(".") : request.folder));
    std::map<std::wstring, std::wstring, SameFileOrder> folders;
    Plan plan = planExtraction(request, judged, root, folders);
    outcome.chosen = plan.chosen;
    outcome.extracted = plan.extracted;
    if (!request.patterns.empty() && plan.chosen == 0) {
        outcome.status = ZipStatus::NothingMatched;
        return;
    }
    UnzipProgress progress(request.progress, plan.fileBytes + plan.refusedBytes, plan.chosen);
    if (!progress.report(0, 0, true)) {
        outcome.status = ZipStatus::Cancelled;
        return;
    }
    if (holdsReservedLevel(root)) {
        outcome.status = ZipStatus::FolderNotMade;
        return;
    }
    // An entry that declares more than the disk holds free is refused
    // alone; the others go on, and a disk that fills stops them all.
    std::uint64_t free = 0;
    if (freeSpaceFor(root, free) && free < plan.fileBytes) {
        std::vector<PlannedEntry> fitting;
        for (PlannedEntry& file : plan.files) {
            const std::uint64_t size = directory.entries[file.index].size;
            if (size <= free) {
                fitting.push_back(std::move(file));
                continue;
            }
            plan.problems.push_back({file.index, {file.name, ZipProblemReason::NoRoom, {}}});
            plan.refusedBytes += size;
            plan.fileBytes -= size;
        }
        plan.files = std::move(fitting);
    }
    bool existed = false;
    if (makeFolder(root, existed) != 0) {
        outcome.status = ZipStatus::FolderNotMade;
        return;
    }
    // A process killed while it extracted here left its partial files.
    if (existed) removeStalePartialsIn(root);

    // Folders top-down: a key sorts after the keys of the folders above it.
    std::map<std::wstring, DWORD, SameFileOrder> folderErrors;
    std::set<std::wstring, SameFileOrder> madeFolders;
    for (const auto& [key, path] : folders) {
        const std::size_t slash = key.find_last_of(L'\\');
        const auto above = slash == std::wstring::npos ? folderErrors.end() : folderErrors.find(key.substr(0, slash));
        DWORD error = above != folderErrors.end() ? above->second : 0;
        if (error == 0) {
            bool wasThere = false;
            error = makeFolder(path, wasThere);
            if (error == 0 && wasThere) removeStalePartialsIn(path);
            if (error == 0 && !wasThere) madeFolders.insert(key);
        }
        folderErrors[key] = error;
    }
    auto folderError = [&](const std::wstring& key) {
        const auto found = folderErrors.find(key);
        return key.empty() || found == folderErrors.end() ? DWORD{0} : found->second;
    };
    std::vector<const PlannedEntry*> madeFolderEntries;
    for (const PlannedEntry& folder : plan.folders) {
        const DWORD error = folderError(folder.folder);
        if (error != 0) {
            plan.problems.push_back({folder.index, {folder.name, ZipProblemReason::CannotCreate, folderProblemText(error)}});
        } else if (madeFolders.count(folder.folder) != 0) {
            madeFolderEntries.push_back(&folder);
        } else {
            ++outcome.extracted;
        }
    }
    std::vector<PlannedEntry> writable;
    std::uint64_t settled = plan.refusedBytes;
    for (PlannedEntry& file : plan.files) {
        const DWORD error = folderError(file.folder);
        if (error == 0) {
            writable.push_back(std::move(file));
        } else {
            plan.problems.push_back({file.index, {file.name, ZipProblemReason::CannotCreate, folderProblemText(error)}});
            settled += directory.entries[file.index].size;
        }
    }
    const std::uint64_t filesSettled = plan.chosen - writable.size();

    ZipStatus stopped = ZipStatus::None;
    std::uint64_t bytesDone = settled;
    if (!writable.empty()) {
        Extractor extractor(zlib, request, directory, writable, budget);
        extractor.run(threads, progress, settled, filesSettled);
        stopped = extractor.stopped();
        bytesDone += extractor.bytesDone();
        for (std::size_t i = 0; i < writable.size(); ++i) {
            const FileResult& result = extractor.results()[i];
            if (result.ending == Ending::Extracted) ++outcome.extracted;
            if (result.ending == Ending::Problem) plan.problems.push_back({writable[i].index, result.problem});
        }
    }
    // Folders this extraction made take their entries' dates once the files
    // in them are written, which changed them.
    const LocalTimeZone zone;
    for (const PlannedEntry* folder : madeFolderEntries) {
        const DWORD error = dateFolder(folder->target, storedWriteTime(directory.entries[folder->index], zone));
        if (error == 0) {
            ++outcome.extracted;
        } else {
            plan.problems.push_back(
                {folder->index, {folder->name, ZipProblemReason::CannotCreate, "its date could not be set: " + systemText(error)}});
        }
    }
    std::stable_sort(plan.problems.begin(), plan.problems.end(),
                     [](const IndexedProblem& a, const IndexedProblem& b) { return a.index < b.index; });
    for (IndexedProblem& problem : plan.problems) outcome.problems.push_back(std::move(problem.problem));
    if (stopped != ZipStatus::None) {
        outcome.status = stopped;
        return;
    }
    outcome.status = outcome.problems.empty() ? ZipStatus::Written : ZipStatus::Incomplete;
    // Every file is in place: a cancel from the last call changes nothing.
    progress.report(bytesDone, plan.chosen, true);
}

}  // namespace velmor
