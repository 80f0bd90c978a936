#include "base/ModuleDir.h"

#include <cstdlib>

std::string g_sModuleDir;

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

}  // namespace velmor
