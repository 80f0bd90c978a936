/*
 * Gathers debug text in one process-wide list: the exception handler appends to it while a capture
 * is active, and the class's methods read or empty it under the same mutex. All instances share
 * this state, so constructing a second one empties the first one's list, and destroying either
 * stops both.
 */
#include "TraceCapture.h"

#include <windows.h>

#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<std::string> g_pieces;
bool g_active = false;

LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto length = static_cast<size_t>(record->ExceptionInformation[0]);
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    std::lock_guard<std::mutex> lock(g_mutex);
    // The length passed with the exception counts the closing NUL, so "ab" arrives as 3 and is
    // kept as 2 characters.
    if (g_active && text != nullptr && length > 0) g_pieces.emplace_back(text, length - 1);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

TraceCapture::TraceCapture() {
    // A static local registers the handler once per process; later captures only switch g_active.
    static PVOID handler = AddVectoredExceptionHandler(1, onException);
    (void)handler;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pieces.clear();
    g_active = true;
}

TraceCapture::~TraceCapture() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_active = false;
}

std::vector<std::string> TraceCapture::pieces() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pieces;
}

std::vector<std::string> TraceCapture::lines() const {
    std::string all;
    for (const std::string& piece : pieces()) all += piece;
    std::vector<std::string> result;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        // Text after the last newline is still a line: "a\nb" gives "a\n" and "b".
        end = end == std::string::npos ? all.size() : end + 1;
        result.push_back(all.substr(start, end - start));
        start = end;
    }
    return result;
}

void TraceCapture::clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pieces.clear();
}
