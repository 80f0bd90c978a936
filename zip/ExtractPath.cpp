/*
 * Turns an entry's UTF-8 name into checked folder levels and tests names against wildcard lists.
 * extractLevels refuses a rooted name first, then walks the levels, dropping empty and "." ones,
 * letting ".." take back the level before it and putting the others through refusedLevel. The
 * accepted levels go to levelsKey, whose keys are compared without letter case only by
 * SameFileOrder. Pattern matching works on the name as given and shares no state with that walk.
 */
#include "zip/ExtractPath.h"

#include <windows.h>

#include "base/CodePage.h"
#include "base/PathLevels.h"
#include "base/ReservedNames.h"

namespace velmor {

namespace {

bool isForbidden(wchar_t c) { return c < 0x20 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*'; }

// Why Windows cannot hold level as written, or false when it can.
bool refusedLevel(const std::wstring& level, ZipProblemReason& reason) {
    for (wchar_t c : level) {
        if (isForbidden(c)) {
            reason = ZipProblemReason::ForbiddenCharacter;
            return true;
        }
        if (c == L':') {
            reason = ZipProblemReason::Stream;
            return true;
        }
    }
    if (level.size() > kLongestLevel) {
        reason = ZipProblemReason::TooLong;
        return true;
    }
    if (level.back() == L'.' || level.back() == L' ') {
        reason = ZipProblemReason::TrailingDotOrSpace;
        return true;
    }
    if (isReservedLevel(level)) {
        reason = ZipProblemReason::DeviceName;
        return true;
    }
    return false;
}

std::wstring upperCase(const std::wstring& text) {
    if (text.empty()) return text;
    std::wstring upper(text.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
                                       static_cast<int>(text.size()), &upper[0], static_cast<int>(upper.size()),
                                       nullptr, nullptr, 0);
    // When the mapping fails, the text comes back unchanged, so matching goes on with letter case
    // counting.
    return length == static_cast<int>(text.size()) ? upper : text;
}

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Wildcard match of name against pattern, both upper case; "*" by
// backtracking to the last star, so no input makes it slow.
bool wildcardMatch(const std::wstring& name, const std::wstring& pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starAt = std::wstring::npos;
    std::size_t nameAtStar = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starAt = p++;
            nameAtStar = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == L'?' && name[n] != L'/') {
            // One character: a surrogate pair is one.
            n += isHighSurrogate(name[n]) && n + 1 < name.size() ? 2 : 1;
            ++p;
            continue;
        }
        if (p < pattern.size() && pattern[p] == name[n]) {
            ++n;
            ++p;
            continue;
        }
        // On a mismatch the last star takes one more character and matching resumes just after it.
        // With "AAB" against "*AB", the star first takes nothing and fails at the second "A"; it
        // then takes one "A", and "AB" fits.
        if (starAt == std::wstring::npos) return false;
        p = starAt + 1;
        n = ++nameAtStar;
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // The name is used up here, so whatever is left of the pattern after trailing stars means no
    // match.
    return p == pattern.size();
}

std::wstring withSlashes(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\\') c = L'/';
    return text;
}

}  // namespace

bool extractLevels(const std::string& name, std::vector<std::wstring>& levels, ZipProblemReason& reason) {
    levels.clear();
    const std::wstring wide = utf8ToWide(name);
    // One leading separator is enough to refuse "/x", "\\server\share" and "\\?\" alike.
    if (!wide.empty() && isPathSeparator(wide[0])) {
        reason = ZipProblemReason::Root;
        return false;
    }
    if (wide.size() >= 2 && isDriveLetter(wide[0]) && wide[1] == L':') {
        reason = ZipProblemReason::Root;
        return false;
    }
    for (std::wstring& level : levelsOf(wide)) {
        if (level.empty() || level == L".") continue;
        // Must come before refusedLevel, which would refuse ".." for its trailing dot. "a/../b"
        // gives just "b", while "a/../../b" finds nothing left to take back and climbs.
        if (level == L"..") {
            if (levels.empty()) {
                reason = ZipProblemReason::Climbs;
                return false;
            }
            levels.pop_back();
            continue;
        }
        if (refusedLevel(level, reason)) return false;
        levels.push_back(std::move(level));
    }
    // "a/.." or "." leaves no level to create, so it is refused like a climb.
    if (levels.empty()) {
        reason = ZipProblemReason::Climbs;
        return false;
    }
    return true;
}

bool matchesPatterns(const std::string& name, const std::string& patterns) {
    const std::wstring upperName = upperCase(withSlashes(utf8ToWide(name)));
    std::size_t begin = 0;
    for (;;) {
        const std::size_t bar = patterns.find('|', begin);
        const std::string pattern = patterns.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin);
        // Empty pieces, as in "*.txt|", are skipped.
        if (!pattern.empty() && wildcardMatch(upperName, upperCase(withSlashes(utf8ToWide(pattern))))) return true;
        if (bar == std::string::npos) return false;
        begin = bar + 1;
    }
}

bool namesTheFolderItself(const std::string& name) {
    // Without this test an empty name would pass the loop and count as the folder.
    if (name.empty()) return false;
    for (const std::wstring& level : levelsOf(utf8ToWide(name)))
        if (!level.empty() && level != L".") return false;
    return true;
}

std::wstring levelsKey(const std::vector<std::wstring>& levels) {
    std::wstring joined;
    for (const std::wstring& level : levels) {
        if (!joined.empty()) joined += L'\\';
        joined += level;
    }
    return joined;
}

bool SameFileOrder::operator()(const std::wstring& a, const std::wstring& b) const {
    // Equal keys are less in neither direction, so a map or set ordered by this treats "A\b" and
    // "a\B" as one key.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_LESS_THAN;
}

}  // namespace velmor
