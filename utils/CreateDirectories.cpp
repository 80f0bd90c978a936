#include "utils/CreateDirectories.h"

#include <direct.h>

#include "base/DirSearch.h"

namespace {

// A directory the search admits (hidden and system ones it does not); a file
// of that name is no level to walk through. Asked as _mkdir will take the
// prefix, so that a level the one creates is the level the other finds.
bool levelIsDirectory(const std::string& prefix) {
    DirSearch search;
    FindRecord found;
    return search.findFirst(prefix.c_str(), kSearchDirectories, found, false) &&
           (found.attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the search for the first level's backslash begins, or npos when the
// path names nothing below a drive root.
std::size_t walkStart(const std::string& work) {
    const std::size_t marker = work.find(":\\");
    if (marker != std::string::npos) return marker + 2 <= work.size() - 1 ? marker + 2 : std::string::npos;
    return work[0] == '\\' ? 1 : 0;
}

}  // namespace

bool createDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::string work = path;
    if (work.back() != '\\') work += '\\';
    if (work.compare(0, 2, "\\\\") == 0) return false;  // network paths are not walked

    const std::size_t start = walkStart(work);
    if (start == std::string::npos) return true;
    const std::size_t last = work.size() - 1;
    for (std::size_t c = work.find('\\', start); c != std::string::npos;
         c = c + 1 > last ? std::string::npos : work.find('\\', c + 1)) {
        const std::string prefix = work.substr(0, c);
        if (levelIsDirectory(prefix)) continue;
        // A level that someone else created meanwhile counts as created.
        if (_mkdir(prefix.c_str()) == -1 && !levelIsDirectory(prefix)) return false;
    }
    return true;
}
