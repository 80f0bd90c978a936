// The bytes that the workers of every zip and extraction running in the
// process hold at once (read, deflated or inflated, and not yet written),
// within one budget however many operations the host runs side by side.
// Each operation is a user of it. What a user takes beyond the budget is
// only the one piece its own rule admits so that it can go on (the piece a
// zip's writer waits for, the entry of an extraction that holds nothing):
// no operation ever waits for memory that another holds, since the other
// may be held up in its host's callback, and that host may be waiting for
// this one.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Monitor.h"

namespace velmor {

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t limit) : m_limit(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // The process's budget for the workers: 128 MB.
    static MemoryBudget& workers();

    std::uint64_t limit() const { return m_limit; }
    // The bytes all users hold now.
    std::uint64_t held();

    // One operation's share. Its waiters for room wait on room under
    // monitor, with the monitor held while they look at the budget; a byte
    // given back by another user wakes them.
    //
    // The locks in the order they may be taken: the list of users, then a
    // user's monitor, then the count of bytes. So wakeOthers, which takes
    // the list and then each other user's monitor, is called with no
    // monitor held, and a user is made and ended with its monitor free.
    class User {
    public:
        User(MemoryBudget& budget, Monitor& monitor, Monitor::Condition& room);
        // Gives back what it still holds.
        ~User();
        User(const User&) = delete;
        User& operator=(const User&) = delete;

        // Takes bytes when all users' bytes and these fit the budget.
        bool tryTake(std::uint64_t bytes);
        // Takes bytes whether they fit or not: the piece the user's own
        // rule admits.
        void take(std::uint64_t bytes);
        void give(std::uint64_t bytes);
        // Wakes the other users' waiters when this one gave bytes back
        // since it last woke them.
        void wakeOthers();

    private:
        friend class MemoryBudget;
        MemoryBudget& m_budget;
        Monitor& m_monitor;
        Monitor::Condition& m_room;
        std::uint64_t m_held = 0;  // under the count's lock
        bool m_gave = false;       // under the count's lock
    };

private:
    const std::uint64_t m_limit;
    Monitor m_count;  // m_held and each user's bytes
    std::uint64_t m_held = 0;
    Monitor m_list;   // m_users
    std::vector<User*> m_users;
};

}  // namespace velmor
