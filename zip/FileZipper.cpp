#include "zip/FileZipper.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/CodePage.h"
#include "base/ExactPath.h"
#include "base/LocalTime.h"
#include "base/ModuleDir.h"
#include "base/PendingFile.h"
#include "base/ReservedNames.h"
#include "zip/ArchiveFile.h"
#include "zip/ArchiveJudgement.h"
#include "zip/ArchiveUpdate.h"
#include "zip/EntryNames.h"
#include "zip/MemoryBudget.h"
#include "zip/NewEntry.h"
#include "zip/SourceFile.h"
#include "zip/ZipFunctions.h"
#include "zip/ZipFunctionTables.h"
#include "zip/WorkerThreads.h"
#include "zip/ZipOutcome.h"
#include "zip/ZipRequest.h"

namespace {

constexpr std::size_t kReadBlock = 8192;
constexpr char kArchiveComment[] = " ";
// ---- sizes ---------------------------------------------------------------------

// The most an archive of these files can take, for the 32-bit zip functions,
// whose file offsets end at 2 GiB; files that cannot be read count as empty.
std::uint64_t largestArchiveSize(const std::vector<std::string>& paths) {
    std::uint64_t total = 22 + sizeof kArchiveComment;
    for (const std::string& path : paths) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        std::uint64_t size = 0;
        if (!path.empty() && ::GetFileAttributesExW(velmor::exactPath(path).c_str(), GetFileExInfoStandard, &data))
            size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        total += 30 + 46 + 2 * path.size() + velmor::deflatedBound(size);
    }
    return total;
}

// ---- statuses -----------------------------------------------------------------

// Why the target cannot take a new archive, or Written when it can.
velmor::ZipStatus targetProblem(const std::string& target) {
    if (target.empty()) return velmor::ZipStatus::NoArchiveNamed;
    if (velmor::endsInReservedName(target)) return velmor::ZipStatus::ReservedName;
    switch (velmor::refusalOf(target)) {
    case velmor::TargetRefusal::Folder: return velmor::ZipStatus::TargetIsFolder;
    case velmor::TargetRefusal::ReadOnly: return velmor::ZipStatus::TargetReadOnly;
    case velmor::TargetRefusal::InUse: return velmor::ZipStatus::TargetInUse;
    case velmor::TargetRefusal::None: break;
    }
    return velmor::ZipStatus::Written;
}

// The status of a failure to create, write or put the archive in place.
velmor::ZipStatus writeFailure(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return velmor::ZipStatus::DiskFull;
    case ERROR_PATH_NOT_FOUND: return velmor::ZipStatus::NoFolder;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return velmor::ZipStatus::TargetInUse;
    default: return velmor::ZipStatus::WriteFailed;
    }
}

}  // namespace

FileZipper::FileZipper() : DLLloader(std::string()), m_bReady(0) { init(); }

FileZipper::~FileZipper() {
    // Before the base frees the library the table points into.
    velmor::ZipFunctionTables::drop(this);
}

void FileZipper::init() {
    // Only a full path in our own folder: a bare name would be searched for
    // along the search order, where any folder could plant a ZLIB.DLL.
    if (g_sModuleDir.empty()) {
        unload();
    } else {
        load(g_sModuleDir + velmor::kZipLibraryName);
    }
    velmor::ZipFunctionTables::resolve(this, *this);
    m_bReady = velmor::ZipFunctionTables::of(this).complete() ? 1 : 0;
}

// The entry's name for the classic functions, which take no UTF-8 flag:
// the listed name in the code page it came in.
std::string FileZipper::entryNameOf(const std::string& path) {
    return velmor::wideToAnsi(velmor::entryName(velmor::utf8ToWide(path)));
}

int FileZipper::openEntry(void* archive, const std::string& path, const velmor::OpenedFile& file, bool wide,
                          bool raw, const velmor::LocalTimeZone& zone) {
    const velmor::ZipFunctions& zip = velmor::ZipFunctionTables::of(this);
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    if (!wide) {
        // The five classic functions: the listed name, no extra fields.
        info.tmz_date = velmor::entryDate(file.readable ? &file.written : nullptr, zone);
        const std::string name = entryNameOf(path);
        return zip.zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION);
    }
    const velmor::NewEntry entry = velmor::newEntryFor(path, file, raw, zone);
    info.tmz_date = entry.date;
    info.internal_fa = entry.internalAttributes;
    const auto extraSize = static_cast<uInt>(entry.extra.size());
    return zip.zipOpenNewFileInZip4_64(archive, entry.name.c_str(), &info, entry.extra.data(), extraSize,
                                       entry.extra.data(), extraSize, nullptr, static_cast<int>(entry.method),
                                       Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, velmor::kVersionMadeBy, entry.flags,
                                       entry.zip64 ? 1 : 0);
}

