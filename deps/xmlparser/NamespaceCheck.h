// Whether a document read as XML 1.0 keeps Namespaces in XML 1.0 too, which
// queries with namespace bindings rely on: every prefix declared where it is
// used, no prefix undeclared, xml and xmlns as the recommendation binds them.
#pragma once

#include <string>

#include "pugixml.hpp"

namespace xmlparser {

struct NamespaceUse {
    // The first rule the tree breaks, in words (ASCII); empty when none.
    std::string fault;
    // Whether any element declares a namespace (the xml one aside): when
    // none does, every name is in no namespace.
    bool declared = false;
};

// The tree may be of any depth: it is walked without recursion.
NamespaceUse namespaceUseOf(const pugi::xml_document& document);

}  // namespace xmlparser
