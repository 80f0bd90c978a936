// Files and folders for tests, test hosts and benchmarks: a temporary folder
// removed afterwards, file contents, and modification times set through
// SetFileTime.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class TempDir {
public:
    TempDir();  // a new, empty folder under the system's temporary folder
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path with a closing backslash.
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
void makeDir(const std::string& path);
void removeTree(const std::string& path);
bool exists(const std::string& path);
bool isDir(const std::string& path);

// Folder of the running program, with a closing backslash.
std::string programDir();

// True when both paths open the same file (same volume and file index).
bool sameFile(const std::string& a, const std::string& b);

// A SYSTEMTIME of a date and time, milliseconds zero.
SYSTEMTIME systemTime(int year, int month, int day, int hour, int minute, int second);

// Sets the last-write time from a local date and time (seconds even).
void setModified(const std::string& path, int year, int month, int day, int hour, int minute,
                 int second);

// The packed DOS date and time of a local moment.
std::uint16_t packDate(int year, int month, int day);
std::uint16_t packTime(int hour, int minute, int second);
