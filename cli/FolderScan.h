// What one search of a folder tells the walk, and the searches of a whole
// tree done on worker threads ahead of it: under Wine each search waits on
// the wine server, and searches of different folders overlap.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Monitor.h"

struct FolderContents {
    std::vector<std::string> files;       // the names of its visible files, in search order, as find gives them
    std::vector<std::string> subfolders;  // visible ones, sorted, each ending in a backslash
    std::vector<std::string> problems;    // subfolders whose names the ANSI code page cannot hold
    std::vector<std::string> notes;       // links to folders: named, not followed
};

// One search of folder (empty or ending in a backslash) for the entries
// name matches (a pattern; "*", every one). Links are left alone, since
// they may lead out of the tree or back into it.
FolderContents scanFolder(const std::string& folder, const std::string& name = "*");

// Searches root (and, when it descends, every subfolder below it) on
// threads of its own, beside the caller, in about the order a walk down the
// sorted subfolders takes them.
class FolderScan {
public:
    FolderScan(const std::string& root, unsigned threads, bool descend);
    ~FolderScan();
    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;

    // The contents of folder, once searched; one the scan does not reach is
    // searched here.
    FolderContents take(const std::string& folder);

private:
    void work();

    velmor::Monitor m_monitor;
    velmor::Monitor::Condition m_forWorkers;  // a folder to search, or the end
    velmor::Monitor::Condition m_forTaker;    // a folder searched
    std::deque<std::string> m_queue;
    std::set<std::string> m_pending;  // queued or being searched
    std::map<std::string, FolderContents> m_done;
    const bool m_descend;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
