// How the last zip (or read-back test) of an archive ended: a status with
// its sentence, and the files it could not take whole, each with its
// reason. The numbers are those of VELMOR.h's VELMOR_ZIP_ macros.
#pragma once

#include <string>
#include <vector>

namespace velmor {

enum class ZipStatus : int {
    None = 0,             // no zip yet
    Written = 1,          // every file was read whole (a test: every entry read back whole)
    Incomplete = 2,       // written, but some files were not read whole
    NothingToZip = -1,    // the set was empty: the archive holds no entries
    NoZipLibrary = -2,    // ZLIB.DLL missing, or without the zip functions
    NoFolder = -3,        // the archive's folder does not exist
    TargetIsFolder = -4,  // the archive path names a folder
    TargetReadOnly = -5,  // the archive is read-only
    DiskFull = -6,
    WriteFailed = -7,     // any other failure to write or put it in place
    Cancelled = -8,       // the host's progress callback said stop
    TestFailed = -9,      // an entry did not read back whole
    TooLarge = -10,       // past 2 GiB, and ZLIB.DLL lacks the 64-bit functions
    NotAnArchive = -11,   // the file to test is missing or no zip archive
    NoUnzipLibrary = -12, // ZLIB.DLL lacks the functions that read archives
    NoArchiveNamed = -13, // the archive path was null or empty
    TargetInUse = -14,    // another program holds the target open
    ReservedName = -15,   // the target's name is one Windows reserves (NUL, COM1, "a.zip.")
    BrokenDirectory = -16, // a test: the central directory does not match its end record
    NoMemory = -17         // not enough memory to go on
};

// What the call did: the sentences of a test speak of reading.
enum class ZipOperation { Zip, Test };

const char* describe(ZipStatus status, ZipOperation operation = ZipOperation::Zip);

// Why a file was not taken whole.
enum class ZipProblemReason : int {
    CannotOpen = 1,        // locked by another program, or not permitted
    IsFolder = 2,
    NotAFile = 3,          // a pipe or a device
    Vanished = 4,          // no longer there
    ChangedSize = 5,       // shorter, longer, or unreadable part of the way through
    Damaged = 6,           // read back: its data does not match its CRC or size
    Encrypted = 7,         // read back: flagged as encrypted
    UnsupportedMethod = 8, // read back: neither stored nor deflated
};

const char* describe(ZipProblemReason reason);

struct ZipProblem {
    std::string path;  // the listed path, or the entry's name in a test
    ZipProblemReason reason;
    std::string detail;  // more of the reason, for its sentence (the method's name)
};

struct ZipOutcome {
    ZipOperation operation = ZipOperation::Zip;
    ZipStatus status = ZipStatus::None;
    std::vector<ZipProblem> problems;

    // The status's sentence; with problems, the first of them named.
    std::string sentence() const;
};

// The name of a zip compression method, for a reader that cannot take it.
std::string methodName(unsigned method);

}  // namespace velmor
