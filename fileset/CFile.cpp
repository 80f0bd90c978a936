#include "fileset/CFile.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/CodePage.h"
#include "base/DirSearch.h"
#include "base/ExactPath.h"
#include "base/HostBuffer.h"
#include "base/Trace.h"
#include "xml/FileXPath.h"
#include "zip/FileZipper.h"
#include "zip/UnzipRequest.h"
#include "zip/ZipRequest.h"

namespace {

// The dialog joins the initial folder, a separator and a name within
// MAX_PATH characters: a folder that leaves no room for them is refused by
// the system, or (Wine's dialog, from 258 characters) crashes the process.
bool fitsTheDialog(const std::wstring& folder) {
    std::size_t length = folder.size();
    if (length == 0 || length >= MAX_PATH) return false;
    while (length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/')) --length;
    return length + 2 < MAX_PATH;
}

// The system's open-file dialog. comdlg32 is loaded on the first call, from
// the system folder: a host that never opens the dialog does not pay for it
// (under Wine its load, which brings the common controls, costs 70 ms of
// every process's start). Once loaded it stays for the process, as an
// import would: the dialog may leave threads running its code.
BOOL openFileDialog(OPENFILENAMEW& dialog) {
    using OpenFileName = BOOL(WINAPI*)(LPOPENFILENAMEW);
    // The desktop's display driver is loaded first, outside the loader's
    // lock. Under Wine the first window call of a process loads it, holding
    // the window lock and then waiting for the loader's; comctl32's start,
    // under the loader's lock, waits for the window lock. A host thread whose
    // first window call came while comdlg32 loaded here would hang both
    // threads for good.
    ::GetDesktopWindow();
    static const OpenFileName open = [] {
        wchar_t folder[MAX_PATH];
        const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return OpenFileName(nullptr);
        const HMODULE library = ::LoadLibraryW((std::wstring(folder, length) + L"\\comdlg32.dll").c_str());
        return library == nullptr ? OpenFileName(nullptr)
                                  : reinterpret_cast<OpenFileName>(
                                        reinterpret_cast<void*>(::GetProcAddress(library, "GetOpenFileNameW")));
    }();
    return open != nullptr && open(&dialog);
}

// The dialog's filter: pairs of texts, each ending in a NUL, the list in
// another; the whole list in the host's code page, as UTF-16.
std::wstring dialogFilter(const char* filter) {
    if (filter == nullptr) return std::wstring();
    std::size_t length = 0;
    while (filter[length] != '\0' || filter[length + 1] != '\0') ++length;
    return velmor::toWide(velmor::hostCodePage(), std::string(filter, length + 2));
}

// A path the dialog gave, in UTF-8, when the host can read it back: in its
// code page whole, or as its short form; false when it has neither.
bool readableByTheHost(const std::wstring& path, std::string& name) {
    const UINT codePage = velmor::hostCodePage();
    if (velmor::heldWhole(path.c_str(), codePage, name)) return true;
    const std::wstring shortPath = velmor::shortForm(path);
    return !shortPath.empty() && velmor::heldWhole(shortPath.c_str(), codePage, name);
}

// The trace line of a name that no host's text could give back.
void traceLeftOut(const char* operation, const std::string& name) {
    velmor::trace((std::string(operation) + ": left out " + name +
                   ": the host's code page cannot hold its name, and it has no short name\n")
                      .c_str());
}

// The record of path: the date, time and size of the first ordinary file
// the path matches, or zeros. A path without wildcards names one entry,
// read without a search.
CInfoFichier recordOf(const char* path) {
    CInfoFichier record;
    record.setFullName(path);
    FindRecord found;
    if (hasSearchWildcard(path) ? DirSearch().findFirst(path, kSearchOrdinaryFiles, found)
                                : statExact(path, kSearchOrdinaryFiles, found)) {
        record.setDate(found.wr_date);
        record.setTime(found.wr_time);
        record.setSize(found.fullSize);
    }
    return record;
}

// The records of the ordinary files pattern matches, in search order, named
// by the pattern's directory part (up to its last backslash) and the file's
// name; the number of names the search left out.
int matchesOf(const char* pattern, std::vector<CInfoFichier>& matches) {
    const std::string text(pattern);
    const std::size_t lastBackslash = text.rfind('\\');
    const std::string dirPart =
        lastBackslash == std::string::npos ? std::string() : text.substr(0, lastBackslash + 1);
    DirSearch search;
    FindRecord found;
    for (bool more = search.findFirst(pattern, kSearchOrdinaryFiles, found); more;
         more = search.findNext(found)) {
        CInfoFichier record;
        record.setFullName(dirPart + found.name);
        record.setDate(found.wr_date);
        record.setTime(found.wr_time);
        record.setSize(found.fullSize);
        matches.push_back(std::move(record));
    }
    for (const std::string& name : search.skipped()) traceLeftOut("CVELMOR_find", dirPart + name);
    return static_cast<int>(search.skipped().size());
}

}  // namespace

CFile::CFile() = default;

CFile::~CFile() = default;

void CFile::add(const char* path) {
    m_lastSkipped.mine() = 0;
    if (path == nullptr) return;
    std::vector<CInfoFichier> record{recordOf(path)};
    m_records.appendAll(record);
}

void CFile::find(const char* pattern) {
    m_lastSkipped.mine() = 0;
    if (pattern == nullptr) return;
    std::vector<CInfoFichier> matches;
    const int skipped = matchesOf(pattern, matches);
    m_records.appendAll(matches);
    m_lastSkipped.mine() = skipped;
}

void CFile::explorer(const char* filter, const char* initialDir) {
    m_lastSkipped.mine() = 0;
    // Room for a real multiple selection: a folder and dozens of names.
    std::vector<wchar_t> fileBuffer(kDialogBufferSize, L'\0');
    const std::wstring filterList = dialogFilter(filter);
    const std::wstring folder = initialDir != nullptr ? velmor::utf8ToWide(initialDir) : std::wstring();
    OPENFILENAMEW dialog;
    std::memset(&dialog, 0, sizeof dialog);
    // Without the three fields later versions added.
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    dialog.hwndOwner = nullptr;
    dialog.lpstrFilter = filter != nullptr ? filterList.c_str() : nullptr;
    dialog.lpstrCustomFilter = nullptr;
    dialog.nFilterIndex = 0;
    dialog.lpstrFile = fileBuffer.data();
    dialog.nMaxFile = kDialogBufferSize;
    dialog.lpstrFileTitle = nullptr;
    // A folder the dialog cannot take is left out: it then opens where the
    // system chooses.
    dialog.lpstrInitialDir = fitsTheDialog(folder) ? folder.c_str() : nullptr;
    dialog.lpstrTitle = nullptr;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
    dialog.lpstrDefExt = nullptr;
    if (!openFileDialog(dialog)) return;
    std::vector<CInfoFichier> chosen;
    int skipped = 0;
    for (const std::wstring& path : parseDialogSelection(fileBuffer.data(), fileBuffer.size())) {
        std::string name;
        if (!readableByTheHost(path, name)) {
            traceLeftOut("CVELMOR_explorer", velmor::wideToUtf8(path));
            ++skipped;
        } else if (readableBack(name)) {
            chosen.push_back(recordOf(name.c_str()));
        }
    }
    m_records.appendAll(chosen);
    m_lastSkipped.mine() = skipped;
}

void CFile::UnChronoSort() { m_records.sortNewestFirst(); }

void CFile::zipFile(const char* archivePath) {
    const OperationSettings settings = m_settings.now();
    velmor::ZipRequest request;
    if (archivePath != nullptr) request.archive = archivePath;
    m_records.snapshot(request.paths, request.sizes);
    request.progress = settings.progress;
    request.testBeforeReplace = settings.zipTest;
    request.update = settings.zipUpdate;
    FileZipper zipper;
    velmor::ZipOutcome outcome;
    zipper.zip(request, outcome);
    m_lastZip.mine() = std::move(outcome);
}

int CFile::testZip(const char* archivePath) {
    const OperationSettings settings = m_settings.now();
    FileZipper zipper;
    velmor::ZipOutcome outcome = zipper.test(archivePath != nullptr ? archivePath : std::string(), settings.progress);
    const int whole = outcome.status == velmor::ZipStatus::Written ? 1 : 0;
    m_lastZip.mine() = std::move(outcome);
    return whole;
}

int CFile::listZip(const char* archivePath) {
    velmor::ZipOutcome outcome;
    std::vector<velmor::ListedEntry> entries;
    velmor::listArchive(archivePath != nullptr ? archivePath : std::string(), entries, outcome);
    const int count = static_cast<int>(std::min<std::size_t>(entries.size(), 0x7FFFFFFF));
    m_zipListing.replace(entries);
    const velmor::ZipStatus status = outcome.status;
    m_lastZip.mine() = std::move(outcome);
    return status == velmor::ZipStatus::Written ? count : static_cast<int>(status);
}

int CFile::getZipEntry(int index, char* name, int size, char* date, long long* length) const {
    velmor::ListedEntry entry;
    if (!m_zipListing.copyOf(index, entry)) return -1;
    if (date != nullptr) {
        // The date an extraction gives the file, to the second.
        const SYSTEMTIME& local = entry.written;
        char text[kDateTextSize];
        std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u", unsigned{local.wDay},
                      unsigned{local.wMonth}, unsigned{local.wYear} % 10000, unsigned{local.wHour},
                      unsigned{local.wMinute}, unsigned{local.wSecond});
        std::memcpy(date, text, sizeof text);
    }
    if (length != nullptr) *length = static_cast<long long>(entry.size);
    return velmor::inHostForm(entry.name, [&](const std::string& text) {
        const int bytes = static_cast<int>(text.size());
        if (name != nullptr && size > bytes) std::memcpy(name, text.c_str(), text.size() + 1);
        return bytes;
    });
}

