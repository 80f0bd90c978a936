#include "HostText.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "Utf8Sequence.h"

namespace xmlparser {

namespace {

bool isHighSurrogate(wchar_t c) { return (static_cast<unsigned>(c) & 0xFC00) == 0xD800; }

// The characters as the code page writes them, each it lacks as '?'. UTF-8
// takes neither the best-fit ban nor a default character (Windows refuses
// the call), and needs neither: it holds every character of a document.
std::string convert(const wchar_t* text, int length, unsigned codePage, bool& lossy) {
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* defaultChar = utf8 ? nullptr : "?";
    BOOL usedDefault = FALSE;
    const int bytes = ::WideCharToMultiByte(codePage, flags, text, length, nullptr, 0, defaultChar,
                                            utf8 ? nullptr : &usedDefault);
    lossy = lossy || usedDefault != FALSE;
    std::string narrow(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) ::WideCharToMultiByte(codePage, flags, text, length, &narrow[0], bytes, defaultChar, nullptr);
    return narrow;
}

}  // namespace

unsigned textCodePage(unsigned codePage) {
    if (codePage == CP_UTF8) return CP_UTF8;
    if (codePage == 0) return ::GetACP();
    return kNoCodePage;
}

// ASCII is the same in UTF-8 and every ANSI code page: widened and narrowed
// here without asking the system.
pugi::string_t fromHost(const char* text, unsigned codePage) {
    const int length = static_cast<int>(std::strlen(text));
    pugi::string_t wide(static_cast<std::size_t>(length), L'\0');
    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i) {
        ascii = static_cast<unsigned char>(text[i]) < 128;
        wide[static_cast<std::size_t>(i)] = static_cast<wchar_t>(text[i]);
    }
    if (!ascii)
        wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(codePage, 0, text, length, &wide[0], length)));
    return wide;
}

namespace {

// The offset of the first byte that does not begin a valid UTF-8 sequence;
// length when there is none.
std::size_t firstInvalidUtf8(const unsigned char* text, std::size_t length) {
    std::size_t i = 0;
    uint32_t c = 0;
    while (i < length) {
        const std::size_t units = utf8Sequence(text + i, length - i, c);
        if (units == 0) return i;
        i += units;
    }
    return length;
}

}  // namespace

bool fromHostStrict(const char* text, unsigned codePage, pugi::string_t& wide, std::size_t& invalidAt) {
    if (codePage == CP_UTF8) {
        const std::size_t length = std::strlen(text);
        invalidAt = firstInvalidUtf8(reinterpret_cast<const unsigned char*>(text), length);
        if (invalidAt != length) return false;
    }
    wide = fromHost(text, codePage);
    return true;
}

std::string toHost(const pugi::string_t& text, unsigned codePage, bool& lossy) {
    lossy = false;
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 128; }))
        return std::string(text.begin(), text.end());
    const bool hasPairs = std::any_of(text.begin(), text.end(), isHighSurrogate);
    if (!hasPairs || codePage == CP_UTF8) return convert(text.data(), static_cast<int>(text.size()), codePage, lossy);
    // The system may write a pair it cannot convert as two '?': the text
    // goes in runs between pairs, and each pair on its own.
    std::string ansi;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool pair = i + 1 < text.size() && isHighSurrogate(text[i]);
        if (i < text.size() && !pair) continue;
        ansi += convert(text.data() + start, static_cast<int>(i - start), codePage, lossy);
        if (i == text.size()) break;
        bool pairLost = false;
        const std::string converted = convert(text.data() + i, 2, codePage, pairLost);
        ansi += pairLost ? std::string("?") : converted;
        lossy = lossy || pairLost;
        ++i;
        start = i + 1;
    }
    return ansi;
}

}  // namespace xmlparser
