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
#include "NumberText.h"
#include "OpenOutcome.h"
#include "QuickCheck.h"
#include "pugixml.hpp"

static_assert(sizeof(pugi::char_t) == sizeof(wchar_t), "pugixml must be built with PUGIXML_WCHAR_MODE");

namespace {

using namespace xmlparser;

// ---- handle table -----------------------------------------------------------

struct Cursor {
    std::shared_ptr<pugi::xml_document> document;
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
        std::shared_ptr<pugi::xml_document> last;  // freed outside the lock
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

OpenOutcome readDocument(const std::wstring& path, pugi::xml_document& document, DocumentText& text) {
    OpenOutcome outcome;
    {
        std::vector<char> bytes;
        outcome = readDocumentFile(path, bytes);
        if (!outcome.ok()) return outcome;
        outcome = decodeDocument(bytes.data(), bytes.size(), text);
        if (!outcome.ok()) return outcome;
    }
    const bool plainAlready = quickCheck(text.data(), text.length());
    DocumentText plain;
    if (!plainAlready) {
        // The refusal's place is in the document's own text.
        outcome = readWithExpat(text, plain);
        if (!outcome.ok()) return outcome;
    }
    DocumentText& read = plainAlready ? text : plain;
    const std::size_t bytes = read.length() * sizeof(wchar_t);
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace_own(read.release(), bytes, kParseOptions, pugi::encoding_wchar);
    if (parsed.status == pugi::status_out_of_memory) return outOfMemory();
    // The quick check passes, and expat writes, only what pugixml reads.
    if (!parsed) return refusal(XPATH_NOT_WELL_FORMED, parsed.description());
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

// pugixml refuses an expression nested past its bound with this parse
// error, which has no code of its own.
int32_t statusOf(const pugi::xpath_exception& refused) {
    const char* const tooDeep = "Exceeded maximum allowed query depth";
    const char* const error = refused.result().error;
    return error != nullptr && std::strcmp(error, tooDeep) == 0 ? XPATH_TOO_DEEP : XPATH_BAD_EXPRESSION;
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
        auto document = std::make_shared<pugi::xml_document>();
        DocumentText text;
        const OpenOutcome outcome = readDocument(fromHost(path, pathCodePage), *document, text);
        // The text is still ours when the tree did not take it over.
        fillOpenResult(outcome, text.data(), out);
        if (!outcome.ok()) return 0;
        const pugi::xpath_node root(*document);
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

int32_t XMLPARSER_CALL API_XPath_GetStringIn(XPATH_HANDLE handle, const char* expression, uint32_t codePage,
                                             XPathStringResult* result) {
    const unsigned textPage = textCodePage(codePage);
    if (expression == nullptr || result == nullptr || (result->buffer == nullptr && result->size != 0) ||
        textPage == kNoCodePage)
        return XPATH_BAD_ARGUMENTS;
    Cursor cursor;
    if (!table().find(handle, cursor)) return XPATH_BAD_HANDLE;
    try {
        const pugi::xpath_query query(fromHost(expression, textPage).c_str());
        switch (query.return_type()) {
        case pugi::xpath_type_number:
            return copyResult(numberText(query.evaluate_number(cursor.node)), textPage, *result);
        case pugi::xpath_type_node_set: {
            const pugi::xpath_node first = query.evaluate_node(cursor.node);
            if (!first) {
                copyResult(std::string(), textPage, *result);
                return XPATH_NO_MATCH;
            }
            return copyText(stringValue(first), textPage, *result);
        }
        default:
            return copyText(query.evaluate_string(cursor.node), textPage, *result);
        }
    } catch (const pugi::xpath_exception& refused) {
        return statusOf(refused);
    } catch (const std::bad_alloc&) {
        return XPATH_NO_MEMORY;
    }
}

int32_t XMLPARSER_CALL API_XPath_GetString(XPATH_HANDLE handle, const char* expression,
                                           XPathStringResult* result) {
    return API_XPath_GetStringIn(handle, expression, 0, result);
}

int32_t XMLPARSER_CALL API_XPath_GetNodeIn(XPATH_HANDLE handle, const char* expression, uint32_t codePage,
                                           XPATH_HANDLE* node) {
    const unsigned textPage = textCodePage(codePage);
    if (expression == nullptr || node == nullptr || textPage == kNoCodePage) return XPATH_BAD_ARGUMENTS;
    Cursor cursor;
    if (!table().find(handle, cursor)) return XPATH_BAD_HANDLE;
    try {
        const pugi::xpath_query query(fromHost(expression, textPage).c_str());
        if (query.return_type() != pugi::xpath_type_node_set) return XPATH_BAD_EXPRESSION;
        const pugi::xpath_node first = query.evaluate_node(cursor.node);
        if (!first) return XPATH_NO_MATCH;
        *node = table().replace(handle, Cursor{cursor.document, first});
        return XPATH_OK;
    } catch (const pugi::xpath_exception& refused) {
        return statusOf(refused);
    } catch (const std::bad_alloc&) {
        return XPATH_NO_MEMORY;
    }
}

int32_t XMLPARSER_CALL API_XPath_GetNode(XPATH_HANDLE handle, const char* expression, XPATH_HANDLE* node) {
    return API_XPath_GetNodeIn(handle, expression, 0, node);
}

void XMLPARSER_CALL API_XPath_Close(XPATH_HANDLE handle) { table().erase(handle); }

}  // extern "C"
