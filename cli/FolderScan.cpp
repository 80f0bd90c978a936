/*
 * Lists folders, either directly through scanFolder or ahead of time on the threads of a
 * FolderScan. A folder passes from m_queue to m_done, and stays in m_pending from its queuing
 * until its search has ended. Workers queue the subfolders they find, and take hands each result
 * to the walk. These containers and m_stop are shared under m_monitor, which is released during
 * the searches themselves.
 */
#include "FolderScan.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/CodePage.h"
#include "base/DirSearch.h"
#include "base/ExactPath.h"
#include "base/Resource.h"

FolderContents scanFolder(const std::string& folder, const std::string& name) {
    FolderContents contents;
    WIN32_FIND_DATAW data;
    // The "." lets an empty folder stand for the current directory.
    const std::wstring pattern = velmor::exactPath(folder + ".") + L"\\" + velmor::utf8ToWide(name);
    const velmor::UniqueFindHandle search(::FindFirstFileW(pattern.c_str(), &data));
    // A failed search and one without matches look alike to the caller: both give empty contents.
    if (!search) return contents;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::string level;
        const bool named = openableName(data, CP_UTF8, level);
        if (!isVisible(data.dwFileAttributes)) continue;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // A name UTF-8 cannot carry is left out, as find leaves it out.
            if (named) contents.files.push_back(std::move(level));
            continue;
        }
        if (!named) {
            contents.problems.push_back(folder + level +
                                        " is a folder whose name UTF-8 cannot carry (it holds a lone surrogate)");
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            contents.notes.push_back(folder + level + " is a link to a folder; not followed");
        } else {
            contents.subfolders.push_back(folder + level + "\\");
        }
    } while (::FindNextFileW(search.get(), &data));
    // The walk and the workers both follow this order, which keeps the searches just ahead of the
    // walk.
    std::sort(contents.subfolders.begin(), contents.subfolders.end());
    return contents;
}

FolderScan::FolderScan(const std::string& root, unsigned threads, bool descend) : m_descend(descend) {
    // The root is queued before a thread exists, so no lock is needed and the first worker finds
    // it waiting.
    m_queue.push_back(root);
    m_pending.insert(root);
    try {
        for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
    } catch (...) {
        // Fewer threads than asked: the ones started do the work, or take
        // searches itself.
    }
}

FolderScan::~FolderScan() {
    {
        // Set under the lock, or a worker between testing m_stop and going to sleep could miss the
        // notification and never be joined.
        const std::lock_guard<velmor::Monitor> lock(m_monitor);
        m_stop = true;
    }
    m_monitor.notifyAll(m_forWorkers);
    for (std::thread& thread : m_threads) thread.join();
}

FolderContents FolderScan::take(const std::string& folder) {
    std::unique_lock<velmor::Monitor> lock(m_monitor);
    // Waits only while a worker still owes this folder. With no threads at all, nobody would ever
    // take it off m_pending.
    m_monitor.wait(m_forTaker, [&] {
        return m_threads.empty() || m_done.count(folder) != 0 || m_pending.count(folder) == 0;
    });
    const auto found = m_done.find(folder);
    if (found == m_done.end()) {
        // Searching without the lock lets the workers go on meanwhile.
        lock.unlock();
        return scanFolder(folder);
    }
    FolderContents contents = std::move(found->second);
    // A result is handed out once; taking the same folder again would search it anew.
    m_done.erase(found);
    return contents;
}

void FolderScan::work() {
    std::unique_lock<velmor::Monitor> lock(m_monitor);
    for (;;) {
        m_monitor.wait(m_forWorkers, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop) return;
        const std::string folder = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            FolderContents contents = scanFolder(folder);
            lock.lock();
            // The first subfolder next: the walk goes down before it goes on.
            for (auto below = contents.subfolders.rbegin(); m_descend && below != contents.subfolders.rend();
                 ++below) {
                // Pushed in reverse: of a, b and c, c goes to the front first and a last, so a is
                // searched next.
                m_queue.push_front(*below);
                m_pending.insert(*below);
            }
            m_done.emplace(folder, std::move(contents));
        } catch (...) {
            // Out of memory: the taker searches the folder itself.
            if (!lock.owns_lock()) lock.lock();
        }
        // Dropped after a failure as well: the folder is then in neither m_done nor m_pending,
        // which ends the taker's wait and makes it search.
        m_pending.erase(folder);
        m_monitor.notifyAll(m_forWorkers);
        m_monitor.notifyAll(m_forTaker);
    }
}
