// A lock and conditions on Win32's slim primitives: under Wine they cost no
// trip to the wine server, which every file open already waits for. Each
// kind of waiter has a condition of its own, so that a change wakes only
// those it concerns.
#pragma once

#include <windows.h>

namespace velmor {

class Monitor {
public:
    class Condition {
        friend class Monitor;
        CONDITION_VARIABLE m_variable = CONDITION_VARIABLE_INIT;
    };

    void lock() { ::AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ::ReleaseSRWLockExclusive(&m_lock); }
    // With the lock held: waits on condition until ready() holds.
    template <typename Ready>
    void wait(Condition& condition, Ready ready) {
        while (!ready()) waitOnce(condition);
    }
    void waitOnce(Condition& condition) {
        ::SleepConditionVariableSRW(&condition.m_variable, &m_lock, INFINITE, 0);
    }
    // With the lock held: waits on condition for at most milliseconds.
    void waitOnceFor(Condition& condition, DWORD milliseconds) {
        ::SleepConditionVariableSRW(&condition.m_variable, &m_lock, milliseconds, 0);
    }
    void notifyAll(Condition& condition) { ::WakeAllConditionVariable(&condition.m_variable); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

}  // namespace velmor
