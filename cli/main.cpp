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
#include "XMLParser.h"
#include "base/CodePage.h"
#include "base/Resource.h"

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
    const std::string& value(const std::string& name) const { return options.at(name); }
};

bool isOption(const std::string& arg) { return arg.size() > 2 && arg.compare(0, 2, "--") == 0; }

// Splits a command's arguments into positional ones and the options it
// knows (--help for every command); "--" ends the options. False with a
// message for an unknown option or a missing value.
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
            out.options[arg] = args[++i];
        } else {
            error = "unknown option " + arg;
            return false;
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

// Through the ANSI functions the library itself calls: a path it cannot
// take is no folder here either (stateOf below asks the disk, for messages).
bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- the file set ---------------------------------------------------------------

// The visible subfolders of folder (ending in a backslash), by name.
std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> found;
    WIN32_FIND_DATAA data;
    const velmor::UniqueFindHandle search(::FindFirstFileA((folder + "*").c_str(), &data));
    if (!search) return found;
    do {
        const bool visible = !(data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && visible && std::strcmp(data.cFileName, ".") != 0 &&
            std::strcmp(data.cFileName, "..") != 0)
            found.push_back(folder + data.cFileName + "\\");
    } while (::FindNextFileA(search.get(), &data));
    std::sort(found.begin(), found.end());
    return found;
}

// find on pattern's folder and, walking down, on each folder below it with
// the same last component.
void findRecursively(const Library& lib, const std::string& pattern) {
    const std::size_t slash = pattern.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::string name = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
    lib.CVELMOR_find(pattern.c_str());
    for (const std::string& below : subfolders(folder.empty() ? ".\\" : folder))
        findRecursively(lib, (folder.empty() ? below.substr(2) : below) + name);
}

// Fills the set from each pattern (find) or path (add), walking subfolders
// when recursive (a folder then stands for everything in it); returns, with
// its reason, each one that matches no file.
std::vector<std::string> fill(const Library& lib, const std::vector<std::string>& patterns, bool recursive) {
    std::vector<std::string> unmatched;
    for (const std::string& pattern : patterns) {
        std::string path = windowsPath(pattern);
        if (recursive && isFolder(path)) path += path.back() == '\\' ? "*" : "\\*";
        const int before = lib.CVELMOR_getNbFiles();
        if (hasWildcard(path)) {
            if (recursive) {
                findRecursively(lib, path);
            } else {
                lib.CVELMOR_find(path.c_str());
            }
            if (lib.CVELMOR_getNbFiles() == before) unmatched.push_back(path + " matches no file");
        } else if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            unmatched.push_back(path + " does not exist");
        } else {
            lib.CVELMOR_add(path.c_str());
        }
    }
    return unmatched;
}

std::string fullName(const Library& lib, int index) {
    std::vector<char> buffer(32768, '\0');
    lib.CVELMOR_getFullName(buffer.data(), index);
    return buffer.data();
}

std::string dateText(const Library& lib, int index) {
    char date[20] = {};
    lib.CVELMOR_getDate(date, index);
    return date;
}

void printTable(const Library& lib) {
    const int count = lib.CVELMOR_getNbFiles();
    const int indexWidth = static_cast<int>(std::to_string(count > 0 ? count - 1 : 0).size());
    int sizeWidth = 4;
    for (int i = 0; i < count; ++i)
        sizeWidth = std::max(sizeWidth, static_cast<int>(std::to_string(lib.CVELMOR_getSize(i)).size()));
    std::printf("%*s  %-19s  %*s  %s\n", indexWidth, "#", "Modified", sizeWidth, "Size", "Name");
    for (int i = 0; i < count; ++i)
        std::printf("%*d  %s  %*d  %s\n", indexWidth, i, dateText(lib, i).c_str(), sizeWidth, lib.CVELMOR_getSize(i),
                    fullName(lib, i).c_str());
}

// text (ANSI code page) as a JSON string, in UTF-8.
std::string jsonString(const std::string& text) {
    const std::string utf8 = velmor::ansiToUtf8(text);
    std::string quoted = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// One JSON object a line: index, name, local modification time, size.
void printJson(const Library& lib) {
    for (int i = 0; i < lib.CVELMOR_getNbFiles(); ++i) {
        const std::string d = dateText(lib, i);  // DD/MM/YYYY HH:MM:SS
        const std::string iso = d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2) + "T" + d.substr(11);
        std::printf("{\"index\": %d, \"name\": %s, \"modified\": \"%s\", \"size\": %d}\n", i,
                    jsonString(fullName(lib, i)).c_str(), iso.c_str(), lib.CVELMOR_getSize(i));
    }
}

