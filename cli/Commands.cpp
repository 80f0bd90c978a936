/*
 * Implements the subcommands of the velmor tool: a run function checks its arguments, calls the
 * library, and turns the outcome into text and an exit code. A table ties each command name to its
 * synopsis, help, accepted options and run function, and the general help is printed from that
 * same table. The library keeps state between calls, so the order matters: files, progress sink
 * and modes are set before the operation, and its status, sentence and problem list are read after
 * it, before another operation replaces them.
 */
#include "Commands.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstring>

#include "Console.h"
#include "FileSet.h"
#include "Output.h"
#include "Progress.h"
#include "XMLParser.h"
#include "base/ExactPath.h"
#include "base/Resource.h"

// Returns the exit code so that a command can end with return usage(...). The commands use it for
// wrong arguments, before they have called the library.
int usage(const std::string& command, const std::string& message) {
    printError("velmor %s: %s (see: velmor %s --help)\n", command.c_str(), message.c_str(),
                 command.c_str());
    return kUsage;
}

namespace {

int fail(const std::string& command, const std::string& message) {
    printError("velmor %s: %s\n", command.c_str(), message.c_str());
    return kFailed;
}

// Why the library's last copy, folder, file, short-name or shell call failed.
std::string lastFailure(const Library& lib) {
    // Zero-filled, so the text is empty if the library writes nothing. It tells of the last
    // failure, so it has to be fetched before another call can replace it.
    std::vector<char> message(1024, '\0');
    lib.CVELMOR_LastFailure(message.data(), static_cast<int>(message.size()));
    return message.data();
}


// Fills the library's file set, then prints it. Notes and problems are all printed before either
// failure return, so the user sees every bad name at once; a single bad name means that nothing is
// listed, even if other patterns matched.
int runList(const Library& lib, const Arguments& a) {
    if (a.positional.empty()) return usage("list", "name at least one file or pattern");
    const Filled filled = fill(lib, a.positional, a.has("--recursive"));
    for (const std::string& note : filled.notes) printError("velmor list: %s\n", note.c_str());
    for (const std::string& missing : filled.problems) printError("velmor list: %s\n", missing.c_str());
    if (lib.CVELMOR_getNbFiles() == 0) return fail("list", "no file matches; check the folder and the pattern");
    if (!filled.problems.empty()) return fail("list", "nothing was listed; name only files that exist");
    // Sorting changes the order of the library's own file set, so it has to come before the
    // printing, which is handed only the library.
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
    // STATIC is a window class built into Windows, so nothing has to be registered, and without
    // the visible style the probe never appears on screen.
    const HWND probe = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) return false;
    ::DestroyWindow(probe);
    return true;
}

int runPick(const Library& lib, const Arguments& a) {
    if (!a.positional.empty()) return usage("pick", "takes no file names");
    // Tested before the dialog call because afterwards only an empty file set would be seen, and a
    // missing display would be reported as "nothing was selected".
    if (!canShowWindows()) return fail("pick", "no dialog could be shown: there is no display (set DISPLAY)");
    // "Logs|*.log|All files|*.*" becomes the dialog's NUL-separated pairs.
    std::string filter;
    if (a.has("--filter")) {
        filter = a.value("--filter");
        for (char& c : filter)
            if (c == '|') c = '\0';
        // One NUL ends the last pattern and the other ends the list: "Logs|*.log" becomes Logs,
        // NUL, *.log, NUL, NUL. It also means that filter is empty only when the option was not
        // given, which the call below relies on to pass null.
        filter.append(2, '\0');
    }
    const std::string dir = a.has("--dir") ? windowsPath(a.value("--dir")) : std::string();
    lib.CVELMOR_explorer(filter.empty() ? nullptr : filter.c_str(), dir.empty() ? nullptr : dir.c_str());
    if (lib.CVELMOR_getNbFiles() == 0) return fail("pick", "nothing was selected");
    printTable(lib);
    return kDone;
}

// The defaults describe a path whose attributes could not be read, so a failed query looks the
// same as a file that is not there.
struct FileState {
    bool exists = false;
    bool isFolder = false;
    unsigned long long size = 0;
};

