#include "base/LocalTime.h"

namespace velmor {

namespace {

constexpr std::uint64_t kTicksPerDay = 24ULL * 3600 * 10000000;
constexpr std::uint64_t kTicksPerMillisecond = 10000;
// 1980-01-01 and 2108-01-01 00:00:00: the range of a DOS date.
constexpr std::uint64_t kFirstDosTicks = 119600064000000000ULL;
constexpr std::uint64_t kPastDosTicks = 159992928000000000ULL;

// A local time as a DOS date and time, held to the range the form has:
// earlier is 1980-01-01 00:00:00, later 2107-12-31 23:59:58 (the system's
// conversion would wrap the year).
bool clampedDosDateTime(std::int64_t local, WORD& date, WORD& time) {
    if (local < static_cast<std::int64_t>(kFirstDosTicks)) {
        date = (1 << 5) | 1;
        time = 0;
        return true;
    }
    if (local >= static_cast<std::int64_t>(kPastDosTicks)) {
        date = (127 << 9) | (12 << 5) | 31;
        time = (23 << 11) | (59 << 5) | 29;
        return true;
    }
    const FILETIME localTime = fileTimeOf(static_cast<std::uint64_t>(local));
    return ::FileTimeToDosDateTime(&localTime, &date, &time) != FALSE;
}

}  // namespace

LocalTimeZone::LocalTimeZone() { m_known = ::GetTimeZoneInformation(&m_zone) != TIME_ZONE_ID_INVALID; }

bool LocalTimeZone::toLocalSystemTime(const FILETIME& utc, SYSTEMTIME& local) const {
    SYSTEMTIME universal;
    // Without the zone, the system looks up the current one itself.
    return ::FileTimeToSystemTime(&utc, &universal) &&
           ::SystemTimeToTzSpecificLocalTime(m_known ? &m_zone : nullptr, &universal, &local);
}

bool LocalTimeZone::toUtcFileTime(const SYSTEMTIME& local, FILETIME& utc) const {
    SYSTEMTIME universal;
    return ::TzSpecificLocalTimeToSystemTime(m_known ? &m_zone : nullptr, &local, &universal) &&
           ::SystemTimeToFileTime(&universal, &utc);
}

bool LocalTimeZone::toLocalDosDateTime(const FILETIME& utc, WORD& date, WORD& time) {
    const std::uint64_t ticks = ticksOf(utc);
    const auto [entry, firstOfDay] = m_days.try_emplace(ticks / kTicksPerDay);
    Day& day = entry->second;
    if (!firstOfDay && day.kind == Day::Kind::Seen) day = examineDay(entry->first);
    if (day.kind != Day::Kind::Constant) return systemDosDateTime(utc, date, time);
    return clampedDosDateTime(static_cast<std::int64_t>(ticks) + day.offset, date, time);
}

bool LocalTimeZone::localFileTime(const FILETIME& utc, FILETIME& local) const {
    SYSTEMTIME fields;
    return toLocalSystemTime(utc, fields) && ::SystemTimeToFileTime(&fields, &local);
}

bool LocalTimeZone::systemDosDateTime(const FILETIME& utc, WORD& date, WORD& time) const {
    FILETIME local;
    return localFileTime(utc, local) && clampedDosDateTime(static_cast<std::int64_t>(ticksOf(local)), date, time);
}

// The rule changes at most twice a year, months apart: a day whose first and
// last millisecond have the same offset has that offset throughout.
LocalTimeZone::Day LocalTimeZone::examineDay(std::uint64_t day) const {
    Day examined;
    examined.kind = Day::Kind::Changes;
    std::int64_t first = 0;
    std::int64_t last = 0;
    const std::uint64_t start = day * kTicksPerDay;
    if (offsetAt(start, first) && offsetAt(start + kTicksPerDay - kTicksPerMillisecond, last) && first == last) {
        examined.kind = Day::Kind::Constant;
        examined.offset = first;
    }
    return examined;
}

// Exact for whole milliseconds, which the system's conversion keeps.
bool LocalTimeZone::offsetAt(std::uint64_t utc, std::int64_t& offset) const {
    FILETIME localTime;
    if (!localFileTime(fileTimeOf(utc), localTime)) return false;
    offset = static_cast<std::int64_t>(ticksOf(localTime)) - static_cast<std::int64_t>(utc);
    return true;
}

}  // namespace velmor
