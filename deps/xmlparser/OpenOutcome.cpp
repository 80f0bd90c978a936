/*
 * Turns text and the outcome of a reading into what the host receives: a printable ASCII reason,
 * cut to fit its fixed buffer, and a line and column counted from the start of the text.
 */
#include "OpenOutcome.h"

#include <cstring>

namespace xmlparser {

std::string asciiShown(std::wstring_view text, std::size_t limit) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && shown.size() < limit; ++i) {
        const wchar_t c = text[i];
        // The high half has already given the '?' of the pair; a low half without one before it
        // gets its own.
        if ((c & 0xFC00) == 0xDC00 && i > 0 && (text[i - 1] & 0xFC00) == 0xD800) continue;
        shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return shown;
}

void fillOpenResult(const OpenOutcome& outcome, const wchar_t* text, XPathOpenResult& result) {
    result.status = outcome.status;
    result.line = 0;
    result.column = 0;
    const std::size_t copied = outcome.reason.size() < sizeof result.reason - 1 ? outcome.reason.size()
                                                                                 : sizeof result.reason - 1;
    std::memcpy(result.reason, outcome.reason.data(), copied);
    result.reason[copied] = '\0';
    if (outcome.offset == OpenOutcome::kNoPlace || text == nullptr) return;
    // Line ends are \n alone once decoded; a pair of surrogates is one
    // character.
    uint32_t line = 1;
    uint32_t column = 1;
    for (std::size_t i = 0; i < outcome.offset; ++i) {
        if (text[i] == L'\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned>(text[i]) & 0xFC00) != 0xDC00) {
            ++column;
        }
    }
    result.line = line;
    result.column = column;
}

}  // namespace xmlparser
