/*
 * Gives minizip a set of callbacks that write an archive through a Win32 handle and a 256 KiB
 * buffer. The open callback makes a stream, the others receive it back, and close frees it.
 * Gathered bytes always belong at the handle's current position, so reading, seeking and closing
 * flush first, while telling adds their count. The first failure marks the stream for good.
 */
#include "zip/ArchiveFile.h"

#include <memory>
#include <vector>

#include "base/ExactPath.h"
#include "base/Resource.h"

namespace velmor {

namespace {

// ---- the archive's file functions ------------------------------------------------

// An archive file on a Win32 handle. Writes are gathered here: minizip
// writes each field of a header on its own, and every system call is dear
// under Wine.
struct ArchiveStream {
    UniqueFileHandle file;
    std::vector<unsigned char> pending;  // written, not yet handed to the system
    DWORD* writeError = nullptr;         // the caller's, for the first failure
    bool failed = false;

    // Must follow the failed call directly, before another system call changes the thread's last
    // error. An error already in the caller's variable is kept.
    void fail() {
        if (!failed && writeError != nullptr && *writeError == 0) *writeError = ::GetLastError();
        failed = true;
    }

    // WriteFile may take fewer bytes than asked, hence the loop. The buffer is emptied even on
    // failure, and an earlier failure makes this return false with nothing left to write.
    bool flush() {
        std::size_t done = 0;
        while (done < pending.size()) {
            DWORD wrote = 0;
            if (!::WriteFile(file.get(), pending.data() + done, static_cast<DWORD>(pending.size() - done), &wrote,
                             nullptr) ||
                wrote == 0) {
                fail();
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

voidpf openArchive(voidpf opaque, const void* path, int mode) {
    // Owned here until the file is known to be open, so a failed open frees the stream and minizip
    // gets null.
    auto stream = std::make_unique<ArchiveStream>();
    const bool create = (mode & ZLIB_FILEFUNC_MODE_CREATE) != 0;
    const std::wstring exact = exactPath(std::string(static_cast<const char*>(path)));
    stream->file.reset(::CreateFileW(exact.c_str(), create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                     FILE_SHARE_READ, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    stream->writeError = static_cast<DWORD*>(opaque);
    if (create) stream->pending.reserve(kArchiveBuffer);
    // minizip owns the stream from here until it closes it.
    return stream->file ? stream.release() : nullptr;
}

uLong readArchive(voidpf, voidpf stream, void* buffer, uLong size) {
    ArchiveStream& s = *streamOf(stream);
    DWORD done = 0;
    // A failed read marks the stream but leaves writeError alone, as that is kept for writes.
    if (!s.flush() || !::ReadFile(s.file.get(), buffer, size, &done, nullptr)) s.failed = true;
    return done;
}

uLong writeArchive(voidpf, voidpf stream, const void* buffer, uLong size) {
    ArchiveStream& s = *streamOf(stream);
    if (s.failed) return 0;
    // With 262,100 bytes gathered, 100 more would pass 262,144, so the old ones go out first and
    // the 100 start a new batch.
    if (s.pending.size() + size > kArchiveBuffer && !s.flush()) return 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // The buffer is empty by now: it either was so already or has just been flushed, so assign
    // overwrites nothing unwritten.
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
    // With 262,144 bytes on the disk and 30 gathered, the position is 262,174, found without a
    // flush.
    return static_cast<ZPOS64_T>(position.QuadPart) + s.pending.size();
}

long seekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ArchiveStream& s = *streamOf(stream);
    // Gathered bytes belong at the old position; moving first would write them at the new one.
    if (!s.flush()) return -1;
    const DWORD method = origin == ZLIB_FILEFUNC_SEEK_CUR   ? FILE_CURRENT
                         : origin == ZLIB_FILEFUNC_SEEK_END ? FILE_END
                                                            : FILE_BEGIN;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(s.file.get(), distance, nullptr, method) ? 0 : -1;
}

int closeArchive(voidpf, voidpf stream) {
    // Takes back the ownership that the open callback gave away, so the stream is freed however
    // the close ends.
    const std::unique_ptr<ArchiveStream> owned(streamOf(stream));
    const bool flushed = owned->flush();
    // Closed even after a failed flush, so the handle does not leak and the file does not stay
    // locked.
    const bool closed = ::CloseHandle(owned->file.release()) != FALSE;
    if (!closed) owned->fail();
    return flushed && closed && !owned->failed ? 0 : -1;
}

int archiveError(voidpf, voidpf stream) { return streamOf(stream)->failed ? 1 : 0; }

}  // namespace

zlib_filefunc64_def archiveWriteFunctions(DWORD* writeError) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openArchive;
    functions.zread_file = readArchive;
    functions.zwrite_file = writeArchive;
    functions.ztell64_file = tellArchive;
    functions.zseek64_file = seekArchive;
    functions.zclose_file = closeArchive;
    functions.zerror_file = archiveError;
    // minizip passes this pointer to every callback; only openArchive uses it, storing it in the
    // stream for fail.
    functions.opaque = writeError;
    return functions;
}

}  // namespace velmor
