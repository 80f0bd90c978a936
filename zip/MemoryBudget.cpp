/*
 * Counts bytes against one shared limit: each user enters itself in a list, changes its own count
 * and the total together, and notes when it gave something back. Giving wakes nobody by itself;
 * wakeOthers has to follow, once the caller has let go of its monitor.
 */
#include "zip/MemoryBudget.h"

#include <algorithm>
#include <mutex>

namespace velmor {

MemoryBudget& MemoryBudget::workers() {
    static MemoryBudget budget(128u << 20);
    return budget;
}

std::uint64_t MemoryBudget::held() {
    const std::lock_guard<Monitor> lock(m_count);
    return m_held;
}

MemoryBudget::User::User(MemoryBudget& budget, Monitor& monitor, Monitor::Condition& room)
    : m_budget(budget), m_monitor(monitor), m_room(room) {
    const std::lock_guard<Monitor> lock(m_budget.m_list);
    m_budget.m_users.push_back(this);
}

MemoryBudget::User::~User() {
    {
        const std::lock_guard<Monitor> lock(m_budget.m_count);
        if (m_held != 0) m_gave = true;
        m_budget.m_held -= std::min(m_held, m_budget.m_held);
        m_held = 0;
    }
    // Runs before the list is locked below, since wakeOthers locks it too.
    wakeOthers();
    const std::lock_guard<Monitor> lock(m_budget.m_list);
    std::vector<User*>& users = m_budget.m_users;
    users.erase(std::remove(users.begin(), users.end(), this), users.end());
}

bool MemoryBudget::User::tryTake(std::uint64_t bytes) {
    const std::lock_guard<Monitor> lock(m_budget.m_count);
    // A request that exactly fills the limit fits; on refusal neither count changes.
    if (m_budget.m_held + bytes > m_budget.m_limit) return false;
    m_budget.m_held += bytes;
    m_held += bytes;
    return true;
}

void MemoryBudget::User::take(std::uint64_t bytes) {
    const std::lock_guard<Monitor> lock(m_budget.m_count);
    m_budget.m_held += bytes;
    m_held += bytes;
}

void MemoryBudget::User::give(std::uint64_t bytes) {
    const std::lock_guard<Monitor> lock(m_budget.m_count);
    // Cut to this user's own share, so that giving too much cannot free bytes others hold.
    bytes = std::min(bytes, m_held);
    m_held -= bytes;
    m_budget.m_held -= bytes;
    if (bytes != 0) m_gave = true;
}

void MemoryBudget::User::wakeOthers() {
    {
        const std::lock_guard<Monitor> lock(m_budget.m_count);
        if (!m_gave) return;
        // Cleared before the calls, so that bytes given while they run set it again for the next
        // wake.
        m_gave = false;
    }
    const std::lock_guard<Monitor> list(m_budget.m_list);
    for (User* other : m_budget.m_users) {
        if (other == this) continue;
        // Taken and left, so that a waiter that looked at the budget before
        // these bytes came back is asleep by now and hears the call.
        const std::lock_guard<Monitor> lock(other->m_monitor);
        other->m_monitor.notifyAll(other->m_room);
    }
}

}  // namespace velmor
