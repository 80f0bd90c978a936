/*
 * Turns an outcome into one sentence for the host. The status gives a stock phrase through
 * describe, and sentence then adds to it or replaces it with the library's own reason. An outcome
 * that came from a failed open draws on the open's record, with line and column, any other on the
 * query's.
 */
#include "xml/XPathOutcome.h"

namespace velmor {

namespace {

const char* describe(XPathStatus status) {
    switch (status) {
    case XPathStatus::Ok: return "the query was answered";
    case XPathStatus::NoMatch: return "the expression selects no node";
    case XPathStatus::BadExpression: return "the expression is not XPath 1.0, or gives no node where one is asked for";
    case XPathStatus::Truncated: return "the result did not fit; its length tells the size to retry with";
    case XPathStatus::BadHandle: return "the document handle is not open";
    case XPathStatus::BadArguments: return "a null pointer or a malformed list of namespaces was given";
    case XPathStatus::TooDeep:
        return "the expression nests too deeply: at most 1,023 levels, of which a parenthesis, a minus sign or a "
               "step takes one, a call or a predicate two";
    case XPathStatus::UnboundPrefix: return "the expression uses a prefix that the namespace bindings do not bind";
    case XPathStatus::NoMemory: return "there was not enough memory for the query or its result";
    case XPathStatus::Lossy: return "the whole text was written, but characters the ANSI code page lacks became ?";
    case XPathStatus::NotWellFormed: return "the document is not well-formed XML";
    case XPathStatus::UnknownEncoding: return "the document's encoding is not one the system can convert";
    case XPathStatus::EntityNotReplaced: return "an entity of the document cannot be replaced";
    case XPathStatus::Unreadable: return "the file cannot be read";
    case XPathStatus::NoQuery: return "no XPath query was made yet";
    case XPathStatus::NoRecord: return "the index names no record of the set";
    case XPathStatus::NotXml: return "the file could not be read as XML";
    case XPathStatus::NoLibrary: return "XMLParser.dll is missing beside VELMOR.dll, or incomplete";
    }
    // Reached by a number that matches no enumerator, which can happen because FileXPath casts the
    // library's integer straight to XPathStatus.
    return "the query failed";
}

}  // namespace

std::string XPathOutcome::sentence() const {
    std::string text = describe(status);
    // A reason for the query is appended to the phrase, never put in its place. Both reason
    // buffers start zeroed, so an empty first character means that none was given.
    if (!fromOpen && queried.reason[0] != '\0') return text + ": " + queried.reason;
    if (!fromOpen || opened.reason[0] == '\0') return text;
    // The reason names the cause itself where the status would say less.
    text = status == XPathStatus::NotWellFormed ? text + ": " + opened.reason : std::string(opened.reason);
    if (opened.line != 0)
        text += " (line " + std::to_string(opened.line) + ", column " + std::to_string(opened.column) + ")";
    return text;
}

}  // namespace velmor