FileState stateOf(const std::string& path) {
    FileState state;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (::GetFileAttributesExW(velmor::exactPath(path).c_str(), GetFileExInfoStandard, &data)) {
        state.exists = true;
        state.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The size comes as two 32-bit halves; high 1 and low 5 give 4,294,967,301. Without the
        // cast the shift would be done in 32 bits and lose the high half.
        state.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return state;
}

// A zip archive begins with a local header, or with the end record when
// empty. A file that cannot be read is left to the library, which tells why
// it cannot replace it.
bool mayBeZip(const std::string& path) {
    const velmor::UniqueStdioFile file(::_wfopen(velmor::exactPath(path).c_str(), L"rb"));
    if (!file) return true;
    char head[4] = {};
    // A file shorter than four bytes cannot hold either signature. Only the very start is looked
    // at, so an archive with other data in front, such as a self-extracting program, also counts
    // as no zip.
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) return false;
    return std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "PK\x05\x06", 4) == 0;
}

// The words for a problem's reason code (VELMOR.h).
const char* problemWords(int reason) {
    // Each phrase goes on from the entry's name, as in "logs\a.txt is a folder", so a new one has
    // to start with a verb. The strings are literals and stay valid after the return.
    switch (reason) {
    case VELMOR_ZIP_PROBLEM_CANNOT_OPEN: return "could not be opened (another program holds it, or access is denied)";
    case VELMOR_ZIP_PROBLEM_IS_FOLDER: return "is a folder";
    case VELMOR_ZIP_PROBLEM_NOT_A_FILE: return "is not a regular file (a pipe or a device)";
    case VELMOR_ZIP_PROBLEM_VANISHED: return "no longer exists";
    case VELMOR_ZIP_PROBLEM_CHANGED_SIZE:
        return "changed size while it was read (it ended early, went on past its size, or stopped being readable)";
    case VELMOR_ZIP_PROBLEM_DAMAGED: return "is damaged";
    case VELMOR_ZIP_PROBLEM_ENCRYPTED: return "is encrypted, so its data cannot be checked";
    case VELMOR_ZIP_PROBLEM_METHOD: return "is compressed with a method that cannot be read here";
    case VELMOR_ZIP_PROBLEM_ROOT: return "names a root, a drive or a share; it was refused";
    case VELMOR_ZIP_PROBLEM_CLIMBS: return "climbs above the target folder with \"..\"; it was refused";
    case VELMOR_ZIP_PROBLEM_DEVICE: return "has a level named as a device (CON, NUL, COM1...); it was refused";
    case VELMOR_ZIP_PROBLEM_TRAILING_DOT: return "has a level ending in a dot or a space; it was refused";
    case VELMOR_ZIP_PROBLEM_STREAM: return "has a \":\" in a level (an alternate data stream); it was refused";
    case VELMOR_ZIP_PROBLEM_FORBIDDEN: return "has a character no Windows name may hold; it was refused";
    case VELMOR_ZIP_PROBLEM_EXISTS: return "exists already; it was kept (--replace replaces it)";
    case VELMOR_ZIP_PROBLEM_DUPLICATE: return "has the name of an earlier entry; the first one was kept";
    case VELMOR_ZIP_PROBLEM_LINK: return "is a symbolic link, and links are not made; it was refused";
    case VELMOR_ZIP_PROBLEM_OVERLAPS: return "has data that overlaps another entry's; it was refused";
    case VELMOR_ZIP_PROBLEM_LONGER: return "holds more data than its declared size; it was not kept";
    case VELMOR_ZIP_PROBLEM_SHORTER: return "holds less data than its declared size; it was not kept";
    case VELMOR_ZIP_PROBLEM_WRONG_CRC: return "does not match its CRC; it was not kept";
    case VELMOR_ZIP_PROBLEM_CANNOT_CREATE: return "could not be created";
    case VELMOR_ZIP_PROBLEM_LOCAL_NAME: return "names another file in its local header; it was refused";
    case VELMOR_ZIP_PROBLEM_READ_ONLY: return "is there already and read-only; it was kept";
    case VELMOR_ZIP_PROBLEM_PARTIAL_NAME: return "is named as the library's partial files are; it was refused";
    case VELMOR_ZIP_PROBLEM_EMPTY_NAME: return "has an empty name; it was refused";
    case VELMOR_ZIP_PROBLEM_TOO_LONG: return "has a level longer than 255 characters; it was refused";
    case VELMOR_ZIP_PROBLEM_NO_ROOM: return "declares more bytes than the disk has free; it was not extracted";
    // Also takes codes the switch does not name, so a reason added to the library still gives a
    // complete sentence.
    default: return "could not be read";
    }
}

