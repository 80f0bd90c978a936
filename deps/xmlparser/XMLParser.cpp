// XMLParser.dll on pugixml: a table of handles, each a document shared by
// the handles on it and the node a handle stands at.
#define XMLPARSER_BUILD
#include "XMLParser.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "pugixml.hpp"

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

// ---- queries ----------------------------------------------------------------

int32_t copyResult(const pugi::string_t& text, XPathStringResult& result) {
    result.length = static_cast<uint32_t>(text.size());
    if (result.size == 0) return XPATH_TRUNCATED;
    const std::size_t room = result.size - 1;
    const std::size_t copied = text.size() < room ? text.size() : room;
    std::memcpy(result.buffer, text.data(), copied);
    result.buffer[copied] = '\0';
    return text.size() > room ? XPATH_TRUNCATED : XPATH_OK;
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
        const pugi::xpath_query query(expression);
        if (query.return_type() != pugi::xpath_type_node_set)
            return copyResult(query.evaluate_string(cursor.node), *result);
        const pugi::xpath_node first = query.evaluate_node(cursor.node);
        if (!first) {
            copyResult(pugi::string_t(), *result);
            return XPATH_NO_MATCH;
        }
        // The string value of the first node alone, not a second run of the
        // whole expression.
        static const pugi::xpath_query stringValue("string(.)");
        return copyResult(stringValue.evaluate_string(first), *result);
    } catch (const pugi::xpath_exception&) {
        return XPATH_BAD_EXPRESSION;
    } catch (const std::bad_alloc&) {
        return XPATH_BAD_ARGUMENTS;
    }
}

int32_t XMLPARSER_CALL API_XPath_GetNode(XPATH_HANDLE handle, const char* expression, XPATH_HANDLE* node) {
    if (expression == nullptr || node == nullptr) return XPATH_BAD_ARGUMENTS;
    Cursor cursor;
    if (!table().find(handle, cursor)) return XPATH_BAD_HANDLE;
    try {
        const pugi::xpath_query query(expression);
        if (query.return_type() != pugi::xpath_type_node_set) return XPATH_BAD_EXPRESSION;
        const pugi::xpath_node first = query.evaluate_node(cursor.node);
        if (!first) return XPATH_NO_MATCH;
        *node = table().replace(handle, Cursor{cursor.document, first});
        return XPATH_OK;
    } catch (const pugi::xpath_exception&) {
        return XPATH_BAD_EXPRESSION;
    } catch (const std::bad_alloc&) {
        return XPATH_BAD_ARGUMENTS;
    }
}

void XMLPARSER_CALL API_XPath_Close(XPATH_HANDLE handle) { table().erase(handle); }

}  // extern "C"
