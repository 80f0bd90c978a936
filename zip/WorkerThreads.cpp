/*
 * Reads the thread count afresh at each call, from the environment when it holds a usable number,
 * else from the processor count.
 */
#include "zip/WorkerThreads.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace velmor {

namespace {

constexpr unsigned kDefaultThreadCap = 8;

}  // namespace

unsigned workerThreads() {
    char value[16];
    const DWORD length = ::GetEnvironmentVariableA("VELMOR_ZIP_THREADS", value, sizeof value);
    if (length > 0 && length < sizeof value) {
        const long asked = std::strtol(value, nullptr, 10);
        // 0, a negative number or text such as "abc" (read as 0) falls through to the processor
        // count; 100 becomes 64.
        if (asked >= 1) return static_cast<unsigned>(asked < 64 ? asked : 64);
    }
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    return system.dwNumberOfProcessors < 1 ? 1 : std::min<unsigned>(system.dwNumberOfProcessors, kDefaultThreadCap);
}

}  // namespace velmor
