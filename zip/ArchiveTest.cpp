// FileZipper::test: every entry of an archive read back through minizip's
// reader, as a zip tool's test does, after its directory was read whole.
#include <utility>
#include <vector>

#include "zip/ArchiveFile.h"
#include "zip/CentralDirectory.h"
#include "zip/EntryNames.h"
#include "zip/StoredEntry.h"
#include "zip/FileZipper.h"
#include "zip/ZipFunctionTables.h"
#include "zip/ZipFunctions.h"
#include "zip/ZipOutcome.h"
#include "zip/ZipProgress.h"

namespace {

// An open archive, closed with the reader's own function.
class OpenArchive {
public:
    OpenArchive(const velmor::UnzipFunctions& unzip, const std::string& path) : m_unzip(unzip) {
        zlib_filefunc64_def files = velmor::archiveReadFunctions();
        m_handle = unzip.open(path.c_str(), &files);
    }
    ~OpenArchive() {
        if (m_handle != nullptr) m_unzip.close(m_handle);
    }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;
    unzFile get() const { return m_handle; }

private:
    const velmor::UnzipFunctions& m_unzip;
    unzFile m_handle = nullptr;
};

enum class ReadBack { Whole, Damaged, Cancelled };

// Reads the current entry to its end: whole when its bytes match its size
// and its CRC.
ReadBack readCurrentEntry(const velmor::UnzipFunctions& unzip, unzFile archive, std::uint64_t size,
                          std::vector<char>& buffer, velmor::ZipProgress& progress) {
    if (unzip.openCurrentFile(archive) != UNZ_OK) return ReadBack::Damaged;
    std::uint64_t total = 0;
    int read = 0;
    while ((read = unzip.readCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        total += static_cast<unsigned>(read);
        if (!progress.read(static_cast<unsigned>(read))) {
            unzip.closeCurrentFile(archive);
            return ReadBack::Cancelled;
        }
        // More than the directory promises is damage, however long it goes on.
        if (total > size) break;
    }
    // The reader checks the CRC when the entry was read to its end.
    const int closed = unzip.closeCurrentFile(archive);
    if (!progress.fileDone(total)) return ReadBack::Cancelled;
    return read == 0 && closed == UNZ_OK && total == size ? ReadBack::Whole : ReadBack::Damaged;
}

// The entry's name in UTF-8, as a listing and an extraction read it.
std::string problemName(const velmor::DirectoryEntry& entry) {
    std::string name;
    velmor::storedNameText(entry, name);
    return name;
}

}  // namespace

velmor::ZipStatus FileZipper::readBack(const std::string& archive, const velmor::CentralDirectory& directory,
                                       velmor::ZipProgress& progress, std::vector<velmor::ZipProblem>& problems) {
    using velmor::ZipStatus;
    if (directory.entries.empty()) return ZipStatus::Written;
    const velmor::UnzipFunctions& unzip = velmor::ZipFunctionTables::of(this).unzip;
    const OpenArchive opened(unzip, archive);
    if (opened.get() == nullptr) return ZipStatus::NotAnArchive;
    std::vector<char> buffer(64 * 1024);
    int status = unzip.goToFirstFile(opened.get());
    for (const velmor::DirectoryEntry& entry : directory.entries) {
        // The reader walks the same directory; it cannot disagree unless
        // the file changed under us.
        if (status != UNZ_OK) return ZipStatus::BrokenDirectory;
        if (entry.encrypted() || (entry.method != 0 && entry.method != Z_DEFLATED)) {
            // Not read: a reader without the key or the method would call it damaged.
            if (entry.encrypted()) {
                problems.push_back({problemName(entry), velmor::ZipProblemReason::Encrypted, {}});
            } else {
                problems.push_back({problemName(entry), velmor::ZipProblemReason::UnsupportedMethod,
                                    velmor::methodName(entry.method)});
            }
            if (!progress.fileDone(0)) return ZipStatus::Cancelled;
        } else {
            switch (readCurrentEntry(unzip, opened.get(), entry.size, buffer, progress)) {
            case ReadBack::Whole: break;
            case ReadBack::Damaged: problems.push_back({problemName(entry), velmor::ZipProblemReason::Damaged, {}}); break;
            case ReadBack::Cancelled: return ZipStatus::Cancelled;
            }
        }
        status = unzip.goToNextFile(opened.get());
    }
    return problems.empty() ? ZipStatus::Written : ZipStatus::TestFailed;
}

velmor::ZipOutcome FileZipper::test(const std::string& archive) { return test(archive, velmor::ZipProgressSink()); }

velmor::ZipOutcome FileZipper::test(const std::string& archive, velmor::ZipProgressSink sink) {
    using velmor::ZipStatus;
    velmor::ZipOutcome outcome;
    outcome.operation = velmor::ZipOperation::Test;
    if (archive.empty()) {
        outcome.status = ZipStatus::NoArchiveNamed;
        return outcome;
    }
    if (m_bReady != 1 || !velmor::ZipFunctionTables::of(this).unzip.complete()) {
        outcome.status = ZipStatus::NoUnzipLibrary;
        return outcome;
    }
    velmor::CentralDirectory directory;
    outcome.status = velmor::statusOf(velmor::readCentralDirectory(archive, directory));
    if (outcome.status != ZipStatus::Written) return outcome;
    std::vector<std::uint64_t> sizes;
    sizes.reserve(directory.entries.size());
    for (const velmor::DirectoryEntry& entry : directory.entries) sizes.push_back(entry.size);
    velmor::ZipProgress progress(sink, std::move(sizes));
    outcome.status = progress.start() ? readBack(archive, directory, progress, outcome.problems) : ZipStatus::Cancelled;
    if (outcome.status != ZipStatus::Cancelled && !progress.finish()) outcome.status = ZipStatus::Cancelled;
    if (outcome.status == ZipStatus::Cancelled) outcome.problems.clear();
    return outcome;
}
