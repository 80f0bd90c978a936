// Creating every missing directory along a path, top down.
#pragma once

#include <string>

#include "base/Failure.h"

// Creates each missing level of path (UTF-8), from the level below its drive root
// down to the last one. Paths without a drive root are walked from their
// first level, relative to the current directory (or, after one leading
// backslash, to the current drive's root). Succeeds when the whole path is a
// directory afterwards (a level created meanwhile by someone else counts).
// Fails for an empty or network path, for a level whose name Windows
// reserves (NUL, COM1, "logs."), and at the first level that is a file, a
// hidden or system folder, or can be neither found nor created; the levels
// made before it stay.
velmor::Failure createDirectories(const std::string& path);