// ---- commands -------------------------------------------------------------------

struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    std::vector<std::string> flags;
    std::vector<std::string> valued;
    std::function<int(const Library&, const Arguments&)> run;
};

int runList(const Library& lib, const Arguments& a) {
    if (a.positional.empty()) return usage("list", "name at least one file or pattern");
    const std::vector<std::string> unmatched = fill(lib, a.positional, a.has("--recursive"));
    for (const std::string& missing : unmatched) std::fprintf(stderr, "velmor list: %s\n", missing.c_str());
    if (lib.CVELMOR_getNbFiles() == 0) return fail("list", "no file matches; check the folder and the pattern");
    if (!unmatched.empty()) return fail("list", "nothing was listed; name only files that exist");
    if (a.has("--newest-first")) lib.CVELMOR_UnChronoSort();
    if (a.has("--json")) {
        printJson(lib);
    } else {
        printTable(lib);
    }
    return kDone;
}

// Whether this process can show a window at all (under Wine, a display).
bool canShowWindows() {
    const HWND probe = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) return false;
    ::DestroyWindow(probe);
    return true;
}

int runPick(const Library& lib, const Arguments& a) {
    if (!a.positional.empty()) return usage("pick", "takes no file names");
    if (!canShowWindows()) return fail("pick", "no dialog could be shown: there is no display (set DISPLAY)");
    // "Logs|*.log|All files|*.*" becomes the dialog's NUL-separated pairs.
    std::string filter;
    if (a.has("--filter")) {
        filter = a.value("--filter");
        for (char& c : filter)
            if (c == '|') c = '\0';
        filter.append(2, '\0');
    }
    const std::string dir = a.has("--dir") ? windowsPath(a.value("--dir")) : std::string();
    lib.CVELMOR_explorer(filter.empty() ? nullptr : filter.c_str(), dir.empty() ? nullptr : dir.c_str());
    if (lib.CVELMOR_getNbFiles() == 0) return fail("pick", "nothing was selected");
    printTable(lib);
    return kDone;
}

struct FileState {
    bool exists = false;
    bool isFolder = false;
    bool readOnly = false;
    FILETIME written{};
    unsigned long long size = 0;
};

FileState stateOf(const std::string& path) {
    FileState state;
    // Through the wide form: a drive path too long for the ANSI functions is
    // then asked with the prefix that lifts the limit.
    std::wstring wide = velmor::ansiToWide(path);
    if (wide.size() >= MAX_PATH && wide.size() > 2 && wide[1] == L':') wide = L"\\\\?\\" + wide;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        state.exists = true;
        state.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        state.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        state.written = data.ftLastWriteTime;
        state.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return state;
}

// The folder part of a path ("" for a bare name), without its last backslash.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash == 2 && path[1] == ':' ? 3 : slash);
}

// A zip archive begins with a local header, or with the end record when empty.
bool looksLikeZip(const std::string& path) {
    const velmor::UniqueStdioFile file(std::fopen(path.c_str(), "rb"));
    char head[4] = {};
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head) return false;
    return std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "PK\x05\x06", 4) == 0;
}

