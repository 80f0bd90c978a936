// The one XPath cursor the file set keeps, on the file of the last query.
// The cache has a lock of its own, held only to look at or replace the
// cursor; a query runs with the lock of its cursor held (a node query moves
// it), and a file is opened and read, and a cursor closed, with neither
// held. So queries on one file take turns, while a query on another file
// runs at once beside them: it opens its own cursor, which takes the old
// one's place, and the old one is closed once its last query is done.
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
        const std::shared_ptr<Cursor> cursor = cursorOn(path);
        velmor::XPathOutcome outcome;
        {
            const std::lock_guard<velmor::Monitor> lock(cursor->lock);
            outcome = query(cursor->xpath);
        }
        // A document that did not fit in memory is read again by the next
        // query; any other failed open is kept, and not retried.
        if (cursor->xpath.ranOutOfMemory()) forget(cursor);
        return outcome;
    }
    // Closes the cursor, if there is one, once its last query is done.
    void close();

private:
    struct Cursor {
        explicit Cursor(const std::string& path) : xpath(path.c_str()) {}
        velmor::Monitor lock;  // the cursor's position, and its document's use
        FileXPath xpath;
    };

    std::shared_ptr<Cursor> cursorOn(const std::string& path);
    // Drops cursor when it is still the kept one.
    void forget(const std::shared_ptr<Cursor>& cursor);

    velmor::Monitor m_lock;
    std::shared_ptr<Cursor> m_cursor;
};
