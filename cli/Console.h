// What velmor writes: UTF-8 to a pipe or a file, and UTF-16 through
// WriteConsoleW to a console, so that names in any script show right
// whatever code page the console is in.
#pragma once

// printf on standard output and on standard error; the text is UTF-8.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printError(const char* format, ...) __attribute__((format(printf, 1, 2)));
