#include "frame/Module.h"

#include <cstdlib>
#include <memory>

#include "fileset/CFile.h"
#include "frame/Trace.h"

std::string g_sModuleDir;

namespace {
std::unique_ptr<CFile> g_pInstance;
}  // namespace

CFile* getInstance() {
    if (!g_pInstance) g_pInstance = std::make_unique<CFile>();
    return g_pInstance.get();
}

void releaseInstance() { g_pInstance.reset(); }

namespace velmor {

std::string moduleDirFromPath(const char* path, DWORD length, DWORD capacity) {
    // A result that fills the buffer is a truncated path: its directory part
    // could name another folder, so none is better than a wrong one.
    if (length == 0 || length >= capacity) return std::string();
    char drive[_MAX_DRIVE];
    char dir[_MAX_DIR];
    char name[_MAX_FNAME];
    char ext[_MAX_EXT];
    if (_splitpath_s(path, drive, sizeof drive, dir, sizeof dir, name, sizeof name, ext,
                     sizeof ext) != 0)
        return std::string();
    return std::string(drive) + dir;
}

BOOL DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        trace("VELMOR DLL_PROCESS_ATTACH\n");
        char path[MAX_PATH] = {};
        const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
        g_sModuleDir = moduleDirFromPath(path, length, MAX_PATH);
        trace("VELMOR DLL_PROCESS_ATTACH (end)\n");
        break;
    }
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
