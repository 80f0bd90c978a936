#include "zip/EntryNames.h"

#include <cstdint>
#include <vector>

#include "base/CodePage.h"
#include "base/ExactPath.h"
#include "base/PathLevels.h"
#include "base/Resource.h"
#include "zip/ArchiveBytes.h"

namespace velmor {

std::wstring entryName(const std::wstring& path) {
    const std::vector<std::wstring_view> levels = levelViewsOf(path);
    auto named = [](std::wstring_view level, const wchar_t* name) {
        return ::CompareStringOrdinal(level.data(), static_cast<int>(level.size()), name, -1, TRUE) == CSTR_EQUAL;
    };
    // "\\?\" and "\\.\", and after them "UNC" (a share follows, as after
    // "\\") or "GLOBALROOT" (a device path follows): no part of a name.
    std::size_t first = 0;
    if (levels.size() > 3 && levels[0].empty() && levels[1].empty() && (levels[2] == L"?" || levels[2] == L".")) {
        first = 3;
        if (named(levels[3], L"UNC") || named(levels[3], L"GLOBALROOT")) first = 4;
    }
    // Up to the last level that is a drive ("C:", also in "\\?\C:\"): the root.
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i].size() == 2 && isDriveLetter(levels[i][0]) && levels[i][1] == L':') first = i + 1;
    std::vector<std::wstring_view> kept;
    for (std::size_t i = first; i < levels.size(); ++i) {
        std::wstring_view level = levels[i];
        // "Z:data" names data on drive Z's current folder.
        if (kept.empty() && level.size() > 2 && isDriveLetter(level[0]) && level[1] == L':') level.remove_prefix(2);
        applyLevel(level, kept);
    }
    std::wstring name;
    for (const std::wstring_view level : kept) {
        if (!name.empty()) name += L'/';
        name += level;
    }
    return name;
}

std::wstring withLongNames(const std::string& path) {
    const std::wstring wide = utf8ToWide(path);
    // Only a level with a tilde can be a short name.
    if (wide.find(L'~') == std::wstring::npos) return wide;
    std::wstring result;
    std::size_t begin = 0;
    while (begin <= wide.size()) {
        std::size_t end = begin;
        while (end < wide.size() && !isPathSeparator(wide[end])) ++end;
        std::wstring level = wide.substr(begin, end - begin);
        if (level.find(L'~') != std::wstring::npos && level.find_first_of(L"*?") == std::wstring::npos) {
            // The search gives an entry found by either of its names under
            // its long one.
            WIN32_FIND_DATAW data;
            const UniqueFindHandle found(::FindFirstFileW(exactPath(result + level).c_str(), &data));
            if (found) level = data.cFileName;
        }
        result += level;
        if (end < wide.size()) result += wide[end];
        begin = end + 1;
    }
    return result;
}

tm_zip entryDate(const FILETIME* written, const LocalTimeZone& zone) {
    tm_zip date{};
    date.tm_year = 1980;
    date.tm_mday = 1;
    SYSTEMTIME local;
    if (written == nullptr || !zone.toLocalSystemTime(*written, local) || local.wYear < 1980) return date;
    if (local.wYear > 2107) {
        date.tm_year = 2107;
        date.tm_mon = 11;
        date.tm_mday = 31;
        date.tm_hour = 23;
        date.tm_min = 59;
        date.tm_sec = 58;
        return date;
    }
    date.tm_sec = local.wSecond;
    date.tm_min = local.wMinute;
    date.tm_hour = local.wHour;
    date.tm_mday = local.wDay;
    date.tm_mon = local.wMonth - 1u;
    date.tm_year = local.wYear;
    return date;
}

std::string ntfsTimesField(const FILETIME& written, const FILETIME& accessed, const FILETIME& created) {
    std::string field;
    auto put = [&field](std::uint64_t value, int bytes) { appendLittleEndian(field, value, bytes); };
    auto putTime = [&put](const FILETIME& time) {
        put(ticksOf(time), 8);
    };
    // Its tag and size, four reserved bytes, then attribute 1 of 24 bytes.
    put(0x000A, 2);
    put(32, 2);
    put(0, 4);
    put(1, 2);
    put(24, 2);
    putTime(written);
    putTime(accessed);
    putTime(created);
    return field;
}

std::size_t driveRootLength(const std::string& name) {
    // One character, of however many bytes in UTF-8, then ":\".
    std::size_t after = 1;
    while (after < name.size() && (static_cast<unsigned char>(name[after]) & 0xC0) == 0x80) ++after;
    return name.size() >= after + 2 && name[after] == ':' && name[after + 1] == '\\' ? after + 2 : 0;
}

}  // namespace velmor
