#include "zip/FileZipper.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/CodePage.h"
#include "base/ExportLock.h"
#include "base/LocalTime.h"
#include "base/ModuleDir.h"
#include "base/Resource.h"
#include "zip.h"
#include "zip/ParallelDeflate.h"

struct FileZipper::EntryPoints {
    decltype(&::zipOpen) zipOpen = nullptr;
    decltype(&::zipOpenNewFileInZip) zipOpenNewFileInZip = nullptr;
    decltype(&::zipWriteInFileInZip) zipWriteInFileInZip = nullptr;
    decltype(&::zipCloseFileInZip) zipCloseFileInZip = nullptr;
    decltype(&::zipClose) zipClose = nullptr;
    // The 64-bit forms, where the library has them: archives past 2 GiB,
    // entries of 4 GiB and more, names flagged as UTF-8.
    decltype(&::zipOpen2_64) zipOpen2_64 = nullptr;
    decltype(&::zipOpenNewFileInZip4_64) zipOpenNewFileInZip4_64 = nullptr;
    // Raw mode and zlib's own functions, for deflating on worker threads.
    decltype(&::zipCloseFileInZipRaw64) zipCloseFileInZipRaw64 = nullptr;
    velmor::DeflateFunctions deflate;

    bool complete() const {
        return zipOpen && zipOpenNewFileInZip && zipWriteInFileInZip && zipCloseFileInZip && zipClose;
    }
    bool has64() const { return zipOpen2_64 && zipOpenNewFileInZip4_64; }
    bool hasParallel() const { return has64() && zipCloseFileInZipRaw64 && deflate.complete(); }
};

FileZipper::EntryPoints FileZipper::s_entryPoints;

namespace {

constexpr char kZipLibrary[] = "ZLIB.DLL";
constexpr std::size_t kReadBlock = 8192;
constexpr char kArchiveComment[] = " ";
// General-purpose flag bit 11: the entry's name is UTF-8.
constexpr uLong kUtf8NameFlag = 0x800;
// minizip's own setting for entries written without one.
constexpr uLong kVersionMadeBy = 0;
// The bytes the workers may hold, read or deflated and not yet written.
constexpr std::size_t kZipMemoryBudget = 128u << 20;
// Past this many threads zipping got no faster under Wine (every file open
// goes through the wine server); VELMOR_ZIP_THREADS may ask for more.
constexpr unsigned kDefaultThreadCap = 8;

// VELMOR_ZIP_THREADS, else the processors, at most kDefaultThreadCap; 1 is
// the sequential path.
unsigned zipThreads() {
    char value[16];
    const DWORD length = ::GetEnvironmentVariableA("VELMOR_ZIP_THREADS", value, sizeof value);
    if (length > 0 && length < sizeof value) {
        const long asked = std::strtol(value, nullptr, 10);
        if (asked >= 1) return static_cast<unsigned>(asked < 64 ? asked : 64);
    }
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    return system.dwNumberOfProcessors < 1 ? 1 : std::min<unsigned>(system.dwNumberOfProcessors, kDefaultThreadCap);
}

// Fills slot with the entry point of that name, or null.
template <typename F>
void resolve(const DLLloader& loader, const char* name, F& slot) {
    slot = reinterpret_cast<F>(loader.getProc(name));
}

// ---- entry names ---------------------------------------------------------------

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The name without leading separators and without "." and ".." levels, which
// a naive extractor would follow out of its target folder; empty levels go
// too. Each kept level keeps the separator that followed it.
std::string withoutEscapingLevels(const std::string& name) {
    std::string kept;
    std::size_t begin = 0;
    while (begin < name.size()) {
        std::size_t end = begin;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string level = name.substr(begin, end - begin);
        if (!level.empty() && level != "." && level != "..") {
            kept += level;
            if (end < name.size()) kept += name[end];
        }
        begin = end + 1;
    }
    while (!kept.empty() && isSeparator(kept.back())) kept.pop_back();
    return kept;
}

bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c > 127) return false;
    return true;
}

