// A decoded document read by expat: the documents that declare a document
// type (entities, attribute defaults) and those the quick check did not
// pass, which expat either reads right or refuses, naming the rule and the
// place. What it reads is written out again as plain XML, which pugixml's
// parser then reads exactly as XML 1.0 does: both readers end in the same
// kind of tree.
#pragma once

#include "DocumentText.h"
#include "OpenOutcome.h"
#include "QueryContext.h"

namespace xmlparser {

// Reads text and writes into plain the document read: no document type,
// every entity replaced (parameter entities of the internal subset too) and
// every default attribute supplied, text in one piece between markup, line
// ends and spaces escaped where pugixml would change them; the comments and
// processing instructions of the document type are none of its nodes. ids
// receives the attributes the internal subset declares; namespaced whether
// a name holds a colon or an attribute declares a namespace. A refusal's
// offset is in text's units.
OpenOutcome readWithExpat(const DocumentText& text, DocumentText& plain, IdAttributes& ids, bool& namespaced);

}  // namespace xmlparser