int FileZipper::writeEntries(void* archive, const velmor::ZipRequest& request, bool wide,
                             velmor::ZipProgress& progress, std::vector<velmor::ZipProblem>& problems) {
    const velmor::ZipFunctions& zip = velmor::ZipFunctionTables::of(this);
    const zipFile handle = archive;
    int result = ZIP_OK;
    std::vector<char> buffer(kReadBlock);
    const velmor::LocalTimeZone zone;
    for (std::size_t index = 0; index < request.paths.size(); ++index) {
        const std::string& path = request.paths[index];
        velmor::SourceFile source(path);
        result = openEntry(handle, path, source.opened(), wide, false, zone);
        if (result != ZIP_OK) break;
        // A file that cannot be read, or stops being readable, gives what
        // was read of it: an empty entry when nothing was.
        bool going = true;
        for (std::size_t read; result == ZIP_OK && going && (read = source.read(buffer.data(), buffer.size())) > 0;) {
            result = zip.zipWriteInFileInZip(handle, buffer.data(), static_cast<unsigned>(read));
            going = progress.read(read);
        }
        const int closed = zip.zipCloseFileInZip(handle);
        if (result == ZIP_OK) result = closed;
        if (!going || result != ZIP_OK) break;
        if (!source.opened().readable) {
            problems.push_back({path, source.opened().problem, {}});
        } else if (!source.readWhole() || !request.asListed(index, source.bytesRead())) {
            problems.push_back({path, velmor::ZipProblemReason::ChangedSize, {}});
        }
        if (!progress.fileDone(source.bytesRead())) break;
    }
    return result;
}

int FileZipper::writeDeflatedEntries(void* archive, const velmor::ZipRequest& request, unsigned threads,
                                     velmor::ZipProgress& progress, std::vector<velmor::ZipProblem>& problems) {
    const velmor::ZipFunctions& zip = velmor::ZipFunctionTables::of(this);
    const zipFile handle = archive;
    const int count = static_cast<int>(request.paths.size());
    velmor::ParallelDeflater deflater(zip.crc, request.paths.data(), count, threads, velmor::MemoryBudget::workers());
    const velmor::LocalTimeZone zone;
    std::vector<unsigned char> piece;
    for (int i = 0; i < count; ++i) {
        const std::string& path = request.paths[static_cast<std::size_t>(i)];
        velmor::OpenedFile file;
        if (!deflater.opened(i, file)) return ZIP_INTERNALERROR;
        int result = openEntry(handle, path, file, true, true, zone);
        std::uint64_t done = 0;
        while (result == ZIP_OK && deflater.nextPiece(i, piece)) {
            result = zip.zipWriteInFileInZip(handle, piece.data(), static_cast<unsigned>(piece.size()));
            // The deflater tells the data written so far.
            const std::uint64_t now = deflater.size(i);
            if (!progress.read(now - done)) return ZIP_OK;
            done = now;
        }
        if (result == ZIP_OK && deflater.failed()) result = ZIP_INTERNALERROR;
        if (result == ZIP_OK) result = zip.zipCloseFileInZipRaw64(handle, deflater.size(i), deflater.crc(i));
        if (result != ZIP_OK) return result;
        if (!file.readable) {
            problems.push_back({path, file.problem, {}});
        } else if (!deflater.whole(i) || !request.asListed(static_cast<std::size_t>(i), deflater.size(i))) {
            problems.push_back({path, velmor::ZipProblemReason::ChangedSize, {}});
        }
        if (!progress.fileDone(deflater.size(i))) return ZIP_OK;
    }
    return ZIP_OK;
}

int FileZipper::writeWithZipLibrary(const velmor::ZipRequest& request, const std::string& path,
                                    velmor::ZipProgress& progress, std::vector<velmor::ZipProblem>& problems,
                                    DWORD& writeError) {
    const velmor::ZipFunctions& zip = velmor::ZipFunctionTables::of(this);
    const bool wide = zip.has64();
    zlib_filefunc64_def files = velmor::archiveWriteFunctions(&writeError);
    zipFile handle = wide ? zip.zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &files)
                          : zip.zipOpen(velmor::wideToAnsi(velmor::utf8ToWide(path)).c_str(), APPEND_STATUS_CREATE);
    if (handle == nullptr) {
        writeError = 0;
        return ZIP_ERRNO;
    }
    int result = ZIP_OK;
    if (progress.start())
        result = wide && zip.hasParallel()
                     ? writeDeflatedEntries(handle, request, velmor::workerThreads(), progress, problems)
                     : writeEntries(handle, request, wide, progress, problems);
    // With the test, the last call comes once the archive was read back.
    if (result == ZIP_OK && !progress.cancelled() && !request.testBeforeReplace) progress.finish();
    const int closed = zip.zipClose(handle, kArchiveComment);
    return result == ZIP_OK ? closed : result;
}

int FileZipper::zipFiles(const std::string& archive, int count, const std::string* paths) {
    velmor::ZipRequest request;
    request.archive = velmor::fromHost(archive.c_str());
    if (count > 0 && paths != nullptr)
        for (int i = 0; i < count; ++i) request.paths.push_back(velmor::fromHost(paths[i].c_str()));
    velmor::ZipOutcome outcome;
    return zip(request, outcome);
}

