// Files and folders for tests, test hosts and benchmarks: a temporary folder
// removed afterwards, file contents, and modification times set through
// SetFileTime.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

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
// The same for a name in any script; readFile gives "<missing>" for none.
void writeFile(const std::wstring& path, const std::string& content);
std::string readFile(const std::wstring& path);
void makeDir(const std::string& path);
void removeTree(const std::string& path);
bool exists(const std::string& path);
bool isDir(const std::string& path);
// The names in folder (ending in a backslash), "." and ".." left out, sorted.
std::vector<std::string> namesIn(const std::string& folder);
// A file of size bytes that takes no room: its end is set, nothing written.
bool writeSparseFile(const std::string& path, std::uint64_t size);
// A complete archive: its end record is where the comment " " puts it and
// points at a central directory that ends just before it. The entry count,
// or -1.
int entriesOfWholeArchive(const std::string& path);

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
