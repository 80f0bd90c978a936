#include "utils/FileUtils.h"

#include <fcntl.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "base/CodePage.h"
#include "base/ExactPath.h"
#include "base/PendingFile.h"
#include "base/Resource.h"

namespace {
constexpr std::size_t kLongestCommandLine = 32767;
}  // namespace

bool copyFile(const char* existing, const char* target) {
    if (existing == nullptr || target == nullptr || *target == '\0') return false;
    if (velmor::refusalOf(target) != velmor::TargetRefusal::None) return false;
    // The copy goes beside the target and takes its place only when whole: a
    // full disk or a vanished source leaves the old target as it was.
    velmor::PendingFile pending(target);
    if (!pending.isCreated()) return false;
    if (!::CopyFileW(velmor::ansiToWide(existing).c_str(), velmor::exactPath(pending.path()).c_str(), FALSE))
        return false;
    return pending.commit();
}

bool createFileIfMissing(const std::string& path) {
    if (velmor::UniqueStdioFile(std::fopen(path.c_str(), "r"))) return true;
    // Exclusive: a file that exists but could not be read keeps its contents.
    const velmor::UniqueCrtFile created(
        ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE));
    return static_cast<bool>(created);
}

DWORD shortPathName(const char* longPath, char* shortPath, DWORD length) {
    if (longPath == nullptr || shortPath == nullptr) return 0;
    return ::GetShortPathNameA(longPath, shortPath, length);
}

const char* describe(ShortNameStatus status) {
    switch (status) {
    case ShortNameStatus::Converted: return "converted";
    case ShortNameStatus::NullArgument: return "function paramters error";
    case ShortNameStatus::ConversionFailed: return "conversion error";
    case ShortNameStatus::BufferTooSmall: return "output buffer is too small";
    }
    return "unknown status";
}

ShortNameStatus shortNameStatus(DWORD result, DWORD length) {
    if (result == 0) return ShortNameStatus::ConversionFailed;
    if (result > length) return ShortNameStatus::BufferTooSmall;
    return ShortNameStatus::Converted;
}

bool shellExecute(const char* file, const char* parameters, int show) {
    if (file == nullptr) return false;
    // The shell takes a file of fewer than MAX_PATH characters and a command
    // line of at most 32,767; a longer one is refused as a file that cannot
    // be found would be (some shells end the process on it).
    const std::size_t fileLength = strnlen(file, MAX_PATH);
    if (fileLength >= MAX_PATH) return false;
    if (parameters != nullptr && strnlen(parameters, kLongestCommandLine) + fileLength + 3 > kLongestCommandLine)
        return false;
    const HINSTANCE result =
        ::ShellExecuteA(nullptr, nullptr, file, parameters, nullptr, show ? SW_SHOW : SW_HIDE);
    // Values above 32 mean success; the value is an int in a handle's clothes.
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(result)) > 32;
}
