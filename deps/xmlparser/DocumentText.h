// A document's bytes decoded to UTF-16 as XML 1.0 reads them: by the byte
// order mark or the declared encoding, with every line end made \n, and
// every character one that XML allows.
#pragma once

#include <cstddef>
#include <memory>

#include "OpenOutcome.h"

namespace xmlparser {

// UTF-16 text in a buffer of pugixml's own allocation, so that a tree read
// in place may take it over.
class DocumentText {
public:
    const wchar_t* data() const { return m_text.get(); }
    wchar_t* data() { return m_text.get(); }
    std::size_t length() const { return m_length; }
    // Hands the buffer over to pugixml, which frees it with its tree.
    wchar_t* release() { return m_text.release(); }
    // Holds a copy of length units of text (already decoded).
    OpenOutcome assign(const wchar_t* text, std::size_t length);

private:
    struct PugiFree {
        void operator()(wchar_t* text) const;
    };
    friend OpenOutcome decodeDocument(const char* bytes, std::size_t size, DocumentText& text);

    std::unique_ptr<wchar_t, PugiFree> m_text;
    std::size_t m_length = 0;
};

// Decodes bytes into text. A refusal names the encoding, or the character
// or byte at fault with its offset in the text decoded so far.
OpenOutcome decodeDocument(const char* bytes, std::size_t size, DocumentText& text);

}  // namespace xmlparser
