#include "fileset/CFile.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/DirSearch.h"
#include "base/HostBuffer.h"
#include "xml/FileXPath.h"
#include "zip/FileZipper.h"
#include "zip/ZipRequest.h"

namespace {

// The dialog joins the initial folder, a separator and a name within
// MAX_PATH characters: a folder that leaves no room for them is refused by
// the system, or (Wine's dialog, from 258 characters) crashes the process.
bool fitsTheDialog(const char* folder) {
    if (folder == nullptr) return false;
    std::size_t length = strnlen(folder, MAX_PATH);
    if (length == MAX_PATH) return false;
    while (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/')) --length;
    return length + 2 < MAX_PATH;
}

}  // namespace

CFile::CFile() = default;

CFile::~CFile() = default;

template <typename Fill>
void CFile::appendWhole(Fill fill) {
    const int before = m_files.count();
    try {
        fill();
    } catch (...) {
        m_files.truncate(before);
        throw;
    }
}

void CFile::add(const char* path) {
    if (path == nullptr) return;
    appendWhole([&] { appendRecordOf(path); });
}

void CFile::appendRecordOf(const char* path) {
    CInfoFichier record;
    record.setFullName(path);
    DirSearch search;
    FindRecord found;
    if (search.findFirst(path, kSearchOrdinaryFiles, found)) {
        record.setDate(found.wr_date);
        record.setTime(found.wr_time);
        record.setSize(found.fullSize);
    }
    m_files.append(record);
}

void CFile::find(const char* pattern) {
    if (pattern == nullptr) return;
    appendWhole([&] { appendMatchesOf(pattern); });
}

void CFile::appendMatchesOf(const char* pattern) {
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
        m_files.append(std::move(record));
    }
}

void CFile::explorer(const char* filter, const char* initialDir) {
    // Room for a real multiple selection: a folder and dozens of names.
    std::vector<char> fileBuffer(kDialogBufferSize, '\0');
    OPENFILENAMEA dialog;
    std::memset(&dialog, 0, sizeof dialog);
    // Without the three fields later versions added: 76 bytes on 32-bit.
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = nullptr;
    dialog.lpstrFilter = filter;
    dialog.lpstrCustomFilter = nullptr;
    dialog.nFilterIndex = 0;
    dialog.lpstrFile = fileBuffer.data();
    dialog.nMaxFile = kDialogBufferSize;
    dialog.lpstrFileTitle = nullptr;
    // A folder the dialog cannot take is left out: it then opens where the
    // system chooses.
    dialog.lpstrInitialDir = fitsTheDialog(initialDir) ? initialDir : nullptr;
    dialog.lpstrTitle = nullptr;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
    dialog.lpstrDefExt = nullptr;
    if (!::GetOpenFileNameA(&dialog)) return;
    appendWhole([&] {
        for (const std::string& path : readableSelection(fileBuffer.data(), fileBuffer.size()))
            appendRecordOf(path.c_str());
    });
}

void CFile::UnChronoSort() { sortNewestFirst(m_files); }

void CFile::zipFile(const char* archivePath) {
    FileZipper zipper;
    velmor::ZipRequest request;
    if (archivePath != nullptr) request.archive = archivePath;
    request.paths.reserve(static_cast<std::size_t>(m_files.count()));
    request.sizes.reserve(static_cast<std::size_t>(m_files.count()));
    for (int i = 0; i < m_files.count(); ++i) {
        request.paths.push_back(m_files[i].fullName());
        request.sizes.push_back(m_files[i].fullSize());
    }
    request.progress = m_zipProgress;
    request.testBeforeReplace = m_zipTest;
    velmor::ZipOutcome outcome;
    zipper.zip(request, outcome);
    m_lastZip.mine() = std::move(outcome);
}

int CFile::testZip(const char* archivePath) {
    FileZipper zipper;
    velmor::ZipOutcome& outcome = m_lastZip.mine();
    outcome = zipper.test(archivePath != nullptr ? archivePath : std::string(), m_zipProgress);
    return outcome.status == velmor::ZipStatus::Written ? 1 : 0;
}

int CFile::ZipLastStatus(char* message, int size) {
    const velmor::ZipOutcome* outcome = m_lastZip.find();
    velmor::copyCut(outcome != nullptr ? outcome->sentence() : velmor::ZipOutcome().sentence(), message, size);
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
    velmor::copyCut(problem.path, path, size);
    return static_cast<int>(problem.reason);
}

