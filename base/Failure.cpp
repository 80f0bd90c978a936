/*
 * Builds failure sentences from system error codes: failureOf joins the caller's words to those
 * systemText fetches from the system.
 */
#include "base/Failure.h"

#include <cstdio>

#include "base/CodePage.h"

namespace velmor {

std::string systemText(DWORD error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree below. Inserts are ignored because no arguments are passed for placeholders such
    // as %1.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) ::LocalFree(text);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L'.' ||
                              words.back() == L' '))
        words.pop_back();
    // Reached when no message was found, or when trimming left nothing of it.
    if (words.empty()) {
        char number[32];
        std::snprintf(number, sizeof number, "system error %lu", static_cast<unsigned long>(error));
        return number;
    }
    return wideToUtf8(words);
}

Failure failureOf(DWORD error, const std::string& what) { return Failure{error, what + ": " + systemText(error)}; }

}  // namespace velmor
