// Creating every missing directory along a path, top down.
#pragma once

#include <string>

// Creates each missing level of path, from the level below its drive root
// down to the last one. Paths without a drive root are walked from their
// first level, relative to the current directory (or, after one leading
// backslash, to the current drive's root). True when the whole path is a
// directory afterwards (a level created meanwhile by someone else counts);
// false for an empty or network path and at the first level that is a file,
// or can be neither found nor created; the levels made before it stay.
bool createDirectories(const std::string& path);