int CFile::unzipFile(const char* archivePath, const char* folder, const char* pattern) {
    const OperationSettings settings = m_settings.now();
    velmor::UnzipRequest request;
    if (archivePath != nullptr) request.archive = archivePath;
    if (folder != nullptr) request.folder = folder;
    if (pattern != nullptr) request.patterns = pattern;
    request.replace = settings.unzipReplace;
    request.progress = settings.progress;
    FileZipper zipper;
    velmor::ZipOutcome outcome = zipper.unzip(request);
    const int status = static_cast<int>(outcome.status);
    m_lastZip.mine() = std::move(outcome);
    return status;
}

void CFile::SetUnzipReplace(int enabled) { m_settings.setUnzipReplace(enabled != 0); }

void CFile::SetZipUpdate(int mode) {
    m_settings.setZipUpdate(mode == 1 ? velmor::ZipUpdate::Update
                            : mode == 2 ? velmor::ZipUpdate::Sync
                                        : velmor::ZipUpdate::New);
}

int CFile::ZipLastStatus(char* message, int size) {
    const velmor::ZipOutcome* outcome = m_lastZip.find();
    velmor::copyToHost(outcome != nullptr ? outcome->sentence() : velmor::ZipOutcome().sentence(), message, size);
    return outcome != nullptr ? static_cast<int>(outcome->status) : static_cast<int>(velmor::ZipStatus::None);
}

