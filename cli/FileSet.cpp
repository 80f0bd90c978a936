#include "FileSet.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "Arguments.h"
#include "base/Resource.h"

namespace {

// The visible subfolders of folder (ending in a backslash), by name.
std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> found;
    WIN32_FIND_DATAA data;
    const velmor::UniqueFindHandle search(::FindFirstFileA((folder + "*").c_str(), &data));
    if (!search) return found;
    do {
        const bool visible = !(data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && visible && std::strcmp(data.cFileName, ".") != 0 &&
            std::strcmp(data.cFileName, "..") != 0)
            found.push_back(folder + data.cFileName + "\\");
    } while (::FindNextFileA(search.get(), &data));
    std::sort(found.begin(), found.end());
    return found;
}

// find on pattern's folder and, walking down, on each folder below it with
// the same last component.
void findRecursively(const Library& lib, const std::string& pattern) {
    const std::size_t slash = pattern.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::string name = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
    lib.CVELMOR_find(pattern.c_str());
    for (const std::string& below : subfolders(folder.empty() ? ".\\" : folder))
        findRecursively(lib, (folder.empty() ? below.substr(2) : below) + name);
}

}  // namespace

std::vector<std::string> fill(const Library& lib, const std::vector<std::string>& patterns, bool recursive) {
    std::vector<std::string> unmatched;
    for (const std::string& pattern : patterns) {
        std::string path = windowsPath(pattern);
        if (recursive && isFolder(path)) path += path.back() == '\\' ? "*" : "\\*";
        const int before = lib.CVELMOR_getNbFiles();
        if (hasWildcard(path)) {
            if (recursive) {
                findRecursively(lib, path);
            } else {
                lib.CVELMOR_find(path.c_str());
            }
            if (lib.CVELMOR_getNbFiles() == before) unmatched.push_back(path + " matches no file");
        } else if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            unmatched.push_back(path + " does not exist");
        } else {
            lib.CVELMOR_add(path.c_str());
        }
    }
    return unmatched;
}

std::string fullName(const Library& lib, int index) {
    std::vector<char> buffer(32768, '\0');
    lib.CVELMOR_getFullName(buffer.data(), index);
    return buffer.data();
}

std::string dateText(const Library& lib, int index) {
    char date[20] = {};
    lib.CVELMOR_getDate(date, index);
    return date;
}
