// Writes a list of files into a new zip archive through ZLIB.DLL (zlib with
// minizip's zip writer), found at run time next to VELMOR.dll.
//
// Exported with its members; C++ hosts built with the same compiler and
// standard library link against VELMOR's import library and use it as:
//
//     FileZipper zipper;                       // loads ZLIB.DLL, calls init()
//     std::string paths[] = {"C:\\logs\\a.txt", "C:\\logs\\b.txt"};
//     int result = zipper.zipFiles("C:\\out\\logs.zip", 2, paths);
//
// Only one thread at a time may use any FileZipper: the five zip entry points
// are shared by all objects.
#pragma once

#include <string>

#include "zip/DLLloader.h"

class FileZipper : public DLLloader {
public:
    // Loads ZLIB.DLL and resolves its entry points (see init).
    FileZipper();
    // Frees this object's reference to ZLIB.DLL.
    ~FileZipper();

    // Loads ZLIB.DLL from the library's own folder (never through the search
    // order) unless this object holds it, resolves the five zip functions and
    // sets the ready flag when all five are there.
    void init();

    // Writes a new archive (replacing a file of that name) with one deflated
    // entry per path, named by checkAndReplaceRoot and stamped with the
    // file's local last-write time; the archive comment is " ".
    // Returns 1 when done or when not ready (nothing is written then), -1
    // when the archive cannot be created, or the last entry's negative close
    // result.
    int zipFiles(const std::string& archive, int count, const std::string* paths);

    // entry = source without everything up to and including its first ":\",
    // and without any drive root that then begins it (0); entry = source
    // when it holds no ":\" (1). Backslashes and letter case stay.
    int checkAndReplaceRoot(const std::string& source, std::string& entry);

    bool isReady() const { return m_bReady == 1; }

private:
    struct EntryPoints;
    static EntryPoints s_entryPoints;  // shared by every FileZipper

    int m_bReady;
};
