// velmor: the command-line host of VELMOR.dll, and the reference example for
// host authors. It loads the library at run time from its own folder and
// resolves every export by its underscore name.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Library.h"

namespace {

enum Exit { kDone = 0, kFailed = 1, kUsage = 2 };

// ---- messages ---------------------------------------------------------------

int fail(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "velmor %s: %s\n", command.c_str(), message.c_str());
    return kFailed;
}

int usage(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "velmor %s: %s (see: velmor %s --help)\n", command.c_str(), message.c_str(),
                 command.c_str());
    return kUsage;
}

// ---- trace lines --------------------------------------------------------------

LONG CALLBACK printTrace(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    if (text != nullptr) std::fprintf(stderr, "trace: %s", text);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// ---- arguments ----------------------------------------------------------------

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--name" -> value ("" for flags)
    bool has(const std::string& name) const { return options.count(name) != 0; }
};

// Splits args into positional ones and the options the command knows; false
// with a message for an unknown option or a missing value.
bool parse(const std::vector<std::string>& args, const std::vector<std::string>& flags,
           const std::vector<std::string>& valued, Arguments& out, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
                out.options[arg] = "";
            } else if (std::find(valued.begin(), valued.end(), arg) != valued.end()) {
                if (i + 1 >= args.size()) {
                    error = arg + " needs a value";
                    return false;
                }
                out.options[arg] = args[++i];
            } else {
                error = "unknown option " + arg;
                return false;
            }
        } else {
            out.positional.push_back(arg);
        }
    }
    return true;
}

// Paths may be written with forward slashes; the library splits on
// backslashes.
std::string windowsPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool hasWildcard(const std::string& path) { return path.find_first_of("*?") != std::string::npos; }

// ---- the file set ---------------------------------------------------------------

void fill(const Library& lib, const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        const std::string path = windowsPath(pattern);
        if (hasWildcard(path)) {
            lib.find(path.c_str());
        } else {
            if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
                std::fprintf(stderr, "velmor: warning: %s does not exist\n", path.c_str());
            lib.add(path.c_str());
        }
    }
}

std::string fullName(const Library& lib, int index) {
    std::vector<char> buffer(32768, '\0');
    lib.getFullName(buffer.data(), index);
    return buffer.data();
}

void printTable(const Library& lib) {
    const int count = lib.getNbFiles();
    const int indexWidth = static_cast<int>(std::to_string(count > 0 ? count - 1 : 0).size());
    int sizeWidth = 4;
    for (int i = 0; i < count; ++i)
        sizeWidth = std::max(sizeWidth, static_cast<int>(std::to_string(lib.getSize(i)).size()));
    std::printf("%*s  %-19s  %*s  %s\n", indexWidth, "#", "Modified", sizeWidth, "Size", "Name");
    for (int i = 0; i < count; ++i) {
        char date[20] = {};
        lib.getDate(date, i);
        std::printf("%*d  %s  %*d  %s\n", indexWidth, i, date, sizeWidth, lib.getSize(i),
                    fullName(lib, i).c_str());
    }
}

// ---- commands -------------------------------------------------------------------

struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    std::function<int(const Library&, const std::vector<std::string>&)> run;
};

int runList(const Library& lib, const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!parse(args, {"--newest-first"}, {}, a, error)) return usage("list", error);
    if (a.positional.empty()) return usage("list", "name at least one file or pattern");
    fill(lib, a.positional);
    if (lib.getNbFiles() == 0) return fail("list", "no file matches; check the folder and the pattern");
    if (a.has("--newest-first")) lib.unChronoSort();
    printTable(lib);
    return kDone;
}

int runPick(const Library& lib, const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!parse(args, {}, {"--filter", "--dir"}, a, error)) return usage("pick", error);
    if (!a.positional.empty()) return usage("pick", "takes no file names");
    // "Logs|*.log|All files|*.*" becomes the dialog's NUL-separated pairs.
    std::string filter;
    if (a.has("--filter")) {
        filter = a.options["--filter"];
        for (char& c : filter)
            if (c == '|') c = '\0';
        filter.append(2, '\0');
    }
    const std::string dir = a.has("--dir") ? windowsPath(a.options["--dir"]) : std::string();
    lib.explorer(filter.empty() ? nullptr : filter.c_str(), dir.empty() ? nullptr : dir.c_str());
    if (lib.getNbFiles() == 0) return fail("pick", "nothing was selected");
    printTable(lib);
    return kDone;
}

struct FileState {
    bool exists = false;
    FILETIME written{};
    unsigned long long size = 0;
};

FileState stateOf(const std::string& path) {
    FileState state;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        state.exists = true;
        state.written = data.ftLastWriteTime;
        state.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return state;
}

