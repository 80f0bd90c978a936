// The file set as velmor fills and reads it, through the library: patterns,
// paths and the walk down the folders.
#pragma once

#include <string>
#include <vector>

#include "Library.h"

struct Filled {
    // What could not go into the set, each with its reason: a failure.
    std::vector<std::string> problems;
    // What the walk left alone on purpose (folder links).
    std::vector<std::string> notes;
};

// Fills the set from each pattern (find) or path (add), walking subfolders
// when recursive (a folder then stands for everything in it). Files are
// found by their exact names, in folders of any depth; a link to a folder
// is not followed, and archive (when given) is never listed. Names are
// UTF-8, of any length and in any script.
Filled fill(const Library& lib, const std::vector<std::string>& patterns, bool recursive,
            const std::string& archive = std::string());

std::string fullName(const Library& lib, int index);
std::string dateText(const Library& lib, int index);