int CFile::ZipLastProblemCount() {
    const velmor::ZipOutcome* outcome = m_lastZip.find();
    return outcome != nullptr ? static_cast<int>(outcome->problems.size()) : 0;
}

int CFile::ZipLastProblem(int index, char* path, int size) {
    const velmor::ZipOutcome* outcome = m_lastZip.find();
    if (outcome == nullptr || index < 0 || index >= static_cast<int>(outcome->problems.size())) return 0;
    const velmor::ZipProblem& problem = outcome->problems[static_cast<std::size_t>(index)];
    velmor::copyToHost(problem.path, path, size);
    return static_cast<int>(problem.reason);
}

void CFile::threadEnded(unsigned long thread) {
    m_lastZip.threadEnded(thread);
    m_lastXPath.threadEnded(thread);
    m_lastSkipped.threadEnded(thread);
}

int CFile::FindLastSkipped() {
    const int* skipped = m_lastSkipped.find();
    return skipped != nullptr ? *skipped : 0;
}

void CFile::zipRanOutOfMemory(velmor::ZipOperation operation) {
    velmor::ZipOutcome& outcome = m_lastZip.mine();
    outcome.problems.clear();
    outcome.operation = operation;
    outcome.status = velmor::ZipStatus::NoMemory;
}

void CFile::xpathRanOutOfMemory() { m_lastXPath.mine() = velmor::XPathOutcome{XPathStatus::NoMemory}; }

void CFile::SetZipProgress(velmor::ZipProgressFunction callback, void* context) {
    m_settings.setProgress(velmor::ZipProgressSink{callback, callback != nullptr ? context : nullptr});
}

void CFile::SetZipTest(int enabled) { m_settings.setZipTest(enabled != 0); }

void CFile::clearFiles() {
    m_records.clear();
    m_cursor.close();
}

template <typename Query>
velmor::XPathOutcome CFile::onCursorOf(int index, Query query) {
    std::string path;
    if (!m_records.nameOf(index, path)) return velmor::XPathOutcome{XPathStatus::NoRecord};
    return m_cursor.on(path, query);
}

