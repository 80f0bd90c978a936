/*
 * Finds the program's own folder and loads VELMOR.dll from it, resolving the exports into the
 * Library object. load stops at the first failure and leaves its message in error.
 */
#include "Library.h"

#include <vector>

#include "base/CodePage.h"

namespace {

// A folder of that name does not count as the file.
bool fileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(velmor::utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string programFolder() {
    std::vector<wchar_t> path(32768);
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit gives a length equal to the buffer's size; it is treated as empty,
    // and so is the folder returned.
    const std::string folder = velmor::wideToUtf8(std::wstring(path.data(), length < path.size() ? length : 0));
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

bool Library::load(const std::string& folder, std::string& error) {
    // Check first: a missing library must give our message, not the
    // system's loader dialog. (The library itself says when XMLParser.dll
    // or ZLIB.DLL is missing beside it.)
    if (!fileExists(folder + "VELMOR.dll")) {
        error = "VELMOR.dll not found in " + folder + " (keep velmor.exe and VELMOR.dll in one folder)";
        return false;
    }
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    m_velmor.reset(::LoadLibraryW(velmor::utf8ToWide(folder + "VELMOR.dll").c_str()));
    ::SetErrorMode(previous);
    if (!m_velmor) {
        error = "cannot load " + folder + "VELMOR.dll (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    std::string missing;
    // resolve puts the name of the export it could not find in missing, for the message below.
    if (resolve(m_velmor.get(), missing)) return true;
    error = "the library lacks the export " + missing;
    return false;
}
