#include "xml/FileXPath.h"

#include "base/CodePage.h"
#include "base/ExactPath.h"

namespace {

// The code page of the host's expressions and results, as the library names it.
std::uint32_t hostTextForParser() { return velmor::hostIsUtf8() ? CP_UTF8 : 0; }

}  // namespace

FileXPath::FileXPath(const char* path) : m_sFileName(path) {
    const velmor::XMLParserFunctions* parser = velmor::xmlParser();
    if (parser == nullptr) {
        m_unopened.status = XPathStatus::NoLibrary;
        return;
    }
    // Named in UTF-8, as the host's mode takes the path (exactly in the UTF-8 mode).
    const std::string named = velmor::wideToUtf8(velmor::hostPath(m_sFileName));
    m_hXPath.reset(parser->openFile(named.c_str(), CP_UTF8, &m_unopened.opened));
    m_unopened.status = static_cast<XPathStatus>(m_unopened.opened.status);
    m_unopened.fromOpen = true;
    // No handle is never a success.
    if (!m_hXPath && m_unopened.status == XPathStatus::Ok) m_unopened.status = XPathStatus::NotXml;
}

velmor::XPathOutcome FileXPath::getString(const char* expression, XPathStringResult* result,
                                          const std::string& namespaces) {
    if (!m_hXPath) return m_unopened;
    velmor::XPathOutcome outcome;
    // The bindings go in the code page of the expression.
    outcome.status = velmor::inHostForm(namespaces, [&](const std::string& declarations) {
        return static_cast<XPathStatus>(velmor::xmlParser()->getString(
            m_hXPath.get(), expression, hostTextForParser(), declarations.c_str(), result, &outcome.queried));
    });
    return outcome;
}

velmor::XPathOutcome FileXPath::setNode(const char* expression, const std::string& namespaces) {
    if (!m_hXPath) return m_unopened;
    XPATH_HANDLE node = 0;
    velmor::XPathOutcome outcome;
    outcome.status = velmor::inHostForm(namespaces, [&](const std::string& declarations) {
        return static_cast<XPathStatus>(velmor::xmlParser()->getNode(
            m_hXPath.get(), expression, hostTextForParser(), declarations.c_str(), &node, &outcome.queried));
    });
    if (outcome.status != XPathStatus::Ok) return outcome;
    // The library closed the handle the node was selected from.
    m_hXPath.release();
    m_hXPath.reset(node);
    return outcome;
}
