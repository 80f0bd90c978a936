// Trace lines on the system debugger output.
#pragma once

namespace velmor {

// Writes one piece of text with OutputDebugStringA; callers end lines in "\n".
void trace(const char* text);

}  // namespace velmor
