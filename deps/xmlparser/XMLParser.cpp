// XMLParser.dll on pugixml: a table of handles, each a document shared by
// the handles on it and the node a handle stands at. pugixml is built in its
// wide-character mode, so that XPath counts characters, not bytes; text
// crosses the interface in the ANSI code page or in UTF-8, as the caller
// names it. A document is decoded here,
// and read by pugixml's parser when the quick check passes it, by expat
// otherwise.
#define XMLPARSER_BUILD
#include "XMLParser.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "DocumentFile.h"
#include "DocumentText.h"
#include "ExpatReader.h"
#include "HostText.h"
#include "NamespaceCheck.h"
#include "NumberText.h"
#include "OpenOutcome.h"
#include "QueryContext.h"
#include "QuickCheck.h"
#include "ReservedNamespaces.h"
#include "pugixml.hpp"

static_assert(sizeof(pugi::char_t) == sizeof(wchar_t), "pugixml must be built with PUGIXML_WCHAR_MODE");

namespace {

using namespace xmlparser;

// ---- handle table -----------------------------------------------------------

// A document and what its queries need besides the tree.
struct Document {
    pugi::xml_document tree;
    IdAttributes ids;
    // Whether a name holds a colon or an attribute declares a namespace, as
    // the reader saw: without either the tree keeps Namespaces in XML 1.0.
    bool namespaced = false;
    // Whether the tree keeps Namespaces in XML 1.0, and declares any, which
    // only queries with bindings ask: checked by the first of them.
    std::once_flag namespacesChecked;
    NamespaceUse namespaces;

    const NamespaceUse& namespaceUse() {
        // Most documents use no namespace; they need not take the once,
        // which may cost a call into the system.
        if (!namespaced) return namespaces;
        std::call_once(namespacesChecked, [this] { namespaces = namespaceUseOf(tree); });
        return namespaces;
    }
};

struct Cursor {
    std::shared_ptr<Document> document;
    pugi::xpath_node node;
};

class HandleTable {
public:
    XPATH_HANDLE insert(Cursor cursor) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return add(std::move(cursor));
    }
    // The handle that takes the place of replaced, which is closed.
    XPATH_HANDLE replace(XPATH_HANDLE replaced, Cursor cursor) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cursors.erase(replaced);
        return add(std::move(cursor));
    }
    bool find(XPATH_HANDLE handle, Cursor& cursor) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_cursors.find(handle);
        if (it == m_cursors.end()) return false;
        cursor = it->second;
        return true;
    }
    void erase(XPATH_HANDLE handle) {
        std::shared_ptr<Document> last;  // freed outside the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_cursors.find(handle);
        if (it == m_cursors.end()) return;
        last = std::move(it->second.document);
        m_cursors.erase(it);
    }

private:
    XPATH_HANDLE add(Cursor cursor) {
        XPATH_HANDLE handle = ++m_last;
        if (handle == 0) handle = ++m_last;  // 0 is never a handle
        m_cursors.emplace(handle, std::move(cursor));
        return handle;
    }

    std::mutex m_mutex;
    std::unordered_map<XPATH_HANDLE, Cursor> m_cursors;
    XPATH_HANDLE m_last = 0;
};

HandleTable& table() {
    static HandleTable handles;
    return handles;
}

// ---- reading a document -------------------------------------------------------

// What pugixml's parser keeps of a document that the quick check passed: the
// tree of XPath's data model. Line ends are \n already.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

OpenOutcome readDocument(const std::wstring& path, Document& document, DocumentText& text) {
    OpenOutcome outcome;
    {
        std::vector<char> bytes;
        outcome = readDocumentFile(path, bytes);
        if (!outcome.ok()) return outcome;
        outcome = decodeDocument(bytes.data(), bytes.size(), text);
        if (!outcome.ok()) return outcome;
    }
    const bool plainAlready = quickCheck(text.data(), text.length(), document.namespaced);
    DocumentText plain;
    if (!plainAlready) {
        // The refusal's place is in the document's own text.
        outcome = readWithExpat(text, plain, document.ids, document.namespaced);
        if (!outcome.ok()) return outcome;
    }
    DocumentText& read = plainAlready ? text : plain;
    const std::size_t bytes = read.length() * sizeof(wchar_t);
    const pugi::xml_parse_result parsed =
        document.tree.load_buffer_inplace_own(read.release(), bytes, kParseOptions, pugi::encoding_wchar);
    if (parsed.status == pugi::status_out_of_memory) return outOfMemory();
    // The quick check passes, and expat writes, only what pugixml reads.
    if (!parsed) return refusal(XPATH_NOT_WELL_FORMED, parsed.description());
    // Every element has the xml namespace in scope: declared on the root,
    // it is the namespace node the axis finds there (XPath never sees a
    // declaration as an attribute).
    pugi::xml_node root = document.tree.document_element();
    if (!root.attribute(L"xmlns:xml")) {
        pugi::xml_attribute declared = root.prepend_attribute(L"xmlns:xml");
        if (!declared || !declared.set_value(kXmlNamespace)) return outOfMemory();
    }
    return outcome;
}

