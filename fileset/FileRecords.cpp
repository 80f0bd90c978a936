/*
 * Guards the file set with one lock, taken by each member for its whole run. The free
 * sortNewestFirst takes no lock, so the member of that name holds it around the call.
 */
#include "fileset/FileRecords.h"

#include <algorithm>
#include <utility>

int FileRecords::count() const {
    const std::lock_guard<velmor::QuickLock> lock(m_lock);
    return m_files.count();
}

void FileRecords::appendAll(std::vector<CInfoFichier>& records) {
    const std::lock_guard<velmor::QuickLock> lock(m_lock);
    const int before = m_files.count();
    try {
        for (CInfoFichier& record : records) m_files.append(std::move(record));
    } catch (...) {
        // Takes back the records appended before the failure, so the set keeps its old count; the
        // caller's vector may already be partly moved from.
        m_files.truncate(before);
        throw;
    }
}

void FileRecords::clear() {
    const std::lock_guard<velmor::QuickLock> lock(m_lock);
    m_files.clear();
}

void FileRecords::sortNewestFirst() {
    const std::lock_guard<velmor::QuickLock> lock(m_lock);
    ::sortNewestFirst(m_files);
}

void FileRecords::snapshot(std::vector<std::string>& paths, std::vector<std::uint64_t>& sizes) const {
    const std::lock_guard<velmor::QuickLock> lock(m_lock);
    paths.reserve(static_cast<std::size_t>(m_files.count()));
    sizes.reserve(static_cast<std::size_t>(m_files.count()));
    for (int i = 0; i < m_files.count(); ++i) {
        paths.push_back(m_files[i].fullName());
        sizes.push_back(m_files[i].fullSize());
    }
}

void sortNewestFirst(FileArray& files) {
    // Sort small (key, position) pairs, then move each record once into its
    // place: far cheaper than moving whole records through every merge pass.
    const int count = files.count();
    std::vector<std::pair<std::uint32_t, int>> order(count);
    // The date fills the high 16 bits, so time decides only within a day: date 0x5821 with time
    // 0x6000 gives 0x58216000. Unsigned keys keep dates from 2044 on, which set the top bit,
    // newest.
    for (int i = 0; i < count; ++i)
        order[i] = {(std::uint32_t{files[i].date()} << 16) | files[i].time(), i};
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<CInfoFichier> sorted;
    // Reserved before the first move, so running out of memory here leaves the files untouched.
    sorted.reserve(count);
    for (const auto& entry : order) sorted.push_back(std::move(files[entry.second]));
    std::move(sorted.begin(), sorted.end(), files.begin());
}
