// XMLParser.dll on pugixml: a table of handles, each a document shared by
// the handles on it and the node a handle stands at. pugixml is built in its
// wide-character mode, so that XPath counts characters, not bytes; text
// crosses the interface in the ANSI code page.
#define XMLPARSER_BUILD
#include "XMLParser.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "pugixml.hpp"

static_assert(sizeof(pugi::char_t) == sizeof(wchar_t), "pugixml must be built with PUGIXML_WCHAR_MODE");

// pugixml's wcstod, built under this name: it hands only checked XPath
// numbers (XML spaces, a minus, digits, a point), all ASCII, so strtod of the
// same characters gives the same number, several times faster.
extern "C" double xmlparserWideToNumber(const wchar_t* text, wchar_t** end) {
    const auto isNumberChar = [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+' || c == L' ' || c == L'\t' ||
               c == L'\r' || c == L'\n';
    };
    std::size_t length = 0;
    while (isNumberChar(text[length])) ++length;
    char small[64];
    std::string large;
    char* ascii = small;
    if (length >= sizeof small) {
        large.resize(length + 1);
        ascii = &large[0];
    }
    for (std::size_t i = 0; i < length; ++i) ascii[i] = static_cast<char>(text[i]);
    ascii[length] = '\0';
    char* narrowEnd = nullptr;
    const double value = std::strtod(ascii, &narrowEnd);
    if (end != nullptr) *end = const_cast<wchar_t*>(text) + (narrowEnd - ascii);
    return value;
}

namespace {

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

// ---- text in the ANSI code page ----------------------------------------------

// ASCII is the same in every ANSI code page: widened and narrowed here
// without asking the system.
pugi::string_t fromAnsi(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    pugi::string_t wide(static_cast<std::size_t>(length), L'\0');
    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i) {
        ascii = static_cast<unsigned char>(text[i]) < 128;
        wide[static_cast<std::size_t>(i)] = static_cast<wchar_t>(text[i]);
    }
    if (!ascii)
        wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, text, length, &wide[0], length)));
    return wide;
}

// Characters the code page lacks become '?', and lossy says whether any
// did; never a best fit, which would turn a full-width '\' into a path
// separator or delta into d.
std::string toAnsi(const pugi::string_t& text, bool& lossy) {
    lossy = false;
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 128; }))
        return std::string(text.begin(), text.end());
    const int wide = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    const int bytes =
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), wide, nullptr, 0, "?", &usedDefault);
    lossy = usedDefault != FALSE;
    std::string ansi(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), wide, &ansi[0], bytes, "?", nullptr);
    return ansi;
}


// ---- values -------------------------------------------------------------------

// A number as XPath 1.0 writes it: NaN, Infinity and -Infinity by name, -0
// as 0, integers without a point, others with the fewest digits that
// identify the double, never in exponent form.
std::string numberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";
    char text[400];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, written.ptr);
}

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

int32_t copyResult(const std::string& text, XPathStringResult& result) {
    result.length = static_cast<uint32_t>(text.size());
    if (result.size == 0) return XPATH_TRUNCATED;
    const std::size_t room = result.size - 1;
    const std::size_t copied = text.size() < room ? text.size() : room;
    std::memcpy(result.buffer, text.data(), copied);
    result.buffer[copied] = '\0';
    return text.size() > room ? XPATH_TRUNCATED : XPATH_OK;
}

// A text result into the host's record: XPATH_LOSSY when it is whole but
// lost characters to the code page.
int32_t copyText(const pugi::string_t& text, XPathStringResult& result) {
    bool lossy = false;
    const int32_t status = copyResult(toAnsi(text, lossy), result);
    return status == XPATH_OK && lossy ? XPATH_LOSSY : status;
}

}  // namespace

extern "C" {

XPATH_HANDLE XMLPARSER_CALL API_XPath_Open(const char* path) {
    if (path == nullptr) return 0;
    try {
        auto document = std::make_shared<pugi::xml_document>();
        // pugixml reads no DTD and resolves no external entity: nothing but
        // the file itself is ever opened.
        if (!document->load_file(path, pugi::parse_default)) return 0;
        if (!document->document_element()) return 0;
        const pugi::xpath_node root(*document);
        return table().insert(Cursor{std::move(document), root});
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int32_t XMLPARSER_CALL API_XPath_GetString(XPATH_HANDLE handle, const char* expression,
                                           XPathStringResult* result) {
    if (expression == nullptr || result == nullptr || (result->buffer == nullptr && result->size != 0))
        return XPATH_BAD_ARGUMENTS;
    Cursor cursor;
    if (!table().find(handle, cursor)) return XPATH_BAD_HANDLE;
    try {
        const pugi::xpath_query query(fromAnsi(expression).c_str());
        switch (query.return_type()) {
        case pugi::xpath_type_number:
            return copyResult(numberText(query.evaluate_number(cursor.node)), *result);
        case pugi::xpath_type_node_set: {
            const pugi::xpath_node first = query.evaluate_node(cursor.node);
            if (!first) {
                copyResult(std::string(), *result);
                return XPATH_NO_MATCH;
            }
            return copyText(stringValue(first), *result);
        }
        default:
            return copyText(query.evaluate_string(cursor.node), *result);
        }
    } catch (const pugi::xpath_exception& refused) {
        return statusOf(refused);
    } catch (const std::bad_alloc&) {
        return XPATH_NO_MEMORY;
    }
}

int32_t XMLPARSER_CALL API_XPath_GetNode(XPATH_HANDLE handle, const char* expression, XPATH_HANDLE* node) {
    if (expression == nullptr || node == nullptr) return XPATH_BAD_ARGUMENTS;
    Cursor cursor;
    if (!table().find(handle, cursor)) return XPATH_BAD_HANDLE;
    try {
        const pugi::xpath_query query(fromAnsi(expression).c_str());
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

void XMLPARSER_CALL API_XPath_Close(XPATH_HANDLE handle) { table().erase(handle); }

}  // extern "C"
