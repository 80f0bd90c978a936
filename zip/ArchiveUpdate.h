// A zip onto an archive that stays what it holds (update or sync): the
// archive judged as every reader judges it, refused whole when anything
// in it is damaged; its unchanged entries copied as they stand, without
// inflating anything; the files that changed or are new deflated on the
// workers and written by ArchiveWriter, in the form ZLIB.DLL's writer
// gives them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zip/ArchiveJudgement.h"
#include "zip/RecordWindow.h"
#include "zip/UpdatePlan.h"
#include "zip/ZipOutcome.h"
#include "zip/ZipRequest.h"

namespace velmor {

class ArchiveWriter;
struct CrcFunctions;

class ArchiveUpdate {
public:
    // Whether the request updates an archive at its target: anything there
    // but a folder (refused before) is one, or is refused as none.
    static bool applies(const ZipRequest& request);

    // Judges the request's archive and plans the new one.
    explicit ArchiveUpdate(const ZipRequest& request);

    // Written when the update may go on; else why not (NotAnArchive,
    // BrokenDirectory, SplitArchive, NoMemory, DamagedArchive with the
    // damaged entries named).
    ZipStatus status() const { return m_status; }
    const std::vector<ZipProblem>& damaged() const { return m_damaged; }
    // The sizes of the new archive's entries, in its order, for progress.
    std::vector<std::uint64_t> sizes() const;

    // Whether the new archive would be the old one byte for byte (a sync
    // or an update with nothing changed, of an archive as this library
    // writes it): then nothing is written, and the old one stays as it is.
    bool keepsArchive() const { return m_keeps; }
    // For an archive kept: each entry reported to progress as copied, up to
    // a cancel.
    void reportKept(ZipProgress& progress) const;

    // Writes the new archive at path (UTF-8); the zip library's result
    // (ZIP_OK, ZIP_ERRNO on a failed write, whose system error goes into
    // writeError, or ZIP_INTERNALERROR). Each file not read whole goes into
    // problems; a false from progress ends it with ZIP_OK, the rest unwritten.
    int write(const std::string& path, const CrcFunctions& crc, ZipProgress& progress,
              std::vector<ZipProblem>& problems, DWORD& writeError);

    // Lets the old archive go, so that the new one can take its place.
    void release() { m_old.file.reset(); }
    // Its counts, into outcome.
    void count(ZipOutcome& outcome) const;

private:
    // Copies the entry's record, read through records.
    bool copy(std::size_t entry, RecordWindow& records, ArchiveWriter& writer, ZipProgress& progress);
    // Whether the plan would write the old archive again, byte for byte.
    bool writesTheSame() const;

    const ZipRequest& m_request;
    JudgedArchive m_old;
    ZipStatus m_status = ZipStatus::Written;
    std::vector<ZipProblem> m_damaged;
    UpdatePlan m_plan;
    std::string m_directory;  // the old directory's records as they stand
    std::uint64_t m_directoryAt = 0;
    bool m_keeps = false;
};

}  // namespace velmor