// The last zip's or test's status, with its sentence.
int lastZipStatus(const Library& lib, std::string& sentence) {
    // Status and sentence come from one call, so they always describe the same operation. Callers
    // decide by the status and only show the sentence.
    std::vector<char> message(1024, '\0');
    const int status = lib.CVELMOR_ZipLastStatus(message.data(), static_cast<int>(message.size()));
    sentence = message.data();
    return status;
}

// Each file the last zip could not read whole, on standard error.
void printProblems(const Library& lib, const char* command, const char* consequence) {
    // Windows paths go up to 32,767 characters, which leaves room here for the closing NUL. The
    // buffer is reused for each problem.
    std::vector<char> path(32768, '\0');
    for (int i = 0; i < lib.CVELMOR_ZipLastProblemCount(); ++i) {
        const int reason = lib.CVELMOR_ZipLastProblem(i, path.data(), static_cast<int>(path.size()));
        // The consequence follows the reason directly and brings its own punctuation: runZip
        // passes "; what could be read of it is stored", while an empty string ends the line after
        // the reason.
        printError("velmor %s: %s %s%s\n", command, path.data(), problemWords(reason), consequence);
    }
}

// Checks the target, fills the file set, sets the modes, zips, and then reads the status. Every
// return before the zip call leaves the archive on disk untouched.
int runZip(const Library& lib, const Arguments& a) {
    if (a.positional.size() < 2) return usage("zip", "name the archive and at least one file or pattern");
    if (a.has("--update") && a.has("--sync")) return usage("zip", "take --update or --sync, not both");
    const bool updating = a.has("--update") || a.has("--sync");
    const std::string archive = windowsPath(a.positional[0]);
    // Our own rule: a file that is no archive is never replaced (were the
    // arguments swapped?).
    const FileState target = stateOf(archive);
    // Only a file with contents that does not start like a zip is stopped here. A missing target
    // is the normal case, an empty file has nothing to lose, and a folder is left for the library
    // to report.
    if (target.exists && !target.isFolder && target.size != 0 && !mayBeZip(archive))
        return fail("zip", archive + " exists and is not a zip archive; it was left as it is (are the arguments "
                                     "swapped?)");

    // The first positional is the archive, so the patterns start at the second.
    const Filled filled = fill(lib, std::vector<std::string>(a.positional.begin() + 1, a.positional.end()),
                               a.has("--recursive"), archive);
    for (const std::string& note : filled.notes) printError("velmor zip: %s\n", note.c_str());
    for (const std::string& missing : filled.problems) printError("velmor zip: %s\n", missing.c_str());
    // One missing name stops the whole zip; otherwise the archive could be replaced by one that
    // silently lacks a file the user asked for.
    if (!filled.problems.empty()) return fail("zip", "nothing was written; name only files that exist");
    if (a.has("--newest-first")) lib.CVELMOR_UnChronoSort();
    // The size of the file set, printed in the summary of a new archive. An update prints the
    // library's sentence instead, since its archive can also hold entries that are not in the set.
    const int entries = lib.CVELMOR_getNbFiles();

    // Progress is drawn only when the error stream is a terminal, so a redirected log stays free
    // of it. The object is registered even with --quiet because its byte total is needed for the
    // summary.
    ZipProgressLine progress(!a.has("--quiet") && _isatty(_fileno(stderr)));
    // The library now holds the address of a local object. It is taken back right after the zip
    // call, with no return in between, so that no later call can report to a dead object.
    lib.CVELMOR_SetZipProgress(&ZipProgressLine::report, &progress);
    lib.CVELMOR_SetZipTest(a.has("--test") ? 1 : 0);
    // --sync is asked first because updating is true for both options. The mode is set on every
    // run, also for a plain zip.
    lib.CVELMOR_SetZipUpdate(a.has("--sync") ? VELMOR_ZIP_SYNC : updating ? VELMOR_ZIP_UPDATE : VELMOR_ZIP_NEW);
    // The outcome is not taken from this call but from the last status, which tells cancelled,
    // failed and partly stored apart.
    lib.CVELMOR_zipFile(archive.c_str());
    lib.CVELMOR_SetZipProgress(nullptr, nullptr);
    // Takes the progress line off the terminal before messages go to the same stream.
    progress.clear();

    std::string sentence;
    const int status = lastZipStatus(lib, sentence);
    if (status == VELMOR_ZIP_CANCELLED) return fail("zip", "cancelled; " + archive + " was left as it was");
    // For these two statuses the problem list names the bad entries, so it is printed before the
    // closing sentence. The consequence is empty because no archive is written and nothing is
    // stored.
    if (status == VELMOR_ZIP_TEST_FAILED) printProblems(lib, "zip", "");
    if (status == VELMOR_ZIP_DAMAGED_ARCHIVE) printProblems(lib, "zip", "");
    // Negative statuses mean that no archive was written. From here on one exists, though files
    // may have been stored only in part.
    if (status < 0) return fail("zip", "no archive was written to " + archive + ": " + sentence);
    printProblems(lib, "zip", "; what could be read of it is stored");
    // What an update copied, replaced, added and dropped, in the library's
    // words.
    if (updating) {
        print("%s: %s\n", archive.c_str(), sentence.c_str());
        // An archive that was written with problems still gives exit code 1, so that a script
        // notices the incomplete files.
        return status == VELMOR_ZIP_WRITTEN ? kDone : kFailed;
    }
    // The last call's total is the bytes stored (twice over with the test).
    const unsigned long long stored = progress.bytesTotal() / (a.has("--test") ? 2 : 1);
    // With --test each byte is counted once when packed and once when read back, so a total of
    // 2,000,000 is shown as 1,000,000.
    print("%s: %d %s, %llu bytes of files%s\n", archive.c_str(), entries, entries == 1 ? "entry" : "entries",
                stored, a.has("--test") ? ", read back whole" : "");
    return status == VELMOR_ZIP_WRITTEN ? kDone : kFailed;
}

