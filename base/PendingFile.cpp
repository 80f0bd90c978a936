#include "base/PendingFile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/CodePage.h"
#include "base/ExactPath.h"
#include "base/LocalTime.h"
#include "base/Resource.h"

namespace velmor {

namespace {

constexpr char kPartialTag[] = ".velmor-partial-";
// A replace refused for a moment is tried again this often, this far apart.
constexpr int kReplaceAttempts = 20;
constexpr DWORD kReplaceRetryMs = 10;

// When process began, in file-time ticks; 0 when it cannot be asked.
std::uint64_t startOf(HANDLE process) {
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    return ::GetProcessTimes(process, &created, &ended, &kernel, &user) ? ticksOf(created) : 0;
}

// "<machine>-<process>-<start>-": this process's part of its partial files'
// names.
std::string ownTag() {
    char text[64];
    std::snprintf(text, sizeof text, "%s-%lu-%llx-", machineTag().c_str(),
                  static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long long>(startOf(::GetCurrentProcess())));
    return text;
}

// The machine's GUID as the system keeps it, or empty.
std::wstring machineGuid() {
    // The 64-bit view first: a 32-bit process on 64-bit Windows sees the
    // value there only.
    for (const REGSAM view : {REGSAM{KEY_WOW64_64KEY}, REGSAM{0}}) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_QUERY_VALUE | view,
                            &key) != ERROR_SUCCESS)
            continue;
        wchar_t value[64] = {};
        DWORD type = 0;
        DWORD size = sizeof value - sizeof(wchar_t);
        const LSTATUS read =
            ::RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        ::RegCloseKey(key);
        if (read == ERROR_SUCCESS && type == REG_SZ && size >= sizeof(wchar_t))
            return std::wstring(value, size / sizeof(wchar_t)).c_str();
    }
    return std::wstring();
}

// The parts of a partial's name after the tag, when it has the whole
// pattern: "<machine>-<process>-<start>-<n>", hex, decimal, hex, decimal.
struct PartialName {
    std::string machine;
    unsigned long process = 0;
    std::uint64_t start = 0;
};

bool isDigits(const std::string& text, std::size_t from, std::size_t to, bool hex) {
    if (from >= to || to - from > 16) return false;
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(hex && c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

bool parsePartialName(const std::string& rest, PartialName& name) {
    std::size_t dashes[3];
    std::size_t from = 0;
    for (std::size_t& dash : dashes) {
        dash = rest.find('-', from);
        if (dash == std::string::npos) return false;
        from = dash + 1;
    }
    if (rest.find('-', from) != std::string::npos) return false;
    if (dashes[0] != 8 || !isDigits(rest, 0, 8, true) || !isDigits(rest, dashes[0] + 1, dashes[1], false) ||
        !isDigits(rest, dashes[1] + 1, dashes[2], true) || !isDigits(rest, dashes[2] + 1, rest.size(), false))
        return false;
    name.machine = rest.substr(0, 8);
    name.process = std::strtoul(rest.c_str() + dashes[0] + 1, nullptr, 10);
    name.start = std::strtoull(rest.c_str() + dashes[1] + 1, nullptr, 16);
    return true;
}

// Whether the process of this machine that a partial names has ended. A
// process that runs, or cannot be asked, has not; one that runs under a
// reused number has.
bool writerHasEnded(const PartialName& name) {
    const UniqueHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(name.process)));
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    if (::GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE) return true;
    const std::uint64_t running = startOf(process.get());
    return running != 0 && running != name.start;
}

void deleteExactly(const std::string& path) { ::DeleteFileW(exactPath(path).c_str()); }

// A partial's suffix takes up to 64 characters; a name holds 255.
constexpr std::size_t kLongestPartialLeaf = 255 - 64;

// The part of a target's leaf that begins the names of its partials.
std::wstring partialLeafOf(const std::wstring& leaf) {
    if (leaf.size() <= kLongestPartialLeaf) return leaf;
    std::size_t cut = kLongestPartialLeaf;
    if (IS_HIGH_SURROGATE(leaf[cut - 1])) --cut;
    return leaf.substr(0, cut);
}

}  // namespace

