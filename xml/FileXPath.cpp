#include "xml/FileXPath.h"

FileXPath::FileXPath(const char* path) : m_hXPath(0), m_sFileName(path) {
    m_hXPath = API_XPath_Open(m_sFileName.c_str());
}

FileXPath::~FileXPath() {
    if (m_hXPath != 0) API_XPath_Close(m_hXPath);
    m_hXPath = 0;
}

int FileXPath::getString(std::intptr_t a, std::intptr_t b) {
    if (m_hXPath == 0) return 0;
    return API_XPath_GetString(m_hXPath, reinterpret_cast<const char*>(a),
                               reinterpret_cast<XPathStringResult*>(b)) == XPATH_OK
               ? 1
               : 0;
}

int FileXPath::setNode(std::intptr_t a) {
    if (m_hXPath == 0) return 0;
    XPATH_HANDLE node = 0;
    if (API_XPath_GetNode(m_hXPath, reinterpret_cast<const char*>(a), &node) != XPATH_OK) return 0;
    // The node's handle takes the place of the one it was selected from.
    m_hXPath = node;
    return 1;
}
