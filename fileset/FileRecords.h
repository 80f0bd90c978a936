// The records of the file set under a lock of their own. The lock is held
// only while the records are read or changed: a search, an open-file dialog
// or a zip that fills or reads the set does its work outside it and meets
// the records only to append, copy or order them. So one thread's call never
// waits behind another's file I/O.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/QuickLock.h"
#include "fileset/FileArray.h"

class FileRecords {
public:
    int count() const;
    // Runs use(const CInfoFichier&) on record index with the lock held,
    // so that it sees the record whole as it is at one moment; false, and
    // use not called, for an index that names no record.
    template <typename Use>
    bool read(int index, Use use) const {
        const std::lock_guard<velmor::QuickLock> lock(m_lock);
        if (!m_files.isValidIndex(index)) return false;
        use(m_files[index]);
        return true;
    }
    // The name of record index; false for an index that names none.
    bool nameOf(int index, std::string& name) const {
        return read(index, [&](const CInfoFichier& record) { name = record.fullName(); });
    }
    // Appends the records in order: all of them, or none when memory runs
    // out (which goes on as std::bad_alloc).
    void appendAll(std::vector<CInfoFichier>& records);
    // Empties the set; the storage is kept for later appends.
    void clear();
    // Newest first by date, then time, compared unsigned; stable.
    void sortNewestFirst();
    // The paths and full sizes of every record, in order, as they stand.
    void snapshot(std::vector<std::string>& paths, std::vector<std::uint64_t>& sizes) const;

private:
    mutable velmor::QuickLock m_lock;
    FileArray m_files;
};

// Newest first by date, then time, compared unsigned; stable.
void sortNewestFirst(FileArray& files);
