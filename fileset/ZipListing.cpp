/*
 * Swaps a whole new listing in and copies single entries out, both under one lock.
 */
#include "fileset/ZipListing.h"

#include <mutex>

void ZipListing::replace(std::vector<velmor::ListedEntry>& entries) {
    // Declared before the lock, so the old entries are freed only after it is released.
    std::vector<velmor::ListedEntry> old;
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    m_entries.swap(entries);
    old.swap(entries);
}

bool ZipListing::copyOf(int index, velmor::ListedEntry& entry) const {
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) return false;
    entry = m_entries[static_cast<std::size_t>(index)];
    return true;
}
