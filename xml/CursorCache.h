// The one XPath cursor the file set keeps, on the file of the last query,
// under a lock of its own. A query runs on the cursor with the lock held (a
// node query moves it); a file is opened and read, and a cursor closed,
// outside it, so that one thread's new document never holds up another's
// query on the open one.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/Monitor.h"
#include "xml/FileXPath.h"
#include "xml/XPathOutcome.h"

class CursorCache {
public:
    // Runs query(FileXPath&) on the cursor of path (UTF-8): the kept one when
    // it is on that path, else one opened now, which takes its place.
    template <typename Query>
    velmor::XPathOutcome on(const std::string& path, Query query) {
        std::unique_ptr<FileXPath> other;  // closed once the lock is left
        std::unique_lock<velmor::Monitor> lock(m_lock);
        if (!m_cursor || m_cursor->getFileName() != path) {
            // The old document is closed before the new one is read, so
            // that only one is held at a time.
            other = std::move(m_cursor);
            lock.unlock();
            other.reset();
            other = std::make_unique<FileXPath>(path.c_str());
            lock.lock();
            // Another thread may have opened the same file meanwhile.
            if (!m_cursor || m_cursor->getFileName() != path) m_cursor.swap(other);
        }
        velmor::XPathOutcome outcome = query(*m_cursor);
        // A document that did not fit in memory is read again by the next
        // query; any other failed open is kept, and not retried.
        if (m_cursor->ranOutOfMemory()) other = std::move(m_cursor);
        return outcome;
    }
    // Closes the cursor, if there is one.
    void close();

private:
    velmor::Monitor m_lock;
    std::unique_ptr<FileXPath> m_cursor;
};
