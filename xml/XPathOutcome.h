// How the last XPath query ended: a status with its sentence. A query on a
// file that did not open carries the reason of that open, and its place.
// The numbers are XMLParser.h's XPATH_ codes and VELMOR.h's VELMOR_XPATH_.
#pragma once

#include <cstdint>
#include <string>

#include "XMLParser.h"

enum class XPathStatus : std::int32_t {
    Ok = XPATH_OK,
    NoMatch = XPATH_NO_MATCH,
    BadExpression = XPATH_BAD_EXPRESSION,
    Truncated = XPATH_TRUNCATED,
    BadHandle = XPATH_BAD_HANDLE,
    BadArguments = XPATH_BAD_ARGUMENTS,
    TooDeep = XPATH_TOO_DEEP,
    UnboundPrefix = XPATH_UNBOUND_PREFIX,
    NoMemory = XPATH_NO_MEMORY,
    Lossy = XPATH_LOSSY,
    NotWellFormed = XPATH_NOT_WELL_FORMED,
    UnknownEncoding = XPATH_UNKNOWN_ENCODING,
    EntityNotReplaced = XPATH_ENTITY_NOT_REPLACED,
    Unreadable = XPATH_UNREADABLE,
    NoQuery = 0,    // nothing asked yet
    NoRecord = -1,  // the index named no record
    NotXml = -2,    // the library opened no document and gave no cause
    NoLibrary = -3, // XMLParser.dll is missing from our folder or incomplete
};

namespace velmor {

struct XPathOutcome {
    XPathStatus status = XPathStatus::NoQuery;
    // Set when the status is that of the file's failed open.
    bool fromOpen = false;
    XPathOpenResult opened{};
    // Why the query itself failed, where the library says.
    XPathQueryResult queried{};

    std::string sentence() const;
};

}  // namespace velmor
