#include "fileset/CFile.h"

#include <cstdio>
#include <cstring>

#include "fileset/DirSearch.h"

void CFile::add(const char* path) {
    if (path == nullptr) return;
    CInfoFichier record;
    record.setFullName(path);
    DirSearch search;
    FindRecord found;
    if (search.findFirst(path, kSearchOrdinaryFiles, found)) {
        record.setDate(found.wr_date);
        record.setTime(found.wr_time);
        record.setSize(found.size);
    }
    m_files.append(record);
}

void CFile::clearFiles() { m_files.clear(); }

void CFile::getFullName(char* buffer, int index) const {
    if (buffer == nullptr || !m_files.isValidIndex(index)) return;
    const std::string& name = m_files[index].fullName();
    std::memcpy(buffer, name.c_str(), name.size() + 1);
}

void CFile::getDate(char* buffer, int index) const {
    if (buffer == nullptr || !m_files.isValidIndex(index)) return;
    char text[kDateTextSize];
    formatDateText(m_files[index].date(), m_files[index].time(), text);
    std::memcpy(buffer, text, sizeof text);
}

std::int32_t CFile::getSize(int index) const {
    return m_files.isValidIndex(index) ? m_files[index].size() : 0;
}

void formatDateText(std::uint16_t date, std::uint16_t time, char (&text)[kDateTextSize]) {
    const unsigned day = date & 0x1Fu;
    const unsigned month = (date & 0x1E0u) >> 5;
    const unsigned year = ((date & 0xFE00u) >> 9) + 1980;
    const unsigned hour = (time & 0xF800u) >> 11;
    const unsigned minute = (time & 0x7E0u) >> 5;
    const unsigned second = (time & 0x1Fu) * 2;
    // Every 16-bit value fits these widths, so the text is always 19 characters.
    std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u", day, month, year, hour,
                  minute, second);
}
