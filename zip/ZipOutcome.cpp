#include "zip/ZipOutcome.h"

namespace velmor {

const char* describe(ZipStatus status) {
    switch (status) {
    case ZipStatus::None: return "no archive has been written or tested yet";
    case ZipStatus::Written: return "the archive was written, and every file was read whole";
    case ZipStatus::Incomplete: return "the archive was written, but some files could not be read whole";
    case ZipStatus::NothingToZip: return "there was nothing to zip: the file set is empty, so the archive holds no entries";
    case ZipStatus::NoZipLibrary:
        return "ZLIB.DLL is missing next to VELMOR.dll or lacks the zip functions; nothing was written";
    case ZipStatus::NoFolder: return "the archive's folder does not exist; nothing was written";
    case ZipStatus::TargetIsFolder: return "the archive path names a folder; nothing was written";
    case ZipStatus::TargetReadOnly: return "the archive is read-only; it was left as it is";
    case ZipStatus::DiskFull: return "the disk is full; the previous archive, if any, is unchanged";
    case ZipStatus::WriteFailed: return "writing the archive failed; the previous archive, if any, is unchanged";
    case ZipStatus::Cancelled: return "cancelled by the host; the previous archive, if any, is unchanged";
    case ZipStatus::TestFailed:
        return "the archive did not read back whole; a new archive was not put in place of the old one";
    case ZipStatus::TooLarge:
        return "the data would pass 2 GiB, and ZLIB.DLL lacks the 64-bit zip functions; nothing was written";
    case ZipStatus::NotAnArchive: return "the file is missing, unreadable or not a zip archive";
    case ZipStatus::NoUnzipLibrary:
        return "ZLIB.DLL is missing next to VELMOR.dll or lacks the functions that read an archive back";
    }
    return "unknown zip status";
}

const char* describe(ZipProblemReason reason) {
    switch (reason) {
    case ZipProblemReason::CannotOpen: return "could not be opened (another program holds it, or access is denied)";
    case ZipProblemReason::IsFolder: return "is a folder";
    case ZipProblemReason::NotAFile: return "is not a regular file (a pipe or a device)";
    case ZipProblemReason::Vanished: return "no longer exists";
    case ZipProblemReason::ChangedSize: return "changed size or stopped being readable while it was read";
    case ZipProblemReason::Damaged: return "is damaged: its data does not match its CRC or its size";
    }
    return "could not be read";
}

std::string ZipOutcome::sentence() const {
    std::string text = describe(status);
    if (!problems.empty())
        text += " (first: " + problems.front().path + " " + describe(problems.front().reason) + ")";
    return text;
}

}  // namespace velmor
