/*
 * Decides from a path's text alone whether its last level, or any level past its root, is one
 * Windows takes for a device or strips of a closing dot or space. Both path checks skip the root
 * first, then hand single levels to the same test, so they agree on what is reserved. The disk is
 * never asked, and no state is kept between calls.
 */
#include "base/ReservedNames.h"

#include <windows.h>

#include "base/CodePage.h"
#include "base/PathLevels.h"

namespace velmor {

namespace {

// As the system compares names: regardless of case.
bool sameLetters(const std::wstring& text, const wchar_t* word) {
    return ::CompareStringOrdinal(text.c_str(), static_cast<int>(text.size()), word, -1, TRUE) == CSTR_EQUAL;
}

// The device names Windows' naming rules keep: COM and LPT with a digit
// 0-9 or a superscript one, two or three.
bool isDeviceName(const std::wstring& stem) {
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
        if (sameLetters(stem, device)) return true;
    // From here stem[3] exists, and "COM10", with five units, is no device.
    if (stem.size() != 4) return false;
    const wchar_t number = stem[3];
    const bool numbered = (number >= L'0' && number <= L'9') || number == L'\u00B9' || number == L'\u00B2' ||
                          number == L'\u00B3';
    if (!numbered) return false;
    const std::wstring letters = stem.substr(0, 3);
    return sameLetters(letters, L"COM") || sameLetters(letters, L"LPT");
}

// Where the levels after path's root begin.
std::size_t afterRoot(const std::wstring& path) {
    if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
        // "\\?\C:\", "\\.\C:\", "\\?\UNC\server\share\", "\\server\share\"
        std::size_t at = 2;
        int levels = 2;
        if (path.size() > 3 && (path[2] == L'?' || path[2] == L'.') && isPathSeparator(path[3])) {
            at = 4;
            const std::size_t next = path.find_first_of(L"\\/", at);
            const std::wstring first = path.substr(at, next == std::wstring::npos ? std::wstring::npos : next - at);
            // In "\\?\UNC\server\share\a" the three levels take at from 4 to 8, 15 and 21, where
            // "a" begins.
            levels = sameLetters(first, L"UNC") ? 3 : 1;
        }
        for (; levels > 0 && at < path.size(); --levels) {
            const std::size_t next = path.find_first_of(L"\\/", at);
            // A root without a closing separator runs to the path's end, which callers take as no
            // levels to test.
            at = next == std::wstring::npos ? path.size() : next + 1;
        }
        return at;
    }
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':') return 2;
    return 0;
}

}  // namespace

bool isReservedLevel(const std::wstring& level) {
    // This comes first, or the test for a closing dot would call "." and ".." reserved.
    if (level.empty() || level == L"." || level == L"..") return false;
    if (level.back() == L'.' || level.back() == L' ') return true;
    // "NUL.txt" and "nul .zip" name the device too.
    std::wstring stem = level.substr(0, level.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    return isDeviceName(stem);
}

bool endsInReservedName(const std::wstring& path) {
    const std::size_t root = afterRoot(path);
    if (root >= path.size()) return false;
    const std::size_t slash = path.find_last_of(L"\\/");
    // In "C:NUL" no separator follows the root, so the last level starts at the root's end, 2.
    const std::size_t start = slash == std::wstring::npos || slash < root ? root : slash + 1;
    return isReservedLevel(path.substr(start));
}

bool endsInReservedName(const std::string& path) { return endsInReservedName(utf8ToWide(path)); }

bool holdsReservedLevel(const std::wstring& path) {
    const std::size_t root = afterRoot(path);
    if (root >= path.size()) return false;
    // levelsOf gives strings of their own, so they outlive the temporary from substr; views would
    // dangle. The separator after "C:" yields an empty level, which is never reserved.
    for (const std::wstring& level : levelsOf(path.substr(root)))
        if (isReservedLevel(level)) return true;
    return false;
}

}  // namespace velmor
