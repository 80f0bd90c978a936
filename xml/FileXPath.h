// An XPath cursor on one listed XML file, through XMLParser.dll: the document
// or, after a node query, the node selected last.
#pragma once

#include <string>

#include "XMLParser.h"
#include "base/Resource.h"
#include "xml/XMLParserLibrary.h"
#include "xml/XPathOutcome.h"

namespace velmor {
// A handle exists only once the library is loaded, which it stays.
inline void closeXPathHandle(XPATH_HANDLE handle) noexcept { xmlParser()->close(handle); }
}  // namespace velmor

// A document or node handle of XMLParser.dll; 0 is never a handle.
using UniqueXPathHandle = velmor::UniqueAny<XPATH_HANDLE, &velmor::closeXPathHandle, 0>;

class FileXPath {
public:
    // Opens path (UTF-8); a file that does not open leaves the cursor without a
    // handle, and every query on it then fails with the open's cause,
    // without calling the library.
    explicit FileXPath(const char* path);
    FileXPath(const FileXPath&) = delete;
    FileXPath& operator=(const FileXPath&) = delete;

    const std::string& getFileName() const { return m_sFileName; }
    // Whether the file did not open for want of memory, which a later open
    // may find again.
    bool ranOutOfMemory() const { return !m_hXPath && m_unopened.status == XPathStatus::NoMemory; }

    // The host's expression and result record are handed to the library
    // unchanged, with the code page of the host's text and the namespace
    // bindings (UTF-8; empty: names are matched as written).
    velmor::XPathOutcome getString(const char* expression, XPathStringResult* result, const std::string& namespaces);
    // On success the selected node becomes the cursor's position.
    velmor::XPathOutcome setNode(const char* expression, const std::string& namespaces);

private:
    // The document's handle, or the node's once a node query replaced it.
    UniqueXPathHandle m_hXPath;
    std::string m_sFileName;
    // The outcome of a query asked without a handle.
    velmor::XPathOutcome m_unopened;
};
