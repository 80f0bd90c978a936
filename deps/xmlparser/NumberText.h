// Numbers and their text, in XPath's form, for the results and for
// pugixml's conversions inside expressions alike.
#pragma once

#include <string>

namespace xmlparser {

// The shortest decimal that reads back as the same double, as XPath 1.0
// writes numbers: NaN, Infinity and -Infinity by name, -0 as 0, integers
// without a point, never an exponent (1e23 is 100000000000000000000000).
std::string numberText(double value);

}  // namespace xmlparser
