// The command line's text on a real console: what a terminal shows is the
// UTF-8 text given, read back from the console's own cells.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Console.h"

TEST(Console, TextOnARealConsoleIsTheUtf8Given) {
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(out, &info));
    // Beyond the console's own code page, whatever it is: Latin-1, Greek and
    // Cyrillic together.
    print("%s", "caf\xc3\xa9 \xce\xa9mega \xd0\x96");
    const std::wstring expected = L"caf\u00e9 \u03a9mega \u0416";
    std::vector<wchar_t> cells(expected.size());
    DWORD read = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(out, cells.data(), static_cast<DWORD>(cells.size()),
                                              info.dwCursorPosition, &read));
    EXPECT_TRUE(std::wstring(cells.data(), read) == expected);
    ::CloseHandle(out);
    ::FreeConsole();
}
