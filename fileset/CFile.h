// The file set: the process-wide ordered list of file records and the
// operations on it. Each export CVELMOR_<name> forwards to the member <name>.
#pragma once

#include <cstdint>

#include "fileset/FileArray.h"

class CFile {
public:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile() = default;

    // Appends a record named path with the date, time and size of the first
    // ordinary file the path matches, or zeros. A null path adds nothing.
    void add(const char* path);
    int getNbFiles() const { return m_files.count(); }
    // Empties the set; its storage is kept for later appends.
    void clearFiles();

    // Readers by index; an invalid index or a null buffer writes nothing.
    void getFullName(char* buffer, int index) const;
    void getDate(char* buffer, int index) const;
    std::int32_t getSize(int index) const;

    const FileArray& files() const { return m_files; }

private:
    FileArray m_files;
};

// The 19-character date text DD/MM/YYYY HH:MM:SS and its NUL.
constexpr int kDateTextSize = 20;
void formatDateText(std::uint16_t date, std::uint16_t time, char (&text)[kDateTextSize]);
