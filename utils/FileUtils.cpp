#include "utils/FileUtils.h"

#include <fcntl.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cstdint>

#include "frame/Resource.h"
#include "frame/Trace.h"

using velmor::trace;

BOOL copyFile(const char* existing, const char* target) {
    if (existing == nullptr || target == nullptr) return FALSE;
    return ::CopyFileA(existing, target, FALSE);
}

int createFileIfMissing(const std::string& path) {
    if (velmor::UniqueStdioFile(std::fopen(path.c_str(), "r"))) return 1;
    // Exclusive: a file that exists but could not be read keeps its contents.
    const velmor::UniqueCrtFile created(
        ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE));
    return created ? 1 : 0;
}

DWORD shortPathName(const char* longPath, char* shortPath, DWORD length) {
    if (longPath == nullptr || shortPath == nullptr) return 0;
    return ::GetShortPathNameA(longPath, shortPath, length);
}

int shortNameStatus(DWORD result, DWORD length) {
    if (result == 0) {
        trace("conversion error\n");
        return 3;
    }
    if (result > length) {
        trace("output buffer is too small\n");
        return 4;
    }
    return 0;
}

int shellExecute(const char* file, const char* parameters, int show) {
    if (file == nullptr) return 0;
    const HINSTANCE result =
        ::ShellExecuteA(nullptr, nullptr, file, parameters, nullptr, show ? SW_SHOW : SW_HIDE);
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(result)) > 32 ? 1 : 0;
}
