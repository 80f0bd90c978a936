// A path as the levels between its separators, and "." and ".." applied to
// them as text, as the exact form of a path and an entry's name both need.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmor {

inline bool isPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

inline bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The levels of path between its separators, empty ones included, as
// views into path, for paths worked on in bulk: no string of its own for
// each level. The views live as long as path; a temporary would leave them
// dangling.
inline std::vector<std::wstring_view> levelViewsOf(std::wstring_view path) {
    std::vector<std::wstring_view> levels;
    std::size_t separators = 0;
    for (const wchar_t c : path) separators += isPathSeparator(c) ? 1 : 0;
    levels.reserve(separators + 1);
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = begin;
        while (end < path.size() && !isPathSeparator(path[end])) ++end;
        levels.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return levels;
}
std::vector<std::wstring_view> levelViewsOf(std::wstring&& path) = delete;

// The same as strings of their own.
inline std::vector<std::wstring> levelsOf(const std::wstring& path) {
    const std::vector<std::wstring_view> views = levelViewsOf(path);
    return std::vector<std::wstring>(views.begin(), views.end());
}

// The most UTF-16 units one level may hold on NTFS (and FAT's long names).
constexpr std::size_t kLongestLevel = 255;

// Whether a level of path is longer than a name may be.
inline bool holdsTooLongLevel(const std::wstring& path) {
    for (const std::wstring_view level : levelViewsOf(path))
        if (level.size() > kLongestLevel) return true;
    return false;
}

// Adds level to levels: an empty or "." level adds nothing, ".." takes the
// last one back (and nothing when there is none).
inline void applyLevel(std::wstring_view level, std::vector<std::wstring_view>& levels) {
    if (level == L"..") {
        if (!levels.empty()) levels.pop_back();
    } else if (!level.empty() && level != L".") {
        levels.push_back(level);
    }
}

}  // namespace velmor
