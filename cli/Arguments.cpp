/*
 * Sorts a command's words into positionals and options in one pass from left to right, stopping at
 * the first error, and holds the small path helpers the commands use.
 */
#include "Arguments.h"

#include <windows.h>

#include <algorithm>

#include "base/ExactPath.h"

// At least one character must follow the dashes, so a bare "--" is no option and parse can treat
// it as the end mark.
bool isOption(const std::string& arg) { return arg.size() > 2 && arg.compare(0, 2, "--") == 0; }

bool parse(const std::vector<std::string>& args, const std::vector<std::string>& flags,
           const std::vector<std::string>& valued, Arguments& out, std::string& error) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !isOption(arg)) {
            if (!optionsEnded && arg == "--") {
                optionsEnded = true;
            } else {
                out.positional.push_back(arg);
            }
        } else if (arg == "--help" || std::find(flags.begin(), flags.end(), arg) != flags.end()) {
            out.options[arg] = "";
        } else if (std::find(valued.begin(), valued.end(), arg) != valued.end()) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // The next word is taken whatever it looks like: "--to --quiet" stores "--quiet" as
            // the value. A repeated option keeps its last value.
            out.options[arg] = args[++i];
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

std::string windowsPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool hasWildcard(const std::string& path) { return path.find_first_of("*?") != std::string::npos; }

bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(velmor::exactPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
