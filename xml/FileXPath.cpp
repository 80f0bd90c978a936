#include "xml/FileXPath.h"

FileXPath::FileXPath(const char* path) : m_sFileName(path) {
    m_hXPath.reset(API_XPath_Open(m_sFileName.c_str()));
}

XPathStatus FileXPath::getString(const char* expression, XPathStringResult* result) {
    if (!m_hXPath) return XPathStatus::NotXml;
    return static_cast<XPathStatus>(API_XPath_GetString(m_hXPath.get(), expression, result));
}

XPathStatus FileXPath::setNode(const char* expression) {
    if (!m_hXPath) return XPathStatus::NotXml;
    XPATH_HANDLE node = 0;
    const auto status = static_cast<XPathStatus>(API_XPath_GetNode(m_hXPath.get(), expression, &node));
    if (status != XPathStatus::Ok) return status;
    // The library closed the handle the node was selected from.
    m_hXPath.release();
    m_hXPath.reset(node);
    return status;
}