// The uncompressed sizes of an archive's entries, in order, from its central
// directory (entries too large for 32 bits count as 0xFFFFFFFF); empty when
// it cannot be read.
std::vector<unsigned long long> entrySizes(const std::string& archive) {
    const velmor::UniqueStdioFile file(std::fopen(archive.c_str(), "rb"));
    if (!file) return {};
    const auto readAt = [&](long long offset, std::size_t length) {
        std::string bytes(length, '\0');
        if (_fseeki64(file.get(), offset, SEEK_SET) != 0 || std::fread(&bytes[0], 1, length, file.get()) != length)
            bytes.clear();
        return bytes;
    };
    const auto number = [](const std::string& bytes, std::size_t at, int width) {
        unsigned long long value = 0;
        for (int i = width - 1; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    _fseeki64(file.get(), 0, SEEK_END);
    const long long size = _ftelli64(file.get());
    // The end record, with the one-byte comment the library writes.
    const long long endAt = size - 23;
    const std::string end = endAt >= 0 ? readAt(endAt, 22) : std::string();
    if (end.size() != 22 || end.compare(0, 4, "PK\x05\x06") != 0) return {};
    unsigned long long count = number(end, 10, 2);
    unsigned long long directorySize = number(end, 12, 4);
    unsigned long long directoryAt = number(end, 16, 4);
    if (count == 0xFFFF || directoryAt == 0xFFFFFFFF) {
        const std::string locator = readAt(endAt - 20, 20);
        if (locator.size() != 20 || locator.compare(0, 4, "PK\x06\x07") != 0) return {};
        const std::string end64 = readAt(static_cast<long long>(number(locator, 8, 8)), 56);
        if (end64.size() != 56 || end64.compare(0, 4, "PK\x06\x06") != 0) return {};
        count = number(end64, 32, 8);
        directorySize = number(end64, 40, 8);
        directoryAt = number(end64, 48, 8);
    }
    const std::string directory = readAt(static_cast<long long>(directoryAt), directorySize);
    std::vector<unsigned long long> sizes;
    for (std::size_t at = 0; sizes.size() < count && at + 46 <= directory.size();) {
        if (directory.compare(at, 4, "PK\x01\x02") != 0) return {};
        sizes.push_back(number(directory, at + 24, 4));
        at += 46 + number(directory, at + 28, 2) + number(directory, at + 30, 2) + number(directory, at + 32, 2);
    }
    return sizes;
}

// The bytes this process has read so far, the library's reads among them.
unsigned long long bytesReadSoFar() {
    IO_COUNTERS counters;
    return ::GetProcessIoCounters(::GetCurrentProcess(), &counters) ? counters.ReadTransferCount : 0;
}

// Why the target cannot take a new archive, or "" when it can.
std::string targetProblem(const std::string& archive) {
    const std::string folder = folderOf(archive);
    if (!folder.empty() && !stateOf(folder).isFolder)
        return "the folder " + folder + " does not exist; create it first (velmor mkdirs)";
    const FileState target = stateOf(archive);
    if (!target.exists) return std::string();
    if (target.isFolder) return archive + " is a folder; name the archive file to write";
    if (target.readOnly) return archive + " is read-only; it was left as it is";
    if (target.size != 0 && !looksLikeZip(archive))
        return archive + " exists and is not a zip archive; it was left as it is (are the arguments swapped?)";
    return std::string();
}

// Why nothing was written, once the library is done.
std::string writeProblem(const std::string& archive, unsigned long long total) {
    if (stateOf(programFolder() + "ZLIB.DLL").exists == false)
        return "no archive was written to " + archive + "; ZLIB.DLL must lie next to VELMOR.dll in " +
               programFolder();
    const std::string folder = folderOf(archive);
    ULARGE_INTEGER available;
    if (::GetDiskFreeSpaceExA(folder.empty() ? nullptr : (folder + "\\").c_str(), &available, nullptr, nullptr) &&
        available.QuadPart < total)
        return "no archive was written to " + archive + ": the disk is full (" + std::to_string(available.QuadPart) +
               " bytes free for " + std::to_string(total) + " to pack); the previous archive, if any, is unchanged";
    return "no archive was written to " + archive + "; writing it failed, and the previous archive, if any, is "
                                                    "unchanged";
}

int runZip(const Library& lib, const Arguments& a) {
    if (a.positional.size() < 2) return usage("zip", "name the archive and at least one file or pattern");
    const std::string archive = windowsPath(a.positional[0]);
    const std::string problem = targetProblem(archive);
    if (!problem.empty()) return fail("zip", problem);

    const std::vector<std::string> unmatched =
        fill(lib, std::vector<std::string>(a.positional.begin() + 1, a.positional.end()), a.has("--recursive"));
    for (const std::string& missing : unmatched) std::fprintf(stderr, "velmor zip: %s\n", missing.c_str());
    if (!unmatched.empty()) return fail("zip", "nothing was written; name only files that exist");
    if (a.has("--newest-first")) lib.CVELMOR_UnChronoSort();
    const int entries = lib.CVELMOR_getNbFiles();
    unsigned long long total = 0;
    std::vector<unsigned long long> sizes;
    for (int i = 0; i < entries; ++i) {
        sizes.push_back(static_cast<unsigned int>(lib.CVELMOR_getSize(i)));
        total += sizes.back();
    }

    const FileState before = stateOf(archive);
    std::atomic<bool> zipping{true};
    std::thread progress;
    if (!a.has("--quiet") && _isatty(_fileno(stderr))) {
        progress = std::thread([&zipping, &sizes, total] {
            // The library reads the files in list order: what this process
            // has read since tells how far it got.
            const unsigned long long start = bytesReadSoFar();
            std::size_t width = 0;
            while (zipping) {
                const unsigned long long read = std::min(bytesReadSoFar() - start, total);
                std::size_t done = 0;
                for (unsigned long long sum = 0; done < sizes.size() && sum + sizes[done] <= read; ++done)
                    sum += sizes[done];
                const std::string line = "zipping: " + std::to_string(read) + " of " + std::to_string(total) +
                                         " bytes read, " + std::to_string(done) + " of " +
                                         std::to_string(sizes.size()) + " files";
                width = std::max(width, line.size());
                std::fprintf(stderr, "\r%-*s", static_cast<int>(width), line.c_str());
                ::Sleep(200);
            }
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(width), "");
        });
    }
    lib.CVELMOR_zipFile(archive.c_str());
    zipping = false;
    if (progress.joinable()) progress.join();

    const FileState after = stateOf(archive);
    const bool written = after.exists && (!before.exists || CompareFileTime(&before.written, &after.written) != 0 ||
                                          before.size != after.size);
    if (!written) return fail("zip", writeProblem(archive, total));
    std::printf("%s: %d %s, %llu bytes\n", archive.c_str(), entries, entries == 1 ? "entry" : "entries",
                after.size);
    // A file the set saw with data whose entry came out empty could not be
    // read.
    const std::vector<unsigned long long> stored = entrySizes(archive);
    bool allRead = true;
    for (std::size_t i = 0; i < stored.size() && i < sizes.size(); ++i) {
        if (stored[i] != 0 || sizes[i] == 0) continue;
        std::fprintf(stderr, "velmor zip: cannot read %s; it is stored as an empty entry\n",
                     fullName(lib, static_cast<int>(i)).c_str());
        allRead = false;
    }
    return allRead ? kDone : kFailed;
}

// Why a query failed, in the words of the status the library kept for it;
// asked is the expression of the failed step.
std::string whyQueryFailed(int status, const std::string& file, const std::string& asked, bool selectsNode) {
    switch (status) {
    case VELMOR_XPATH_NOT_XML: return "cannot read " + file + " as XML; check that it exists and is well-formed";
    case XPATH_NO_MATCH: return selectsNode ? "no node matches " + asked : "no match for " + asked;
    case XPATH_BAD_EXPRESSION:
        return selectsNode ? asked + " is not an XPath expression that selects nodes"
                           : asked + " is not a valid XPath 1.0 expression";
    case XPATH_TOO_DEEP:
        return asked + " is nested too deeply: at most 1,023 parentheses or 511 calls, predicates or minus signs";
    case XPATH_NO_MEMORY: return "not enough memory to evaluate " + asked + " on " + file;
    default: return "the query failed (status " + std::to_string(status) + ")";
    }
}

int runXPath(const Library& lib, const Arguments& a) {
    if (a.positional.size() != 2) return usage("xpath", "name one XML file and one expression");
    const std::string file = windowsPath(a.positional[0]);
    const std::string& expression = a.positional[1];
    lib.CVELMOR_add(file.c_str());
    const std::string* node = a.has("--node") ? &a.value("--node") : nullptr;
    if (node && !lib.CVELMOR_XPathSetNode(reinterpret_cast<intptr_t>(node->c_str()), 0))
        return fail("xpath", whyQueryFailed(lib.CVELMOR_XPathLastStatus(), file, *node, true));
    std::vector<char> text(4096);
    for (;;) {
        XPathStringResult result{text.data(), static_cast<uint32_t>(text.size()), 0};
        if (lib.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(expression.c_str()), reinterpret_cast<intptr_t>(&result),
                               0)) {
            std::printf("%s\n", text.data());
            return kDone;
        }
        if (result.length < text.size()) break;  // not a truncation
        text.resize(result.length + 1);
    }
    return fail("xpath", whyQueryFailed(lib.CVELMOR_XPathLastStatus(), file, expression, false));
}

