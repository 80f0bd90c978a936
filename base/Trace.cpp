/*
 * Hands the text over as it stands, adding no line end.
 */
#include "base/Trace.h"

#include <windows.h>

namespace velmor {

void trace(const char* text) { ::OutputDebugStringA(text); }

}  // namespace velmor
