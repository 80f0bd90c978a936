// FileZipper::test: every entry of an archive read back through minizip's
// reader, as a zip tool's test does.
#include <vector>

#include "base/CodePage.h"
#include "base/ExportLock.h"
#include "zip/ArchiveFile.h"
#include "zip/EntryNames.h"
#include "zip/ZipFunctions.h"
#include "zip/ZipFunctionTables.h"
#include "zip/FileZipper.h"
#include "zip/ZipOutcome.h"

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

// Reads the current entry whole: true when its bytes match its size and
// its CRC.
bool readsBackWhole(const velmor::UnzipFunctions& unzip, unzFile archive, std::uint64_t size,
                    std::vector<char>& buffer) {
    if (unzip.openCurrentFile(archive) != UNZ_OK) return false;
    std::uint64_t total = 0;
    int read = 0;
    while ((read = unzip.readCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
        total += static_cast<unsigned>(read);
    // The reader checks the CRC when the entry was read to its end.
    const int closed = unzip.closeCurrentFile(archive);
    return read == 0 && closed == UNZ_OK && total == size;
}

}  // namespace

velmor::ZipOutcome FileZipper::test(const std::string& archive) {
    using velmor::ZipStatus;
    const velmor::ExportGuard guard;
    velmor::ZipOutcome outcome;
    const velmor::UnzipFunctions& unzip = velmor::ZipFunctionTables::of(this).unzip;
    if (m_bReady != 1 || !unzip.complete()) {
        outcome.status = ZipStatus::NoUnzipLibrary;
        return outcome;
    }
    const OpenArchive opened(unzip, archive);
    if (opened.get() == nullptr) {
        outcome.status = ZipStatus::NotAnArchive;
        return outcome;
    }
    std::vector<char> buffer(64 * 1024);
    int status = unzip.goToFirstFile(opened.get());
    for (; status == UNZ_OK; status = unzip.goToNextFile(opened.get())) {
        unz_file_info64 info{};
        char name[1024];
        if (unzip.currentFileInfo(opened.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (!readsBackWhole(unzip, opened.get(), info.uncompressed_size, buffer)) {
            const std::string entry = name;
            outcome.status = ZipStatus::TestFailed;
            outcome.problems.push_back(
                {(info.flag & velmor::kUtf8NameFlag) ? velmor::utf8ToAnsi(entry) : entry, velmor::ZipProblemReason::Damaged});
            return outcome;
        }
    }
    // The last entry ends the list; anything else is a broken directory.
    outcome.status = status == UNZ_END_OF_LIST_OF_FILE ? ZipStatus::Written : ZipStatus::TestFailed;
    return outcome;
}
