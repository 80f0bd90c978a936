/*
 * Walks the directory entries that match a pattern and hands out one record per admitted entry.
 * findFirst and findNext each fetch one raw entry into m_data, then admitNext reads on until one
 * passes the filter or none is left. Handle and mask persist between calls, so findNext continues
 * the search findFirst began.
 */
#include "fileset/DirSearch.h"

#include "frame/LocalTime.h"

namespace {

bool isAdmitted(DWORD attributes, unsigned mask) {
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(mask & kSearchDirectories)) return false;
    return true;
}

void fillRecord(const WIN32_FIND_DATAA& data, FindRecord& record) {
    record.attrib = data.dwFileAttributes;
    record.size = static_cast<std::int32_t>(data.nFileSizeLow);
    record.name = data.cFileName;
    record.wr_date = 0;
    record.wr_time = 0;
    WORD date = 0;
    WORD time = 0;
    if (velmor::toLocalDosDateTime(data.ftLastWriteTime, date, time)) {
        record.wr_date = date;
        record.wr_time = time;
    }
}

}  // namespace

bool DirSearch::findFirst(const char* pattern, unsigned mask, FindRecord& record) {
    // Runs before the pattern check, so a null or empty pattern also ends the previous search.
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
        if (isAdmitted(m_data.dwFileAttributes, m_mask)) {
            fillRecord(m_data, record);
            return true;
        }
        haveEntry = ::FindNextFileA(m_handle.get(), &m_data) != FALSE;
    }
    // With the handle gone, a further findNext returns false at once.
    m_handle.reset();
    return false;
}
