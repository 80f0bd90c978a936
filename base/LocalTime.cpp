#include "base/LocalTime.h"

namespace velmor {

namespace {

constexpr std::uint64_t kTicksPerDay = 24ULL * 3600 * 10000000;
constexpr std::uint64_t kTicksPerMillisecond = 10000;

std::uint64_t ticksOf(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME fileTimeOf(std::uint64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

}  // namespace

LocalTimeZone::LocalTimeZone() { m_known = ::GetTimeZoneInformation(&m_zone) != TIME_ZONE_ID_INVALID; }

bool LocalTimeZone::toLocalSystemTime(const FILETIME& utc, SYSTEMTIME& local) const {
    SYSTEMTIME universal;
    // Without the zone, the system looks up the current one itself.
    return ::FileTimeToSystemTime(&utc, &universal) &&
           ::SystemTimeToTzSpecificLocalTime(m_known ? &m_zone : nullptr, &universal, &local);
}

bool LocalTimeZone::toLocalDosDateTime(const FILETIME& utc, WORD& date, WORD& time) {
    const std::uint64_t ticks = ticksOf(utc);
    const auto [entry, firstOfDay] = m_days.try_emplace(ticks / kTicksPerDay);
    Day& day = entry->second;
    if (!firstOfDay && day.kind == Day::Kind::Seen) day = examineDay(entry->first);
    if (day.kind != Day::Kind::Constant) return systemDosDateTime(utc, date, time);
    const std::int64_t local = static_cast<std::int64_t>(ticks) + day.offset;
    // Before 1601 locally: no DOS date either way.
    if (local < 0) return false;
    const FILETIME localTime = fileTimeOf(static_cast<std::uint64_t>(local));
    return ::FileTimeToDosDateTime(&localTime, &date, &time) != FALSE;
}

bool LocalTimeZone::localFileTime(const FILETIME& utc, FILETIME& local) const {
    SYSTEMTIME fields;
    return toLocalSystemTime(utc, fields) && ::SystemTimeToFileTime(&fields, &local);
}

bool LocalTimeZone::systemDosDateTime(const FILETIME& utc, WORD& date, WORD& time) const {
    FILETIME local;
    return localFileTime(utc, local) && ::FileTimeToDosDateTime(&local, &date, &time);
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
