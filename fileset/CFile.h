// The file set: the process-wide ordered list of file records and the
// operations on it. Each export CVELMOR_<name> forwards to the member <name>.
//
// Calls come from any thread at once. Each piece of shared state is a
// member that owns its lock (the records, the XPath cursor, the archive
// listing, the settings), held only while that state is read or changed;
// what each thread's calls left (statuses, problems, skipped names) is the
// thread's own. No lock is held across file I/O, a host's callback, the
// open-file dialog or a wait for workers, so a long call never holds up a
// short one, and a callback may call any export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/PerThread.h"
#include "fileset/FileRecords.h"
#include "fileset/SharedSettings.h"
#include "fileset/ZipListing.h"
#include "xml/CursorCache.h"
#include "zip/ZipOutcome.h"
#include "zip/ZipProgress.h"

class CFile {
public:
    CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // Paths, patterns and names are UTF-8; what goes into a host's buffer is
    // in the host's code page.

    // Appends a record named path with the date, time and size of the first
    // ordinary file the path matches, or zeros. A null path adds nothing.
    // add, find and explorer either append what they found or, when they
    // throw (out of memory), leave the set as it was.
    void add(const char* path);
    int getNbFiles() const { return m_records.count(); }
    // Empties the set and closes the XPath cursor; the storage is kept for
    // later appends.
    void clearFiles();

    // Appends one record per ordinary file matching pattern, in search order,
    // named by the pattern's directory part (up to its last backslash) and
    // the file's name. A null pattern adds nothing.
    void find(const char* pattern);
    // Shows the open-file dialog and adds each selected file the host can
    // read back (see readableBack) once it is closed; nothing when the
    // dialog returns 0. An
    // initial folder of MAX_PATH characters or more is left out. The filter
    // is the host's list (texts in its code page, each ending in a NUL, the
    // list in another); the folder is UTF-8.
    void explorer(const char* filter, const char* initialDir);
    // How many names the calling thread's last add, find or explorer left
    // out: names the host's code page cannot hold, without a short name.
    int FindLastSkipped();
    // Orders the set newest first by date, then time; equal keys keep their
    // relative order.
    void UnChronoSort();

    // Packs every listed file into a new zip archive at archivePath (see
    // FileZipper); a null or empty path writes nothing. The set is copied
    // when the call begins: it may be changed, cleared or ordered meanwhile,
    // by the progress callback or by another thread.
    void zipFile(const char* archivePath);
    // Reads every entry of the archive back, with progress; 1 when all are
    // whole, else 0.
    int testZip(const char* archivePath);
    // Reads the archive's directory into the listing, which stays until the
    // next listZip: the number of entries, or the negative status (which
    // the thread's zip outcome tells too, as for a test).
    int listZip(const char* archivePath);
    // Entry index of the listing: its name in the host's form, as
    // getFullNameSized gives a record's; its date as getDate writes one
    // (date may be null) and its size (length may be null). -1 for an index
    // that names no entry.
    int getZipEntry(int index, char* name, int size, char* date, long long* length) const;
    // Extracts the entries that pattern chooses (null: all) into folder
    // (null or empty: the current folder); the status, as ZipLastStatus
    // then gives it.
    int unzipFile(const char* archivePath, const char* folder, const char* pattern);
    // Whether extractions begun later replace a file that exists.
    void SetUnzipReplace(int enabled);
    // What zips begun later do with an archive at their target: 0 a new
    // archive, 1 update, 2 sync (other values: 0).
    void SetZipUpdate(int mode);
    // The outcome of the last zipFile, testZip, listZip or unzipFile on the
    // calling thread: its status (see ZipStatus) with its sentence cut to
    // size bytes with its NUL (message may be null), and the files or
    // entries it could not take whole.
    int ZipLastStatus(char* message, int size);
    int ZipLastProblemCount();
    // The path cut to size bytes with its NUL, and the reason; 0 for an
    // index that names no problem.
    int ZipLastProblem(int index, char* path, int size);
    // What a zip or a test, or an XPath query, that ran out of memory
    // leaves as its outcome on the calling thread.
    void zipRanOutOfMemory(velmor::ZipOperation operation);
    void xpathRanOutOfMemory();
    // Forgets what the thread's zips, tests and queries left, once it ends.
    void threadEnded(unsigned long thread);
    // The callback of every zipFile, testZip and unzipFile begun later, or
    // none.
    void SetZipProgress(velmor::ZipProgressFunction callback, void* context);
    // Whether every zipFile begun later reads the new archive back before
    // it replaces the target.
    void SetZipTest(int enabled);

    // XPath queries on the file of record index, through a cursor cached by
    // path; the expression and the result record go to the XML library
    // unchanged. 1 on success, else 0 (also for an invalid index, which
    // leaves the cursor alone). Queries on one cursor take turns.
    int XPathGetString(const char* expression, XPathStringResult* result, int index);
    int XPathSetNode(const char* expression, int index);
    // The namespace bindings of every query begun later (UTF-8, in the form
    // xmlns:p='uri', separated by white space; null or empty: none, names
    // are matched as written). 1 when taken; 0 for a malformed list, which
    // changes nothing and leaves its fault as the thread's XPath status.
    int XPathSetNamespaces(const char* declarations);
    // The status of the last of those three calls on the calling thread
    // (see XPathStatus).
    int XPathLastStatus();
    // That status, and its sentence copied into message, cut to size bytes
    // with its NUL (message may be null).
    int XPathLastMessage(char* message, int size);

    // Readers by index; an invalid index or a null buffer writes nothing.
    void getFullName(char* buffer, int index) const;
    // The name's length in bytes, without its NUL, written with its NUL
    // only when size is larger; -1 for an invalid index.
    int getFullNameSized(int index, char* buffer, int size) const;
    void getDate(char* buffer, int index) const;
    std::int32_t getSize(int index) const;
    // The full size; -1 for an invalid index.
    long long getSize64(int index) const;

    const FileRecords& records() const { return m_records; }

private:
    // Runs query on the cursor of record index's file; NoRecord for an
    // invalid index.
    template <typename Query>
    velmor::XPathOutcome onCursorOf(int index, Query query);

    FileRecords m_records;
    CursorCache m_cursor;
    ZipListing m_zipListing;
    SharedSettings m_settings;
    velmor::PerThread<velmor::XPathOutcome> m_lastXPath;
    velmor::PerThread<velmor::ZipOutcome> m_lastZip;
    velmor::PerThread<int> m_lastSkipped;
};

// The open-file dialog's file buffer, in characters: a folder and dozens of
// selected names.
constexpr int kDialogBufferSize = 64 * 1024;
// The paths a dialog file buffer of size characters names: one full path, or
// a directory and the names after it. Nothing past size is read, and a name
// that runs to the buffer's end is incomplete and left out.
std::vector<std::wstring> parseDialogSelection(const wchar_t* buffer, std::size_t size);
// Whether a host reads name (UTF-8) back: in the default mode into a buffer
// of MAX_PATH bytes, so a name of 260 bytes or more in its code page is
// left out; in the UTF-8 mode with its size, whatever its length.
bool readableBack(const std::string& name);

// The 19-character date text DD/MM/YYYY HH:MM:SS and its NUL.
constexpr int kDateTextSize = 20;
void formatDateText(std::uint16_t date, std::uint16_t time, char (&text)[kDateTextSize]);
