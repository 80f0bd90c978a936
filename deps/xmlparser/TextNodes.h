// The text nodes of XPath's data model in a tree that pugixml read: a CDATA
// section is text, one with the text beside it, and no text node is empty.
#pragma once

#include "pugixml.hpp"

namespace xmlparser {

// Joins every run of text and CDATA siblings into one text node; returns
// false when memory ran out.
bool joinTextNodes(pugi::xml_document& document);

}  // namespace xmlparser
