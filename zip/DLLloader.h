// Holds at most one library loaded at run time from a path and resolves its
// entry points by name.
#pragma once

#include <windows.h>

#include <string>

#include "base/Resource.h"

class DLLloader {
public:
    using Proc = void (*)();

    // An empty loader that then loads path (an empty path loads nothing).
    explicit DLLloader(const std::string& path);
    ~DLLloader();
    DLLloader(const DLLloader&) = delete;
    DLLloader& operator=(const DLLloader&) = delete;

    // Loads path unless it is the path already loaded (compared exactly); a
    // library from another path is freed first. An empty path frees what is
    // loaded. A failed load leaves the loader empty.
    void load(const std::string& path);
    // Frees the library, if one is loaded.
    void unload();
    // The entry point of that name, or null (no library, empty name, no such
    // export).
    Proc getProc(const std::string& name) const;

    HINSTANCE handle() const { return m_hLib.get(); }
    const std::string& libName() const { return m_sLibName; }

protected:
    // The loader's own reference to the library.
    velmor::UniqueModule m_hLib;
    std::string m_sLibName;
};