// Follows the pattern of runZip: register the progress object, run, take it back, clear the line,
// then read the status.
int runTest(const Library& lib, const Arguments& a) {
    if (a.positional.size() != 1) return usage("test", "name one archive");
    const std::string archive = windowsPath(a.positional[0]);
    ZipProgressLine progress(!a.has("--quiet") && _isatty(_fileno(stderr)), "testing");
    lib.CVELMOR_SetZipProgress(&ZipProgressLine::report, &progress);
    const int whole = lib.CVELMOR_testZip(archive.c_str());
    lib.CVELMOR_SetZipProgress(nullptr, nullptr);
    progress.clear();
    std::string sentence;
    const int status = lastZipStatus(lib, sentence);
    // Asked before the result of the test, since a cancelled run says nothing about the archive
    // and must not be reported as damage.
    if (status == VELMOR_ZIP_CANCELLED) return fail("test", "cancelled; " + archive + " was not read to its end");
    if (!whole) {
        // Names each bad entry first; the library's sentence then closes the report.
        printProblems(lib, "test", "");
        return fail("test", archive + ": " + sentence);
    }
    print("%s: every entry reads back whole\n", archive.c_str());
    return kDone;
}

// Two commands in one: --list prints the entries and returns early, before any extraction setting
// is touched; otherwise the entries are extracted.
int runUnzip(const Library& lib, const Arguments& a) {
    if (a.positional.empty()) return usage("unzip", "name the archive");
    const std::string archive = windowsPath(a.positional[0]);
    std::string sentence;
    if (a.has("--list")) {
        // These options only matter when extracting, so together with --list they are refused
        // rather than ignored. The order is archive first, so a second positional would be a
        // pattern.
        if (a.positional.size() > 1 || a.has("--to") || a.has("--replace"))
            return usage("unzip", "--list takes the archive alone");
        const int count = lib.CVELMOR_listZip(archive.c_str());
        // Only a negative count is a failure. Zero is an archive without entries, which lists
        // nothing and succeeds.
        if (count < 0) {
            lastZipStatus(lib, sentence);
            return fail("unzip", archive + ": " + sentence);
        }
        printZipListing(lib, count, a.has("--json"));
        return kDone;
    }
    if (a.has("--json")) return usage("unzip", "--json goes with --list");
    // The library takes several patterns separated by "|", which no name it
    // extracts holds.
    std::string patterns;
    for (std::size_t i = 1; i < a.positional.size(); ++i) {
        if (!patterns.empty()) patterns += '|';
        patterns += a.positional[i];
    }
    const std::string folder = a.has("--to") ? windowsPath(a.value("--to")) : std::string(".");
    ZipProgressLine progress(!a.has("--quiet") && _isatty(_fileno(stderr)), "extracting");
    lib.CVELMOR_SetZipProgress(&ZipProgressLine::report, &progress);
    lib.CVELMOR_SetUnzipReplace(a.has("--replace") ? 1 : 0);
    // A null pattern stands for all entries, so it is passed when the user gave none.
    lib.CVELMOR_unzipFile(archive.c_str(), folder.c_str(), patterns.empty() ? nullptr : patterns.c_str());
    lib.CVELMOR_SetZipProgress(nullptr, nullptr);
    progress.clear();
    const int status = lastZipStatus(lib, sentence);
    // Printed whatever the status is, so refused entries are named even when the extraction as a
    // whole failed.
    printProblems(lib, "unzip", "");
    if (status < 0) return fail("unzip", archive + ": " + sentence);
    print("%s: %s\n", archive.c_str(), sentence.c_str());
    // Entries that were refused or kept back can leave a status that is neither negative nor
    // VELMOR_ZIP_WRITTEN; the sentence is printed as a normal result, but the exit code is 1.
    return status == VELMOR_ZIP_WRITTEN ? kDone : kFailed;
}

