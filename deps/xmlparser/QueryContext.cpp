/*
 * Holds what a running XPath query needs to know about namespaces and ID attributes, and answers
 * the extern "C" hooks from it. readBindings turns the caller's xmlns declarations into a list,
 * and IdAttributes collects what a document type declares. A QueryScope then puts pointers to
 * both, and the declared flag, into thread-local variables, where the hooks find them without a
 * context argument. A scope must therefore be alive on the same thread while a query is evaluated,
 * and what it points to must outlive it.
 */
#include "QueryContext.h"

#include <cwchar>

#include "OpenOutcome.h"
#include "ReservedNamespaces.h"

namespace xmlparser {

namespace {

// These point to objects owned elsewhere. Being per thread, they let queries on different threads
// run with different bindings without a lock.
thread_local const NamespaceBindings* t_bindings = nullptr;
thread_local bool t_declared = false;
thread_local const IdAttributes* t_ids = nullptr;

// ---- NCName, by the characters of XML 1.0's fifth edition, less ':' -----------

bool isNameStartChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0xD800 && c <= 0xDBFF);  // a pair: U+10000 to U+EFFFF
}

bool isNameChar(wchar_t c) {
    // The low half of a surrogate pair is accepted here but not as a first character, where the
    // high half must come.
    return isNameStartChar(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040) || (c >= 0xDC00 && c <= 0xDFFF);
}

bool isSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::string shown(const std::wstring& text) { return asciiShown(text, 40); }

}  // namespace

// Reads the text from left to right with one position, at, and stops at the first fault. For
// xmlns:a='u' the prefix is at 6, the quote at 8, the namespace at 9 and the closing quote at 10,
// so at ends as 11. Text that is empty or all spaces succeeds with no bindings.
bool readBindings(const std::wstring& declarations, NamespaceBindings& bindings, std::string& fault) {
    NamespaceBindings read;
    const std::size_t end = declarations.size();
    std::size_t at = 0;
    const auto skipSpaces = [&] {
        while (at < end && isSpace(declarations[at])) ++at;
    };
    // Positions count from 1 and name where reading stopped: for xmlns='u' that is character 6,
    // the = after xmlns.
    const auto where = [&] { return " at character " + std::to_string(at + 1); };
    for (skipSpaces(); at < end; skipSpaces()) {
        if (declarations.compare(at, 5, L"xmlns") != 0) {
            fault = "a declaration must begin with xmlns:" + where();
            return false;
        }
        at += 5;
        // Told apart from the general case below so that a caller who tries to bind a default
        // learns why it is refused.
        if (at < end && (declarations[at] == L'=' || isSpace(declarations[at]))) {
            fault = "a default namespace cannot be bound: unprefixed names are in no namespace" + where();
            return false;
        }
        if (at >= end || declarations[at] != L':') {
            fault = "a declaration must begin with xmlns:" + where();
            return false;
        }
        ++at;
        const std::size_t nameStart = at;
        if (at < end && isNameStartChar(declarations[at]))
            while (at < end && isNameChar(declarations[at])) ++at;
        // Nothing was consumed: the text ended, or its next character cannot begin a name.
        if (at == nameStart) {
            fault = "the prefix is not a name without a colon" + where();
            return false;
        }
        NamespaceBinding binding;
        binding.prefix = declarations.substr(nameStart, at - nameStart);
        skipSpaces();
        if (at >= end || declarations[at] != L'=') {
            fault = "the prefix " + shown(binding.prefix) + " is not followed by =" + where();
            return false;
        }
        ++at;
        skipSpaces();
        if (at >= end || (declarations[at] != L'\'' && declarations[at] != L'"')) {
            fault = "the namespace of " + shown(binding.prefix) + " is not quoted" + where();
            return false;
        }
        const wchar_t quote = declarations[at++];
        // The search is for the same quote that opened the value, so the other kind may stand
        // inside it. No escapes or character references are resolved.
        const std::size_t close = declarations.find(quote, at);
        if (close == std::wstring::npos) {
            fault = "the namespace of " + shown(binding.prefix) + " has no closing quote";
            return false;
        }
        binding.uri = declarations.substr(at, close - at);
        at = close + 1;
        if (at < end && !isSpace(declarations[at])) {
            fault = "declarations must be separated by white space" + where();
            return false;
        }
        const std::string prefix = shown(binding.prefix);
        if (binding.uri.empty()) {
            fault = "the prefix " + prefix + " is bound to no namespace";
            return false;
        }
        if (binding.prefix == L"xmlns") {
            fault = "the prefix xmlns cannot be bound";
            return false;
        }
        // The two tests must agree: xml may be bound to its own namespace, which is redundant but
        // allowed, and neither may appear without the other.
        if ((binding.prefix == L"xml") != (binding.uri == kXmlNamespace)) {
            fault = binding.prefix == L"xml" ? "the prefix xml is bound to another namespace than XML's"
                                             : "the XML namespace is bound to " + prefix + ", not to xml";
            return false;
        }
        if (binding.uri == kXmlnsNamespace) {
            fault = "the namespace of xmlns cannot be bound to " + prefix;
            return false;
        }
        // A repeat is refused even when both bindings name the same namespace.
        for (const NamespaceBinding& earlier : read) {
            if (earlier.prefix == binding.prefix) {
                fault = "the prefix " + prefix + " is bound twice";
                return false;
            }
        }
        read.push_back(std::move(binding));
    }
    // Handed over at the very end, so that on a fault the caller's bindings keep what they held
    // before.
    bindings = std::move(read);
    return true;
}

