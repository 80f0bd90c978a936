// The file set: the process-wide ordered list of file records and the
// operations on it. Each export CVELMOR_<name> forwards to the member <name>.
#pragma once

#include <windows.h>
// The member CreateFile keeps its own name, not the system's ANSI alias.
#undef CreateFile

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fileset/FileArray.h"
#include "xml/FileXPath.h"

class CFile {
public:
    CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // Appends a record named path with the date, time and size of the first
    // ordinary file the path matches, or zeros. A null path adds nothing.
    void add(const char* path);
    int getNbFiles() const { return m_files.count(); }
    // Empties the set and closes the XPath cursor; the storage is kept for
    // later appends.
    void clearFiles();

    // Appends one record per ordinary file matching pattern, in search order,
    // named by the pattern's directory part (up to its last backslash) and
    // the file's name. A null pattern adds nothing.
    void find(const char* pattern);
    // Shows the open-file dialog and adds each selected file whose full path
    // is shorter than MAX_PATH; nothing when the dialog returns 0. An
    // initial folder of MAX_PATH characters or more is left out.
    void explorer(const char* filter, const char* initialDir);
    // Orders the set newest first by date, then time; equal keys keep their
    // relative order.
    void UnChronoSort();

    // Packs every listed file into a new zip archive at archivePath (see
    // FileZipper); nothing happens for a null path.
    void zipFile(const char* archivePath);

    // XPath queries on the file of record index, through a cursor cached by
    // path; a and b go to the XML library unchanged. 1 on success, else 0
    // (also for an invalid index, which leaves the cursor alone).
    int XPathGetString(std::intptr_t a, std::intptr_t b, int index);
    int XPathSetNode(std::intptr_t a, int index);
    // The status of the last of those two queries (see XPathStatus).
    int XPathLastStatus() const;

    // Directory-path creation, copying and file creation (see utils/); they
    // use nothing of the set.
    int CreateDirectories(const std::string& path);
    BOOL copy(const char* existing, const char* target);
    int CreateFile(const std::string& path);

    // Readers by index; an invalid index or a null buffer writes nothing.
    void getFullName(char* buffer, int index) const;
    void getDate(char* buffer, int index) const;
    std::int32_t getSize(int index) const;

    const FileArray& files() const { return m_files; }

private:
    // The cursor on the record's file: the cached one when it is on that
    // path, else a new one in its place; null for an invalid index.
    FileXPath* cursorFor(int index);

    FileArray m_files;
    std::unique_ptr<FileXPath> m_pXPath;
    XPathStatus m_lastXPathStatus = XPathStatus::NoQuery;
};

// The open-file dialog's file buffer, in characters: a folder and dozens of
// selected names.
constexpr int kDialogBufferSize = 64 * 1024;
// The paths a dialog file buffer of size characters names: one full path, or
// a directory and the names after it. Nothing past size is read, and a name
// that runs to the buffer's end is incomplete and left out.
std::vector<std::string> parseDialogSelection(const char* buffer, std::size_t size);

// Newest first by date, then time, compared unsigned; stable.
void sortNewestFirst(FileArray& files);

// The 19-character date text DD/MM/YYYY HH:MM:SS and its NUL.
constexpr int kDateTextSize = 20;
void formatDateText(std::uint16_t date, std::uint16_t time, char (&text)[kDateTextSize]);
