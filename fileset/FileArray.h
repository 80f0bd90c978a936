// The growable array behind the file set. Its visible rule: capacity 5 at
// first, growing by 4 when full, never shrinking, every slot a constructed
// record. The slots live in blocks that never move, so growing copies nothing
// and an append costs the same at any size.
#pragma once

#include <deque>
#include <utility>

#include "fileset/CInfoFichier.h"

class FileArray {
public:
    static constexpr int kInitialCapacity = 5;
    static constexpr int kGrowthStep = 4;

    using iterator = std::deque<CInfoFichier>::iterator;

    FileArray() : m_slots(kInitialCapacity) {}

    void append(const CInfoFichier& record) { slotForAppend() = record; }
    void append(CInfoFichier&& record) { slotForAppend() = std::move(record); }
    // Empties the set; the slots stay and are overwritten by later appends.
    void clear() { m_count = 0; }
    // Drops the records from count on (a count above the present one
    // changes nothing).
    void truncate(int count) {
        if (count >= 0 && count < m_count) m_count = count;
    }

    int count() const { return m_count; }
    int capacity() const { return static_cast<int>(m_slots.size()); }
    bool isValidIndex(int index) const { return index >= 0 && index < m_count; }

    CInfoFichier& operator[](int index) { return m_slots[index]; }
    const CInfoFichier& operator[](int index) const { return m_slots[index]; }

    iterator begin() { return m_slots.begin(); }
    iterator end() { return m_slots.begin() + m_count; }

private:
    CInfoFichier& slotForAppend() {
        if (m_count == capacity()) m_slots.resize(m_slots.size() + kGrowthStep);
        return m_slots[m_count++];
    }

    std::deque<CInfoFichier> m_slots;
    int m_count = 0;
};
