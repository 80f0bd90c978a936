#include "xml/CursorCache.h"

#include <utility>

std::shared_ptr<CursorCache::Cursor> CursorCache::cursorOn(const std::string& path) {
    std::shared_ptr<Cursor> old;
    {
        const std::lock_guard<velmor::Monitor> lock(m_lock);
        if (m_cursor && m_cursor->xpath.getFileName() == path) return m_cursor;
        old = std::move(m_cursor);
    }
    // The old document is closed before the new one is read (unless a
    // query still runs on it), so that one is held at a time.
    old.reset();
    auto opened = std::make_shared<Cursor>(path);
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    // Another thread may have opened the same file meanwhile: its cursor
    // is the one kept, and ours goes once this query is done.
    if (m_cursor && m_cursor->xpath.getFileName() == path) return m_cursor;
    old = std::exchange(m_cursor, opened);
    return opened;
}

void CursorCache::forget(const std::shared_ptr<Cursor>& cursor) {
    std::shared_ptr<Cursor> dropped;
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    if (m_cursor == cursor) dropped = std::move(m_cursor);
}

void CursorCache::close() {
    std::shared_ptr<Cursor> closing;
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    closing = std::move(m_cursor);
}
