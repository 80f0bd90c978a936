// velmor: the command-line host of VELMOR.dll, and the reference example for
// host authors. It loads the library at run time from its own folder and
// resolves every export by its underscore name; each command's calls are in
// Commands.cpp.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Commands.h"
#include "Console.h"
#include "Library.h"
#include "base/CodePage.h"

namespace {

// The library's trace lines, shown with --trace.
LONG CALLBACK printTrace(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    if (text != nullptr) printError("trace: %s", text);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The arguments as typed, in UTF-8, as the library takes them in its UTF-8
// mode: every name in any script as it is. Only a lone surrogate, which no
// file name that UTF-8 can carry holds, is refused.
bool utf8Arguments(std::vector<std::string>& args) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                               &::LocalFree);
    if (!wide) return false;
    for (int i = 0; i < count; ++i) {
        bool lossy = false;
        args.push_back(velmor::wideToUtf8(wide.get()[i], &lossy));
        if (lossy) {
            printError("velmor: %s holds a lone surrogate, which UTF-8 cannot carry\n", args.back().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main() {
    std::vector<std::string> argv;
    if (!utf8Arguments(argv)) return kFailed;
    const int argc = static_cast<int>(argv.size());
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
            printError("velmor: unknown option %s (see: velmor --help)\n", option.c_str());
            return kUsage;
        }
    }
    if (next < argc && (argv[next] == "-h" || argv[next] == "help")) {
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
        printError("velmor: unknown command %s (see: velmor --help)\n", name.c_str());
        return kUsage;
    }
    Arguments arguments;
    std::string error;
    if (!parse(std::vector<std::string>(argv.begin() + next + 1, argv.end()), command->flags, command->valued, arguments,
               error))
        return usage(command->name, error);
    if (help || arguments.has("--help")) {
        print("usage: velmor %s\n\n%s\n", command->synopsis, command->help);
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
        printError("velmor: %s\n", error.c_str());
        return kFailed;
    }
    // Every text between velmor and the library is UTF-8.
    if (!lib.CVELMOR_SetTextCodePage(CP_UTF8)) {
        printError("velmor: the library does not take UTF-8\n");
        return kFailed;
    }
    return command->run(lib, arguments);
}
