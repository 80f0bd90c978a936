// The two namespaces Namespaces in XML 1.0 binds by definition: xml's, which
// every element has in scope, and xmlns's, which no prefix may take.
#pragma once

namespace xmlparser {

constexpr wchar_t kXmlNamespace[] = L"http://www.w3.org/XML/1998/namespace";
constexpr wchar_t kXmlnsNamespace[] = L"http://www.w3.org/2000/xmlns/";

}  // namespace xmlparser