// ---- entry dates ---------------------------------------------------------------

// A local time as minizip's record takes it, clamped to what a DOS date can
// hold (1980 to 2107); an unknown time is 1980-01-01 00:00:00.
tm_zip entryDate(const FILETIME* written, const velmor::LocalTimeZone& zone) {
    tm_zip date{};
    date.tm_year = 1980;
    date.tm_mday = 1;
    SYSTEMTIME local;
    if (written == nullptr || !zone.toLocalSystemTime(*written, local) || local.wYear < 1980) return date;
    if (local.wYear > 2107) {
        date.tm_year = 2107;
        date.tm_mon = 11;
        date.tm_mday = 31;
        date.tm_hour = 23;
        date.tm_min = 59;
        date.tm_sec = 58;
        return date;
    }
    date.tm_sec = local.wSecond;
    date.tm_min = local.wMinute;
    date.tm_hour = local.wHour;
    date.tm_mday = local.wDay;
    date.tm_mon = local.wMonth - 1u;
    date.tm_year = local.wYear;
    return date;
}

// ---- sizes ---------------------------------------------------------------------

// The most bytes deflate makes of size bytes (its worst case is a little
// larger than the data).
std::uint64_t deflatedBound(std::uint64_t size) { return size + (size >> 12) + (size >> 14) + (size >> 25) + 13; }

// Whether an entry of size bytes may need 64-bit sizes.
bool needsZip64(std::uint64_t size) { return deflatedBound(size) >= 0xFFFFFFFFull; }

// The most an archive of these files can take, for the 32-bit zip functions,
// whose file offsets end at 2 GiB; files that cannot be read count as empty.
std::uint64_t largestArchiveSize(int count, const std::string* paths) {
    std::uint64_t total = 22 + sizeof kArchiveComment;
    for (int i = 0; i < count; ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        std::uint64_t size = 0;
        if (::GetFileAttributesExA(paths[i].c_str(), GetFileExInfoStandard, &data))
            size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        total += 30 + 46 + 2 * paths[i].size() + deflatedBound(size);
    }
    return total;
}

// ---- the source file -----------------------------------------------------------

// One listed file, opened once for its date, its size and its data.
class SourceFile {
public:
    explicit SourceFile(const std::string& path) : m_file(velmor::openListedFile(path, m_opened)) {}

    bool isOpen() const { return static_cast<bool>(m_file); }
    const velmor::OpenedFile& opened() const { return m_opened; }
    // The size when the entry began: no more is read, so a file that grows
    // meanwhile (the archive itself, when it is listed) still ends.
    std::uint64_t size() const { return m_opened.size; }
    // Up to capacity bytes of what is left; 0 at the end or on a read error.
    std::size_t read(char* buffer, std::size_t capacity) {
        if (!isOpen() || m_read >= m_opened.size) return 0;
        const std::uint64_t left = m_opened.size - m_read;
        const DWORD wanted = static_cast<DWORD>(left < capacity ? left : capacity);
        DWORD got = 0;
        if (!::ReadFile(m_file.get(), buffer, wanted, &got, nullptr)) return 0;
        m_read += got;
        return got;
    }

private:
    velmor::OpenedFile m_opened;  // before m_file, which is opened into it
    velmor::UniqueFileHandle m_file;
    std::uint64_t m_read = 0;
};

// ---- the archive file ----------------------------------------------------------

// The archive file as minizip's 64-bit file functions see it, on a Win32
// handle: minizip's own stdio functions cut seek offsets to 32 bits on
// Windows, which breaks every archive past 2 GiB. Writes are gathered here:
// minizip writes each field of a header on its own, and every system call is
// dear under Wine.
struct ArchiveStream {
    velmor::UniqueFileHandle file;
    std::vector<unsigned char> pending;  // written, not yet handed to the system
    bool failed = false;