void CFile::threadEnded(unsigned long thread) {
    m_lastZip.threadEnded(thread);
    m_lastXPath.threadEnded(thread);
}

void CFile::zipRanOutOfMemory(velmor::ZipOperation operation) {
    velmor::ZipOutcome& outcome = m_lastZip.mine();
    outcome.problems.clear();
    outcome.operation = operation;
    outcome.status = velmor::ZipStatus::NoMemory;
}

void CFile::xpathRanOutOfMemory() { m_lastXPath.mine() = velmor::XPathOutcome{XPathStatus::NoMemory}; }

void CFile::SetZipProgress(velmor::ZipProgressFunction callback, void* context) {
    m_zipProgress = velmor::ZipProgressSink{callback, callback != nullptr ? context : nullptr};
}

void CFile::SetZipTest(int enabled) { m_zipTest = enabled != 0; }

void CFile::clearFiles() {
    m_files.clear();
    m_pXPath.reset();
}

int CFile::XPathGetString(const char* expression, XPathStringResult* result, int index) {
    FileXPath* cursor = cursorFor(index);
    velmor::XPathOutcome& outcome = m_lastXPath.mine();
    outcome = cursor ? cursor->getString(expression, result) : velmor::XPathOutcome{XPathStatus::NoRecord};
    // A text that lost characters to the code page is still the whole text;
    // the status tells.
    return outcome.status == XPathStatus::Ok || outcome.status == XPathStatus::Lossy ? 1 : 0;
}

int CFile::XPathSetNode(const char* expression, int index) {
    FileXPath* cursor = cursorFor(index);
    velmor::XPathOutcome& outcome = m_lastXPath.mine();
    outcome = cursor ? cursor->setNode(expression) : velmor::XPathOutcome{XPathStatus::NoRecord};
    return outcome.status == XPathStatus::Ok ? 1 : 0;
}

int CFile::XPathLastStatus() {
    const velmor::XPathOutcome* outcome = m_lastXPath.find();
    return static_cast<int>(outcome != nullptr ? outcome->status : XPathStatus::NoQuery);
}

int CFile::XPathLastMessage(char* message, int size) {
    const velmor::XPathOutcome* outcome = m_lastXPath.find();
    velmor::copyCut(outcome != nullptr ? outcome->sentence() : velmor::XPathOutcome().sentence(), message, size);
    return XPathLastStatus();
}

FileXPath* CFile::cursorFor(int index) {
    if (!m_files.isValidIndex(index)) return nullptr;
    const std::string& path = m_files[index].fullName();
    if (m_pXPath && m_pXPath->getFileName() != path) m_pXPath.reset();
    if (!m_pXPath) m_pXPath = std::make_unique<FileXPath>(path.c_str());
    return m_pXPath.get();
}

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

long long CFile::getSize64(int index) const {
    return m_files.isValidIndex(index) ? static_cast<long long>(m_files[index].fullSize()) : -1;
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

std::vector<std::string> readableSelection(const char* buffer, std::size_t size) {
    std::vector<std::string> paths = parseDialogSelection(buffer, size);
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [](const std::string& path) { return path.size() >= MAX_PATH; }),
                paths.end());
    return paths;
}

std::vector<std::string> parseDialogSelection(const char* buffer, std::size_t size) {
    std::vector<std::string> paths;
    const std::size_t firstLength = strnlen(buffer, size);
    // A single selection ends in two NULs; a first string that reaches the
    // buffer's end leaves no room for a second and counts as single too.
    if (firstLength + 1 >= size || buffer[firstLength + 1] == '\0') {
        paths.emplace_back(buffer, firstLength);
        return paths;
    }
    const std::string dir = std::string(buffer, firstLength) + "\\";
    std::size_t position = firstLength + 1;
    while (position < size && buffer[position] != '\0') {
        const std::size_t length = strnlen(buffer + position, size - position);
        if (position + length == size) break;  // cut off by the buffer's end
        paths.push_back(dir + std::string(buffer + position, length));
        position += length + 1;
    }
    return paths;
}

void sortNewestFirst(FileArray& files) {
    // Sort small (key, position) pairs, then move each record once into its
    // place: far cheaper than moving whole records through every merge pass.
    const int count = files.count();
    std::vector<std::pair<std::uint32_t, int>> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = {(std::uint32_t{files[i].date()} << 16) | files[i].time(), i};
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<CInfoFichier> sorted;
    sorted.reserve(count);
    for (const auto& entry : order) sorted.push_back(std::move(files[entry.second]));
    std::move(sorted.begin(), sorted.end(), files.begin());
}
