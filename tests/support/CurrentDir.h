// Changes the process's current directory for a scope.
#pragma once

#include <windows.h>

#include <string>

class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir) {
        // The old directory must be saved before the change. It belongs to the whole process, so
        // objects of this class have to nest.
        GetCurrentDirectoryA(MAX_PATH, m_saved);
        SetCurrentDirectoryA(dir.c_str());
    }
    ~CurrentDir() { SetCurrentDirectoryA(m_saved); }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    char m_saved[MAX_PATH];
};
