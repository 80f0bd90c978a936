/*
 * Turns the status and reason codes of a finished operation into English text. A status goes
 * through describe, which picks the table of the operation; the tables for tests, listings and
 * extractions hold only the sentences that differ and fall back to the zip table for the rest.
 * ZipOutcome::sentence starts from that text and appends counts, leading bytes and the first
 * problem, whose reason comes from the other describe. shownName and methodName make readable text
 * of an entry's name and a method number. Nothing here keeps state, and the describe functions
 * return string literals, which callers must not free.
 */
#include "zip/ZipOutcome.h"

namespace velmor {

namespace {

// The sentences of a read-back test. They differ from the zip ones because a test replaces
// nothing: words about a previous archive being unchanged would be out of place.
const char* describeTest(ZipStatus status) {
    switch (status) {
    case ZipStatus::Written: return "the archive was read back, and every entry is whole";
    // For a finished archive under test; the zip table's sentence for the same status is about a
    // new archive that was kept from replacing the old one.
    case ZipStatus::TestFailed: return "the archive did not read back whole";
    case ZipStatus::Cancelled: return "the test was cancelled by the host; the archive was left as it is";
    case ZipStatus::NoArchiveNamed: return "no archive was named: the path is null or empty";
    case ZipStatus::NoMemory: return "there was not enough memory to read the archive back";
    case ZipStatus::BrokenDirectory:
        return "the archive's central directory does not match its end record: it holds fewer entries, or other "
               "bytes, than the end record says";
    case ZipStatus::SplitArchive:
        return "the archive is split across several files (a spanned or multi-part archive); it can be read only "
               "when joined into one";
    // Must pass Zip, not Test: describe would send Test straight back here and the two would call
    // each other without end.
    default: return describe(status, ZipOperation::Zip);
    }
}

// The sentences of a listing, which reads the directory but no entry's data, so its success must
// not claim that the entries are whole.
const char* describeList(ZipStatus status) {
    switch (status) {
    case ZipStatus::Written: return "the archive's central directory was read";
    case ZipStatus::NoMemory: return "there was not enough memory to read the archive's directory";
    // A chain of up to three tables: NotAnArchive, for one, is found neither here nor in
    // describeTest and gets its sentence from the zip table.
    default: return describeTest(status);
    }
}

// The sentences of an extraction. Each failure tells what became of the target folder: nothing
// extracted when it ended before the first file, or no file left half-written when it ended among
// them.
const char* describeUnzip(ZipStatus status) {
    switch (status) {
    case ZipStatus::Written: return "the archive was extracted, and every chosen entry is whole";
    case ZipStatus::Incomplete: return "the archive was extracted, but some entries were refused or not whole";
    case ZipStatus::NoUnzipLibrary:
        return "ZLIB.DLL is missing next to VELMOR.dll or lacks the functions that inflate; nothing was extracted";
    case ZipStatus::NoArchiveNamed: return "no archive was named: the path is null or empty; nothing was extracted";
    case ZipStatus::NotAnArchive: return "the file is missing, unreadable or not a zip archive; nothing was extracted";
    case ZipStatus::BrokenDirectory:
        return "the archive's central directory does not match its end record; nothing was extracted";
    case ZipStatus::SplitArchive:
        return "the archive is split across several files (a spanned or multi-part archive); nothing was extracted";
    case ZipStatus::DiskFull: return "the disk is full; no file was left half-written";
    case ZipStatus::WriteFailed: return "extracting failed; no file was left half-written";
    case ZipStatus::Cancelled: return "cancelled by the host; no file was left half-written";
    case ZipStatus::NoMemory: return "there was not enough memory to extract the archive";
    // Reached by FolderNotMade and NothingMatched, among others, whose sentences in the zip table
    // already speak of extracting. As in describeTest, passing Unzip here would recurse without
    // end.
    default: return describe(status, ZipOperation::Zip);
    }
}

}  // namespace

const char* describe(ZipStatus status, ZipOperation operation) {
    // None reads the same for every operation, so it skips the tables.
    if (status != ZipStatus::None) {
        switch (operation) {
        // Leaves the inner switch only and goes on to the table below, which is also where the
        // fallbacks of the other tables end up.
        case ZipOperation::Zip: break;
        case ZipOperation::Test: return describeTest(status);
        case ZipOperation::List: return describeList(status);
        case ZipOperation::Unzip: return describeUnzip(status);
        }
    }
    // Has no default, so that a compiler which checks enum switches can warn when a new status is
    // left without a sentence. A new status belongs here first, since the other tables fall back
    // to this one.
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
    // Serves tests and listings too, which have no sentence of their own for it, so it says
    // nothing of what was written. The same holds for NoUnzipLibrary below.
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
    case ZipStatus::FolderNotMade: return "the target folder could not be made; nothing was extracted";
    case ZipStatus::NothingMatched: return "no entry of the archive matches the pattern; nothing was extracted";
    case ZipStatus::SplitArchive: return "the archive is split across several files (a spanned or multi-part archive)";
    case ZipStatus::DamagedArchive:
        return "the archive to update has damaged entries, and nothing damaged is copied forward; it was left as it is";
    }
    // Reached only by a number cast to ZipStatus that none of the enumerators has.
    return "unknown zip status";
}

