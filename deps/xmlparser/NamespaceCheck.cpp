/*
 * Walks a parsed tree in document order and returns the first namespace rule it breaks, along with
 * whether a namespace declaration was met on the way. For an element, its declarations are checked
 * first, then its own name, then its other attributes, and a prefix is resolved by searching the
 * element and its ancestors. A parent is visited before its children and the walk ends at the
 * first fault, so the declarations such a search meets have already passed. No table of bindings
 * is kept: the tree itself is the scope.
 */
#include "NamespaceCheck.h"

#include <cwchar>

#include "OpenOutcome.h"
#include "ReservedNamespaces.h"

namespace xmlparser {

namespace {

std::string shown(const wchar_t* text) { return asciiShown(text, 40); }

// The walk looks at every name of the document: its tests are loops of
// their own, not calls into the C runtime.
bool isDeclaration(const wchar_t* name) {
    // True for xmlns alone and for what begins with xmlns: but not for xmlnsa, an ordinary name.
    // The tests stop at the first mismatch, so a shorter name is not read past its terminator.
    return name[0] == L'x' && name[1] == L'm' && name[2] == L'l' && name[3] == L'n' && name[4] == L's' &&
           (name[5] == 0 || name[5] == L':');
}

const wchar_t* firstColon(const wchar_t* name) {
    for (; *name != 0; ++name)
        if (*name == L':') return name;
    return nullptr;
}

// The namespace prefix (its length, up to the colon) is bound to at
// element, the xml one included; null when it is not declared in scope.
const wchar_t* namespaceOf(const wchar_t* prefix, std::size_t length, pugi::xml_node element) {
    if (length == 3 && std::wmemcmp(prefix, L"xml", 3) == 0) return kXmlNamespace;
    // The nearest declaration wins, so an inner one hides an outer one of the same prefix. The
    // climb ends at the document node, which is not an element. The pointer returned is the
    // attribute's own value, held by the tree.
    for (pugi::xml_node e = element; e.type() == pugi::node_element; e = e.parent())
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            const wchar_t* name = a.name();
            // prefix is not terminated at its colon: for a:b it points at the whole name with
            // length 1, hence the comparison by length.
            if (isDeclaration(name) && name[5] == L':' && std::wcslen(name + 6) == length &&
                std::wmemcmp(name + 6, prefix, length) == 0)
                return a.value();
        }
    return nullptr;
}

// A QName: no colon, or one between two non-empty parts.
bool isQualifiedName(const wchar_t* name, const wchar_t*& colon) {
    colon = firstColon(name);
    if (colon == nullptr) return true;
    // a:b passes; :b, a: and a:b:c fail. colon is set in the failing cases too, so the result must
    // be looked at first.
    return colon != name && colon[1] != 0 && firstColon(colon + 1) == nullptr;
}

std::string declarationFault(const wchar_t* name, const wchar_t* value) {
    const std::string shownName = shown(name);
    // An empty default passes, since xmlns="" merely takes the default away; a prefix may not be
    // emptied in the same way, which is tested further down.
    if (name[5] == 0)
        return std::wcscmp(value, kXmlNamespace) == 0 || std::wcscmp(value, kXmlnsNamespace) == 0
                   ? "the default namespace is declared as " + shown(value) + ", which no default may be"
                   : std::string();
    const wchar_t* prefix = name + 6;
    const wchar_t* colon = nullptr;
    if (!isQualifiedName(prefix, colon) || colon != nullptr) return shownName + " does not declare a prefix without a colon";
    if (value[0] == 0) return "the prefix " + shown(prefix) + " is declared with an empty namespace (xmlns:" + shown(prefix) + "=\"\")";
    if (std::wcscmp(prefix, L"xmlns") == 0) return "the prefix xmlns is declared, which no document may";
    const bool xml = std::wcscmp(prefix, L"xml") == 0;
    // Both tests must agree: xml with XML's own namespace passes, as does another prefix with
    // another namespace. A mismatch either way is a fault.
    if (xml != (std::wcscmp(value, kXmlNamespace) == 0))
        return xml ? "the prefix xml is bound to another namespace than XML's"
                   : "the XML namespace is bound to the prefix " + shown(prefix);
    if (std::wcscmp(value, kXmlnsNamespace) == 0) return "the namespace of xmlns is bound to the prefix " + shown(prefix);
    return std::string();
}

// The rule element breaks, if any; declared tells whether it declares a
// namespace (the xml one aside).
std::string elementFault(pugi::xml_node element, bool& declared) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (isDeclaration(a.name())) {
            // All declarations are checked before a prefix is looked up, because an element may
            // use a prefix that a later attribute of the same element declares.
            const std::string fault = declarationFault(a.name(), a.value());
            if (!fault.empty()) return fault;
            declared = declared || std::wcscmp(a.name(), L"xmlns:xml") != 0;
        }
    const wchar_t* colon = nullptr;
    if (!isQualifiedName(element.name(), colon)) return "the element name " + shown(element.name()) + " is not a qualified name";
    if (colon != nullptr && namespaceOf(element.name(), static_cast<std::size_t>(colon - element.name()), element) == nullptr)
        return "the prefix of the element " + shown(element.name()) + " is not declared";
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        if (isDeclaration(a.name())) continue;
        if (!isQualifiedName(a.name(), colon)) return "the attribute name " + shown(a.name()) + " is not a qualified name";
        if (colon == nullptr) continue;
        const std::size_t length = static_cast<std::size_t>(colon - a.name());
        const wchar_t* uri = namespaceOf(a.name(), length, element);
        if (uri == nullptr) return "the prefix of the attribute " + shown(a.name()) + " is not declared";
        // Two attributes of one expanded name under two prefixes.
        for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
            const wchar_t* other = nullptr;
            // A malformed name is passed over here, and so is an undeclared prefix below: the
            // outer loop reports either when it reaches that attribute itself.
            if (isDeclaration(b.name()) || !isQualifiedName(b.name(), other) || other == nullptr) continue;
            // The local parts are compared first, which spares the search up the tree for most
            // pairs. With p and q bound to one namespace, p:x and q:x clash, while p:x and q:y do
            // not.
            if (std::wcscmp(colon + 1, other + 1) != 0) continue;
            const wchar_t* otherUri = namespaceOf(b.name(), static_cast<std::size_t>(other - b.name()), element);
            if (otherUri != nullptr && std::wcscmp(uri, otherUri) == 0)
                return "the attributes " + shown(a.name()) + " and " + shown(b.name()) + " of " + shown(element.name()) +
                       " have one expanded name";
        }
    }
    return std::string();
}

}  // namespace

NamespaceUse namespaceUseOf(const pugi::xml_document& document) {
    NamespaceUse use;
    const std::string broken = "the document breaks Namespaces in XML 1.0: ";
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            std::string fault = elementFault(node, use.declared);
            if (!fault.empty()) {
                use.fault = broken + fault;
                return use;
            }
        } else if (node.type() == pugi::node_pi && firstColon(node.name()) != nullptr) {
            use.fault = broken + "the processing instruction target " + shown(node.name()) + " holds a colon";
            return use;
        }
        // Down to a child first, else to the next sibling, else up until an ancestor has one.
        // Above the document the parent is a null node, which ends both loops.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
    return use;
}

}  // namespace xmlparser