const std::string& machineTag() {
    static const std::string tag = [] {
        std::wstring source = machineGuid();
        if (source.empty()) {
            wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
            DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
            if (::GetComputerNameW(computer, &length)) source.assign(computer, length);
        }
        // FNV-1a over the text's UTF-16 units.
        std::uint32_t hash = 2166136261u;
        for (wchar_t c : source) {
            hash = (hash ^ (static_cast<std::uint32_t>(c) & 0xFFu)) * 16777619u;
            hash = (hash ^ (static_cast<std::uint32_t>(c) >> 8)) * 16777619u;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
        return std::string(text);
    }();
    return tag;
}

TargetRefusal refusalOf(const std::string& target) {
    const std::wstring exact = exactPath(target);
    const DWORD attributes = ::GetFileAttributesW(exact.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return TargetRefusal::None;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TargetRefusal::Folder;
    if (attributes & FILE_ATTRIBUTE_READONLY) return TargetRefusal::ReadOnly;
    // Replacing asks for delete access; a program that holds the file
    // without sharing that would make the replace fail at its very end.
    const UniqueFileHandle probe(::CreateFileW(exact.c_str(), DELETE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!probe && ::GetLastError() == ERROR_SHARING_VIOLATION) return TargetRefusal::InUse;
    return TargetRefusal::None;
}

namespace {

// Removes the partials in folder (closing backslash) whose names begin
// with leaf and the tag, or have the tag anywhere when leaf is empty.
int sweepPartials(const std::wstring& folder, const std::wstring& leaf) {
    const std::wstring tag = utf8ToWide(kPartialTag);
    WIN32_FIND_DATAW data;
    const UniqueFindHandle search(::FindFirstFileW((folder + leaf + L"*" + tag + L"*").c_str(), &data));
    if (!search) return 0;
    int removed = 0;
    do {
        // The search matches regardless of case, and by short names too.
        const std::wstring found = data.cFileName;
        const std::size_t at = leaf.empty() ? found.rfind(tag) : leaf.size();
        if (at == std::wstring::npos || at == 0 || found.size() <= at + tag.size() ||
            ::CompareStringOrdinal(found.c_str() + at, static_cast<int>(tag.size()), tag.c_str(),
                                   static_cast<int>(tag.size()), TRUE) != CSTR_EQUAL ||
            (!leaf.empty() && ::CompareStringOrdinal(found.c_str(), static_cast<int>(leaf.size()), leaf.c_str(),
                                                     static_cast<int>(leaf.size()), TRUE) != CSTR_EQUAL) ||
            (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
            continue;
        const std::wstring rest = found.substr(at + tag.size());
        PartialName parts;
        if (!isAscii(rest) || !parsePartialName(std::string(rest.begin(), rest.end()), parts) ||
            parts.machine != machineTag() || !writerHasEnded(parts))
            continue;
        if (::DeleteFileW((folder + found).c_str())) ++removed;
    } while (::FindNextFileW(search.get(), &data));
    return removed;
}

}  // namespace

int removeStalePartials(const std::string& target) {
    const std::wstring exactTarget = exactPath(target);
    const std::size_t slash = exactTarget.find_last_of(L'\\');
    if (slash == std::wstring::npos) return 0;
    return sweepPartials(exactTarget.substr(0, slash + 1), partialLeafOf(exactTarget.substr(slash + 1)));
}

int removeStalePartialsIn(const std::wstring& exactFolder) {
    if (exactFolder.empty()) return 0;
    return sweepPartials(exactFolder.back() == L'\\' ? exactFolder : exactFolder + L'\\', std::wstring());
}

bool isPartialName(const std::wstring& level) {
    static const std::wstring tag = utf8ToWide(kPartialTag);
    for (std::size_t at = 0; at + tag.size() <= level.size(); ++at)
        if (::CompareStringOrdinal(level.c_str() + at, static_cast<int>(tag.size()), tag.c_str(),
                                   static_cast<int>(tag.size()), TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

std::wstring partialPathFor(const std::wstring& target) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::size_t leaf = slash == std::wstring::npos ? 0 : slash + 1;
    return target.substr(0, leaf) + partialLeafOf(target.substr(leaf)) + partialSuffix();
}

std::wstring partialSuffix() {
    static std::atomic<unsigned> serial{0};
    static const std::wstring tag = utf8ToWide(kPartialTag + ownTag());
    return tag + std::to_wstring(++serial);
}

PendingFile::PendingFile(const std::string& target) : m_target(target) {
    removeStalePartials(target);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = wideToUtf8(partialPathFor(utf8ToWide(target)));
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
    const std::wstring exactTarget = exactPath(m_target);
    // Another replace of the same target refuses ours while it looks at the
    // target (the system opens it for a moment, without letting it be
    // replaced meanwhile): two zips to one target at once both end whole,
    // the later one in place.
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(exact.c_str(), exactTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
        m_error = ::GetLastError();
        if (attempt == kReplaceAttempts || (m_error != ERROR_ACCESS_DENIED && m_error != ERROR_SHARING_VIOLATION))
            return false;
        ::Sleep(kReplaceRetryMs);
    }
    m_path.clear();
    return true;
}

}  // namespace velmor
