/*
 * Formats text as printf does and sends it where the stream leads: to a console as UTF-16, and
 * otherwise through the C stream as UTF-8 bytes. print and printError differ only in the stream
 * and system handle they pass on.
 */
#include "Console.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/CodePage.h"

namespace {

// The formatted text on stream, whose system handle is handleKind.
void printTo(std::FILE* stream, DWORD handleKind, const char* format, std::va_list arguments) {
    // The measuring pass uses up arguments, so the writing pass needs a copy of its own.
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    const HANDLE handle = ::GetStdHandle(handleKind);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode)) {
        // WriteConsoleW bypasses the stream's buffer, so text still waiting there goes out first
        // to keep the order.
        std::fflush(stream);
        const std::wstring wide = velmor::utf8ToWide(text);
        DWORD written = 0;
        ::WriteConsoleW(handle, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

void print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    printTo(stdout, STD_OUTPUT_HANDLE, format, arguments);
    va_end(arguments);
}

void printError(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    printTo(stderr, STD_ERROR_HANDLE, format, arguments);
    va_end(arguments);
}