    bool flush() {
        std::size_t done = 0;
        while (done < pending.size()) {
            DWORD wrote = 0;
            if (!::WriteFile(file.get(), pending.data() + done, static_cast<DWORD>(pending.size() - done), &wrote,
                             nullptr) ||
                wrote == 0) {
                failed = true;
                break;
            }
            done += wrote;
        }
        pending.clear();
        return !failed;
    }
};

constexpr std::size_t kArchiveBuffer = 256 * 1024;

ArchiveStream* streamOf(voidpf stream) { return static_cast<ArchiveStream*>(stream); }

voidpf openArchive(voidpf, const void* path, int mode) {
    if (!(mode & ZLIB_FILEFUNC_MODE_CREATE)) return nullptr;  // archives are always new
    auto stream = std::make_unique<ArchiveStream>();
    stream->file.reset(::CreateFileA(static_cast<const char*>(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    stream->pending.reserve(kArchiveBuffer);
    // minizip owns the stream from here until it closes it.
    return stream->file ? stream.release() : nullptr;
}

uLong readArchive(voidpf, voidpf stream, void* buffer, uLong size) {
    ArchiveStream& s = *streamOf(stream);
    DWORD done = 0;
    if (!s.flush() || !::ReadFile(s.file.get(), buffer, size, &done, nullptr)) s.failed = true;
    return done;
}

uLong writeArchive(voidpf, voidpf stream, const void* buffer, uLong size) {
    ArchiveStream& s = *streamOf(stream);
    if (s.failed) return 0;
    if (s.pending.size() + size > kArchiveBuffer && !s.flush()) return 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (size >= kArchiveBuffer) {
        s.pending.assign(bytes, bytes + size);
        return s.flush() ? size : 0;
    }
    s.pending.insert(s.pending.end(), bytes, bytes + size);
    return size;
}

ZPOS64_T tellArchive(voidpf, voidpf stream) {
    ArchiveStream& s = *streamOf(stream);
    LARGE_INTEGER position{};
    LARGE_INTEGER none{};
    if (!::SetFilePointerEx(s.file.get(), none, &position, FILE_CURRENT)) return ~ZPOS64_T{0};
    return static_cast<ZPOS64_T>(position.QuadPart) + s.pending.size();
}

long seekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ArchiveStream& s = *streamOf(stream);
    if (!s.flush()) return -1;
    const DWORD method = origin == ZLIB_FILEFUNC_SEEK_CUR   ? FILE_CURRENT
                         : origin == ZLIB_FILEFUNC_SEEK_END ? FILE_END
                                                            : FILE_BEGIN;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(s.file.get(), distance, nullptr, method) ? 0 : -1;
}

int closeArchive(voidpf, voidpf stream) {
    const std::unique_ptr<ArchiveStream> owned(streamOf(stream));
    const bool flushed = owned->flush();
    const bool closed = ::CloseHandle(owned->file.release()) != FALSE;
    return flushed && closed && !owned->failed ? 0 : -1;
}

int archiveError(voidpf, voidpf stream) { return streamOf(stream)->failed ? 1 : 0; }

zlib_filefunc64_def archiveFileFunctions() {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openArchive;
    functions.zread_file = readArchive;
    functions.zwrite_file = writeArchive;
    functions.ztell64_file = tellArchive;
    functions.zseek64_file = seekArchive;
    functions.zclose_file = closeArchive;
    functions.zerror_file = archiveError;
    return functions;
}

// ---- the archive being written -------------------------------------------------

// A new, empty file beside the target that the archive is written into and
// that takes the target's place only when the archive is complete; removed
// otherwise. A zip that is killed leaves at most this file, whose name says
// what it is.
class PendingArchive {
public:
    explicit PendingArchive(const std::string& target) : m_target(target) {
        const std::size_t slash = target.find_last_of("\\/");
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string tag = ".velmor-partial-" + std::to_string(::GetCurrentProcessId()) + "-";
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            const std::string suffix = tag + std::to_string(++s_serial);
            // A name too long for the system gets the short form.
            std::string path = target + suffix;
            if (path.size() >= MAX_PATH) path = folder + "velmor" + suffix;
            const velmor::UniqueFileHandle created(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
            if (created) {
                m_path = path;
                return;
            }
            if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) return;
        }
    }
    ~PendingArchive() {
        if (!m_path.empty()) ::DeleteFileA(m_path.c_str());
    }
    PendingArchive(const PendingArchive&) = delete;
    PendingArchive& operator=(const PendingArchive&) = delete;

    bool isCreated() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }

    // Puts the finished archive on the disk and in the target's place.
    bool commit() {
        {
            const velmor::UniqueFileHandle written(::CreateFileA(m_path.c_str(), GENERIC_WRITE,
                                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!written || !::FlushFileBuffers(written.get())) return false;
        }
        if (!::MoveFileExA(m_path.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return false;
        m_path.clear();
        return true;
    }

private:
    static unsigned s_serial;
    std::string m_target;
    std::string m_path;
};

unsigned PendingArchive::s_serial = 0;

}  // namespace

FileZipper::FileZipper() : DLLloader(std::string()), m_bReady(0) {
    // The members are exports too: the shared slots are touched under the
    // export lock only.
    const velmor::ExportGuard guard;
    s_entryPoints = EntryPoints();
    init();
}

FileZipper::~FileZipper() = default;

void FileZipper::init() {
    const velmor::ExportGuard guard;
    // Only a full path in our own folder: a bare name would be searched for
    // along the search order, where any folder could plant a ZLIB.DLL.
    if (g_sModuleDir.empty()) {
        unload();
    } else {
        load(g_sModuleDir + kZipLibrary);
    }
    EntryPoints& e = s_entryPoints;
    resolve(*this, "zipOpen", e.zipOpen);
    resolve(*this, "zipOpenNewFileInZip", e.zipOpenNewFileInZip);
    resolve(*this, "zipWriteInFileInZip", e.zipWriteInFileInZip);
    resolve(*this, "zipCloseFileInZip", e.zipCloseFileInZip);
    resolve(*this, "zipClose", e.zipClose);
    resolve(*this, "zipOpen2_64", e.zipOpen2_64);
    resolve(*this, "zipOpenNewFileInZip4_64", e.zipOpenNewFileInZip4_64);
    resolve(*this, "zipCloseFileInZipRaw64", e.zipCloseFileInZipRaw64);
    e.deflate.resolve([this](const char* name, auto& slot) { resolve(*this, name, slot); });
    m_bReady = s_entryPoints.complete() ? 1 : 0;
}

// The entry's name and general-purpose flags: checkAndReplaceRoot, no
// escaping levels, UTF-8 when it holds bytes above 127 and the library can
// flag it.
std::string FileZipper::entryNameOf(const std::string& path, bool flagUtf8, uLong& flags) {
    std::string name;
    checkAndReplaceRoot(path, name);
    name = withoutEscapingLevels(name);
    flags = 0;
    if (flagUtf8 && !isAscii(name)) {
        const std::string utf8 = velmor::ansiToUtf8(name);
        if (!utf8.empty()) {
            flags = kUtf8NameFlag;
            return utf8;
        }
    }
    return name;
}

int FileZipper::openEntry(void* archive, const std::string& path, const velmor::OpenedFile& file, bool wide,
                          bool raw, const velmor::LocalTimeZone& zone) {
    const EntryPoints& zip = s_entryPoints;
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.tmz_date = entryDate(file.readable ? &file.written : nullptr, zone);
    // Raw mode leaves the text bit to us: zlib's verdict, as when minizip
    // deflates (only the workers give one).
    info.internal_fa = file.text ? Z_TEXT : 0;
    uLong flags = 0;
    const std::string name = entryNameOf(path, wide, flags);
    if (!wide)
        return zip.zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION);
    return zip.zipOpenNewFileInZip4_64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy, flags,
                                       needsZip64(file.size) ? 1 : 0);
}

