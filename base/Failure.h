// Why a call failed, as a host learns it: the system's error code and a
// sentence that names the cause and the path. An error of 0 is a success.
#pragma once

#include <windows.h>

#include <string>

namespace velmor {

struct Failure {
    DWORD error = 0;
    std::string sentence;

    bool failed() const { return error != 0; }
};

// The system's own words for error, without the closing period and line
// end ("The system cannot find the file specified"); "system error N" when
// it has none.
std::string systemText(DWORD error);

// A failure of error: what, then the system's words for the cause. "cannot
// copy a.txt to b.txt" becomes "cannot copy a.txt to b.txt: Access denied".
Failure failureOf(DWORD error, const std::string& what);

}  // namespace velmor
