// Whether a document read as XML 1.0 keeps Namespaces in XML 1.0 too, which
// queries with namespace bindings rely on: every prefix declared where it is
// used, no prefix undeclared, xml and xmlns as the recommendation binds them.
#pragma once

#include <string>

#include "pugixml.hpp"

namespace xmlparser {

// The first rule the tree breaks, in words (ASCII); empty when none. The
// tree may be of any depth: it is walked without recursion.
std::string namespaceFaultOf(const pugi::xml_document& document);

}  // namespace xmlparser
