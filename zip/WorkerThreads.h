// How many worker threads a zip or an extraction runs.
#pragma once

namespace velmor {

// VELMOR_ZIP_THREADS, else the processors, at most 8: past that, zipping
// and extracting got no faster under Wine (every file open goes through
// the wine server). The archive's bytes are the same for any number.
unsigned workerThreads();

}  // namespace velmor
