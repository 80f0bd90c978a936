/*
 * Creates the process's one mutex on first use, thread-safely.
 */
#include "base/ExportLock.h"

namespace velmor {

std::recursive_mutex& exportLock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace velmor
