// Local time of a file time, with the daylight-saving rule in force at that
// moment (FileTimeToLocalFileTime would apply today's offset to every date).
#pragma once

#include <windows.h>

#include <cstdint>
#include <unordered_map>

namespace velmor {

// A file time as its count of 100 ns ticks since 1601, and back.
inline std::uint64_t ticksOf(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME fileTimeOf(std::uint64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// The local time zone, read once when made: a search or a zip that converts
// thousands of dates looks the zone up only once.
class LocalTimeZone {
public:
    LocalTimeZone();

    bool toLocalSystemTime(const FILETIME& utc, SYSTEMTIME& local) const;
    // The universal file time of a local time, by the rule in force then.
    bool toUtcFileTime(const SYSTEMTIME& local, FILETIME& utc) const;
    // The packed DOS date and time of a file time, in local time, held to
    // the range the form has (1980 to 2107). A folder's
    // files share few days: the offset of a day that holds no change of the
    // rule is remembered once a second date falls on it, and then added
    // instead of asking the system, with the same result. So one object is
    // for one thread.
    bool toLocalDosDateTime(const FILETIME& utc, WORD& date, WORD& time);

private:
    struct Day {
        enum class Kind { Seen, Constant, Changes } kind = Kind::Seen;
        std::int64_t offset = 0;  // local minus universal, 100 ns units
    };

    bool localFileTime(const FILETIME& utc, FILETIME& local) const;
    bool systemDosDateTime(const FILETIME& utc, WORD& date, WORD& time) const;
    Day examineDay(std::uint64_t day) const;
    bool offsetAt(std::uint64_t utc, std::int64_t& offset) const;

    TIME_ZONE_INFORMATION m_zone{};
    bool m_known = false;
    std::unordered_map<std::uint64_t, Day> m_days;  // by days since 1601
};

}  // namespace velmor