int FileZipper::zip(const velmor::ZipRequest& request, velmor::ZipOutcome& outcome) {
    using velmor::ZipStatus;
    outcome = velmor::ZipOutcome();
    const velmor::ZipFunctions& zip = velmor::ZipFunctionTables::of(this);
    if (request.archive.empty()) {
        outcome.status = ZipStatus::NoArchiveNamed;
        return ZIP_ERRNO;
    }
    if (m_bReady != 1 || !zip.complete()) {
        outcome.status = ZipStatus::NoZipLibrary;
        return 1;
    }
    const bool wide = zip.has64();
    if (!wide && largestArchiveSize(request.paths) >= 0x7FFFFFFFull) {
        outcome.status = ZipStatus::TooLarge;
        return ZIP_BADZIPFILE;
    }
    outcome.status = targetProblem(request.archive);
    if (outcome.status != ZipStatus::Written) return ZIP_ERRNO;
    // An archive at the target that is to stay what it holds: judged, and
    // refused whole, before anything is written.
    std::optional<velmor::ArchiveUpdate> update;
    if (velmor::ArchiveUpdate::applies(request)) {
        if (!zip.hasParallel()) {
            outcome.status = ZipStatus::NoZipLibrary;
            return ZIP_ERRNO;
        }
        update.emplace(request);
        if (update->status() != ZipStatus::Written) {
            outcome.status = update->status();
            outcome.problems = update->damaged();
            return ZIP_ERRNO;
        }
    }

    // Written beside the target, which it replaces only when complete; an
    // update that would write the archive there again leaves it alone.
    const bool kept = update && update->keepsArchive();
    std::optional<velmor::PendingFile> pending;
    if (!kept) {
        pending.emplace(request.archive);
        if (!pending->isCreated()) {
            outcome.status = writeFailure(pending->error());
            return ZIP_ERRNO;
        }
    }
    const std::string& written = kept ? request.archive : pending->path();
    // The first failure decides; after it nothing more is written.
    velmor::ZipProgress progress(request.progress, update ? update->sizes() : request.sizes,
                                 request.testBeforeReplace);
    DWORD writeError = 0;
    int result = ZIP_OK;
    if (update) {
        if (progress.start()) {
            if (kept) {
                update->reportKept(progress);
            } else {
                result = update->write(written, zip.crc, progress, outcome.problems, writeError);
            }
        }
        // With the test, the last call comes once the archive was read back.
        if (result == ZIP_OK && !progress.cancelled() && !request.testBeforeReplace) progress.finish();
    } else {
        result = writeWithZipLibrary(request, written, progress, outcome.problems, writeError);
    }
    if (progress.cancelled()) {
        outcome.status = ZipStatus::Cancelled;
        return ZIP_ERRNO;
    }
    if (result != ZIP_OK) {
        outcome.status = writeError != 0 ? writeFailure(writeError) : ZipStatus::WriteFailed;
        return result < 0 ? result : ZIP_INTERNALERROR;
    }
    if (request.testBeforeReplace) {
        // Read back as any reader will: from its directory on.
        velmor::JudgedArchive judged;
        std::vector<velmor::ZipProblem> damaged;
        progress.beginReadBack();
        ZipStatus tested = velmor::statusOf(velmor::judgeArchive(written, judged));
        if (tested == ZipStatus::Written) tested = readBack(judged, progress, damaged, update.has_value());
        if (tested == ZipStatus::Written && !progress.finish()) tested = ZipStatus::Cancelled;
        if (tested != ZipStatus::Written) {
            const bool cancelled = tested == ZipStatus::Cancelled;
            outcome.status =
                cancelled || tested == ZipStatus::NoMemory || tested == ZipStatus::NoUnzipLibrary ? tested
                                                                                                   : ZipStatus::TestFailed;
            outcome.problems = cancelled ? std::vector<velmor::ZipProblem>() : std::move(damaged);
            return ZIP_ERRNO;
        }
    }
    if (update) update->release();
    if (pending && !pending->commit()) {
        outcome.status = writeFailure(pending->error());
        return ZIP_ERRNO;
    }
    if (update) update->count(outcome);
    const bool empty = request.paths.empty() && (!update || outcome.copied == 0);
    outcome.status = empty                       ? ZipStatus::NothingToZip
                     : outcome.problems.empty()  ? ZipStatus::Written
                                                 : ZipStatus::Incomplete;
    return 1;
}

int FileZipper::checkAndReplaceRoot(const std::string& source, std::string& entry) {
    // Walked in UTF-8, where no byte of a character is a ':' or a '\\'.
    std::string name = velmor::fromHost(source.c_str());
    const std::size_t marker = name.find(":\\");
    if (marker == std::string::npos) {
        entry = source;
        return 1;
    }
    // No entry may name an absolute path, which an extracting tool could
    // write outside its target folder: drop every root at the front.
    name = name.substr(marker + 2);
    for (std::size_t root; (root = velmor::driveRootLength(name)) > 0;) name = name.substr(root);
    entry = velmor::toHost(name);
    return 0;
}
