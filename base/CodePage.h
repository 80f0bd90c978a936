// Text between the forms the library meets. Within, every name and sentence
// is UTF-8, in which no byte of a multi-byte character is below 0x80, so that
// the separators "\", "/", ":" and "." are found by their bytes. Hosts give
// and take narrow text in their code page (the ANSI code page, or UTF-8 in
// the UTF-8 text mode), changed at the export; the system takes UTF-16.
#pragma once

#include <windows.h>

#include <string>

namespace velmor {

// ---- conversions as Windows allows them -----------------------------------------

// What WideCharToMultiByte takes for a code page. The single- and
// double-byte code pages take WC_NO_BEST_FIT_CHARS and a default character,
// so that a character they lack becomes '?', never a look-alike that could
// name another file. UTF-8 and GB18030 take only WC_ERR_INVALID_CHARS, and
// the stateful code pages (ISO-2022, HZ, ISCII, UTF-7, Symbol) no flags;
// neither takes a default character, so loss is found by converting back.
struct NarrowingRule {
    DWORD flags = 0;
    bool asksDefaultChar = false;
};
NarrowingRule narrowingRule(UINT codePage);

// 0 (CP_ACP) as the process's ANSI code page, 1 (CP_OEMCP) as its OEM code
// page, others as they are.
UINT resolvedCodePage(UINT codePage);

// text in codePage as UTF-16; empty when it does not convert.
std::wstring toWide(UINT codePage, const std::string& text);
// UTF-16 in codePage by its rule: what the code page lacks becomes its
// default character, and lossy (when given) says whether anything did.
std::string fromWide(UINT codePage, const std::wstring& text, bool* lossy = nullptr);

// text (NUL-terminated) in UTF-8 when codePage holds every character of it
// (UTF-8 all but a lone surrogate), as cheaply as its rule allows; false,
// and utf8 unspecified, when it does not or text is empty.
bool heldWhole(const wchar_t* text, UINT codePage, std::string& utf8);

inline std::wstring utf8ToWide(const std::string& text) { return toWide(CP_UTF8, text); }
// A lone surrogate, which UTF-8 cannot hold, becomes U+FFFD and makes the
// text lossy.
std::string wideToUtf8(const std::wstring& text, bool* lossy = nullptr);

// In and out of the process's ANSI code page, whatever the text mode: the
// form of names in archives without the UTF-8 flag.
inline std::string wideToAnsi(const std::wstring& text, bool* lossy = nullptr) {
    return fromWide(CP_ACP, text, lossy);
}
inline std::string ansiToUtf8(const std::string& text) { return wideToUtf8(toWide(CP_ACP, text)); }

bool isAscii(const std::wstring& text);
bool isAscii(const std::string& text);

// The length of the longest start of text, at most limit bytes, that ends
// between two characters of codePage (a lead byte is never parted from its
// trail byte, nor a UTF-8 sequence split).
std::size_t cutBetweenCharacters(const std::string& text, std::size_t limit, UINT codePage);

// ---- the hosts' text ---------------------------------------------------------------

// The code page of every narrow text in and out of the exports: 0, the
// process's ANSI code page (the default), or 65001, UTF-8. Process-wide; a
// call takes the mode in force when it begins (see TextModeOfCall). false,
// changing nothing, for any other value.
bool setTextCodePage(unsigned codePage);
// The code page in force: 65001 in the UTF-8 mode, else GetACP(); within
// an export call, the mode that call began with.
UINT hostCodePage();

// Holds, for its scope on the calling thread, the text mode in force when
// it was made: every text of one call goes in and out in one form, whatever
// another thread sets meanwhile. A call made within it on the same thread
// (a host's callback calling in) holds its own and gives the outer one back.
class TextModeOfCall {
public:
    TextModeOfCall();
    ~TextModeOfCall();
    TextModeOfCall(const TextModeOfCall&) = delete;
    TextModeOfCall& operator=(const TextModeOfCall&) = delete;

private:
    void* m_outer;
};
inline bool hostIsUtf8() { return hostCodePage() == CP_UTF8; }

// A host's text (null: empty) as UTF-8.
std::string fromHost(const char* text);
// UTF-8 in the host's code page; lossy says whether a character became '?'.
std::string toHost(const std::string& text, bool* lossy = nullptr);

// Calls use with text (UTF-8) in the host's code page: text itself where
// that is its form already (UTF-8, or ASCII), else a converted copy.
template <typename Use>
auto inHostForm(const std::string& text, Use use) {
    if (hostIsUtf8() || isAscii(text)) return use(text);
    return use(toHost(text));
}

}  // namespace velmor
