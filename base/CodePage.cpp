#include "base/CodePage.h"

#include <atomic>
#include <cstdint>

namespace velmor {

namespace {

// The code pages WideCharToMultiByte takes no flags for.
bool takesNoFlags(UINT codePage) {
    switch (codePage) {
    case 42:                                                                // Symbol
    case 50220: case 50221: case 50222: case 50225: case 50227: case 50229:  // ISO-2022
    case 52936:                                                             // HZ
    case 65000:                                                             // UTF-7
        return true;
    default: return codePage >= 57002 && codePage <= 57011;  // ISCII
    }
}

int narrowedLength(UINT codePage, DWORD flags, const std::wstring& text, char* out, int room, const char* defaultChar,
                   BOOL* usedDefault) {
    return ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out, room, defaultChar,
                                 usedDefault);
}

std::string narrowed(UINT codePage, DWORD flags, const std::wstring& text, const char* defaultChar,
                     BOOL* usedDefault) {
    // One call where four bytes a unit is room enough (every code page but
    // the stateful ones, whose escapes may take more); else two.
    std::string converted(text.size() * 4, '\0');
    int bytes = narrowedLength(codePage, flags, text, &converted[0], static_cast<int>(converted.size()), defaultChar,
                               usedDefault);
    if (bytes <= 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        bytes = narrowedLength(codePage, flags, text, nullptr, 0, defaultChar, usedDefault);
        if (bytes > 0) {
            converted.assign(static_cast<std::size_t>(bytes), '\0');
            narrowedLength(codePage, flags, text, &converted[0], bytes, defaultChar, nullptr);
        }
    }
    converted.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
    return converted;
}

// Encoded here, not by the system: find gives every name that is not ASCII
// this way, and a call into the system for each costs more than the loop.
void appendUtf8(const wchar_t* text, std::size_t length, std::string& utf8, bool* lossy) {
    if (lossy != nullptr) *lossy = false;
    utf8.reserve(utf8.size() + length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        unsigned code = static_cast<unsigned>(text[i]) & 0xFFFFu;
        if (code >= 0xD800 && code < 0xE000) {
            const unsigned low = i + 1 < length ? static_cast<unsigned>(text[i + 1]) & 0xFFFFu : 0;
            if (code < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                code = 0xFFFD;
                if (lossy != nullptr) *lossy = true;
            }
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
}

std::atomic<unsigned> g_textCodePage{0};

// A thread slot of the process's, given back when the library is unloaded.
class ThreadSlot {
public:
    ThreadSlot() : m_index(::TlsAlloc()) {}
    ~ThreadSlot() {
        if (m_index != TLS_OUT_OF_INDEXES) ::TlsFree(m_index);
    }
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;
    DWORD index() const { return m_index; }

private:
    const DWORD m_index;
};

// The thread slot that holds the mode of the call a thread is in, plus one:
// empty (0) outside every call.
DWORD callModeSlot() {
    static const ThreadSlot slot;
    return slot.index();
}

// TlsGetValue clears the thread's last error, which a host may read after
// the call.
void* callModeOfThisThread() {
    const DWORD lastError = ::GetLastError();
    void* const mode = ::TlsGetValue(callModeSlot());
    ::SetLastError(lastError);
    return mode;
}

}  // namespace

NarrowingRule narrowingRule(UINT codePage) {
    if (codePage == CP_UTF8 || codePage == 54936) return {WC_ERR_INVALID_CHARS, false};
    if (takesNoFlags(codePage)) return {0, false};
    return {WC_NO_BEST_FIT_CHARS, true};
}

UINT resolvedCodePage(UINT codePage) {
    if (codePage == CP_ACP) return ::GetACP();
    if (codePage == CP_OEMCP) return ::GetOEMCP();
    return codePage;
}

std::wstring toWide(UINT codePage, const std::string& text) {
    // No code page gives more UTF-16 units than it has bytes.
    std::wstring converted(text.size(), L'\0');
    const int length = static_cast<int>(text.size());
    const int wide = length > 0 ? ::MultiByteToWideChar(codePage, 0, text.data(), length, &converted[0], length) : 0;
    converted.resize(static_cast<std::size_t>(wide > 0 ? wide : 0));
    return converted;
}

std::string fromWide(UINT codePage, const std::wstring& text, bool* lossy) {
    if (lossy != nullptr) *lossy = false;
    if (text.empty()) return std::string();
    const UINT resolved = resolvedCodePage(codePage);
    if (resolved == CP_UTF8) return wideToUtf8(text, lossy);
    const NarrowingRule rule = narrowingRule(resolved);
    if (rule.asksDefaultChar) {
        BOOL usedDefault = FALSE;
        std::string converted = narrowed(resolved, rule.flags, text, "?", &usedDefault);
        if (lossy != nullptr) *lossy = usedDefault != FALSE || converted.empty();
        return converted;
    }
    std::string converted = narrowed(resolved, rule.flags, text, nullptr, nullptr);
    bool lost = converted.empty();
    // Refused whole for what it cannot hold (a lone surrogate in GB18030):
    // the rest as the system replaces it.
    if (lost && rule.flags != 0) converted = narrowed(resolved, 0, text, nullptr, nullptr);
    // GB18030 holds every character that WC_ERR_INVALID_CHARS let by.
    if (!lost && rule.flags == 0) lost = toWide(resolved, converted) != text;
    if (lossy != nullptr) *lossy = lost;
    return converted;
}

bool isAscii(const std::wstring& text) {
    for (wchar_t c : text)
        if (c > 127) return false;
    return true;
}

bool isAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 127) return false;
    return true;
}