// The reason a sentence gives after its status's words, if any.
std::string reasonIn(const char* sentence) {
    // Cuts at the first colon followed by a space: "bad expression: near a: b" gives "near a: b".
    // A colon inside a prefixed name such as a:b does not count.
    const char* reason = std::strstr(sentence, ": ");
    return reason != nullptr ? std::string(reason + 2) : std::string();
}

// Why a query failed, in the words of the status the library kept for it
// and its sentence; asked is the expression of the failed step.
std::string whyQueryFailed(const Library& lib, const std::string& file, const std::string& asked, bool selectsNode) {
    // Has to run before another query, which would replace the kept status. selectsNode is true
    // for the --node step and false for the main expression, and only changes the wording.
    char sentence[256];
    const int status = lib.CVELMOR_XPathLastMessage(sentence, sizeof sentence);
    switch (status) {
    case XPATH_NO_MATCH: return selectsNode ? "no node matches " + asked : "no match for " + asked;
    case XPATH_BAD_EXPRESSION:
        return (selectsNode ? asked + " is not an XPath expression that selects nodes"
                            : asked + " is not a valid XPath 1.0 expression") +
               (reasonIn(sentence).empty() ? std::string() : ": " + reasonIn(sentence));
    case XPATH_UNBOUND_PREFIX: return asked + ": " + reasonIn(sentence);
    case XPATH_TOO_DEEP:
        return asked + " is nested too deeply: at most 1,023 levels, of which a parenthesis, a minus sign or a step "
                       "takes one, a call or a predicate two";
    // These five concern the file and not the expression, so they share one message that names the
    // file.
    case XPATH_NOT_WELL_FORMED:
    case XPATH_UNKNOWN_ENCODING:
    case XPATH_ENTITY_NOT_REPLACED:
    case XPATH_UNREADABLE:
    case VELMOR_XPATH_NOT_XML: return "cannot read " + file + " as XML: " + sentence;
    case XPATH_NO_MEMORY: return file + ": " + sentence;
    default: return sentence;
    }
}

