// Local time of a file time, with the daylight-saving rule in force at that
// moment (FileTimeToLocalFileTime would apply today's offset to every date).
#pragma once

#include <windows.h>

namespace velmor {

bool toLocalSystemTime(const FILETIME& utc, SYSTEMTIME& local);
// The packed DOS date and time of a file time, in local time.
bool toLocalDosDateTime(const FILETIME& utc, WORD& date, WORD& time);

}  // namespace velmor
