// Text from a host, and text handed to a host's buffer of a size it names,
// changed between UTF-8 and the host's code page.
#pragma once

#include <cstring>
#include <string>

#include "base/CodePage.h"

namespace velmor {

// A host's text argument in UTF-8, null kept apart from empty.
class HostText {
public:
    explicit HostText(const char* text) : m_given(text != nullptr), m_text(fromHost(text)) {}
    const std::string& text() const { return m_text; }
    // null when the host gave null.
    const char* c_str() const { return m_given ? m_text.c_str() : nullptr; }

private:
    bool m_given;
    std::string m_text;
};

// text (in the host's code page already) into a buffer of size bytes, cut
// between two characters to fit with its NUL; nothing for a null buffer or
// a size below 1.
inline void copyCut(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    const std::size_t copied = cutBetweenCharacters(text, static_cast<std::size_t>(size - 1), hostCodePage());
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
}

// UTF-8 text in the host's code page, as copyCut writes it.
inline void copyToHost(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    copyCut(toHost(text), buffer, size);
}

}  // namespace velmor
