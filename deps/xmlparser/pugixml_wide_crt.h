// Forced into pugixml's wide-character build, before its own includes. It
// turns on pugixml-xpath-recommendation.patch, whose number text is
// xmlparserNumberToText (NumberText.cpp). And the C
// runtime's wide-string functions that pugixml calls for every node an
// XPath step or predicate looks at (wcscmp, wcslen) become inline loops,
// since a call into the runtime costs more than comparing a short name; and
// its XPath number conversion goes to xmlparserWideToNumber (NumberText.cpp)
// instead of wcstod, which costs several times strtod here. The standard
// headers come first, so that only pugixml's own calls are renamed.
#pragma once

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <istream>
#include <iterator>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#define PUGIXML_XMLPARSER_XPATH 1

extern "C" double xmlparserWideToNumber(const wchar_t* text, wchar_t** end);
extern "C" std::size_t xmlparserNumberToText(double value, wchar_t* text, std::size_t size);

// The query on the calling thread (QueryContext.cpp): whether its names are
// tested by namespace bindings, whether its document declares any namespace,
// the namespace a prefix is bound to (null when unbound), and whether an
// element's attribute is of type ID.
extern "C" int xmlparserNamespacesBound(void);
extern "C" int xmlparserNamespacesDeclared(void);
extern "C" const wchar_t* xmlparserNamespaceOf(const wchar_t* prefix, std::size_t length);
extern "C" int xmlparserIsIdAttribute(const wchar_t* element, const wchar_t* attribute);

static inline int xmlparserWideCompare(const wchar_t* left, const wchar_t* right) {
    while (*left != L'\0' && *left == *right) {
        ++left;
        ++right;
    }
    return static_cast<int>(*left) - static_cast<int>(*right);
}

static inline std::size_t xmlparserWideLength(const wchar_t* text) {
    const wchar_t* end = text;
    while (*end != L'\0') ++end;
    return static_cast<std::size_t>(end - text);
}

#define wcstod xmlparserWideToNumber
#define wcscmp xmlparserWideCompare
#define wcslen xmlparserWideLength
