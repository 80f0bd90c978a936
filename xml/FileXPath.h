// An XPath cursor on one listed XML file, through XMLParser.dll: the document
// or, after a node query, the node selected last.
#pragma once

#include <cstdint>
#include <string>

#include "XMLParser.h"
#include "base/Resource.h"
#include "xml/XMLParserLibrary.h"

namespace velmor {
// A handle exists only once the library is loaded, which it stays.
inline void closeXPathHandle(XPATH_HANDLE handle) noexcept { xmlParser()->close(handle); }
}  // namespace velmor

// A document or node handle of XMLParser.dll; 0 is never a handle.
using UniqueXPathHandle = velmor::UniqueAny<XPATH_HANDLE, &velmor::closeXPathHandle, 0>;

// How a query ended: XMLParser.dll's own status, or what kept it from being
// asked.
enum class XPathStatus : std::int32_t {
    Ok = XPATH_OK,
    NoMatch = XPATH_NO_MATCH,
    BadExpression = XPATH_BAD_EXPRESSION,
    Truncated = XPATH_TRUNCATED,
    BadHandle = XPATH_BAD_HANDLE,
    BadArguments = XPATH_BAD_ARGUMENTS,
    TooDeep = XPATH_TOO_DEEP,
    NoMemory = XPATH_NO_MEMORY,
    Lossy = XPATH_LOSSY,
    NoQuery = 0,   // nothing asked yet
    NoRecord = -1, // the index named no record
    NotXml = -2,   // the file could not be read as XML
    NoLibrary = -3, // XMLParser.dll is missing from our folder or incomplete
};

class FileXPath {
public:
    // Opens path; a file that does not open leaves the cursor without a
    // handle, and every query on it then fails without calling the library.
    explicit FileXPath(const char* path);
    FileXPath(const FileXPath&) = delete;
    FileXPath& operator=(const FileXPath&) = delete;

    const std::string& getFileName() const { return m_sFileName; }

    // The host's expression and result record are handed to the library
    // unchanged.
    XPathStatus getString(const char* expression, XPathStringResult* result);
    // On success the selected node becomes the cursor's position.
    XPathStatus setNode(const char* expression);

private:
    // The document's handle, or the node's once a node query replaced it.
    UniqueXPathHandle m_hXPath;
    std::string m_sFileName;
};
