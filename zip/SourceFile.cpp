#include "zip/SourceFile.h"

#include "base/ExactPath.h"

namespace velmor {

namespace {

// Why path could not be opened, from the open's error.
ZipProblemReason reasonOfFailedOpen(const std::wstring& path, DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ZipProblemReason::Vanished;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ZipProblemReason::Vanished;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ZipProblemReason::IsFolder;
    return ZipProblemReason::CannotOpen;
}

// Whether the file has data at offset: a file that grew, or one whose size
// says nothing of its data (a /proc file under Wine shows 0).
bool hasDataAt(HANDLE file, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    char probe = 0;
    DWORD got = 0;
    return ::ReadFile(file, &probe, 1, &got, &at) && got == 1;
}

}  // namespace

UniqueFileHandle openListedFile(const std::string& path, OpenedFile& file) {
    file = OpenedFile();
    if (path.empty()) return UniqueFileHandle();
    // Exactly the file the name names: "report." is not "report".
    const std::wstring exact = exactPath(path);
    UniqueFileHandle handle(::CreateFileW(exact.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle) {
        file.problem = reasonOfFailedOpen(exact, ::GetLastError());
        return UniqueFileHandle();
    }
    // A pipe or a device would give endless or no data.
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) {
        file.problem = ZipProblemReason::NotAFile;
        return UniqueFileHandle();
    }
    // GetFileTime and GetFileSizeEx: GetFileInformationByHandle costs three
    // times the whole open under Wine.
    LARGE_INTEGER size;
    if (!::GetFileTime(handle.get(), &file.created, &file.accessed, &file.written) || !::GetFileSizeEx(handle.get(), &size)) {
        file = OpenedFile();
        return UniqueFileHandle();
    }
    file.readable = true;
    file.size = static_cast<std::uint64_t>(size.QuadPart);
    return handle;
}


std::size_t SourceFile::read(char* buffer, std::size_t capacity) {
    if (!isOpen() || m_read >= m_opened.size) {
        // Once, at the end: does the file go on past where it was to end?
        if (isOpen() && m_read == m_opened.size && !m_probed) {
            m_probed = true;
            m_goesOn = hasDataAt(m_file.get(), m_read);
        }
        return 0;
    }
    const std::uint64_t left = m_opened.size - m_read;
    const DWORD wanted = static_cast<DWORD>(left < capacity ? left : capacity);
    DWORD got = 0;
    if (!::ReadFile(m_file.get(), buffer, wanted, &got, nullptr)) return 0;
    m_read += got;
    return got;
}

}  // namespace velmor
