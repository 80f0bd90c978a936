#include "utils/CreateDirectories.h"

#include <windows.h>

#include "base/CodePage.h"
#include "base/DirSearch.h"
#include "base/ExactPath.h"
#include "base/PathLevels.h"
#include "base/ReservedNames.h"

namespace {

// The system's path functions take a folder of fewer characters than this
// (room for a file name of 8.3 below it).
constexpr std::size_t kLongestFolder = MAX_PATH - 12;

// A directory the search admits (hidden and system ones it does not); a file
// of that name is no level to walk through. Asked as the level is created
// (hostPath), so that a level the one creates is the level the other finds.
bool levelIsDirectory(const std::string& prefix) {
    DirSearch search;
    FindRecord found;
    return search.findFirst(prefix.c_str(), kSearchDirectories, found, false) &&
           (found.attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The default mode takes a folder as the ANSI functions do, which refuse
// one of kLongestFolder characters or more (the UTF-8 mode takes it exactly).
bool tooLongForTheMode(const std::string& prefix) {
    return !velmor::hostIsUtf8() && velmor::utf8ToWide(prefix).size() >= kLongestFolder;
}

// Where the search for the first level's backslash begins, or npos when the
// path names nothing below a drive root. The path is UTF-8, in which no
// byte of a multi-byte character is a ':' or a '\\'.
std::size_t walkStart(const std::string& work) {
    const std::size_t marker = work.find(":\\");
    if (marker != std::string::npos) return marker + 2 <= work.size() - 1 ? marker + 2 : std::string::npos;
    return work[0] == '\\' ? 1 : 0;
}

// Why prefix, a level of path, could not be made (error: what the system
// said when it was asked to create it).
velmor::Failure levelFailure(const std::string& path, const std::string& prefix, DWORD error) {
    const std::string what = "cannot create " + path;
    const DWORD attributes = ::GetFileAttributesW(velmor::hostPath(prefix).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {ERROR_DIRECTORY, what + ": " + prefix + " is a file"};
        if (!isVisible(attributes))
            return {ERROR_ACCESS_DENIED, what + ": " + prefix + " is a hidden or system folder, which is not walked"};
    }
    if (error == ERROR_FILENAME_EXCED_RANGE || tooLongForTheMode(prefix))
        return {ERROR_FILENAME_EXCED_RANGE, what + ": it is " + std::to_string(velmor::utf8ToWide(path).size()) +
                                                " characters long, and a folder's path must stay below " +
                                                std::to_string(kLongestFolder)};
    if (error == ERROR_ACCESS_DENIED) return {error, what + ": access to " + prefix + " is denied"};
    return velmor::failureOf(error, what + " (at " + prefix + ")");
}

}  // namespace

velmor::Failure createDirectories(const std::string& path) {
    if (path.empty()) return {ERROR_INVALID_PARAMETER, "cannot create folders: the path is empty"};
    std::string work = path;
    if (work.back() != '\\') work += '\\';
    if (work.compare(0, 2, "\\\\") == 0)
        return {ERROR_NOT_SUPPORTED, "cannot create " + path + ": network paths (\\\\server\\share) are not walked"};
    if (velmor::holdsReservedLevel(velmor::utf8ToWide(path)))
        return {ERROR_INVALID_NAME, "cannot create " + path +
                                        ": a level is a name Windows reserves (a device such as NUL, CON, COM1 or "
                                        "LPT1, or a name ending in a dot or a space)"};
    if (velmor::holdsTooLongLevel(velmor::utf8ToWide(path)))
        return {ERROR_FILENAME_EXCED_RANGE, "cannot create " + path + ": a level is longer than the " +
                                                std::to_string(velmor::kLongestLevel) + " characters a name may hold"};

    const std::size_t start = walkStart(work);
    if (start == std::string::npos) return {};
    const std::size_t last = work.size() - 1;
    for (std::size_t c = work.find('\\', start); c != std::string::npos;
         c = c + 1 > last ? std::string::npos : work.find('\\', c + 1)) {
        const std::string prefix = work.substr(0, c);
        if (levelIsDirectory(prefix)) continue;
        if (tooLongForTheMode(prefix)) return levelFailure(path, prefix, ERROR_FILENAME_EXCED_RANGE);
        if (::CreateDirectoryW(velmor::hostPath(prefix).c_str(), nullptr)) continue;
        const DWORD error = ::GetLastError();
        // A level that someone else created meanwhile counts as created.
        if (!levelIsDirectory(prefix)) return levelFailure(path, prefix, error);
    }
    return {};
}
