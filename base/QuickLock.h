// A lock for state held for moments only, as the set's records are by each
// read back: taken and left with one interlocked operation each while no
// other thread wants it (a slim reader/writer lock, under Wine, also wakes
// by address at every release, which costs a read back more than the rest
// of it). A thread that finds it taken waits on a semaphore, which the
// holder releases as it leaves, so a long hold (ordering the set) costs the
// waiters no spinning.
#pragma once

#include <windows.h>

#include <new>

#include "base/Resource.h"

namespace velmor {

class QuickLock {
public:
    QuickLock() : m_turn(::CreateSemaphoreW(nullptr, 0, MAXLONG, nullptr)) {
        if (!m_turn) throw std::bad_alloc();
    }
    QuickLock(const QuickLock&) = delete;
    QuickLock& operator=(const QuickLock&) = delete;

    void lock() {
        if (::InterlockedIncrement(&m_wanted) > 1) ::WaitForSingleObject(m_turn.get(), INFINITE);
    }
    void unlock() {
        if (::InterlockedDecrement(&m_wanted) > 0) ::ReleaseSemaphore(m_turn.get(), 1, nullptr);
    }

private:
    volatile LONG m_wanted = 0;  // the holder and the threads waiting for it
    UniqueHandle m_turn;
};

}  // namespace velmor
