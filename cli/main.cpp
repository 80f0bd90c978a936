// velmor: the command-line host of VELMOR.dll, and the reference example for
// host authors. It loads the library at run time from its own folder and
// resolves every export by its underscore name; each command's calls are in
// Commands.cpp.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Commands.h"
#include "Library.h"

namespace {

// The library's trace lines, shown with --trace.
LONG CALLBACK printTrace(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    if (text != nullptr) std::fprintf(stderr, "trace: %s", text);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

int main(int argc, char** argv) {
    // Whole blocks to the system: a line at a time costs a system call each.
    std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
    // The program's own options come before the command; everything after it
    // is the command's.
    bool trace = false;
    bool help = false;
    int next = 1;
    for (; next < argc && isOption(argv[next]); ++next) {
        const std::string option = argv[next];
        if (option == "--trace") {
            trace = true;
        } else if (option == "--help") {
            help = true;
        } else {
            std::fprintf(stderr, "velmor: unknown option %s (see: velmor --help)\n", option.c_str());
            return kUsage;
        }
    }
    if (next < argc && (std::string(argv[next]) == "-h" || std::string(argv[next]) == "help")) {
        help = true;
        ++next;
    }
    if (next >= argc) {
        printHelp();
        return help ? kDone : kUsage;
    }
    const std::string name = argv[next];
    const Command* command = nullptr;
    for (const Command& c : commands())
        if (name == c.name) command = &c;
    if (command == nullptr) {
        std::fprintf(stderr, "velmor: unknown command %s (see: velmor --help)\n", name.c_str());
        return kUsage;
    }
    Arguments arguments;
    std::string error;
    if (!parse(std::vector<std::string>(argv + next + 1, argv + argc), command->flags, command->valued, arguments,
               error))
        return usage(command->name, error);
    if (help || arguments.has("--help")) {
        std::printf("usage: velmor %s\n\n%s\n", command->synopsis, command->help);
        return kDone;
    }
    // Without --trace nobody reads the trace lines: the library is asked not
    // to write them (each costs a debugger notification).
    if (trace) {
        ::AddVectoredExceptionHandler(1, printTrace);
    } else {
        ::SetEnvironmentVariableA("VELMOR_TRACE", "0");
    }
    Library lib;
    if (!lib.load(programFolder(), error)) {
        std::fprintf(stderr, "velmor: %s\n", error.c_str());
        return kFailed;
    }
    return command->run(lib, arguments);
}