// ---- values -------------------------------------------------------------------

// XPath's string-value of a node: the text of its descendants for an element
// or the document, its value otherwise. The descendants are walked without
// recursion, so that no depth of nesting can exhaust the stack.
pugi::string_t stringValue(const pugi::xpath_node& found) {
    if (found.attribute()) return found.attribute().value();
    const pugi::xml_node top = found.node();
    if (top.type() != pugi::node_element && top.type() != pugi::node_document) return top.value();
    pugi::string_t text;
    pugi::xml_node node = top.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
        if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != top && !node.next_sibling()) node = node.parent();
        if (node == top) break;
        node = node.next_sibling();
    }
    return text;
}

// ---- queries --------------------------------------------------------------------

// A query's outcome on its way to the host: the status, and where the
// status says too little, the reason and the character of the expression.
struct QueryOutcome {
    int32_t status = XPATH_OK;
    std::string reason;
    uint32_t position = 0;
};

// How a query ended: its status, and for a failure the reason and place.
QueryOutcome queryEnded(int32_t status, std::string reason = std::string(), uint32_t position = 0) {
    return QueryOutcome{status, std::move(reason), position};
}


// The character (from 1) of unit offset; a pair of surrogates is one.
uint32_t characterAt(const pugi::string_t& expression, std::size_t offset) {
    uint32_t characters = 1;
    for (std::size_t i = 0; i < offset && i < expression.size(); ++i)
        if ((expression[i] & 0xFC00) != 0xDC00) ++characters;
    return characters;
}

// pugixml refuses an expression nested past its bound, and one with a
// prefix that is not bound, with parse errors that have no code of their own.
QueryOutcome refusedExpression(const pugi::xpath_exception& refused, const pugi::string_t& expression) {
    const char* const error = refused.result().error != nullptr ? refused.result().error : "not XPath 1.0";
    const std::size_t offset = static_cast<std::size_t>(refused.result().offset);
    const uint32_t position = characterAt(expression, offset);
    const std::string around =
        asciiShown(std::wstring_view(expression).substr(std::min(offset, expression.size())), 16);
    if (std::strcmp(error, "Exceeded maximum allowed query depth") == 0)
        return queryEnded(XPATH_TOO_DEEP, "the expression nests more than 1,023 levels deep", position);
    if (std::strcmp(error, "Unbound namespace prefix") == 0) {
        std::size_t colon = around.find(':');
        return queryEnded(XPATH_UNBOUND_PREFIX,
                      "the prefix " + around.substr(0, colon) + " is not bound to a namespace", position);
    }
    std::string reason = error;
    reason += " at character " + std::to_string(position);
    reason += around.empty() ? std::string(", at the end") : ", near \"" + around + "\"";
    return queryEnded(XPATH_BAD_EXPRESSION, reason, position);
}

// The bytes of text that fit in room and end between two characters.
std::size_t fittingStart(const std::string& text, std::size_t room, unsigned codePage) {
    if (text.size() <= room) return text.size();
    if (codePage == CP_UTF8) {
        while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80) --room;
        return room;
    }
    const char* const begin = text.c_str();
    const char* fits = begin;
    for (const char* next = ::CharNextExA(static_cast<WORD>(codePage), begin, 0);
         next > fits && static_cast<std::size_t>(next - begin) <= room;
         next = ::CharNextExA(static_cast<WORD>(codePage), next, 0))
        fits = next;
    return static_cast<std::size_t>(fits - begin);
}

int32_t copyResult(const std::string& text, unsigned codePage, XPathStringResult& result) {
    result.length = static_cast<uint32_t>(text.size());
    if (result.size == 0) return XPATH_TRUNCATED;
    const std::size_t room = result.size - 1;
    const std::size_t copied = fittingStart(text, room, codePage);
    std::memcpy(result.buffer, text.data(), copied);
    result.buffer[copied] = '\0';
    return text.size() > room ? XPATH_TRUNCATED : XPATH_OK;
}

// A text result into the host's record: XPATH_LOSSY when it is whole but
// lost characters to the code page.
int32_t copyText(const pugi::string_t& text, unsigned codePage, XPathStringResult& result) {
    bool lossy = false;
    const int32_t status = copyResult(toHost(text, codePage, lossy), codePage, result);
    return status == XPATH_OK && lossy ? XPATH_LOSSY : status;
}

