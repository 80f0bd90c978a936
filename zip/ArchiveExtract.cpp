// FileZipper::unzip: an archive's directory read whole and its entries
// judged, then its chosen entries extracted (see Extraction).
#include "zip/ArchiveJudgement.h"
#include "zip/Extraction.h"
#include "zip/FileZipper.h"
#include "zip/MemoryBudget.h"
#include "zip/UnzipRequest.h"
#include "zip/WorkerThreads.h"
#include "zip/ZipFunctionTables.h"
#include "zip/ZipFunctions.h"
#include "zip/ZipOutcome.h"

// The checks run in order, each ending the call with its own status before the next begins, so an
// empty archive name is reported even when the library is missing too.
velmor::ZipOutcome FileZipper::unzip(const velmor::UnzipRequest& request) {
    using velmor::ZipStatus;
    velmor::ZipOutcome outcome;
    outcome.operation = velmor::ZipOperation::Unzip;
    if (request.archive.empty()) {
        outcome.status = ZipStatus::NoArchiveNamed;
        return outcome;
    }
    const velmor::ZipFunctions& zlib = velmor::ZipFunctionTables::of(this);
    if (m_bReady != 1 || !zlib.inflate.complete()) {
        outcome.status = ZipStatus::NoUnzipLibrary;
        return outcome;
    }
    velmor::JudgedArchive judged;
    outcome.status = velmor::statusOf(velmor::judgeArchive(request.archive, judged));
    // Only a directory that could not be taken in stops here. Refused entries do not: judgeArchive
    // still returns Read for them, and their verdicts travel in judged, which also holds the
    // archive's open handle for the extraction.
    if (outcome.status != ZipStatus::Written) return outcome;
    velmor::extractEntries(zlib.inflate, request, judged, velmor::workerThreads(), velmor::MemoryBudget::workers(),
                           outcome);
    return outcome;
}
