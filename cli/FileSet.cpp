/*
 * Turns patterns and paths into the library's add and find calls, and reads names and dates back
 * from its records. fill sorts each pattern: a plain path is added at once, while a wildcard or a
 * folder goes to Walk. Walk takes the contents of each folder from a FolderScan that searches
 * ahead on other threads, but makes the library calls itself, on the caller's thread. What it
 * meets on the way gathers in the Filled that fill returns.
 */
#include "FileSet.h"

#include <windows.h>

#include <algorithm>

#include "Arguments.h"
#include "FolderScan.h"
#include "base/CodePage.h"
#include "base/ExactPath.h"
#include "base/Resource.h"

namespace {

// Compares by ordinal value with case ignored, so "A.ZIP" and "a.zip" are the same path.
bool samePath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Cuts the last component and its backslash: "a\b.zip" gives "a".
std::wstring folderOf(const std::wstring& exact) { return exact.substr(0, exact.find_last_of(L'\\')); }

class Walk {
public:
    Walk(const Library& lib, const std::string& archive, Filled& filled)
        : m_lib(lib), m_filled(filled), m_archive(archive.empty() ? std::wstring() : velmor::exactPath(archive)) {}

    // find on pattern; when recursive, on each folder below with the same
    // last component too.
    void find(const std::string& pattern, bool recursive) {
        // "src\*.c" splits into "src\" and "*.c"; without a backslash the folder stays empty and
        // the whole pattern is the name.
        const std::size_t slash = pattern.rfind('\\');
        const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
        const std::string name = pattern.substr(folder.size());
        FolderScan scan(folder, recursive ? kScanThreads : 1, recursive);
        findBelow(scan, folder, name, recursive);
    }

    void add(const std::string& path) { m_lib.CVELMOR_add(path.c_str()); }

private:
    static constexpr unsigned kScanThreads = 4;

    void findBelow(FolderScan& scan, const std::string& folder, const std::string& name, bool recursive) {
        // Searched meanwhile. Under Wine a search costs most in the opening
        // of its folder: the files of "*" come from this search too, each
        // added by its name, which takes no search.
        const bool everything = name == "*";
        // A narrower pattern has its own search here, before take may wait, so that it overlaps
        // with the scan's search of the same folder.
        if (!everything) findIn(folder, name);
        // Needed for a narrower pattern too: the subfolders, problems and notes come from this
        // search of everything, whatever name matches.
        const FolderContents contents = scan.take(folder);
        if (everything) addAll(folder, contents.files);
        m_filled.problems.insert(m_filled.problems.end(), contents.problems.begin(), contents.problems.end());
        m_filled.notes.insert(m_filled.notes.end(), contents.notes.begin(), contents.notes.end());
        if (!recursive) return;
        // Depth first: a folder's own files enter the set before those of its subfolders.
        for (const std::string& below : contents.subfolders) findBelow(scan, below, name, true);
    }

    // Whether the archive lies in folder.
    bool archiveIn(const std::string& folder) const {
        return !m_archive.empty() && samePath(velmor::exactPath(folder + "."), folderOf(m_archive));
    }

    // Each of folder's files but the archive, which would be stored in its
    // previous version.
    void addAll(const std::string& folder, const std::vector<std::string>& files) {
        const bool archiveHere = archiveIn(folder);
        // Only the last component is kept, since the folder is already known to match; each file
        // then costs one comparison of names.
        const std::wstring archive = archiveHere ? m_archive.substr(m_archive.find_last_of(L'\\') + 1) : std::wstring();
        for (const std::string& file : files) {
            if (archiveHere && samePath(velmor::utf8ToWide(file), archive)) continue;
            m_lib.CVELMOR_add((folder + file).c_str());
        }
    }

    // The library's find adds whatever matches. In the archive's folder the matches are therefore
    // listed here and added one by one, so that addAll can skip the archive.
    void findIn(const std::string& folder, const std::string& name) {
        if (archiveIn(folder)) {
            addAll(folder, scanFolder(folder, name).files);
        } else {
            m_lib.CVELMOR_find((folder + name).c_str());
        }
    }

    const Library& m_lib;
    Filled& m_filled;
    std::wstring m_archive;
};

// Whether path names something, a pipe among them (the system's attributes
// of a pipe are an error other than "not found").
bool exists(const std::string& path) {
    const std::wstring exact = velmor::exactPath(path);
    if (::GetFileAttributesW(exact.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    // Other errors leave the question open, and a search that finds an entry settles it.
    WIN32_FIND_DATAW data;
    return static_cast<bool>(velmor::UniqueFindHandle(::FindFirstFileW(exact.c_str(), &data)));
}

}  // namespace

Filled fill(const Library& lib, const std::vector<std::string>& patterns, bool recursive, const std::string& archive) {
    Filled filled;
    Walk walk(lib, archive, filled);
    for (const std::string& pattern : patterns) {
        std::string path = windowsPath(pattern);
        const bool folder = isFolder(path);
        if (folder && !recursive) {
            filled.problems.push_back(path + " is a folder; add --recursive to take the files in it");
            continue;
        }
        // Both "src" and "src\" become "src\*", which sends a folder down the wildcard branch
        // below.
        if (folder) path += path.back() == '\\' ? "*" : "\\*";
        // A walk reports no count of its own, so an unchanged number of records means that the
        // pattern added nothing.
        const int before = lib.CVELMOR_getNbFiles();
        if (hasWildcard(path)) {
            walk.find(path, recursive);
            if (lib.CVELMOR_getNbFiles() == before) filled.problems.push_back(path + " matches no file");
        } else if (!exists(path)) {
            filled.problems.push_back(path + " does not exist");
        } else {
            walk.add(path);
        }
    }
    return filled;
}

std::string fullName(const Library& lib, int index) {
    // Called with no buffer, the function gives the length without the terminator. The second call
    // gets one character more for it, and the resize takes it off again.
    const int length = lib.CVELMOR_getFullNameSized(index, nullptr, 0);
    if (length <= 0) return std::string();
    std::string name(static_cast<std::size_t>(length) + 1, '\0');
    lib.CVELMOR_getFullNameSized(index, &name[0], length + 1);
    name.resize(static_cast<std::size_t>(length));
    return name;
}

std::string dateText(const Library& lib, int index) {
    // Room for the 19 characters of DD/MM/YYYY HH:MM:SS and a terminator.
    char date[20] = {};
    lib.CVELMOR_getDate(date, index);
    return date;
}
