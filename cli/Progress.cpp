/*
 * Draws a zip's progress on one line of standard error and lets Ctrl-C cancel the zip. The control
 * handler only sets g_interrupted; draw, reached through the library's callback, sees it and
 * answers 0. The handler is installed for as long as a ZipProgressLine lives.
 */
#include "Progress.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <utility>

#include "Console.h"

namespace {

// Atomic because the system runs the control handler on a thread of its own.
std::atomic<bool> g_interrupted{false};

BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The zip ends at its next progress call; the program then exits itself.
    g_interrupted = true;
    // TRUE keeps the default handler from ending the process at once.
    return TRUE;
}

std::string megabytes(unsigned long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

ZipProgressLine::ZipProgressLine(bool show, std::string what)
    : m_show(show), m_what(std::move(what)), m_started(::GetTickCount64()) {
    // Cleared before the handler goes in, so that an earlier Ctrl-C does not cancel this zip.
    g_interrupted = false;
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

ZipProgressLine::~ZipProgressLine() { ::SetConsoleCtrlHandler(onControl, FALSE); }

int VELMOR_CALL ZipProgressLine::report(unsigned long long bytesDone, unsigned long long bytesTotal, int filesDone,
                                        int filesTotal, void* context) {
    return static_cast<ZipProgressLine*>(context)->draw(bytesDone, bytesTotal, filesDone, filesTotal);
}

int ZipProgressLine::draw(unsigned long long bytesDone, unsigned long long bytesTotal, int filesDone,
                          int filesTotal) {
    m_bytesTotal = bytesTotal;
    if (g_interrupted) return 0;
    if (!m_show) return 1;
    const double seconds = static_cast<double>(::GetTickCount64() - m_started) / 1000.0;
    std::string line = m_what + ": " + megabytes(bytesDone) + " of " + megabytes(bytesTotal) + ", " +
                       std::to_string(filesDone) + " of " + std::to_string(filesTotal) + " files";
    // Waits half a second for a steadier rate; with no bytes done the rate would be zero and the
    // division below meaningless.
    if (seconds > 0.5 && bytesDone > 0) {
        const double rate = static_cast<double>(bytesDone) / seconds;
        char text[64];
        // With 50 of 200 MB done in 5 s, this reads ", 10.0 MB/s, 15 s left".
        std::snprintf(text, sizeof text, ", %.1f MB/s, %.0f s left", rate / 1e6,
                      static_cast<double>(bytesTotal - bytesDone) / rate);
        line += text;
    }
    // The width only grows, so the padding covers what a longer line left behind.
    if (line.size() > m_width) m_width = line.size();
    printError("\r%-*s", static_cast<int>(m_width), line.c_str());
    std::fflush(stderr);
    return 1;
}

void ZipProgressLine::clear() {
    if (m_show && m_width > 0) printError("\r%*s\r", static_cast<int>(m_width), "");
    m_width = 0;
}
