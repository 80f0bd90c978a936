// Text across the interface: expressions in, results out, in the ANSI code
// page; within, UTF-16.
#pragma once

#include <string>

#include "pugixml.hpp"

namespace xmlparser {

pugi::string_t fromAnsi(const char* text);

// Characters the code page lacks become one '?' each (a pair of surrogates
// is one character), and lossy says whether any did; never a best fit,
// which would turn a full-width '\' into a path separator or delta into d.
std::string toAnsi(const pugi::string_t& text, bool& lossy);

}  // namespace xmlparser
