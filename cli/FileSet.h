// The file set as velmor fills and reads it, through the library: patterns,
// paths and the walk down the folders.
#pragma once

#include <string>
#include <vector>

#include "Library.h"

// Fills the set from each pattern (find) or path (add), walking subfolders
// when recursive (a folder then stands for everything in it); returns, with
// its reason, each one that matches no file.
std::vector<std::string> fill(const Library& lib, const std::vector<std::string>& patterns, bool recursive);

std::string fullName(const Library& lib, int index);
std::string dateText(const Library& lib, int index);
