/*
 * Reads and clears a fixture's call log through exports looked up on each call; without the
 * export, lines() is empty and reset() does nothing.
 */
#include "CallLog.h"

#include <sstream>

#include "ProcAddress.h"

std::vector<std::string> CallLog::lines() const {
    auto log = procAddress<const char* (*)()>(m_fixture, (m_prefix + "Log").c_str());
    std::vector<std::string> result;
    std::istringstream in(log ? log() : "");
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

void CallLog::reset() const {
    if (auto clear = procAddress<void (*)()>(m_fixture, (m_prefix + "Reset").c_str())) clear();
}