// What a query is given, read and checked: the expression in UTF-16 and the
// bindings, if any.
struct QueryInput {
    pugi::string_t expression;
    std::shared_ptr<const NamespaceBindings> bindings;
};

// The bindings read last, by their text and code page: a host sets them
// once and asks many queries with them. Under a lock of its own, held to
// look and to replace.
class BindingsCache {
public:
    std::shared_ptr<const NamespaceBindings> find(const char* text, unsigned codePage) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bindings && codePage == m_codePage && m_text == text) return m_bindings;
        return nullptr;
    }
    void keep(const char* text, unsigned codePage, std::shared_ptr<const NamespaceBindings> bindings) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text = text;
        m_codePage = codePage;
        m_bindings = std::move(bindings);
    }

private:
    std::mutex m_mutex;
    std::string m_text;
    unsigned m_codePage = 0;
    std::shared_ptr<const NamespaceBindings> m_bindings;
};

BindingsCache& bindingsCache() {
    static BindingsCache cache;
    return cache;
}

QueryOutcome readInput(const char* expression, const char* namespaces, unsigned codePage, QueryInput& input) {
    std::size_t invalidAt = 0;
    if (!fromHostStrict(expression, codePage, input.expression, invalidAt))
        return queryEnded(XPATH_BAD_EXPRESSION,
                      "the expression is not valid UTF-8 (byte " + std::to_string(invalidAt + 1) + ")");
    if (namespaces == nullptr || namespaces[0] == '\0') return QueryOutcome();
    input.bindings = bindingsCache().find(namespaces, codePage);
    if (input.bindings) return QueryOutcome();
    pugi::string_t declarations;
    std::string fault;
    if (!fromHostStrict(namespaces, codePage, declarations, invalidAt))
        return queryEnded(XPATH_BAD_ARGUMENTS,
                      "the namespace declarations are not valid UTF-8 (byte " + std::to_string(invalidAt + 1) + ")");
    auto bindings = std::make_shared<NamespaceBindings>();
    if (!readBindings(declarations, *bindings, fault))
        return queryEnded(XPATH_BAD_ARGUMENTS, "the namespace declarations are malformed: " + fault);
    bindingsCache().keep(namespaces, codePage, bindings);
    input.bindings = std::move(bindings);
    return QueryOutcome();
}

// Runs evaluate(query, cursor) on the handle's document with the query
// compiled from what was given.
template <typename Evaluate>
QueryOutcome runQuery(XPATH_HANDLE handle, const char* expression, const char* namespaces, unsigned codePage,
                      Evaluate evaluate) {
    QueryInput input;
    QueryOutcome outcome = readInput(expression, namespaces, codePage, input);
    if (outcome.status != XPATH_OK) return outcome;
    Cursor cursor;
    if (!table().find(handle, cursor)) return queryEnded(XPATH_BAD_HANDLE);
    try {
        bool declared = false;
        if (input.bindings) {
            const NamespaceUse& use = cursor.document->namespaceUse();
            if (!use.fault.empty()) return queryEnded(XPATH_NOT_WELL_FORMED, use.fault);
            declared = use.declared;
        }
        const QueryScope scope(input.bindings.get(), declared, &cursor.document->ids);
        const pugi::xpath_query query(input.expression.c_str());
        return evaluate(query, cursor);
    } catch (const pugi::xpath_exception& refused) {
        return refusedExpression(refused, input.expression);
    } catch (const std::bad_alloc&) {
        return queryEnded(XPATH_NO_MEMORY);
    }
}

int32_t reported(const QueryOutcome& outcome, XPathQueryResult* why) {
    if (why != nullptr) {
        why->status = outcome.status;
        why->position = outcome.position;
        const std::size_t length = std::min(outcome.reason.size(), sizeof why->reason - 1);
        std::memcpy(why->reason, outcome.reason.data(), length);
        why->reason[length] = '\0';
    }
    return outcome.status;
}

}  // namespace

