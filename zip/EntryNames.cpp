#include "zip/EntryNames.h"

namespace velmor {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string withoutEscapingLevels(const std::string& name) {
    std::string kept;
    std::size_t begin = 0;
    while (begin < name.size()) {
        std::size_t end = begin;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string level = name.substr(begin, end - begin);
        if (!level.empty() && level != "." && level != "..") {
            kept += level;
            if (end < name.size()) kept += name[end];
        }
        begin = end + 1;
    }
    while (!kept.empty() && isSeparator(kept.back())) kept.pop_back();
    return kept;
}

bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c > 127) return false;
    return true;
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

bool beginsWithDriveRoot(const std::string& name) {
    return name.size() >= 3 && name[1] == ':' && name[2] == '\\';
}

}  // namespace velmor
