// Ends the whole process with a line on stderr when a test has not ended in
// time: a call that waits for good (a deadlock) then fails the test at once,
// naming what hung, instead of leaving it to the runner's timeout.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "base/Resource.h"

class Watchdog {
public:
    Watchdog(const std::string& what, DWORD milliseconds)
        : m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_thread([this, what, milliseconds] {
              if (WaitForSingleObject(m_done.get(), milliseconds) == WAIT_OBJECT_0) return;
              std::fprintf(stderr, "HUNG: %s did not end within %lu ms\n", what.c_str(),
                           static_cast<unsigned long>(milliseconds));
              std::fflush(stderr);
              TerminateProcess(GetCurrentProcess(), 3);
          }) {}
    ~Watchdog() {
        SetEvent(m_done.get());
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    velmor::UniqueHandle m_done;
    std::thread m_thread;
};
