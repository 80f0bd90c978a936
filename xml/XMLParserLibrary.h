// XMLParser.dll, loaded on first use from the library's own folder and kept
// until the library is unloaded. Imported by name, it would be looked for
// along the system's search order, which holds the host's folder but not
// ours: a host that loads VELMOR.dll by its full path from elsewhere could
// not load it at all.
#pragma once

#include "XMLParser.h"

namespace velmor {

// The functions that take the code page of their text, and the queries the
// namespace bindings too.
struct XMLParserFunctions {
    decltype(&API_XPath_OpenFileIn) openFile = nullptr;
    decltype(&API_XPath_GetStringNs) getString = nullptr;
    decltype(&API_XPath_GetNodeNs) getNode = nullptr;
    decltype(&API_XPath_CheckNamespaces) checkNamespaces = nullptr;
    decltype(&API_XPath_Close) close = nullptr;
};

// The library's functions; null when it is missing from our folder or lacks
// one of them.
const XMLParserFunctions* xmlParser();

}  // namespace velmor
