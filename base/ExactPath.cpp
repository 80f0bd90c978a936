#include "base/ExactPath.h"

#include <windows.h>

#include <vector>

#include "base/CodePage.h"
#include "base/PathLevels.h"

namespace velmor {

namespace {

// The current folder, or drive's current folder for "X:", as the system
// keeps it; asking for the bare drive trims nothing.
std::wstring currentFolder(const wchar_t* drive) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = drive == nullptr
                                 ? ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data())
                                 : ::GetFullPathNameW(drive, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

// The folder part before the levels: "X:" or "\\server\share" (with its
// "UNC\" form), and where the levels of path begin.
struct Root {
    std::wstring prefix;  // after "\\?\"
    std::wstring base;    // levels the path's own levels are applied to
    std::size_t levels = 0;
};

Root rootOf(const std::wstring& path) {
    Root root;
    if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
        // \\server\share\...: the server and share are the root.
        std::size_t end = 2;
        for (int part = 0; part < 2; ++part) {
            while (end < path.size() && !isPathSeparator(path[end])) ++end;
            if (part == 0 && end < path.size()) ++end;
        }
        root.prefix = L"UNC\\" + path.substr(2, end - 2);
        for (wchar_t& c : root.prefix)
            if (c == L'/') c = L'\\';
        root.levels = end;
        return root;
    }
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':') {
        root.prefix = path.substr(0, 2);
        root.levels = 2;
        if (path.size() > 2 && isPathSeparator(path[2])) return root;
        // X:name: below the drive's current folder.
        const std::wstring current = currentFolder(root.prefix.c_str());
        if (current.size() >= 2 && current[1] == L':') root.base = current.substr(2);
        return root;
    }
    const std::wstring current = currentFolder(nullptr);
    if (current.empty()) return root;
    Root inner = rootOf(current);
    if (isPathSeparator(path.empty() ? L'x' : path[0])) {
        inner.base.clear();  // \name: the current drive's root
    } else {
        inner.base = current.substr(inner.levels);
    }
    inner.levels = 0;
    return inner;
}

void applyLevels(std::wstring_view text, std::vector<std::wstring_view>& levels) {
    for (const std::wstring_view level : levelViewsOf(text)) applyLevel(level, levels);
}

}  // namespace

std::wstring exactPath(const std::wstring& path) {
    if (path.size() >= 4 && isPathSeparator(path[0]) && isPathSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
        isPathSeparator(path[3]))
        return path;
    const Root root = rootOf(path);
    std::vector<std::wstring_view> levels;
    applyLevels(root.base, levels);
    applyLevels(std::wstring_view(path).substr(root.levels), levels);
    std::wstring exact;
    exact.reserve(4 + root.prefix.size() + root.base.size() + path.size() + 1);
    exact = L"\\\\?\\";
    exact += root.prefix;
    for (const std::wstring_view level : levels) {
        exact += L'\\';
        exact += level;
    }
    // A bare root keeps its separator: "\\?\C:" would name the drive itself.
    if (levels.empty()) exact += L"\\";
    return exact;
}

std::wstring exactPath(const std::string& path) { return exactPath(utf8ToWide(path)); }

std::wstring shortForm(const std::wstring& path) {
    std::wstring result(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetShortPathNameW(path.c_str(), &result[0], static_cast<DWORD>(result.size()));
        if (length == 0) return std::wstring();
        if (length < result.size()) {
            result.resize(length);
            return result;
        }
        result.assign(length, L'\0');
    }
}

std::wstring hostPath(const std::string& path) { return hostIsUtf8() ? exactPath(path) : utf8ToWide(path); }

}  // namespace velmor
