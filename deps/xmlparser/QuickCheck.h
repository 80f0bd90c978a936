// A quick look at a decoded document, to tell whether it is one that
// pugixml's own parser reads exactly as XML 1.0 does: no document type
// declaration, no CDATA section (pugixml keeps it a node apart from the text
// beside it), names in ASCII, references only to characters and to the five
// predefined entities. It passes no document that is not well-formed; what
// it does not pass, well-formed or not, goes to expat, which reads every
// document right and names the rule that a broken one breaks.
#pragma once

#include <cstddef>

namespace xmlparser {

// Whether pugixml may read text: decoded, line ends \n, every character one
// that XML allows. namespaced tells whether a name of it holds a colon or an
// attribute declares a namespace: without either, no name is in a namespace
// and none breaks Namespaces in XML.
bool quickCheck(const wchar_t* text, std::size_t length, bool& namespaced);

}  // namespace xmlparser
