// A value of each calling thread, kept as GetLastError is kept: what one
// thread sets, no other thread sees. The values live in one map under a lock
// of their own, never held while anything else is called, so the loader's
// notification that a thread ends may drop its value at any time.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>

#include "base/Monitor.h"

namespace velmor {

template <typename T>
class PerThread {
public:
    // The calling thread's value, made with T() on first use. It stays
    // where it is until this thread ends.
    T& mine() {
        const std::lock_guard<Monitor> lock(m_monitor);
        return m_values[::GetCurrentThreadId()];
    }
    // The calling thread's value, or null when it has none yet.
    const T* find() {
        const std::lock_guard<Monitor> lock(m_monitor);
        const auto found = m_values.find(::GetCurrentThreadId());
        return found == m_values.end() ? nullptr : &found->second;
    }
    // Drops the value of the thread that ends, so that a later thread with
    // the same number begins afresh.
    void threadEnded(DWORD thread) {
        const std::lock_guard<Monitor> lock(m_monitor);
        m_values.erase(thread);
    }

private:
    Monitor m_monitor;
    std::map<DWORD, T> m_values;
};

}  // namespace velmor
