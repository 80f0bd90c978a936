// An archive's entries extracted into a folder. The calling thread takes
// the judged archive (see ArchiveJudgement) and judges every chosen entry's
// name and target (see extractLevels); within one extraction the first
// entry of a name wins, a file or a folder. Then worker threads, each with its own
// handle on the archive, read, inflate and write the entries, each into a
// partial file beside its target that takes the target's name only when its
// length and CRC are right and its date is set. The bytes the workers hold
// stay within the budget they share with the other operations running. The
// calling thread meanwhile tells the host's progress callback, on its own
// thread, and takes its cancel.
#pragma once

#include <cstdint>

#include "zip/ArchiveJudgement.h"
#include "zip/UnzipRequest.h"
#include "zip/ZipOutcome.h"

namespace velmor {

struct InflateFunctions;
class MemoryBudget;

// Extracts the entries of the judged archive (request.archive) that the
// request chooses, with threads workers holding their bytes in budget; the
// outcome tells the status, the entries chosen and extracted, and each
// problem, in the archive's order.
void extractEntries(const InflateFunctions& zlib, const UnzipRequest& request, const JudgedArchive& judged,
                    unsigned threads, MemoryBudget& budget, ZipOutcome& outcome);

}  // namespace velmor
