// What a query brings to pugixml's XPath besides its expression: the
// namespace bindings its names are tested by, and the attributes of type ID
// of its document. They are set for the calling thread while the query is
// compiled and evaluated, and read there through the hooks that
// pugixml_wide_crt.h declares.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace xmlparser {

struct NamespaceBinding {
    std::wstring prefix;
    std::wstring uri;
};
using NamespaceBindings = std::vector<NamespaceBinding>;

// Reads declarations in the form xmlns:p='uri' (or "uri"), separated by
// white space, into bindings. False with the fault in words (ASCII) for a
// list that is not of that form, binds a prefix twice, binds xml to
// another namespace, binds xmlns, or binds the XML namespace to another
// prefix.
bool readBindings(const std::wstring& declarations, NamespaceBindings& bindings, std::string& fault);

// The (element, attribute) pairs that the internal subset declares of type
// ID; the first declaration of an attribute is the one that binds.
class IdAttributes {
public:
    void declare(const wchar_t* element, const wchar_t* attribute, bool isId);
    bool isId(const wchar_t* element, const wchar_t* attribute) const;

private:
    struct Declared {
        std::wstring element;
        std::wstring attribute;
        bool isId;
    };
    std::vector<Declared> m_declared;
    bool m_anyId = false;
};

// The query context of the calling thread while it lives. bindings null:
// names are tested as written; declared: whether the document declares any
// namespace.
class QueryScope {
public:
    QueryScope(const NamespaceBindings* bindings, bool declared, const IdAttributes* ids);
    ~QueryScope();
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

private:
    const NamespaceBindings* m_outerBindings;
    bool m_outerDeclared;
    const IdAttributes* m_outerIds;
};

}  // namespace xmlparser
