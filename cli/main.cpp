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
#include "Library.h"
#include "base/CodePage.h"
#include "base/ExactPath.h"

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

// The arguments as typed, in the ANSI code page the library takes. The
// runtime's own conversion best-fits what the code page lacks (delta
// becomes d) or turns it into '?', a wildcard: an argument that does not
// convert whole is replaced by the short name of the file it names, or
// refused.
bool ansiArguments(std::vector<std::string>& args) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                               &::LocalFree);
    if (!wide) return false;
    for (int i = 0; i < count; ++i) {
        const std::wstring arg = wide.get()[i];
        bool lossy = false;
        std::string ansi = velmor::wideToAnsi(arg, &lossy);
        if (lossy) {
            std::vector<wchar_t> shortName(32768);
            const DWORD length = ::GetFileAttributesW(velmor::exactPath(arg).c_str()) != INVALID_FILE_ATTRIBUTES
                                     ? ::GetShortPathNameW(arg.c_str(), shortName.data(), 32768)
                                     : 0;
            bool shortLossy = true;
            if (length > 0 && length < 32768) ansi = velmor::wideToAnsi(shortName.data(), &shortLossy);
            if (shortLossy) {
                std::fprintf(stderr,
                             "velmor: %s has characters the ANSI code page lacks, and names no file with a short "
                             "name that could stand in for it\n",
                             velmor::wideToAnsi(arg).c_str());
                return false;
            }
        }
        args.push_back(ansi);
    }
    return true;
}

}  // namespace

int main() {
    std::vector<std::string> argv;
    if (!ansiArguments(argv)) return kFailed;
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
            std::fprintf(stderr, "velmor: unknown option %s (see: velmor --help)\n", option.c_str());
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
        std::fprintf(stderr, "velmor: unknown command %s (see: velmor --help)\n", name.c_str());
        return kUsage;
    }
    Arguments arguments;
    std::string error;
    if (!parse(std::vector<std::string>(argv.begin() + next + 1, argv.end()), command->flags, command->valued, arguments,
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
