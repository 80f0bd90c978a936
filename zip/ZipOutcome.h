// How the last zip, read-back test, listing or extraction of an archive
// ended: a status with its sentence, and the files or entries it could not
// take whole, each with its reason. The numbers are those of VELMOR.h's VELMOR_ZIP_ macros.
#pragma once

#include <cstdint>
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
    NoMemory = -17,        // not enough memory to go on
    FolderNotMade = -18,   // an extraction: the target folder cannot be made
    NothingMatched = -19,  // an extraction: no entry matches the pattern
    SplitArchive = -20,    // the archive is split across several files
    DamagedArchive = -21   // an update: the archive's entries are damaged; it was left as it is
};

// What the call did: the sentences of a test speak of reading, those of an
// extraction of extracting.
enum class ZipOperation { Zip, Test, List, Unzip };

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
    // Extraction: the entry's name, its kind or its data refused.
    Root = 9,                // a root, a drive or a share begins the name
    Climbs = 10,             // ".." levels climb above the target folder
    DeviceName = 11,         // a level names a device (CON, NUL, COM1.txt)
    TrailingDotOrSpace = 12, // a level ends in a dot or a space
    Stream = 13,             // a level holds ":" (an alternate data stream)
    ForbiddenCharacter = 14, // <>"|?*, a control character, or bytes no name holds
    Exists = 15,             // a file of that name (or 8.3 alias) exists; replace is off
    Duplicate = 16,          // an earlier entry of the archive has that name
    Link = 17,               // a symbolic link: links are not made
    Overlaps = 18,           // its data overlaps another entry's or the directory
    LongerThanDeclared = 19, // its data goes on past its declared size
    ShorterThanDeclared = 20,// its data ends before its declared size
    WrongCrc = 21,           // its data does not match its CRC
    CannotCreate = 22,       // the system refused the file or a folder of its path
    LocalNameDiffers = 23,   // its local header names another file than the directory
    ReadOnly = 24,           // replace is on, and the file in its place is read-only
    PartialName = 25,        // named as the partial files of this library are
    EmptyName = 26,
    TooLong = 27,            // a level longer than 255 characters
    NoRoom = 28,             // it declares more than the disk's free space
};

const char* describe(ZipProblemReason reason);

struct ZipProblem {
    std::string path;  // the listed path, or the entry's name in a test or an extraction
    ZipProblemReason reason;
    std::string detail;  // more of the reason, for its sentence (the method's name)
};

struct ZipOutcome {
    ZipOperation operation = ZipOperation::Zip;
    ZipStatus status = ZipStatus::None;
    std::vector<ZipProblem> problems;
    // An extraction: the entries chosen and those now on the disk whole.
    std::uint64_t chosen = 0;
    std::uint64_t extracted = 0;
    // A test, a listing or an extraction: the bytes before the archive that
    // its offsets do not count (a self-extractor's stub).
    std::uint64_t bytesBefore = 0;
    // An update of an archive: its entries copied as they were, replaced by
    // their files, added, and dropped (a sync).
    bool updated = false;
    std::uint64_t copied = 0;
    std::uint64_t replaced = 0;
    std::uint64_t added = 0;
    std::uint64_t dropped = 0;

    // The status's sentence; with problems, the first of them named.
    std::string sentence() const;
};

// The name of a zip compression method, for a reader that cannot take it.
std::string methodName(unsigned method);

// An entry's name (UTF-8) as a sentence shows it: whole, with NUL and the
// other control characters written as \xNN (a backslash as \\ then too).
std::string shownName(const std::string& name);

}  // namespace velmor
