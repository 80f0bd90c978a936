// An XPath cursor on one listed XML file, through XMLParser.dll: the document
// or, after a node query, the node selected last.
#pragma once

#include <cstdint>
#include <string>

#include "XMLParser.h"

class FileXPath {
public:
    // Opens path; a file that does not open leaves the cursor without a
    // handle, and every query on it then fails without calling the library.
    explicit FileXPath(const char* path);
    // Closes the handle held, the node's when a node query replaced the
    // document's.
    ~FileXPath();
    FileXPath(const FileXPath&) = delete;
    FileXPath& operator=(const FileXPath&) = delete;

    const std::string& getFileName() const { return m_sFileName; }

    // The host's values are handed to the library unchanged. 1 when it
    // reports success, else 0.
    int getString(std::intptr_t a, std::intptr_t b);
    // On success the selected node becomes the cursor's position.
    int setNode(std::intptr_t a);

private:
    XPATH_HANDLE m_hXPath;
    std::string m_sFileName;
};
