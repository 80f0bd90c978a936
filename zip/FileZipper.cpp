#include "zip/FileZipper.h"

#include <io.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/LocalTime.h"
#include "frame/Module.h"
#include "frame/Resource.h"
#include "zip.h"

struct FileZipper::EntryPoints {
    decltype(&::zipOpen) zipOpen = nullptr;
    decltype(&::zipOpenNewFileInZip) zipOpenNewFileInZip = nullptr;
    decltype(&::zipWriteInFileInZip) zipWriteInFileInZip = nullptr;
    decltype(&::zipCloseFileInZip) zipCloseFileInZip = nullptr;
    decltype(&::zipClose) zipClose = nullptr;

    bool complete() const {
        return zipOpen && zipOpenNewFileInZip && zipWriteInFileInZip && zipCloseFileInZip && zipClose;
    }
};

FileZipper::EntryPoints FileZipper::s_entryPoints;

namespace {

constexpr char kZipLibrary[] = "ZLIB.DLL";
constexpr std::size_t kReadBlock = 8192;
constexpr char kArchiveComment[] = " ";

// Fills slot with the entry point of that name, or null.
template <typename F>
void resolve(const DLLloader& loader, const char* name, F& slot) {
    slot = reinterpret_cast<F>(loader.getProc(name));
}

// The file's last-write time in local time as minizip's record takes it;
// zeros when it cannot be read.
zip_fileinfo entryInfo(const std::string& path) {
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    if (path.empty()) return info;
    const velmor::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return info;
    BY_HANDLE_FILE_INFORMATION details;
    SYSTEMTIME time;
    if (::GetFileInformationByHandle(file.get(), &details) &&
        velmor::toLocalSystemTime(details.ftLastWriteTime, time)) {
        info.tmz_date.tm_sec = time.wSecond;
        info.tmz_date.tm_min = time.wMinute;
        info.tmz_date.tm_hour = time.wHour;
        info.tmz_date.tm_mday = time.wDay;
        info.tmz_date.tm_mon = time.wMonth - 1u;
        info.tmz_date.tm_year = time.wYear;
    }
    return info;
}

}  // namespace

FileZipper::FileZipper() : DLLloader(std::string()), m_bReady(0) {
    s_entryPoints = EntryPoints();
    init();
}

FileZipper::~FileZipper() = default;

void FileZipper::init() {
    // Only a full path in our own folder: a bare name would be searched for
    // along the search order, where any folder could plant a ZLIB.DLL.
    if (g_sModuleDir.empty()) {
        unload();
    } else {
        load(g_sModuleDir + kZipLibrary);
    }
    EntryPoints& e = s_entryPoints;
    resolve(*this, "zipOpen", e.zipOpen);
    resolve(*this, "zipOpenNewFileInZip", e.zipOpenNewFileInZip);
    resolve(*this, "zipWriteInFileInZip", e.zipWriteInFileInZip);
    resolve(*this, "zipCloseFileInZip", e.zipCloseFileInZip);
    resolve(*this, "zipClose", e.zipClose);
    m_bReady = s_entryPoints.complete() ? 1 : 0;
}

int FileZipper::zipFiles(const std::string& archive, int count, const std::string* paths) {
    // The slots are shared: another object's construction may have emptied
    // them since this one became ready.
    if (m_bReady != 1 || !s_entryPoints.complete()) return 1;
    const EntryPoints& zip = s_entryPoints;
    zipFile handle = zip.zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    if (handle == nullptr) return -1;

    int result = 0;
    std::string entryName;
    for (int i = 0; i < count; ++i) {
        const std::string& path = paths[i];
        const zip_fileinfo info = entryInfo(path);
        checkAndReplaceRoot(path, entryName);
        const int opened = zip.zipOpenNewFileInZip(handle, entryName.c_str(), &info, nullptr, 0,
                                                   nullptr, 0, nullptr, Z_DEFLATED,
                                                   Z_DEFAULT_COMPRESSION);
        std::vector<char> buffer(kReadBlock);
        const velmor::UniqueStdioFile source(std::fopen(path.c_str(), "rb"));
        if (opened >= 0 && source) {
            // No more than the size the file had when its entry began: a file
            // that grows meanwhile (the archive itself, when it is listed)
            // would otherwise be read for ever.
            const std::int64_t size = ::_filelengthi64(::_fileno(source.get()));
            std::int64_t remaining = size < 0 ? 0 : size;
            while (remaining > 0) {
                const std::size_t wanted =
                    remaining < static_cast<std::int64_t>(kReadBlock) ? static_cast<std::size_t>(remaining)
                                                                      : kReadBlock;
                const std::size_t read = std::fread(buffer.data(), 1, wanted, source.get());
                if (read == 0) break;
                if (zip.zipWriteInFileInZip(handle, buffer.data(), static_cast<unsigned>(read)) < 0)
                    break;
                remaining -= static_cast<std::int64_t>(read);
            }
        }
        result = zip.zipCloseFileInZip(handle);
    }
    zip.zipClose(handle, kArchiveComment);
    return result < 0 ? result : 1;
}

namespace {

bool beginsWithDriveRoot(const std::string& name) {
    return name.size() >= 3 && name[1] == ':' && name[2] == '\\';
}

}  // namespace

int FileZipper::checkAndReplaceRoot(const std::string& source, std::string& entry) {
    entry = source;
    const std::size_t marker = entry.find(":\\");
    if (marker == std::string::npos) return 1;
    // No entry may name an absolute path, which an extracting tool could
    // write outside its target folder: drop every root at the front.
    entry = entry.substr(marker + 2);
    while (beginsWithDriveRoot(entry)) entry = entry.substr(3);
    return 0;
}