// Namespaces, file, node and expression are handed over in this order because each step builds on
// the ones before. The first that fails ends the command.
int runXPath(const Library& lib, const Arguments& a) {
    if (a.positional.size() != 2) return usage("xpath", "name one XML file and one expression");
    const std::string file = windowsPath(a.positional[0]);
    const std::string& expression = a.positional[1];
    // Comes before both queries because the prefixes apply to --node as well as to the expression.
    if (a.has("--namespaces") && !lib.CVELMOR_XPathSetNamespaces(a.value("--namespaces").c_str())) {
        char sentence[256];
        lib.CVELMOR_XPathLastMessage(sentence, sizeof sentence);
        return fail("xpath", std::string("--namespaces: ") + sentence);
    }
    // The query calls below are given no file name, so the file has to be in the library's set
    // before them.
    lib.CVELMOR_add(file.c_str());
    const std::string* node = a.has("--node") ? &a.value("--node") : nullptr;
    // The library takes the string's address as an integer. It points into the parsed arguments,
    // which outlive every call here.
    if (node && !lib.CVELMOR_XPathSetNode(reinterpret_cast<intptr_t>(node->c_str()), 0))
        return fail("xpath", whyQueryFailed(lib, file, *node, true));
    std::vector<char> text(4096);
    // Repeats the query with a larger buffer until the result fits or fails for another reason.
    for (;;) {
        XPathStringResult result{text.data(), static_cast<uint32_t>(text.size()), 0};
        if (lib.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(expression.c_str()), reinterpret_cast<intptr_t>(&result),
                               0)) {
            print("%s\n", text.data());
            // A lossy result is still printed, but the command fails so that a script does not
            // take the question marks for real text.
            if (lib.CVELMOR_XPathLastStatus() != XPATH_LOSSY) return kDone;
            return fail("xpath", "the result holds characters the ANSI code page lacks; they are shown as ?");
        }
        // A length that does not fit marks a truncation: 10,000 in a buffer of 4,096 leads to one
        // of 10,001, the extra byte being for the NUL. Each repeat has a strictly larger buffer,
        // and any other failure leaves the loop here.
        if (result.length < text.size()) break;  // not a truncation
        text.resize(result.length + 1);
    }
    return fail("xpath", whyQueryFailed(lib, file, expression, false));
}

int runMkdirs(const Library& lib, const Arguments& a) {
    if (a.positional.empty()) return usage("mkdirs", "name at least one path");
    for (const std::string& arg : a.positional) {
        const std::string path = windowsPath(arg);
        // Stops at the first failure; folders made for earlier paths stay.
        if (!lib.CVELMOR_CreateDirectories(path.c_str())) return fail("mkdirs", lastFailure(lib));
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
            print("%s\n", buffer.data());
            return kDone;
        }
        // Only code 4 is answered with a larger buffer. From 260 the sizes go 1,040, 4,160, 16,640
        // and 66,560; the last is above the limit, so a fifth failure ends the command.
        if (code != 4 || buffer.size() > 65536) return fail("short", lastFailure(lib));
        buffer.resize(buffer.size() * 4);
    }
}

int runTouch(const Library& lib, const Arguments& a) {
    if (a.positional.size() != 1) return usage("touch", "name one file");
    const std::string path = windowsPath(a.positional[0]);
    // Read before the call, since afterwards a new file and an old one look alike.
    const bool existed = stateOf(path).exists;
    std::vector<char> shortPath(32768, '\0');
    const int made = lib.CVELMOR_CreateFile(path.c_str(), shortPath.data(), static_cast<unsigned long>(shortPath.size()));
    const FileState now = stateOf(path);
    // Judged by what is on disk and not by the return value, because the file can be there
    // although its short path could not be had.
    if (!now.exists || now.isFolder) return fail("touch", lastFailure(lib));
    const std::string what = existed ? path + " exists and was left as it is" : "created " + path;
    if (!made) return fail("touch", what + ", but its short path could not be had (" + lastFailure(lib) + ")");
    // The path and the remark go to different streams, so a script can capture the path alone.
    print("%s\n", shortPath.data());
    printError("velmor touch: %s\n", what.c_str());
    return kDone;
}

