// Text across the interface: paths and expressions in, results out, in the
// code page the caller names (the ANSI code page or UTF-8); within, UTF-16.
#pragma once

#include <cstddef>
#include <string>

#include "pugixml.hpp"

namespace xmlparser {

// The code page a caller's codePage stands for: 0 the process's ANSI code
// page (which may itself be UTF-8), 65001 UTF-8; 0xFFFFFFFF for any other.
constexpr unsigned kNoCodePage = 0xFFFFFFFFu;
unsigned textCodePage(unsigned codePage);

pugi::string_t fromHost(const char* text, unsigned codePage);
// fromHost that refuses text which is not valid in UTF-8: false, with the
// offset of the first byte at fault. Text in an ANSI code page is taken as
// fromHost takes it.
bool fromHostStrict(const char* text, unsigned codePage, pugi::string_t& wide, std::size_t& invalidAt);

// Characters the code page lacks become one '?' each (a pair of surrogates
// is one character), and lossy says whether any did; never a best fit,
// which would turn a full-width '\' into a path separator or delta into d.
// UTF-8 holds every character.
std::string toHost(const pugi::string_t& text, unsigned codePage, bool& lossy);

}  // namespace xmlparser
