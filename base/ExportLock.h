// One process-wide lock that serialises every export, so that calls from
// several threads behave as if made one after another. It is recursive: a
// window procedure that runs during the open-file dialog may call in on the
// same thread, and an export may call another.
#pragma once

#include <mutex>

namespace velmor {

std::recursive_mutex& exportLock();

// Holds the export lock for its scope.
class ExportGuard {
public:
    ExportGuard() : m_lock(exportLock()) {}

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};

}  // namespace velmor
