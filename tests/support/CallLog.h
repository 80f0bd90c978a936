// The call log of a recording fixture DLL, read through the <prefix>Log and
// <prefix>Reset functions that tests/fixtures/call_log.h exports.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CallLog {
public:
    CallLog(HMODULE fixture, const std::string& prefix) : m_fixture(fixture), m_prefix(prefix) {}

    std::vector<std::string> lines() const;  // one entry per recorded call
    void reset() const;

private:
    HMODULE m_fixture;
    std::string m_prefix;
};