int runCopy(const Library& lib, const Arguments& a) {
    if (a.positional.size() != 2) return usage("copy", "name the source and the target");
    const std::string source = windowsPath(a.positional[0]);
    const std::string target = windowsPath(a.positional[1]);
    if (!lib.CVELMOR_copy(source.c_str(), target.c_str())) return fail("copy", lastFailure(lib));
    return kDone;
}

int runOpen(const Library& lib, const Arguments& a) {
    if (a.positional.empty() || a.positional.size() > 2) return usage("open", "name one file and its parameters");
    const std::string file = windowsPath(a.positional[0]);
    // All parameters travel in one string, so several have to be quoted as a single argument. Null
    // is passed when none were given.
    const char* parameters = a.positional.size() == 2 ? a.positional[1].c_str() : nullptr;
    // 0 and 1 are the values of SW_HIDE and SW_SHOWNORMAL.
    if (!lib.CVELMOR_ShellExecute(file.c_str(), parameters, a.has("--hidden") ? 0 : 1))
        return fail("open", lastFailure(lib));
    return kDone;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its entries.
const std::vector<Command>& commands() {
    // An entry holds name, synopsis, help text, flags, options with a value, and the run function.
    // An option missing from both lists is rejected by parse as unknown; --help needs no listing
    // because parse accepts it everywhere. The order here is the order in the general help.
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
        {"zip", "zip ARCHIVE PATTERN... [--newest-first] [--recursive] [--update | --sync] [--test] [--quiet]",
         "Fills the file set and packs it into a new zip archive (an existing one is replaced only\n"
         "when the new one is complete), each entry named by its path without the drive.\n"
         "--recursive also packs the folders below; --update keeps the entries of the archive there,\n"
         "replacing those whose files changed and adding new files; --sync makes it hold exactly the\n"
         "files, dropping the other entries (both copy unchanged entries as they are); --test reads the\n"
         "new archive back before it replaces the old one. Shows progress on a terminal unless --quiet;\n"
         "Ctrl-C cancels.",
         {"--newest-first", "--recursive", "--update", "--sync", "--test", "--quiet"}, {}, runZip},
        {"test", "test ARCHIVE [--quiet]",
         "Reads every entry of a zip archive back and checks its size and CRC; names each bad one.\n"
         "Shows progress on a terminal unless --quiet; Ctrl-C cancels.",
         {"--quiet"}, {}, runTest},
        {"unzip", "unzip ARCHIVE [--to FOLDER] [--replace] [--quiet] [PATTERN...] | unzip ARCHIVE --list [--json]",
         "Extracts the entries of a zip archive into FOLDER (the current folder when not given), made\n"
         "when missing. PATTERN chooses entries by name, with * and ? (\"logs/*.txt\"); without one, all.\n"
         "An existing file is kept unless --replace. Entries that would land outside FOLDER, names\n"
         "Windows cannot hold, links, damaged and encrypted entries are refused and named; the rest\n"
         "is extracted. Each file takes its name only when whole. Shows progress on a terminal\n"
         "unless --quiet; Ctrl-C cancels. --list prints each entry's index, date, size and name\n"
         "instead (--json: one object a line).",
         {"--replace", "--list", "--json", "--quiet"}, {"--to"}, runUnzip},
        {"xpath", "xpath FILE EXPR [--node NODE] [--namespaces DECLARATIONS]",
         "Prints the string value of the XPath 1.0 expression EXPR in the XML file FILE. With --node,\n"
         "EXPR is evaluated relative to the first node that NODE selects. --namespaces binds prefixes\n"
         "for both (\"xmlns:a='urn:a' xmlns:b='urn:b'\"): names are then tested by namespace.",
         {}, {"--node", "--namespaces"}, runXPath},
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
    print("velmor: file services of VELMOR.dll from the command line\n\n"
                "usage: velmor [--trace] COMMAND [OPTIONS] [--] [ARGUMENTS]\n\n");
    // Printed from the table, so a new command appears here without further change.
    for (const Command& c : commands()) print("  %s\n", c.synopsis);
    print("\n  --trace   shows the library's trace lines on standard error\n"
                "  --help    this text; velmor COMMAND --help tells more of one command\n"
                "  --        ends the options: what follows is a name even if it begins with --\n\n"
                "Exit codes: 0 done, 1 the operation failed, 2 usage error.\n");
}