int runZip(const Library& lib, const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!parse(args, {"--newest-first", "--quiet"}, {}, a, error)) return usage("zip", error);
    if (a.positional.size() < 2) return usage("zip", "name the archive and at least one file or pattern");
    const std::string archive = windowsPath(a.positional[0]);
    fill(lib, std::vector<std::string>(a.positional.begin() + 1, a.positional.end()));
    if (a.has("--newest-first")) lib.unChronoSort();
    const int entries = lib.getNbFiles();
    unsigned long long total = 0;
    for (int i = 0; i < entries; ++i) total += static_cast<unsigned int>(lib.getSize(i));

    const FileState before = stateOf(archive);
    std::atomic<bool> zipping{true};
    std::thread progress;
    if (!a.has("--quiet") && _isatty(_fileno(stderr))) {
        // The archive grows as it is written: its size shows how far it got.
        progress = std::thread([&] {
            while (zipping) {
                std::fprintf(stderr, "\rzipping: %llu bytes written, %llu to read ", stateOf(archive).size,
                             total);
                ::Sleep(200);
            }
            std::fprintf(stderr, "\r%*s\r", 60, "");
        });
    }
    lib.zipFile(archive.c_str());
    zipping = false;
    if (progress.joinable()) progress.join();

    const FileState after = stateOf(archive);
    const bool written = after.exists && (!before.exists || CompareFileTime(&before.written, &after.written) != 0);
    if (!written)
        return fail("zip", "no archive was written to " + archive +
                               "; check that its folder exists and that ZLIB.DLL lies next to VELMOR.dll in " +
                               programFolder());
    std::printf("%s: %d %s, %llu bytes\n", archive.c_str(), entries, entries == 1 ? "entry" : "entries",
                after.size);
    return kDone;
}

// Why a query failed, asked of XMLParser.dll directly.
std::string whyQueryFailed(const Library& lib, const std::string& file, const std::string* node,
                           const std::string& expression) {
    const XPATH_HANDLE doc = lib.xpathOpen(file.c_str());
    if (doc == 0) return "cannot read " + file + " as XML; check that it exists and is well-formed";
    XPATH_HANDLE at = doc;
    char scratch[1];
    XPathStringResult result{scratch, sizeof scratch, 0};
    if (node != nullptr) {
        XPATH_HANDLE selected = 0;
        const int32_t status = lib.xpathNode(doc, node->c_str(), &selected);
        if (status != XPATH_OK) {
            lib.xpathClose(doc);
            return status == XPATH_NO_MATCH ? "no node matches " + *node
                                            : *node + " is not an XPath expression that selects nodes";
        }
        at = selected;
    }
    const int32_t status = lib.xpathString(at, expression.c_str(), &result);
    lib.xpathClose(at);
    if (status == XPATH_NO_MATCH) return "no match for " + expression;
    if (status == XPATH_BAD_EXPRESSION) return expression + " is not a valid XPath 1.0 expression";
    return "the query failed (status " + std::to_string(status) + ")";
}

int runXPath(const Library& lib, const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!parse(args, {}, {"--node"}, a, error)) return usage("xpath", error);
    if (a.positional.size() != 2) return usage("xpath", "name one XML file and one expression");
    const std::string file = windowsPath(a.positional[0]);
    const std::string& expression = a.positional[1];
    lib.add(file.c_str());
    const std::string* node = a.has("--node") ? &a.options["--node"] : nullptr;
    if (node && !lib.xpathSetNode(reinterpret_cast<intptr_t>(node->c_str()), 0))
        return fail("xpath", whyQueryFailed(lib, file, node, expression));
    std::vector<char> text(4096);
    for (;;) {
        XPathStringResult result{text.data(), static_cast<uint32_t>(text.size()), 0};
        if (lib.xpathGetString(reinterpret_cast<intptr_t>(expression.c_str()), reinterpret_cast<intptr_t>(&result),
                               0)) {
            std::printf("%s\n", text.data());
            return kDone;
        }
        if (result.length < text.size()) break;  // not a truncation
        text.resize(result.length + 1);
    }
    return fail("xpath", whyQueryFailed(lib, file, node, expression));
}

int runMkdirs(const Library& lib, const std::vector<std::string>& args) {
    if (args.empty()) return usage("mkdirs", "name at least one path");
    for (const std::string& arg : args) {
        const std::string path = windowsPath(arg);
        if (!lib.createDirectories(path.c_str()))
            return fail("mkdirs", "cannot create " + path + "; a level may be a file, hidden, or not writable");
    }
    return kDone;
}

int runShort(const Library& lib, const std::vector<std::string>& args) {
    if (args.size() != 1) return usage("short", "name one path");
    const std::string path = windowsPath(args[0]);
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const int code = lib.convertLongNameIntoShortName(path.c_str(), buffer.data(),
                                                          static_cast<unsigned long>(buffer.size()));
        if (code == 0) {
            std::printf("%s\n", buffer.data());
            return kDone;
        }
        if (code != 4 || buffer.size() > 65536)
            return fail("short", "cannot convert " + path + "; check that it exists");
        buffer.resize(buffer.size() * 4);
    }
}