extern "C" {

XPATH_HANDLE XMLPARSER_CALL API_XPath_OpenFileIn(const char* path, uint32_t codePage, XPathOpenResult* result) {
    XPathOpenResult ignored;
    XPathOpenResult& out = result != nullptr ? *result : ignored;
    const unsigned pathCodePage = textCodePage(codePage);
    if (path == nullptr || pathCodePage == kNoCodePage) {
        const char* why = path == nullptr ? "no path was given" : "the code page is neither 0 nor 65001";
        fillOpenResult(refusal(XPATH_BAD_ARGUMENTS, why), nullptr, out);
        return 0;
    }
    try {
        auto document = std::make_shared<Document>();
        DocumentText text;
        const OpenOutcome outcome = readDocument(fromHost(path, pathCodePage), *document, text);
        // The text is still ours when the tree did not take it over.
        fillOpenResult(outcome, text.data(), out);
        if (!outcome.ok()) return 0;
        const pugi::xpath_node root(document->tree);
        return table().insert(Cursor{std::move(document), root});
    } catch (const std::bad_alloc&) {
        fillOpenResult(outOfMemory(), nullptr, out);
        return 0;
    }
}

XPATH_HANDLE XMLPARSER_CALL API_XPath_OpenFile(const char* path, XPathOpenResult* result) {
    return API_XPath_OpenFileIn(path, 0, result);
}

XPATH_HANDLE XMLPARSER_CALL API_XPath_Open(const char* path) { return API_XPath_OpenFileIn(path, 0, nullptr); }

int32_t XMLPARSER_CALL API_XPath_GetStringNs(XPATH_HANDLE handle, const char* expression, uint32_t codePage,
                                             const char* namespaces, XPathStringResult* result,
                                             XPathQueryResult* why) {
    const unsigned textPage = textCodePage(codePage);
    if (expression == nullptr || result == nullptr || (result->buffer == nullptr && result->size != 0) ||
        textPage == kNoCodePage)
        return reported(queryEnded(XPATH_BAD_ARGUMENTS), why);
    // Whatever fails, the host does not read an earlier answer back.
    result->length = 0;
    if (result->size != 0) result->buffer[0] = '\0';
    const QueryOutcome outcome =
        runQuery(handle, expression, namespaces, textPage, [&](const pugi::xpath_query& query, const Cursor& cursor) {
            switch (query.return_type()) {
            case pugi::xpath_type_number:
                return queryEnded(copyResult(numberText(query.evaluate_number(cursor.node)), textPage, *result));
            case pugi::xpath_type_node_set: {
                const pugi::xpath_node first = query.evaluate_node(cursor.node);
                if (!first) return queryEnded(XPATH_NO_MATCH);
                return queryEnded(copyText(stringValue(first), textPage, *result));
            }
            default:
                return queryEnded(copyText(query.evaluate_string(cursor.node), textPage, *result));
            }
        });
    return reported(outcome, why);
}

int32_t XMLPARSER_CALL API_XPath_GetStringIn(XPATH_HANDLE handle, const char* expression, uint32_t codePage,
                                             XPathStringResult* result) {
    return API_XPath_GetStringNs(handle, expression, codePage, nullptr, result, nullptr);
}

int32_t XMLPARSER_CALL API_XPath_GetString(XPATH_HANDLE handle, const char* expression,
                                           XPathStringResult* result) {
    return API_XPath_GetStringIn(handle, expression, 0, result);
}

int32_t XMLPARSER_CALL API_XPath_GetNodeNs(XPATH_HANDLE handle, const char* expression, uint32_t codePage,
                                           const char* namespaces, XPATH_HANDLE* node, XPathQueryResult* why) {
    const unsigned textPage = textCodePage(codePage);
    if (expression == nullptr || node == nullptr || textPage == kNoCodePage)
        return reported(queryEnded(XPATH_BAD_ARGUMENTS), why);
    const QueryOutcome outcome =
        runQuery(handle, expression, namespaces, textPage, [&](const pugi::xpath_query& query, const Cursor& cursor) {
            if (query.return_type() != pugi::xpath_type_node_set)
                return queryEnded(XPATH_BAD_EXPRESSION, "the expression gives no node-set");
            const pugi::xpath_node first = query.evaluate_node(cursor.node);
            if (!first) return queryEnded(XPATH_NO_MATCH);
            *node = table().replace(handle, Cursor{cursor.document, first});
            return queryEnded(XPATH_OK);
        });
    return reported(outcome, why);
}

int32_t XMLPARSER_CALL API_XPath_GetNodeIn(XPATH_HANDLE handle, const char* expression, uint32_t codePage,
                                           XPATH_HANDLE* node) {
    return API_XPath_GetNodeNs(handle, expression, codePage, nullptr, node, nullptr);
}

int32_t XMLPARSER_CALL API_XPath_GetNode(XPATH_HANDLE handle, const char* expression, XPATH_HANDLE* node) {
    return API_XPath_GetNodeIn(handle, expression, 0, node);
}

int32_t XMLPARSER_CALL API_XPath_CheckNamespaces(const char* namespaces, uint32_t codePage, XPathQueryResult* why) {
    const unsigned textPage = textCodePage(codePage);
    if (textPage == kNoCodePage) return reported(queryEnded(XPATH_BAD_ARGUMENTS, "the code page is neither 0 nor 65001"), why);
    QueryInput input;
    try {
        return reported(readInput("", namespaces, textPage, input), why);
    } catch (const std::bad_alloc&) {
        return reported(queryEnded(XPATH_NO_MEMORY), why);
    }
}

void XMLPARSER_CALL API_XPath_Close(XPATH_HANDLE handle) { table().erase(handle); }

}  // extern "C"
