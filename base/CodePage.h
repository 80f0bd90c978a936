// Text between the ANSI code page, in which the library and its hosts work,
// and the Unicode forms the system's wide functions and UTF-8 readers take.
#pragma once

#include <windows.h>

#include <string>

namespace velmor {

// text in codePage as UTF-16; empty when it does not convert.
inline std::wstring toWide(UINT codePage, const std::string& text) {
    const int length = static_cast<int>(text.size());
    const int wide = length > 0 ? ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0) : 0;
    if (wide <= 0) return std::wstring();
    std::wstring converted(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), length, &converted[0], wide);
    return converted;
}

// text in the ANSI code page as UTF-16; empty when it does not convert.
inline std::wstring ansiToWide(const std::string& text) { return toWide(CP_ACP, text); }

// UTF-16 as UTF-8; empty when it does not convert.
inline std::string wideToUtf8(const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    const int bytes = length > 0 ? ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr) : 0;
    if (bytes <= 0) return std::string();
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &converted[0], bytes, nullptr, nullptr);
    return converted;
}

inline std::string ansiToUtf8(const std::string& text) { return wideToUtf8(ansiToWide(text)); }

// UTF-16 in the ANSI code page, never best-fit: a character the code page
// lacks becomes '?', and lossy (when given) says whether any did.
inline std::string wideToAnsi(const std::wstring& text, bool* lossy = nullptr) {
    const int length = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    const int bytes = length > 0 ? ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0,
                                                         "?", &usedDefault)
                                 : 0;
    if (lossy != nullptr) *lossy = usedDefault != FALSE;
    if (bytes <= 0) return std::string();
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, &converted[0], bytes, "?", nullptr);
    return converted;
}

inline bool isAscii(const std::wstring& text) {
    for (wchar_t c : text)
        if (c > 127) return false;
    return true;
}

// UTF-8 in the ANSI code page, as wideToAnsi converts.
inline std::string utf8ToAnsi(const std::string& text, bool* lossy = nullptr) {
    return wideToAnsi(toWide(CP_UTF8, text), lossy);
}

}  // namespace velmor
