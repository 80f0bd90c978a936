/*
 * Turns what the system's folder search finds into FindRecords. Both findFirst and findNext pass
 * the system's answer to admitNext, which reads on past entries that are filtered out or have no
 * usable name until one fits or the search ends. Handle, mask, code page and entry buffer stay in
 * the DirSearch object between calls, so findNext continues whatever findFirst last began.
 * statExact puts a single path through the same filter and record filling without a search.
 */
#include "base/DirSearch.h"

#include "base/CodePage.h"
#include "base/ExactPath.h"
#include "base/LocalTime.h"

namespace {

bool isAdmitted(DWORD attributes, unsigned mask) {
    if (!isVisible(attributes)) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(mask & kSearchDirectories)) return false;
    return true;
}

void fillRecord(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written, std::string name,
                velmor::LocalTimeZone& zone, FindRecord& record) {
    record.attrib = attributes;
    // A low half of 0xC0000000 (3 GB) turns negative here, -1073741824; fullSize keeps the true
    // value.
    record.size = static_cast<std::int32_t>(sizeLow);
    record.fullSize = (std::uint64_t{sizeHigh} << 32) | sizeLow;
    record.name = std::move(name);
    // Zeroed first, so a time that cannot be converted leaves 0 and not the date of an earlier
    // match in a reused record.
    record.wr_date = 0;
    record.wr_time = 0;
    WORD date = 0;
    WORD time = 0;
    if (zone.toLocalDosDateTime(written, date, time)) {
        record.wr_date = date;
        record.wr_time = time;
    }
}

}  // namespace

bool openableName(const WIN32_FIND_DATAW& data, UINT codePage, std::string& name) {
    if (velmor::heldWhole(data.cFileName, codePage, name)) return true;
    return data.cAlternateFileName[0] != L'\0' && velmor::heldWhole(data.cAlternateFileName, codePage, name);
}

bool hasSearchWildcard(const std::string& pattern) { return pattern.find_first_of("*?<>\"") != std::string::npos; }

bool statExact(const std::string& path, unsigned mask, FindRecord& record) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The empty path is refused first because exactPath would turn it into the current folder.
    if (path.empty() || !::GetFileAttributesExW(velmor::exactPath(path).c_str(), GetFileExInfoStandard, &data) ||
        !isAdmitted(data.dwFileAttributes, mask))
        return false;
    velmor::LocalTimeZone zone;
    fillRecord(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime, std::string(), zone,
               record);
    return true;
}

bool DirSearch::findFirst(const char* pattern, unsigned mask, FindRecord& record, bool exact) {
    m_handle.reset();
    m_mask = mask;
    m_codePage = velmor::hostCodePage();
    m_skipped.clear();
    if (pattern == nullptr || *pattern == '\0') return false;
    const std::string text(pattern);
    m_handle.reset(::FindFirstFileW((exact ? velmor::exactPath(text) : velmor::hostPath(text)).c_str(), &m_data));
    return admitNext(static_cast<bool>(m_handle), record);
}

bool DirSearch::findNext(FindRecord& record) {
    if (!m_handle) return false;
    return admitNext(::FindNextFileW(m_handle.get(), &m_data) != FALSE, record);
}

bool DirSearch::admitNext(bool haveEntry, FindRecord& record) {
    while (haveEntry) {
        std::string name;
        if (isAdmitted(m_data.dwFileAttributes, m_mask)) {
            if (openableName(m_data, m_codePage, name)) {
                fillRecord(m_data.dwFileAttributes, m_data.nFileSizeHigh, m_data.nFileSizeLow, m_data.ftLastWriteTime,
                           std::move(name), m_zone, record);
                return true;
            }
            m_skipped.push_back(velmor::wideToUtf8(m_data.cFileName));
        }
        haveEntry = ::FindNextFileW(m_handle.get(), &m_data) != FALSE;
    }
    // With the handle gone, a further findNext returns false at once. A FindNextFileW that fails
    // for another reason also ends the search here.
    m_handle.reset();
    return false;
}
