// Writes a list of files into a new zip archive through ZLIB.DLL (zlib with
// minizip's zip writer), found at run time next to VELMOR.dll.
//
// Exported with its members; C++ hosts built with the same compiler and
// standard library link against VELMOR's import library and use it as:
//
//     FileZipper zipper;                       // loads ZLIB.DLL, calls init()
//     std::string paths[] = {"C:\\logs\\a.txt", "C:\\logs\\b.txt"};
//     int result = zipper.zipFiles("C:\\out\\logs.zip", 2, paths);
//
// Each object calls the ZLIB.DLL it loaded itself. Objects on several
// threads run at once, and so do zip, test and unzip on one object; only
// its init and its destruction must not overlap its other calls.
#pragma once

#include <string>
#include <vector>

#include "zip/DLLloader.h"

namespace velmor {
struct JudgedArchive;
class LocalTimeZone;
struct OpenedFile;
class ZipProgress;
struct ZipOutcome;
struct ZipProblem;
struct ZipProgressSink;
struct ZipRequest;
struct UnzipRequest;
enum class ZipStatus : int;
}  // namespace velmor

class FileZipper : public DLLloader {
public:
    // Loads ZLIB.DLL and resolves its entry points (see init).
    FileZipper();
    // Frees this object's reference to ZLIB.DLL.
    ~FileZipper();

    // Loads ZLIB.DLL from the library's own folder (never through the search
    // order) unless this object holds it, resolves the five zip functions and
    // sets the ready flag when all five are there.
    void init();

    // Writes a new archive (replacing a file of that name) with one deflated
    // entry per path (the archive and the paths in the host's code page),
    // read from the file of exactly that name and named by
    // the path without its root, "." and ".." applied, with "/" between
    // levels and long names for short ones (in UTF-8, flagged so, when the
    // name has characters above 127), stamped with the file's local last-write time
    // clamped to 1980-2107 (1980-01-01 when unknown); the archive comment is
    // " ". A file that cannot be read gives an empty entry. The archive is
    // written beside the target and replaces it only when complete: on any
    // failure the target stays as it was.
    // Returns 1 when done or when not ready (nothing is written then), or the
    // zip library's negative code of the first failure: -1 (ZIP_ERRNO) when
    // the archive cannot be created, written or put in place, -103 when
    // ZLIB.DLL lacks the 64-bit functions and the data would pass 2 GiB.
    int zipFiles(const std::string& archive, int count, const std::string* paths);

    // zipFiles, on paths in UTF-8, with what a host may ask besides (progress, cancel, a read-back
    // test before the target is replaced, an update or a sync of the archive
    // at the target: see ArchiveUpdate) and what it may learn: outcome gets
    // the status, each file that was not read whole and what an update
    // copied. Returns what zipFiles returns.
    int zip(const velmor::ZipRequest& request, velmor::ZipOutcome& outcome);
    // Reads every entry of archive back, inflating through libdeflate and
    // ZLIB.DLL's inflate functions, after its central directory was read
    // whole and found to match its end record, checking each entry's size
    // and CRC; each bad entry is named, and so is each that cannot be checked
    // (encrypted, or compressed with another method than store and deflate)
    // or that an extraction refuses for its place in the archive, which is
    // not read. progress: the host's callback, over the entries' sizes; a 0
    // from it cancels.
    velmor::ZipOutcome test(const std::string& archive);
    velmor::ZipOutcome test(const std::string& archive, velmor::ZipProgressSink progress);
    // Extracts the entries of an archive that the request chooses into its
    // folder, after the directory was read whole (see Extraction); needs
    // ZLIB.DLL's inflate functions besides libdeflate.
    velmor::ZipOutcome unzip(const velmor::UnzipRequest& request);

    // entry = source without everything up to and including its first ":\",
    // and without any drive root that then begins it (0); entry = source
    // when it holds no ":\" (1). Backslashes and letter case stay; both are
    // in the host's code page.
    int checkAndReplaceRoot(const std::string& source, std::string& entry);

    bool isReady() const { return m_bReady == 1; }

private:
    // The two ways of writing the entries into the open archive: minizip
    // deflates each in turn, or worker threads deflate and this thread
    // writes in list order (raw mode). The zip library's result.
    // Each file not read whole goes into problems; a false from progress
    // ends the loop with ZIP_OK, leaving the rest unwritten.
    // Writes the new archive at path (UTF-8) through ZLIB.DLL's writer, after
    // the progress's start; its result. writeError: the system's error of a
    // failed write, 0 when the archive could not be created.
    int writeWithZipLibrary(const velmor::ZipRequest& request, const std::string& path, velmor::ZipProgress& progress,
                            std::vector<velmor::ZipProblem>& problems, unsigned long& writeError);
    int writeEntries(void* archive, const velmor::ZipRequest& request, bool wide, velmor::ZipProgress& progress,
                     std::vector<velmor::ZipProblem>& problems);
    int writeDeflatedEntries(void* archive, const velmor::ZipRequest& request, unsigned threads,
                             velmor::ZipProgress& progress, std::vector<velmor::ZipProblem>& problems);
    // Opens the next entry for path as it was opened (date, times, size,
    // text bit), through the 64-bit function when wide; raw: the data comes
    // deflated, or stored when the workers found it does not shrink.
    int openEntry(void* archive, const std::string& path, const velmor::OpenedFile& file, bool wide, bool raw,
                  const velmor::LocalTimeZone& zone);
    // Reads each entry of the judged archive back, reporting to progress;
    // Written, TestFailed (the problems name the entries), Cancelled or
    // NoMemory. unreadableCopied: entries that cannot be read here
    // (encrypted, other methods) were copied from an archive as they stood,
    // and are no fault of it.
    velmor::ZipStatus readBack(const velmor::JudgedArchive& judged, velmor::ZipProgress& progress,
                               std::vector<velmor::ZipProblem>& problems, bool unreadableCopied = false);
    std::string entryNameOf(const std::string& path);

    int m_bReady;
};
