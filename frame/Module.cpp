#include "frame/Module.h"

#include <memory>

#include "base/ModuleDir.h"
#include "base/Trace.h"
#include "fileset/CFile.h"
#include "frame/ThreadFailures.h"

namespace {
std::unique_ptr<CFile> g_pInstance;
bool g_bExportsTrace = true;

// VELMOR_TRACE=0 switches the exports' trace lines off, for hosts that call
// hundreds of thousands of times.
bool traceWanted() {
    char value[8];
    const DWORD length = ::GetEnvironmentVariableA("VELMOR_TRACE", value, sizeof value);
    return !(length == 1 && value[0] == '0');
}
}  // namespace

CFile* getInstance() {
    if (!g_pInstance) g_pInstance = std::make_unique<CFile>();
    return g_pInstance.get();
}

void releaseInstance() { g_pInstance.reset(); }

namespace velmor {

bool exportsTrace() { return g_bExportsTrace; }

BOOL DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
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
        if (g_pInstance) g_pInstance->threadEnded(::GetCurrentThreadId());
        failuresThreadEnded(::GetCurrentThreadId());
        break;
    case DLL_PROCESS_DETACH:
        trace("VELMOR DLL_PROCESS_DETACH\n");
        releaseInstance();
        break;
    default:
        break;
    }
    return TRUE;
}

}  // namespace velmor