int FileZipper::writeEntries(void* archive, int count, const std::string* paths, bool wide) {
    const EntryPoints& zip = s_entryPoints;
    const zipFile handle = archive;
    int result = ZIP_OK;
    std::vector<char> buffer(kReadBlock);
    const velmor::LocalTimeZone zone;
    for (int i = 0; i < count && result == ZIP_OK; ++i) {
        SourceFile source(paths[i]);
        result = openEntry(handle, paths[i], source.opened(), wide, false, zone);
        if (result != ZIP_OK) break;
        // A file that cannot be read, or stops being readable, gives what
        // was read of it: an empty entry when nothing was.
        for (std::size_t read; result == ZIP_OK && (read = source.read(buffer.data(), buffer.size())) > 0;)
            result = zip.zipWriteInFileInZip(handle, buffer.data(), static_cast<unsigned>(read));
        const int closed = zip.zipCloseFileInZip(handle);
        if (result == ZIP_OK) result = closed;
    }
    return result;
}

int FileZipper::writeDeflatedEntries(void* archive, int count, const std::string* paths, unsigned threads) {
    const EntryPoints& zip = s_entryPoints;
    const zipFile handle = archive;
    velmor::ParallelDeflater deflater(zip.deflate, paths, count, threads, kZipMemoryBudget);
    const velmor::LocalTimeZone zone;
    std::vector<unsigned char> piece;
    for (int i = 0; i < count; ++i) {
        velmor::OpenedFile file;
        if (!deflater.opened(i, file)) return ZIP_INTERNALERROR;
        int result = openEntry(handle, paths[i], file, true, true, zone);
        while (result == ZIP_OK && deflater.nextPiece(i, piece))
            result = zip.zipWriteInFileInZip(handle, piece.data(), static_cast<unsigned>(piece.size()));
        if (result == ZIP_OK && deflater.failed()) result = ZIP_INTERNALERROR;
        if (result == ZIP_OK) result = zip.zipCloseFileInZipRaw64(handle, deflater.size(i), deflater.crc(i));
        if (result != ZIP_OK) return result;
    }
    return ZIP_OK;
}

