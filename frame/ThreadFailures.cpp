/*
 * Keeps the latest outcome of each thread, successes included, so a success replaces an older
 * failure and a thread reads only its own.
 */
#include "frame/ThreadFailures.h"

#include "base/HostBuffer.h"
#include "base/PerThread.h"

namespace velmor {

namespace {

PerThread<Failure>& failures() {
    // Made on first use, so it does not depend on the order of static construction.
    static PerThread<Failure> kept;
    return kept;
}

}  // namespace

bool recordOutcome(const Failure& failure) {
    failures().mine() = failure;
    return !failure.failed();
}

int lastFailure(char* message, int size) {
    const Failure* failure = failures().find();
    // Null means that this thread has recorded nothing yet, which gets its own sentence.
    if (failure == nullptr || !failure->failed()) {
        copyCut(failure == nullptr ? "no copy, folder, file, short-name or shell call was made yet on this thread"
                                   : "the last copy, folder, file, short-name or shell call on this thread succeeded",
                message, size);
        return 0;
    }
    copyToHost(failure->sentence, message, size);
    return static_cast<int>(failure->error);
}

void failuresThreadEnded(DWORD thread) { failures().threadEnded(thread); }

}  // namespace velmor
