// The entries of the archive that listZip read last, kept for getZipEntry
// under a lock of their own. The archive is read outside it; the new
// listing then takes the old one's place at once.
#pragma once

#include <cstddef>
#include <vector>

#include "base/Monitor.h"
#include "zip/ArchiveListing.h"

class ZipListing {
public:
    // Puts entries in place of the listing (leaving entries empty).
    void replace(std::vector<velmor::ListedEntry>& entries);
    // A copy of entry index; false for an index that names none.
    bool copyOf(int index, velmor::ListedEntry& entry) const;

private:
    mutable velmor::Monitor m_lock;
    std::vector<velmor::ListedEntry> m_entries;
};