void IdAttributes::declare(const wchar_t* element, const wchar_t* attribute, bool isId) {
    // The first declaration of an attribute counts, as XML 1.0 has it: if it is declared CDATA and
    // later ID for the same element, it is not an ID. That is why attributes of other types are
    // recorded too.
    for (const Declared& earlier : m_declared)
        if (earlier.element == element && earlier.attribute == attribute) return;
    m_declared.push_back(Declared{element, attribute, isId});
    m_anyId = m_anyId || isId;
}

bool IdAttributes::isId(const wchar_t* element, const wchar_t* attribute) const {
    // Spares the search through the list for documents that declare attributes but no ID among
    // them.
    if (!m_anyId) return false;
    for (const Declared& declared : m_declared)
        if (declared.isId && declared.attribute == attribute && declared.element == element) return true;
    return false;
}

// Saves what an enclosing scope had set before replacing it, so scopes may nest; they must end in
// the reverse order of their beginning, on the thread that made them.
QueryScope::QueryScope(const NamespaceBindings* bindings, bool declared, const IdAttributes* ids)
    : m_outerBindings(t_bindings), m_outerDeclared(t_declared), m_outerIds(t_ids) {
    t_bindings = bindings;
    t_declared = declared;
    t_ids = ids;
}

QueryScope::~QueryScope() {
    t_bindings = m_outerBindings;
    t_declared = m_outerDeclared;
    t_ids = m_outerIds;
}

}  // namespace xmlparser

// ---- the hooks pugixml's XPath calls (pugixml_wide_crt.h) ---------------------

extern "C" int xmlparserNamespacesBound(void) { return xmlparser::t_bindings != nullptr ? 1 : 0; }

extern "C" int xmlparserNamespacesDeclared(void) { return xmlparser::t_declared ? 1 : 0; }

extern "C" const wchar_t* xmlparserNamespaceOf(const wchar_t* prefix, std::size_t length) {
    // Without bindings even xml gives null, so this test has to come before the one for xml.
    if (xmlparser::t_bindings == nullptr) return nullptr;
    // xml is bound by definition, in every context.
    if (length == 3 && std::wmemcmp(prefix, L"xml", 3) == 0) return xmlparser::kXmlNamespace;
    // Prefixes are unique in a list from readBindings, so the first match is the one match. The
    // pointer returned is into the binding and lasts as long as the list is unchanged.
    for (const xmlparser::NamespaceBinding& binding : *xmlparser::t_bindings)
        if (binding.prefix.size() == length && std::wmemcmp(binding.prefix.data(), prefix, length) == 0)
            return binding.uri.c_str();
    return nullptr;
}

// With no scope, or a scope given no ids, no attribute counts as an ID.
extern "C" int xmlparserIsIdAttribute(const wchar_t* element, const wchar_t* attribute) {
    return xmlparser::t_ids != nullptr && xmlparser::t_ids->isId(element, attribute) ? 1 : 0;
}
