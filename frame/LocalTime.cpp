/*
 * Converts a UTC file time to local time with the zone rules of that date; the DOS form builds on
 * the first function, and either returns false when a system step fails.
 */
#include "frame/LocalTime.h"

namespace velmor {

bool toLocalSystemTime(const FILETIME& utc, SYSTEMTIME& local) {
    SYSTEMTIME universal;
    return ::FileTimeToSystemTime(&utc, &universal) &&
           ::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
}

bool toLocalDosDateTime(const FILETIME& utc, WORD& date, WORD& time) {
    SYSTEMTIME local;
    FILETIME localFileTime;
    return toLocalSystemTime(utc, local) && ::SystemTimeToFileTime(&local, &localFileTime) &&
           ::FileTimeToDosDateTime(&localFileTime, &date, &time);
}

}  // namespace velmor
