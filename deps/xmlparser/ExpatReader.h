// A decoded document read by expat into a pugixml tree: the documents that
// declare a document type (entities, attribute defaults) and those the quick
// check did not pass, which expat either reads right or refuses, naming the
// rule and the place.
#pragma once

#include "DocumentText.h"
#include "OpenOutcome.h"
#include "pugixml.hpp"

namespace xmlparser {

// Builds document from text; a refusal's offset is in text's units.
OpenOutcome readWithExpat(const DocumentText& text, pugi::xml_document& document);

}  // namespace xmlparser