int FileZipper::zipFiles(const std::string& archive, int count, const std::string* paths) {
    const velmor::ExportGuard guard;
    // The slots are shared: another object's construction may have emptied
    // them since this one became ready.
    if (m_bReady != 1 || !s_entryPoints.complete()) return 1;
    const EntryPoints& zip = s_entryPoints;
    const bool wide = zip.has64();
    if (!wide && largestArchiveSize(count, paths) >= 0x7FFFFFFFull) return ZIP_BADZIPFILE;

    PendingArchive pending(archive);
    if (!pending.isCreated()) return ZIP_ERRNO;
    zlib_filefunc64_def files = archiveFileFunctions();
    zipFile handle = wide ? zip.zipOpen2_64(pending.path().c_str(), APPEND_STATUS_CREATE, nullptr, &files)
                          : zip.zipOpen(pending.path().c_str(), APPEND_STATUS_CREATE);
    if (handle == nullptr) return ZIP_ERRNO;

    // The first failure decides; after it nothing more is written.
    const unsigned threads = zipThreads();
    int result = wide && threads > 1 && zip.hasParallel() ? writeDeflatedEntries(handle, count, paths, threads)
                                                          : writeEntries(handle, count, paths, wide);
    const int closed = zip.zipClose(handle, kArchiveComment);
    if (result == ZIP_OK) result = closed;
    if (result != ZIP_OK) return result < 0 ? result : ZIP_INTERNALERROR;
    return pending.commit() ? 1 : ZIP_ERRNO;
}

namespace {

bool beginsWithDriveRoot(const std::string& name) {
    return name.size() >= 3 && name[1] == ':' && name[2] == '\\';
}

}  // namespace

int FileZipper::checkAndReplaceRoot(const std::string& source, std::string& entry) {
    entry = source;
    const std::size_t marker = entry.find(":\\");
    if (marker == std::string::npos) return 1;
    // No entry may name an absolute path, which an extracting tool could
    // write outside its target folder: drop every root at the front.
    entry = entry.substr(marker + 2);
    while (beginsWithDriveRoot(entry)) entry = entry.substr(3);
    return 0;
}
