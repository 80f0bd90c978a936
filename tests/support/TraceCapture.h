// Captures what OutputDebugStringA writes in this process: a vectored handler
// sees the debug-print exception that carries each piece of text.
#pragma once

#include <string>
#include <vector>

class TraceCapture {
public:
    TraceCapture();   // starts capturing (installs the handler on first use)
    ~TraceCapture();  // stops capturing

    // Each OutputDebugStringA call since construction or the last clear().
    std::vector<std::string> pieces() const;
    // The captured text joined and cut into lines, each with its "\n".
    std::vector<std::string> lines() const;
    void clear();
};
