#include "xml/FileXPath.h"

FileXPath::FileXPath(const char* path) : m_sFileName(path) {
    const velmor::XMLParserFunctions* parser = velmor::xmlParser();
    if (parser != nullptr) m_hXPath.reset(parser->open(m_sFileName.c_str()));
}

XPathStatus FileXPath::getString(const char* expression, XPathStringResult* result) {
    if (!m_hXPath) return velmor::xmlParser() ? XPathStatus::NotXml : XPathStatus::NoLibrary;
    return static_cast<XPathStatus>(velmor::xmlParser()->getString(m_hXPath.get(), expression, result));
}

XPathStatus FileXPath::setNode(const char* expression) {
    if (!m_hXPath) return velmor::xmlParser() ? XPathStatus::NotXml : XPathStatus::NoLibrary;
    XPATH_HANDLE node = 0;
    const auto status = static_cast<XPathStatus>(velmor::xmlParser()->getNode(m_hXPath.get(), expression, &node));
    if (status != XPathStatus::Ok) return status;
    // The library closed the handle the node was selected from.
    m_hXPath.release();
    m_hXPath.reset(node);
    return status;
}
