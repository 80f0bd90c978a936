#include "AnsiText.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace xmlparser {

namespace {

bool isHighSurrogate(wchar_t c) { return (static_cast<unsigned>(c) & 0xFC00) == 0xD800; }

// The characters as the code page writes them, each it lacks as '?'.
std::string convert(const wchar_t* text, int length, bool& lossy) {
    BOOL usedDefault = FALSE;
    const int bytes = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0, "?", &usedDefault);
    lossy = lossy || usedDefault != FALSE;
    std::string ansi(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, &ansi[0], bytes, "?", nullptr);
    return ansi;
}

}  // namespace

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

std::string toAnsi(const pugi::string_t& text, bool& lossy) {
    lossy = false;
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 128; }))
        return std::string(text.begin(), text.end());
    const bool hasPairs = std::any_of(text.begin(), text.end(), isHighSurrogate);
    if (!hasPairs) return convert(text.data(), static_cast<int>(text.size()), lossy);
    // The system may write a pair it cannot convert as two '?': the text
    // goes in runs between pairs, and each pair on its own.
    std::string ansi;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool pair = i + 1 < text.size() && isHighSurrogate(text[i]);
        if (i < text.size() && !pair) continue;
        ansi += convert(text.data() + start, static_cast<int>(i - start), lossy);
        if (i == text.size()) break;
        bool pairLost = false;
        const std::string converted = convert(text.data() + i, 2, pairLost);
        ansi += pairLost ? std::string("?") : converted;
        lossy = lossy || pairLost;
        ++i;
        start = i + 1;
    }
    return ansi;
}

}  // namespace xmlparser