int runTouch(const Library& lib, const std::vector<std::string>& args) {
    if (args.size() != 1) return usage("touch", "name one file");
    const std::string path = windowsPath(args[0]);
    char shortPath[MAX_PATH] = {};
    if (!lib.createFile(path.c_str(), shortPath, MAX_PATH))
        return fail("touch", "cannot create " + path + "; check that its folder exists and is writable");
    std::printf("%s\n", shortPath);
    return kDone;
}

int runCopy(const Library& lib, const std::vector<std::string>& args) {
    if (args.size() != 2) return usage("copy", "name the source and the target");
    const std::string source = windowsPath(args[0]);
    const std::string target = windowsPath(args[1]);
    if (!lib.copy(source.c_str(), target.c_str()))
        return fail("copy", "cannot copy " + source + " to " + target + "; check both paths");
    return kDone;
}

int runOpen(const Library& lib, const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!parse(args, {"--hidden"}, {}, a, error)) return usage("open", error);
    if (a.positional.empty() || a.positional.size() > 2) return usage("open", "name one file and its parameters");
    const std::string file = windowsPath(a.positional[0]);
    const char* parameters = a.positional.size() == 2 ? a.positional[1].c_str() : nullptr;
    if (!lib.shellExecute(file.c_str(), parameters, a.has("--hidden") ? 0 : 1))
        return fail("open", "cannot open " + file + "; check that it exists and has a program to open it");
    return kDone;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"list", "list PATTERN... [--newest-first]",
         "Fills the file set from each pattern (wildcards * and ?) or path and prints index, date, size\n"
         "and name of each file. --newest-first orders the newest file first.",
         runList},
        {"pick", "pick [--filter F] [--dir D]",
         "Shows the open-file dialog and prints the files selected. F is a list of description and\n"
         "pattern pairs separated by |, for example \"Logs|*.log|All files|*.*\"; D is the first folder.",
         runPick},
        {"zip", "zip ARCHIVE PATTERN... [--newest-first] [--quiet]",
         "Fills the file set and packs it into a new zip archive (an existing one is replaced), each\n"
         "entry named by its path without the drive. Shows progress on a terminal unless --quiet.",
         runZip},
        {"xpath", "xpath FILE EXPR [--node NODE]",
         "Prints the string value of the XPath 1.0 expression EXPR in the XML file FILE. With --node,\n"
         "EXPR is evaluated relative to the first node that NODE selects.",
         runXPath},
        {"mkdirs", "mkdirs PATH...", "Creates every missing folder of each path.", runMkdirs},
        {"short", "short PATH", "Prints the short (8.3) form of an existing path.", runShort},
        {"touch", "touch PATH", "Creates the file if it does not exist (contents are never changed)\n"
                                "and prints its short path.", runTouch},
        {"copy", "copy SRC DST", "Copies a file; an existing target is replaced.", runCopy},
        {"open", "open FILE [PARAMS] [--hidden]",
         "Opens a document or starts a program with its default action, hidden with --hidden.", runOpen},
    };
    return all;
}

void printHelp() {
    std::printf("velmor: file services of VELMOR.dll from the command line\n\n"
                "usage: velmor [--trace] COMMAND [ARGUMENTS]\n\n");
    for (const Command& c : commands()) std::printf("  %s\n", c.synopsis);
    std::printf("\n  --trace   shows the library's trace lines on standard error\n"
                "  --help    this text; velmor COMMAND --help tells more of one command\n\n"
                "Exit codes: 0 done, 1 the operation failed, 2 usage error.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool trace = false;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--trace") {
            trace = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else {
            args.push_back(arg);
        }
    }
    if (!args.empty() && args[0] == "help") {
        help = true;
        args.erase(args.begin());
    }
    if (args.empty()) {
        printHelp();
        return help ? kDone : kUsage;
    }
    const Command* command = nullptr;
    for (const Command& c : commands())
        if (args[0] == c.name) command = &c;
    if (command == nullptr) {
        std::fprintf(stderr, "velmor: unknown command %s (see: velmor --help)\n", args[0].c_str());
        return kUsage;
    }
    if (help) {
        std::printf("usage: velmor %s\n\n%s\n", command->synopsis, command->help);
        return kDone;
    }
    if (trace) ::AddVectoredExceptionHandler(1, printTrace);
    Library lib;
    std::string error;
    if (!lib.load(programFolder(), error)) {
        std::fprintf(stderr, "velmor: %s\n", error.c_str());
        return kFailed;
    }
    return command->run(lib, std::vector<std::string>(args.begin() + 1, args.end()));
}