int runMkdirs(const Library& lib, const Arguments& a) {
    if (a.positional.empty()) return usage("mkdirs", "name at least one path");
    for (const std::string& arg : a.positional) {
        const std::string path = windowsPath(arg);
        if (!lib.CVELMOR_CreateDirectories(path.c_str()))
            return fail("mkdirs", "cannot create " + path + "; a level may be a file, hidden, or not writable");
    }
    return kDone;
}

int runShort(const Library& lib, const Arguments& a) {
    if (a.positional.size() != 1) return usage("short", "name one path");
    const std::string path = windowsPath(a.positional[0]);
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const int code = lib.CVELMOR_ConvertLongNameIntoShortName(path.c_str(), buffer.data(),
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

int runTouch(const Library& lib, const Arguments& a) {
    if (a.positional.size() != 1) return usage("touch", "name one file");
    const std::string path = windowsPath(a.positional[0]);
    const bool existed = stateOf(path).exists;
    std::vector<char> shortPath(32768, '\0');
    const int made = lib.CVELMOR_CreateFile(path.c_str(), shortPath.data(), static_cast<unsigned long>(shortPath.size()));
    const FileState now = stateOf(path);
    if (!now.exists || now.isFolder)
        return fail("touch", "cannot create " + path + "; check that its folder exists and is writable");
    const std::string what = existed ? path + " exists and was left as it is" : "created " + path;
    if (!made) return fail("touch", what + ", but its short path could not be had");
    std::printf("%s\n", shortPath.data());
    std::fprintf(stderr, "velmor touch: %s\n", what.c_str());
    return kDone;
}

int runCopy(const Library& lib, const Arguments& a) {
    if (a.positional.size() != 2) return usage("copy", "name the source and the target");
    const std::string source = windowsPath(a.positional[0]);
    const std::string target = windowsPath(a.positional[1]);
    if (!lib.CVELMOR_copy(source.c_str(), target.c_str()))
        return fail("copy", "cannot copy " + source + " to " + target + "; check both paths");
    return kDone;
}

int runOpen(const Library& lib, const Arguments& a) {
    if (a.positional.empty() || a.positional.size() > 2) return usage("open", "name one file and its parameters");
    const std::string file = windowsPath(a.positional[0]);
    const char* parameters = a.positional.size() == 2 ? a.positional[1].c_str() : nullptr;
    if (!lib.CVELMOR_ShellExecute(file.c_str(), parameters, a.has("--hidden") ? 0 : 1))
        return fail("open", "cannot open " + file + "; check that it exists and has a program to open it");
    return kDone;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"list", "list PATTERN... [--newest-first] [--recursive] [--json]",
         "Fills the file set from each pattern (wildcards * and ?) or path and prints index, date, size\n"
         "and name of each file. --newest-first orders the newest file first; --recursive also looks in\n"
         "every folder below (a folder stands for all its files); --json prints one object a line.",
         {"--newest-first", "--recursive", "--json"}, {}, runList},
        {"pick", "pick [--filter F] [--dir D]",
         "Shows the open-file dialog and prints the files selected. F is a list of description and\n"
         "pattern pairs separated by |, for example \"Logs|*.log|All files|*.*\"; D is the first folder.",
         {}, {"--filter", "--dir"}, runPick},
        {"zip", "zip ARCHIVE PATTERN... [--newest-first] [--recursive] [--quiet]",
         "Fills the file set and packs it into a new zip archive (an existing one is replaced only\n"
         "when the new one is complete), each entry named by its path without the drive.\n"
         "--recursive also packs the folders below. Shows progress on a terminal unless --quiet.",
         {"--newest-first", "--recursive", "--quiet"}, {}, runZip},
        {"xpath", "xpath FILE EXPR [--node NODE]",
         "Prints the string value of the XPath 1.0 expression EXPR in the XML file FILE. With --node,\n"
         "EXPR is evaluated relative to the first node that NODE selects.",
         {}, {"--node"}, runXPath},
        {"mkdirs", "mkdirs PATH...", "Creates every missing folder of each path.", {}, {}, runMkdirs},
        {"short", "short PATH", "Prints the short (8.3) form of an existing path.", {}, {}, runShort},
        {"touch", "touch PATH",
         "Creates the file if it does not exist (contents are never changed), prints its short path\n"
         "and says which of the two happened.",
         {}, {}, runTouch},
        {"copy", "copy SRC DST", "Copies a file; an existing target is replaced.", {}, {}, runCopy},
        {"open", "open FILE [PARAMS] [--hidden]",
         "Opens a document or starts a program with its default action, hidden with --hidden.", {"--hidden"}, {},
         runOpen},
    };
    return all;
}

void printHelp() {
    std::printf("velmor: file services of VELMOR.dll from the command line\n\n"
                "usage: velmor [--trace] COMMAND [OPTIONS] [--] [ARGUMENTS]\n\n");
    for (const Command& c : commands()) std::printf("  %s\n", c.synopsis);
    std::printf("\n  --trace   shows the library's trace lines on standard error\n"
                "  --help    this text; velmor COMMAND --help tells more of one command\n"
                "  --        ends the options: what follows is a name even if it begins with --\n\n"
                "Exit codes: 0 done, 1 the operation failed, 2 usage error.\n");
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
