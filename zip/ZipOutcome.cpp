#include "zip/ZipOutcome.h"

namespace velmor {

namespace {

const char* describeTest(ZipStatus status) {
    switch (status) {
    case ZipStatus::Written: return "the archive was read back, and every entry is whole";
    case ZipStatus::TestFailed: return "the archive did not read back whole";
    case ZipStatus::Cancelled: return "the test was cancelled by the host; the archive was left as it is";
    case ZipStatus::NoArchiveNamed: return "no archive was named: the path is null or empty";
    case ZipStatus::NoMemory: return "there was not enough memory to read the archive back";
    case ZipStatus::BrokenDirectory:
        return "the archive's central directory does not match its end record: it holds fewer entries, or other "
               "bytes, than the end record says";
    default: return describe(status, ZipOperation::Zip);
    }
}

}  // namespace

const char* describe(ZipStatus status, ZipOperation operation) {
    if (operation == ZipOperation::Test && status != ZipStatus::None) return describeTest(status);
    switch (status) {
    case ZipStatus::None: return "no archive has been written or tested yet on this thread";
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
        return "the new archive did not read back whole; it was not put in place of the old one";
    case ZipStatus::TooLarge:
        return "the data would pass 2 GiB, and ZLIB.DLL lacks the 64-bit zip functions; nothing was written";
    case ZipStatus::NotAnArchive: return "the file is missing, unreadable or not a zip archive";
    case ZipStatus::NoUnzipLibrary:
        return "ZLIB.DLL is missing next to VELMOR.dll or lacks the functions that read an archive back";
    case ZipStatus::NoArchiveNamed: return "no archive was named: the path is null or empty; nothing was written";
    case ZipStatus::TargetInUse:
        return "another program holds the archive open, so it cannot be replaced; it was left as it is";
    case ZipStatus::ReservedName:
        return "the archive path ends in a name Windows reserves (a device such as NUL, CON, COM1 or LPT1, or a "
               "name ending in a dot or a space); nothing was written";
    case ZipStatus::BrokenDirectory: return "the archive's central directory does not match its end record";
    case ZipStatus::NoMemory: return "there was not enough memory; the previous archive, if any, is unchanged";
    }
    return "unknown zip status";
}

const char* describe(ZipProblemReason reason) {
    switch (reason) {
    case ZipProblemReason::CannotOpen: return "could not be opened (another program holds it, or access is denied)";
    case ZipProblemReason::IsFolder: return "is a folder";
    case ZipProblemReason::NotAFile: return "is not a regular file (a pipe or a device)";
    case ZipProblemReason::Vanished: return "no longer exists";
    case ZipProblemReason::ChangedSize:
        return "changed size while it was read (it ended early, went on past its size, or stopped being readable)";
    case ZipProblemReason::Damaged: return "is damaged: its data does not match its CRC or its size";
    case ZipProblemReason::Encrypted: return "is encrypted, so its data cannot be checked";
    case ZipProblemReason::UnsupportedMethod: return "is compressed with a method that cannot be read here";
    }
    return "could not be read";
}

std::string ZipOutcome::sentence() const {
    std::string text = describe(status, operation);
    if (!problems.empty()) {
        const ZipProblem& first = problems.front();
        text += " (first: " + first.path + " " + describe(first.reason);
        if (!first.detail.empty()) text += ": " + first.detail;
        text += ")";
    }
    return text;
}

std::string methodName(unsigned method) {
    const char* name = nullptr;
    switch (method) {
    case 1: name = "shrink"; break;
    case 6: name = "implode"; break;
    case 9: name = "deflate64"; break;
    case 12: name = "bzip2"; break;
    case 14: name = "LZMA"; break;
    case 93: name = "Zstandard"; break;
    case 95: name = "XZ"; break;
    case 98: name = "PPMd"; break;
    case 99: name = "AES encryption"; break;
    default: break;
    }
    const std::string number = "method " + std::to_string(method);
    return name != nullptr ? std::string(name) + " (" + number + ")" : number;
}

}  // namespace velmor
