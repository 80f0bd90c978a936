#include "xml/CursorCache.h"

void CursorCache::close() {
    std::unique_ptr<FileXPath> closing;
    {
        const std::lock_guard<velmor::Monitor> lock(m_lock);
        closing.swap(m_cursor);
    }
}
