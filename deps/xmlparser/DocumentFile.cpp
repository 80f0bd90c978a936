/*
 * Opens a file, checks that it is a disk file and small enough to decode, then reads it into the
 * caller's vector in chunks. A system call that fails has its error code turned into a refusal by
 * unreadable. UniqueFile holds the handle, so an open file is closed on each way out.
 */
#include "DocumentFile.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <new>

namespace xmlparser {

namespace {

struct HandleClose {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueFile = std::unique_ptr<void, HandleClose>;

OpenOutcome unreadable(DWORD error, const std::wstring& path) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return refusal(XPATH_UNREADABLE, "the file does not exist");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return refusal(XPATH_UNREADABLE, "the file is in use by another program");
    case ERROR_ACCESS_DENIED: {
        // Opening a folder this way also fails with access denied; its attributes tell the two
        // cases apart.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return refusal(XPATH_UNREADABLE, "the path names a folder, not a file");
        return refusal(XPATH_UNREADABLE, "reading the file is not permitted");
    }
    default: return refusal(XPATH_UNREADABLE, "the file cannot be read");
    }
}

}  // namespace

OpenOutcome readDocumentFile(const std::wstring& path, std::vector<char>& bytes) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // A failed open gives INVALID_HANDLE_VALUE, which is not null, so the deleter would try to
        // close it unless it is released.
        file.release();
        return unreadable(::GetLastError(), path);
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return refusal(XPATH_UNREADABLE, "the path names no ordinary file");
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size)) return unreadable(::GetLastError(), path);
    // decodeDocument allots a two-byte unit per byte, and this bound keeps that product from
    // overflowing: 536,870,911 bytes in a 32-bit build.
    if (static_cast<unsigned long long>(size.QuadPart) >= static_cast<unsigned long long>(PTRDIFF_MAX) / 4)
        return outOfMemory();
    try {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        // ReadFile counts in a DWORD, so 2.5 GiB is read as 1, 1 and 0.5 GiB.
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!::ReadFile(file.get(), bytes.data() + done, chunk, &read, nullptr)) return unreadable(::GetLastError(), path);
        if (read == 0) break;  // shorter than it was a moment ago
        done += read;
    }
    bytes.resize(done);
    return OpenOutcome();
}

}  // namespace xmlparser
