// A lock and a condition on Win32's slim primitives: under Wine they cost no
// trip to the wine server, which every file open already waits for.
#pragma once

#include <windows.h>

namespace velmor {

class Monitor {
public:
    void lock() { ::AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ::ReleaseSRWLockExclusive(&m_lock); }
    // With the lock held: waits until ready() holds.
    template <typename Ready>
    void wait(Ready ready) {
        while (!ready()) ::SleepConditionVariableSRW(&m_condition, &m_lock, INFINITE, 0);
    }
    void waitOnce() { ::SleepConditionVariableSRW(&m_condition, &m_lock, INFINITE, 0); }
    void notifyAll() { ::WakeAllConditionVariable(&m_condition); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_condition = CONDITION_VARIABLE_INIT;
};

}  // namespace velmor