namespace {

// Whether codePage holds every character of text.
bool holdsWhole(UINT codePage, const wchar_t* text, std::size_t length) {
    const UINT resolved = resolvedCodePage(codePage);
    const NarrowingRule rule = narrowingRule(resolved);
    if (!rule.asksDefaultChar) {
        bool lossy = false;
        fromWide(resolved, std::wstring(text, length), &lossy);
        return !lossy;
    }
    // Asking for the length alone tells whether a default character was used.
    BOOL usedDefault = FALSE;
    const int bytes = ::WideCharToMultiByte(resolved, rule.flags, text, static_cast<int>(length), nullptr, 0, "?",
                                            &usedDefault);
    return bytes > 0 && usedDefault == FALSE;
}

}  // namespace

std::string wideToUtf8(const std::wstring& text, bool* lossy) {
    std::string utf8;
    appendUtf8(text.data(), text.size(), utf8, lossy);
    return utf8;
}

bool heldWhole(const wchar_t* text, UINT codePage, std::string& utf8) {
    // Most names are ASCII, which every host's code page holds as it is.
    utf8.clear();
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c > 127) {
            // The rest as UTF-8, after the ASCII start.
            const std::size_t rest = wcslen(c);
            bool lossy = false;
            appendUtf8(c, rest, utf8, &lossy);
            const UINT resolved = resolvedCodePage(codePage);
            const std::size_t length = static_cast<std::size_t>(c - text) + rest;
            return !lossy && (resolved == CP_UTF8 || holdsWhole(resolved, text, length));
        }
        utf8 += static_cast<char>(*c);
    }
    return !utf8.empty();
}

std::size_t cutBetweenCharacters(const std::string& text, std::size_t limit, UINT codePage) {
    if (text.size() <= limit) return text.size();
    const UINT resolved = resolvedCodePage(codePage);
    if (resolved == CP_UTF8) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        return cut;
    }
    std::size_t cut = 0;
    for (std::size_t at = 0; at < limit;) {
        const bool lead = ::IsDBCSLeadByteEx(resolved, static_cast<BYTE>(text[at])) != FALSE;
        const std::size_t next = at + (lead && at + 1 < text.size() ? 2 : 1);
        if (next > limit) break;
        cut = at = next;
    }
    return cut;
}

bool setTextCodePage(unsigned codePage) {
    if (codePage != 0 && codePage != CP_UTF8) return false;
    g_textCodePage.store(codePage);
    return true;
}

UINT hostCodePage() {
    const auto held = reinterpret_cast<std::uintptr_t>(callModeOfThisThread());
    const unsigned mode = held != 0 ? static_cast<unsigned>(held - 1) : g_textCodePage.load(std::memory_order_relaxed);
    return mode != 0 ? mode : ::GetACP();
}

TextModeOfCall::TextModeOfCall() : m_outer(callModeOfThisThread()) {
    const std::uintptr_t mode = std::uintptr_t{g_textCodePage.load(std::memory_order_relaxed)} + 1;
    ::TlsSetValue(callModeSlot(), reinterpret_cast<void*>(mode));
}

TextModeOfCall::~TextModeOfCall() { ::TlsSetValue(callModeSlot(), m_outer); }

std::string fromHost(const char* text) {
    if (text == nullptr) return std::string();
    std::string given(text);
    const UINT codePage = hostCodePage();
    // ASCII is the same in UTF-8 and in every ANSI code page.
    if (codePage == CP_UTF8 || isAscii(given)) return given;
    return wideToUtf8(toWide(codePage, given));
}

std::string toHost(const std::string& text, bool* lossy) {
    if (lossy != nullptr) *lossy = false;
    const UINT codePage = hostCodePage();
    if (codePage == CP_UTF8 || isAscii(text)) return text;
    return fromWide(codePage, utf8ToWide(text), lossy);
}


}  // namespace velmor
