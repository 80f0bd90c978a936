#include "frame/Module.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "base/ModuleDir.h"
#include "base/Monitor.h"
#include "base/Trace.h"
#include "fileset/CFile.h"
#include "frame/ThreadFailures.h"

namespace {

// The one file set: made by the first call that needs it, whichever thread
// makes it, and read without a lock once it is there (the loader's
// notifications read it too).
class SharedInstance {
public:
    CFile* get() {
        if (CFile* made = m_published.load(std::memory_order_acquire)) return made;
        const std::lock_guard<velmor::Monitor> lock(m_making);
        if (!m_owned) {
            m_owned = std::make_unique<CFile>();
            m_published.store(m_owned.get(), std::memory_order_release);
        }
        return m_owned.get();
    }
    // The set if one was made, else null.
    CFile* peek() const { return m_published.load(std::memory_order_acquire); }
    // Destroys the set; only when no call can be running (the library is
    // freed).
    void release() {
        m_published.store(nullptr, std::memory_order_release);
        m_owned.reset();
    }
    // The process ends: the other threads were stopped wherever they were,
    // perhaps holding a lock of the set or inside XMLParser.dll, which may be
    // gone already. The set is left to go with the process's memory.
    void abandon() {
        m_published.store(nullptr, std::memory_order_release);
        static_cast<void>(m_owned.release());
    }

private:
    velmor::Monitor m_making;
    std::unique_ptr<CFile> m_owned;
    std::atomic<CFile*> m_published{nullptr};
};

SharedInstance g_pInstance;
bool g_bExportsTrace = true;

// VELMOR_TRACE=0 switches the exports' trace lines off, for hosts that call
// hundreds of thousands of times.
bool traceWanted() {
    char value[8];
    const DWORD length = ::GetEnvironmentVariableA("VELMOR_TRACE", value, sizeof value);
    return !(length == 1 && value[0] == '0');
}
}  // namespace

CFile* getInstance() { return g_pInstance.get(); }

void releaseInstance() { g_pInstance.release(); }

namespace velmor {

bool exportsTrace() { return g_bExportsTrace; }

BOOL DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        trace("VELMOR DLL_PROCESS_ATTACH\n");
        char path[MAX_PATH] = {};
        const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
        g_sModuleDir = moduleDirFromPath(path, length, MAX_PATH);
        g_bExportsTrace = traceWanted();
        trace("VELMOR DLL_PROCESS_ATTACH (end)\n");
        break;
    }
    case DLL_THREAD_DETACH:
        // What the thread's calls left goes with it, as its last error does.
        // The per-thread maps' locks are held only around a change of the
        // map, never across a call that could wait: the loader lock, held
        // here, cannot make this wait for long.
        if (CFile* set = g_pInstance.peek()) set->threadEnded(::GetCurrentThreadId());
        failuresThreadEnded(::GetCurrentThreadId());
        break;
    case DLL_PROCESS_DETACH:
        trace("VELMOR DLL_PROCESS_DETACH\n");
        // reserved is null when the library is freed, not null when the
        // process ends.
        if (reserved == nullptr) {
            releaseInstance();
        } else {
            g_pInstance.abandon();
        }
        break;
    default:
        break;
    }
    return TRUE;
}

}  // namespace velmor
