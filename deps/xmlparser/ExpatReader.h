// A decoded document read by expat: the documents that declare a document
// type (entities, attribute defaults) and those the quick check did not
// pass, which expat either reads right or refuses, naming the rule and the
// place. What it reads is written out again as plain XML, which pugixml's
// parser then reads exactly as XML 1.0 does: both readers end in the same
// kind of tree.
#pragma once

#include "DocumentText.h"
#include "OpenOutcome.h"

namespace xmlparser {

// Reads text and writes into plain the document read: no document type,
// every entity replaced and every default attribute supplied, text in one
// piece between markup, line ends and spaces escaped where pugixml would
// change them. A refusal's offset is in text's units.
OpenOutcome readWithExpat(const DocumentText& text, DocumentText& plain);

}  // namespace xmlparser