int CFile::XPathSetNamespaces(const char* declarations) {
    const std::string given = declarations != nullptr ? declarations : "";
    velmor::XPathOutcome outcome;
    const velmor::XMLParserFunctions* parser = velmor::xmlParser();
    if (parser == nullptr) {
        outcome.status = XPathStatus::NoLibrary;
    } else {
        outcome.status = static_cast<XPathStatus>(parser->checkNamespaces(given.c_str(), CP_UTF8, &outcome.queried));
        if (outcome.status == XPathStatus::Ok) m_settings.setXPathNamespaces(given);
    }
    const bool taken = outcome.status == XPathStatus::Ok;
    m_lastXPath.mine() = std::move(outcome);
    return taken ? 1 : 0;
}

int CFile::XPathGetString(const char* expression, XPathStringResult* result, int index) {
    const std::string namespaces = m_settings.xpathNamespaces();
    velmor::XPathOutcome outcome =
        onCursorOf(index, [&](FileXPath& cursor) { return cursor.getString(expression, result, namespaces); });
    // A text that lost characters to the code page is still the whole text;
    // the status tells.
    const bool whole = outcome.status == XPathStatus::Ok || outcome.status == XPathStatus::Lossy;
    m_lastXPath.mine() = std::move(outcome);
    return whole ? 1 : 0;
}

int CFile::XPathSetNode(const char* expression, int index) {
    const std::string namespaces = m_settings.xpathNamespaces();
    velmor::XPathOutcome outcome =
        onCursorOf(index, [&](FileXPath& cursor) { return cursor.setNode(expression, namespaces); });
    const bool moved = outcome.status == XPathStatus::Ok;
    m_lastXPath.mine() = std::move(outcome);
    return moved ? 1 : 0;
}

int CFile::XPathLastStatus() {
    const velmor::XPathOutcome* outcome = m_lastXPath.find();
    return static_cast<int>(outcome != nullptr ? outcome->status : XPathStatus::NoQuery);
}

int CFile::XPathLastMessage(char* message, int size) {
    const velmor::XPathOutcome* outcome = m_lastXPath.find();
    velmor::copyToHost(outcome != nullptr ? outcome->sentence() : velmor::XPathOutcome().sentence(), message, size);
    return XPathLastStatus();
}

// The names are read back with the records' lock held: most need no
// conversion, and then no copy either.
void CFile::getFullName(char* buffer, int index) const {
    if (buffer == nullptr) return;
    m_records.read(index, [&](const CInfoFichier& record) {
        velmor::inHostForm(record.fullName(),
                           [&](const std::string& text) { std::memcpy(buffer, text.c_str(), text.size() + 1); });
    });
}

int CFile::getFullNameSized(int index, char* buffer, int size) const {
    int length = -1;
    m_records.read(index, [&](const CInfoFichier& record) {
        length = velmor::inHostForm(record.fullName(), [&](const std::string& text) {
            const int bytes = static_cast<int>(text.size());
            if (buffer != nullptr && size > bytes) std::memcpy(buffer, text.c_str(), text.size() + 1);
            return bytes;
        });
    });
    return length;
}

void CFile::getDate(char* buffer, int index) const {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    if (buffer == nullptr || !m_records.read(index, [&](const CInfoFichier& record) {
            date = record.date();
            time = record.time();
        }))
        return;
    char text[kDateTextSize];
    formatDateText(date, time, text);
    std::memcpy(buffer, text, sizeof text);
}

std::int32_t CFile::getSize(int index) const {
    std::int32_t size = 0;
    m_records.read(index, [&](const CInfoFichier& record) { size = record.size(); });
    return size;
}

long long CFile::getSize64(int index) const {
    long long size = -1;
    m_records.read(index, [&](const CInfoFichier& record) { size = static_cast<long long>(record.fullSize()); });
    return size;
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

bool readableBack(const std::string& name) {
    // In the UTF-8 mode a host reads any length back with its size.
    return velmor::hostIsUtf8() || velmor::toHost(name).size() < MAX_PATH;
}

std::vector<std::wstring> parseDialogSelection(const wchar_t* buffer, std::size_t size) {
    std::vector<std::wstring> paths;
    const std::size_t firstLength = wcsnlen(buffer, size);
    // A single selection ends in two NULs; a first string that reaches the
    // buffer's end leaves no room for a second and counts as single too.
    if (firstLength + 1 >= size || buffer[firstLength + 1] == L'\0') {
        paths.emplace_back(buffer, firstLength);
        return paths;
    }
    const std::wstring dir = std::wstring(buffer, firstLength) + L"\\";
    std::size_t position = firstLength + 1;
    while (position < size && buffer[position] != L'\0') {
        const std::size_t length = wcsnlen(buffer + position, size - position);
        if (position + length == size) break;  // cut off by the buffer's end
        paths.push_back(dir + std::wstring(buffer + position, length));
        position += length + 1;
    }
    return paths;
}