// Each text is a predicate without a subject, because sentence puts the path before it: "a.txt"
// and WrongCrc give "a.txt does not match its CRC". A new reason has to read on from a name in the
// same way.
const char* describe(ZipProblemReason reason) {
    switch (reason) {
    case ZipProblemReason::CannotOpen: return "could not be opened (another program holds it, or access is denied)";
    case ZipProblemReason::IsFolder: return "is a folder";
    case ZipProblemReason::NotAFile: return "is not a regular file (a pipe or a device)";
    case ZipProblemReason::Vanished: return "no longer exists";
    case ZipProblemReason::ChangedSize:
        return "changed size while it was read (it ended early, went on past its size, or stopped being readable)";
    case ZipProblemReason::Damaged: return "is damaged";
    case ZipProblemReason::Encrypted: return "is encrypted, so its data cannot be checked";
    case ZipProblemReason::UnsupportedMethod: return "is compressed with a method that cannot be read here";
    case ZipProblemReason::Root:
        return "names a root, a drive or a share, which would put it outside the target folder; it was refused";
    case ZipProblemReason::Climbs: return "climbs above the target folder with \"..\"; it was refused";
    case ZipProblemReason::DeviceName:
        return "has a level named as a device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, COM0-9, LPT0-9); it was refused";
    case ZipProblemReason::TrailingDotOrSpace:
        return "has a level that ends in a dot or a space, which Windows cannot hold as written; it was refused";
    case ZipProblemReason::Stream:
        return "has a \":\" in a level, which would write an alternate data stream; it was refused";
    case ZipProblemReason::ForbiddenCharacter:
        return "has a character no Windows name may hold (<>\"|?*, a control character or a byte of no "
               "character); it was refused";
    case ZipProblemReason::Exists: return "exists already (by its name or its 8.3 alias); it was kept as it is";
    case ZipProblemReason::Duplicate:
        return "has the name of an earlier entry of the archive (letter case aside); the first one was kept";
    case ZipProblemReason::Link: return "is a symbolic link, and links are not made; it was refused";
    case ZipProblemReason::Overlaps:
        return "has data that overlaps another entry's or the central directory; it was refused";
    case ZipProblemReason::LongerThanDeclared: return "holds more data than its declared size";
    case ZipProblemReason::ShorterThanDeclared: return "holds less data than its declared size";
    case ZipProblemReason::WrongCrc: return "does not match its CRC";
    case ZipProblemReason::CannotCreate: return "could not be created";
    case ZipProblemReason::LocalNameDiffers:
        return "names another file in its local header than in the central directory, so readers would disagree "
               "on what it is; it was refused";
    case ZipProblemReason::ReadOnly: return "is there already and read-only; it was kept as it is";
    case ZipProblemReason::PartialName:
        return "is named as this library's partial files are, which a later extraction or copy would sweep away; "
               "it was refused";
    case ZipProblemReason::EmptyName: return "has an empty name; it was refused";
    case ZipProblemReason::TooLong:
        return "has a level longer than the 255 characters a Windows name may hold; it was refused";
    case ZipProblemReason::NoRoom: return "declares more bytes than the disk has free; it was not extracted";
    }
    // For a value outside the enumerators; it still reads on from a path.
    return "could not be read";
}

// Builds the text from left to right, each part added only when it applies. An extraction that
// ended Incomplete with 2 of 3 entries gives "the archive was extracted, but some entries were
// refused or not whole; 2 of 3 entries extracted (first: a.txt does not match its CRC)".
std::string ZipOutcome::sentence() const {
    std::string text = describe(status, operation);
    // Failed extractions get their counts too; only None is left out, as there was no run to
    // count.
    if (operation == ZipOperation::Unzip && status != ZipStatus::None)
        text += "; " + std::to_string(extracted) + " of " + std::to_string(chosen) + " entries extracted";
    // Goes by the flag and not by the counts, so an update whose counts are all 0 still reports
    // them.
    if (updated)
        text += "; " + std::to_string(copied) + " entries copied as they were, " + std::to_string(replaced) +
                " replaced, " + std::to_string(added) + " added, " + std::to_string(dropped) + " dropped";
    // Does not look at the operation: the default of 0 keeps this part out wherever no leading
    // bytes were recorded.
    if (bytesBefore != 0)
        text += "; " + std::to_string(bytesBefore) + " bytes stand before the archive (a self-extractor or a script), "
                "and its offsets were read past them";
    // Names only the front of the list, in the order the problems were recorded, and does so
    // whatever the status is. The check matters, as front() on an empty vector is undefined.
    if (!problems.empty()) {
        const ZipProblem& first = problems.front();
        text += " (first: " + first.path + " " + describe(first.reason);
        // With a method's name as the detail this ends as "is compressed with a method that cannot
        // be read here: bzip2 (method 12)".
        if (!first.detail.empty()) text += ": " + first.detail;
        text += ")";
    }
    return text;
}

// Works in two passes: the first looks for control characters, and only a name that has one is
// rewritten by the second.
std::string shownName(const std::string& name) {
    bool plain = true;
    // The cast is needed where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // count as below 0x20 and make every accented name look unprintable.
    for (char c : name) plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    // A backslash alone does not lead to escaping, so the name a\b comes back as it is.
    if (plain) return name;
    std::string shown;
    // UTF-8 bytes of other characters are 0x80 and above: a byte below
    // 0x20 is always a character of its own.
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            shown += "\\x";
            // Two digits each time, the high half first: a line feed (0x0A) becomes \x0a and 0x7F
            // becomes \x7f. The fixed width keeps a digit that follows in the name from being read
            // as part of the code.
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        } else if (c == '\\') {
            // Doubled so that, in an escaped name, a backslash the name itself holds cannot be
            // taken for the start of a \x code: a\b followed by a line feed is shown as a\\b\x0a.
            shown += "\\\\";
        } else {
            shown += c;
        }
    }
    return shown;
}

// The number is in the result either way, so a method without a name here can still be told: 12
// gives "bzip2 (method 12)", 97 gives "method 97".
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
