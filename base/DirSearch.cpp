#include "base/DirSearch.h"

#include <cstring>

#include "base/LocalTime.h"

namespace {

bool isAdmitted(DWORD attributes, unsigned mask) {
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(mask & kSearchDirectories)) return false;
    return true;
}

// The name that opens the entry: its long name, or its short 8.3 name when
// the long one did not survive the ANSI code page (it then holds '?', which
// no file name may); null when there is neither.
const char* openableName(const WIN32_FIND_DATAA& data) {
    if (std::strchr(data.cFileName, '?') == nullptr) return data.cFileName;
    if (data.cAlternateFileName[0] != '\0' && std::strchr(data.cAlternateFileName, '?') == nullptr)
        return data.cAlternateFileName;
    return nullptr;
}

void fillRecord(const WIN32_FIND_DATAA& data, velmor::LocalTimeZone& zone, FindRecord& record) {
    record.attrib = data.dwFileAttributes;
    record.size = static_cast<std::int32_t>(data.nFileSizeLow);
    record.fullSize = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    record.name = openableName(data);
    record.wr_date = 0;
    record.wr_time = 0;
    WORD date = 0;
    WORD time = 0;
    if (zone.toLocalDosDateTime(data.ftLastWriteTime, date, time)) {
        record.wr_date = date;
        record.wr_time = time;
    }
}

}  // namespace

bool DirSearch::findFirst(const char* pattern, unsigned mask, FindRecord& record) {
    m_handle.reset();
    m_mask = mask;
    if (pattern == nullptr || *pattern == '\0') return false;
    m_handle.reset(::FindFirstFileA(pattern, &m_data));
    return admitNext(static_cast<bool>(m_handle), record);
}

bool DirSearch::findNext(FindRecord& record) {
    if (!m_handle) return false;
    return admitNext(::FindNextFileA(m_handle.get(), &m_data) != FALSE, record);
}

bool DirSearch::admitNext(bool haveEntry, FindRecord& record) {
    while (haveEntry) {
        if (isAdmitted(m_data.dwFileAttributes, m_mask) && openableName(m_data) != nullptr) {
            fillRecord(m_data, m_zone, record);
            return true;
        }
        haveEntry = ::FindNextFileA(m_handle.get(), &m_data) != FALSE;
    }
    m_handle.reset();
    return false;
}
