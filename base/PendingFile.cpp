#include "base/PendingFile.h"

#include <cstdio>
#include <cstdlib>

#include "base/CodePage.h"
#include "base/ExactPath.h"
#include "base/Resource.h"

namespace velmor {

namespace {

constexpr char kPartialTag[] = ".velmor-partial-";

std::uint64_t ticksOf(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// When process began, in file-time ticks; 0 when it cannot be asked.
std::uint64_t startOf(HANDLE process) {
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    return ::GetProcessTimes(process, &created, &ended, &kernel, &user) ? ticksOf(created) : 0;
}

// "<process>-<start>-": this process's part of its partial files' names.
std::string ownTag() {
    char text[48];
    std::snprintf(text, sizeof text, "%lu-%llx-", static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long long>(startOf(::GetCurrentProcess())));
    return text;
}

// Whether the process named by a partial's "<process>-<start>-<n>" has
// ended. A process that runs, or cannot be asked, has not; one that runs
// under a reused number has.
bool writerHasEnded(const std::string& name) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(name.c_str(), &end, 10);
    if (end == name.c_str() || *end != '-') return false;
    const std::uint64_t start = std::strtoull(end + 1, &end, 16);
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id)));
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    if (::GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE) return true;
    const std::uint64_t running = startOf(process.get());
    // Names without the start (older ones) are judged by the number alone.
    return *end == '-' && start != 0 && running != 0 && running != start;
}

void deleteExactly(const std::string& path) {
    const std::wstring exact = exactPath(path);
    ::SetFileAttributesW(exact.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(exact.c_str());
}

}  // namespace

TargetRefusal refusalOf(const std::string& target) {
    const DWORD attributes = ::GetFileAttributesW(exactPath(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return TargetRefusal::None;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TargetRefusal::Folder;
    if (attributes & FILE_ATTRIBUTE_READONLY) return TargetRefusal::ReadOnly;
    return TargetRefusal::None;
}

int removeStalePartials(const std::string& target) {
    const std::size_t slash = target.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::wstring pattern = exactPath(target + kPartialTag) + L"*";
    WIN32_FIND_DATAW data;
    const UniqueFindHandle search(::FindFirstFileW(pattern.c_str(), &data));
    if (!search) return 0;
    const std::string prefix = target.substr(folder.size()) + kPartialTag;
    int removed = 0;
    do {
        bool lossy = false;
        const std::string name = wideToAnsi(data.cFileName, &lossy);
        if (lossy || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.size() <= prefix.size() ||
            !writerHasEnded(name.substr(prefix.size())))
            continue;
        deleteExactly(folder + name);
        ++removed;
    } while (::FindNextFileW(search.get(), &data));
    return removed;
}

unsigned PendingFile::s_serial = 0;

PendingFile::PendingFile(const std::string& target) : m_target(target) {
    removeStalePartials(target);
    const std::string tag = target + kPartialTag + ownTag();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = tag + std::to_string(++s_serial);
        const UniqueFileHandle created(::CreateFileW(exactPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (created) {
            m_path = path;
            return;
        }
        m_error = ::GetLastError();
        if (m_error != ERROR_FILE_EXISTS && m_error != ERROR_ALREADY_EXISTS) return;
    }
}

PendingFile::~PendingFile() {
    if (!m_path.empty()) deleteExactly(m_path);
}

bool PendingFile::commit() {
    const std::wstring exact = exactPath(m_path);
    {
        const UniqueFileHandle written(::CreateFileW(exact.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!written || !::FlushFileBuffers(written.get())) {
            m_error = ::GetLastError();
            return false;
        }
    }
    if (!::MoveFileExW(exact.c_str(), exactPath(m_target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        m_error = ::GetLastError();
        return false;
    }
    m_path.clear();
    return true;
}

}  // namespace velmor
