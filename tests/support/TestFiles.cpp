/*
 * Creates, reads, inspects and removes the files that tests work on. Helpers that prepare
 * something mostly throw std::runtime_error on failure, while queries report it in their result.
 * Removal never throws: TempDir's destructor calls removeTree, which turns the path into its
 * extended form and retries a recursive wide-character delete.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/CodePage.h"
#include "base/Resource.h"

// The folder's name is a valid 8.3 name ("V" and seven hexadecimal digits),
// so that it is its own short name: Wine makes up short names from a 15-bit
// hash of the long one, and with hundreds of folders side by side two of them
// share one, and a path through it resolves to the wrong folder.
TempDir::TempDir() {
    static unsigned counter = 0;
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // Process id, tick count and counter spread the starting names of parallel processes and of
    // successive folders; the loop settles any clash that remains.
    unsigned name = (GetCurrentProcessId() * 2654435761u) ^ (GetTickCount() * 40503u) ^ (++counter * 97u);
    for (;; ++name) {
        char folder[16];
        // The mask keeps 28 bits, which is seven hexadecimal digits: 0x12345678 gives V2345678.
        std::snprintf(folder, sizeof folder, "V%07X", name & 0xFFFFFFFu);
        m_path = std::string(base) + folder;
        // Creating the folder is also the test for a free name, so two processes can't both take
        // it. Only an existing name leads to the next one.
        if (CreateDirectoryA(m_path.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create " + m_path);
    }
    m_path += '\\';
}

// The closing backslash goes, because removeWideTree adds its own before each child name.
TempDir::~TempDir() { removeTree(m_path.substr(0, m_path.size() - 1)); }

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that can't be opened gives an empty string here, unlike the wide overload.
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::wstring& path, const std::string& content) {
    const velmor::UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr))
        throw std::runtime_error("cannot write " + velmor::wideToUtf8(path));
}

std::string readFile(const std::wstring& path) {
    const velmor::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return "<missing>";
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
    return content;
}

void makeDir(const std::string& path) {
    if (!CreateDirectoryA(path.c_str(), nullptr)) throw std::runtime_error("cannot create " + path);
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isDir(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    const velmor::UniqueFindHandle search(FindFirstFileA((folder + "*").c_str(), &data));
    if (!search) return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search.get(), &data));
    // The order of a directory search depends on the file system, so sorting gives tests a fixed
    // one.
    std::sort(names.begin(), names.end());
    return names;
}

bool writeSparseFile(const std::string& path, std::uint64_t size) {
    const velmor::UniqueFileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile acts at the current file pointer, so the pointer has to move first.
    return file && SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
}

int entriesOfWholeArchive(const std::string& path) {
    const std::string data = readFile(path);
    // 23 is the 22-byte end record plus the one-byte comment.
    if (data.size() < 23) return -1;
    const std::size_t end = data.size() - 23;
    if (data.compare(end, 4, "PK\x05\x06") != 0) return -1;
    // Reads a little-endian number from its last byte down: bytes 34 12 give 0x12 * 256 + 0x34 =
    // 0x1234. The unsigned cast keeps bytes above 127 from turning negative.
    const auto number = [&](std::size_t at, int bytes) {
        unsigned long value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(data[at + i]);
        return value;
    };
    // Size plus offset of the central directory must reach the end record: 51 bytes at offset 80
    // put it at 131, in a file of 154 bytes.
    if (number(end + 12, 4) + number(end + 16, 4) != end) return -1;
    return static_cast<int>(number(end + 10, 2));
}

std::string programDir() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

namespace {

// In the wide API with the \\?\ prefix, so that names outside the code page,
// paths over MAX_PATH and names ending in a dot or a space go too. A link to
// a folder is removed, never followed. False when something stays.
bool removeWideTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A path that is already gone counts as removed, which ends the retries in removeTree.
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    // A read-only file can't be deleted, so its attributes are cleared first; the tests below use
    // the copy read before.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(path.c_str()) != FALSE;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW data;
        // This scope closes the search before RemoveDirectoryW, as an open search handle would
        // keep the folder in use.
        velmor::UniqueFindHandle search(FindFirstFileW((path + L"\\*").c_str(), &data));
        if (search) {
            do {
                const std::wstring name = data.cFileName;
                // The result can be ignored: a child that stays makes RemoveDirectoryW fail below,
                // and that failure reaches removeTree.
                if (name != L"." && name != L"..") removeWideTree(path + L"\\" + name);
            } while (FindNextFileW(search.get(), &data));
        }
    }
    return RemoveDirectoryW(path.c_str()) != FALSE;
}

std::wstring extendedPath(const std::string& path) {
    const std::wstring wide = velmor::toWide(CP_ACP, path);
    if (wide.empty()) return wide;
    if (wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    const DWORD fullLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (fullLength == 0) return std::wstring();
    std::wstring full(fullLength, L'\0');
    // The first call counts the terminating null and the second doesn't, so the resize drops it.
    full.resize(GetFullPathNameW(wide.c_str(), fullLength, &full[0], nullptr));
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace

void removeTree(const std::string& path) {
    const std::wstring extended = extendedPath(path);
    if (extended.empty()) return;
    // A program the test started may still hold a file here, or have its
    // current directory here, for a moment after it did its work.
    for (int attempt = 0; attempt < 40 && !removeWideTree(extended); ++attempt) {
        const DWORD error = GetLastError();
        // Only errors that may pass with time are retried, for about 2 seconds at most (40 waits
        // of 50 ms).
        if (error != ERROR_DIR_NOT_EMPTY && error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return;
        Sleep(50);
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::string* paths[] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // Access 0 is enough to query a file and avoids sharing conflicts; backup semantics let
        // folders be opened too.
        velmor::UniqueFileHandle file(CreateFileA(paths[i]->c_str(), 0,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file || !GetFileInformationByHandle(file.get(), &info[i])) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

SYSTEMTIME systemTime(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME when{};
    when.wYear = static_cast<WORD>(year);
    when.wMonth = static_cast<WORD>(month);
    when.wDay = static_cast<WORD>(day);
    when.wHour = static_cast<WORD>(hour);
    when.wMinute = static_cast<WORD>(minute);
    when.wSecond = static_cast<WORD>(second);
    return when;
}

void setModified(const std::string& path, int year, int month, int day, int hour, int minute,
                 int second) {
    // The null time zone means the current one, with daylight saving judged for the given date.
    const SYSTEMTIME local = systemTime(year, month, day, hour, minute, second);
    SYSTEMTIME universal;
    FILETIME utc;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
        !SystemTimeToFileTime(&universal, &utc))
        throw std::runtime_error("bad time");
    velmor::UniqueFileHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // The two null times leave creation and last access as they were.
    if (!file || !SetFileTime(file.get(), nullptr, nullptr, &utc))
        throw std::runtime_error("cannot set the time of " + path);
}

std::uint16_t packDate(int year, int month, int day) {
    // Seven bits of year since 1980, four of month, five of day: 15 March 2024 is 44 << 9 | 3 << 5
    // | 15 = 0x586F. Years outside 1980 to 2107 don't fit.
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

std::uint16_t packTime(int hour, int minute, int second) {
    // Seconds are stored halved, so odd ones round down: 13:45:30 and 13:45:31 both give 13 << 11
    // | 45 << 5 | 15 = 0x6DAF.
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}
