/*
 * Copies files, creates missing ones, gives short 8.3 paths and opens files through the shell,
 * answering a refusal with a velmor::Failure that pairs a system error code with a sentence naming
 * the paths. Each operation turns down null, empty or unusable arguments before it touches
 * anything, then makes its system calls and words the error they leave. That error is the thread's
 * last error, so it has to be read before another system call replaces it. The short path takes
 * two steps for its caller: shortPathName returns a count, and shortNameStatus reads that count
 * against the same buffer length.
 */
#include "utils/FileUtils.h"

#include <shellapi.h>

#include <cstdint>
#include <cstring>

#include "base/CodePage.h"
#include "base/ExactPath.h"
#include "base/PathLevels.h"
#include "base/PendingFile.h"
#include "base/ReservedNames.h"
#include "base/Resource.h"

namespace {

constexpr std::size_t kLongestCommandLine = 32767;
// Starts at the verb because each message puts its own subject in front, such as "the target " or
// "its name ".
constexpr char kReservedWords[] =
    "is a name Windows reserves (a device such as NUL, CON, COM1 or LPT1, or a name ending in a dot or a space)";

bool isEmpty(const char* path) { return path == nullptr || *path == '\0'; }

// ---- copy -------------------------------------------------------------------------

// Why the source cannot be copied, before anything is written.
velmor::Failure sourceProblem(const std::string& source, const std::string& what) {
    const std::wstring wide = velmor::hostPath(source);
    // A pipe or a device would give endless or no data; opened without
    // access, a pipe is not waited on (the system's attributes of one are
    // an error).
    const velmor::UniqueFileHandle file(::CreateFileW(wide.c_str(), 0,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A handle that did not open decides nothing here; the attributes below tell why. Backup
    // semantics let a folder open as well, and it counts as a disk file, so it gets past this test
    // and is refused further down with its own sentence.
    if (file && ::GetFileType(file.get()) != FILE_TYPE_DISK)
        return {ERROR_INVALID_FUNCTION, what + ": the source " + source + " is not a regular file (a pipe or a device)"};
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {error, what + ": the source " + source + " does not exist"};
        return velmor::failureOf(error, what);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {ERROR_ACCESS_DENIED, what + ": the source " + source + " is a folder, not a file"};
    return {};
}

// The failure of a step that wrote beside the target, or put the copy in
// its place.
velmor::Failure writeProblem(DWORD error, const std::string& source, const std::string& target,
                             const std::string& what) {
    // Runs only after sourceProblem has found the source. A missing file is therefore taken as a
    // source that vanished since, and a missing path as the target's folder. A sharing or lock
    // error does not say which of the two files is held, so that sentence names both.
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return {error, what + ": the source " + source + " no longer exists"};
    case ERROR_PATH_NOT_FOUND: return {error, what + ": the folder of " + target + " does not exist"};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return {error, what + ": another program holds " + source + " or " + target + " open"};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return {error, what + ": the disk that holds " + target + " is full; " + target + " is as it was"};
    default: return velmor::failureOf(error, what);
    }
}

}  // namespace

// The checks go from the arguments to the target, then to the source, and only then is anything
// written. When both ends are bad the target's reason is the one told: copying a missing file onto
// a folder answers "the target is a folder".
velmor::Failure copyFile(const char* existing, const char* target) {
    if (isEmpty(existing) || isEmpty(target))
        return {ERROR_INVALID_PARAMETER, "cannot copy: the source or the target path is null or empty"};
    const std::string source = existing;
    const std::string to = target;
    const std::string what = "cannot copy " + source + " to " + to;
    if (velmor::endsInReservedName(to)) return {ERROR_INVALID_NAME, what + ": the target " + kReservedWords};
    if (velmor::holdsTooLongLevel(velmor::hostPath(to)))
        return {ERROR_FILENAME_EXCED_RANGE, what + ": a level of the target is longer than the " +
                                                std::to_string(velmor::kLongestLevel) + " characters a name may hold"};
    // Asked before the copy so that a target which cannot be replaced is refused without writing
    // its contents out first. The answer can be outdated by the time of the commit, which is why
    // the commit's own errors are still examined.
    switch (velmor::refusalOf(to)) {
    case velmor::TargetRefusal::Folder: return {ERROR_ACCESS_DENIED, what + ": the target is a folder"};
    case velmor::TargetRefusal::ReadOnly: return {ERROR_ACCESS_DENIED, what + ": the target is read-only"};
    case velmor::TargetRefusal::InUse:
        return {ERROR_SHARING_VIOLATION, what + ": another program holds the target open"};
    case velmor::TargetRefusal::None: break;
    }
    velmor::Failure failure = sourceProblem(source, what);
    if (failure.failed()) return failure;
    // The copy goes beside the target and takes its place only when whole: a
    // full disk or a vanished source leaves the old target as it was.
    velmor::PendingFile pending(to);
    if (!pending.isCreated()) return writeProblem(pending.error(), source, to, what);
    // FALSE lets CopyFileW write over a file that already stands at the pending path; the real
    // target is not touched by this call.
    if (!::CopyFileW(velmor::hostPath(source).c_str(), velmor::exactPath(pending.path()).c_str(), FALSE))
        return writeProblem(::GetLastError(), source, to, what);
    if (!pending.commit()) {
        const DWORD error = pending.error();
        // A folder or a read-only target was already turned down above, so a denial at this point
        // is put down to a program that opened the target since then.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
            return {error, what + ": another program holds the target open; it is as it was"};
        return writeProblem(error, source, to, what);
    }
    return {};
}

// Tries to open the file for reading first: if that works the file is there and nothing is
// changed. Otherwise a new, empty file is made, but only when the name has no attributes at all,
// so an existing file that is locked or unreadable is reported and never overwritten.
velmor::Failure createFileIfMissing(const char* path) {
    if (isEmpty(path)) return {ERROR_INVALID_PARAMETER, "cannot create a file: the path is null or empty"};
    const std::string name = path;
    const std::string what = "cannot create " + name;
    if (velmor::endsInReservedName(name)) return {ERROR_INVALID_NAME, what + ": its name " + kReservedWords};
    // As the run-time library opens a name, or exactly in the UTF-8 mode.
    const std::wstring wide = velmor::hostPath(name);
    const velmor::UniqueFileHandle readable(::CreateFileW(wide.c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!readable) {
        // Kept before the attributes are asked for, since that call may replace the last error,
        // and the reason the open failed is the one to report.
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {ERROR_ACCESS_DENIED, what + ": it is a folder"};
            return velmor::failureOf(error, what + ": it exists but cannot be read, and was left as it is");
        }
        // Exclusive: a file that appeared meanwhile keeps its contents.
        const velmor::UniqueFileHandle created(
            ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // A file that appears between the two opens makes CREATE_NEW fail, and that is returned as
        // a failure, not as success.
        if (!created) {
            const DWORD createError = ::GetLastError();
            if (createError == ERROR_PATH_NOT_FOUND) return {createError, what + ": its folder does not exist"};
            return velmor::failureOf(createError, what);
        }
    }
    return {};
}

namespace {

// The short form of longPath, in UTF-8: every level that has an 8.3 name by it.
velmor::Failure shortPathOf(const std::string& longPath, std::string& shortPath) {
    const std::string what = "cannot give the short path of " + longPath;
    const std::wstring path = velmor::hostPath(longPath);
    std::wstring result = velmor::shortForm(path);
    if (result.empty()) {
        // Read straight after shortForm, whose empty result carries no reason of its own.
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {error, what + ": it does not exist"};
        return velmor::failureOf(error, what);
    }
    // A plain path asked in its exact form is given back plain.
    const bool exactAsked = path.compare(0, 4, L"\\\\?\\") == 0 && longPath.compare(0, 4, "\\\\?\\") != 0;
    if (exactAsked && result.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        result.replace(0, 8, L"\\\\");
    } else if (exactAsked && result.compare(0, 4, L"\\\\?\\") == 0) {
        result.erase(0, 4);
    }
    if (!velmor::heldWhole(result.c_str(), velmor::hostCodePage(), shortPath))
        return {ERROR_NO_UNICODE_TRANSLATION,
                what + ": a level without a short name has characters the host's code page lacks"};
    return {};
}

}  // namespace

// Returns the length without the NUL on success, the size needed with the NUL when the buffer is
// too small, and 0 on other failures. For C:\PROGRA~1, 11 characters, needed is 12: a buffer of 12
// is filled and 11 returned, while a buffer of 11 is left untouched and 12 returned.
DWORD shortPathName(const char* longPath, char* shortPath, DWORD length, velmor::Failure& failure) {
    failure = velmor::Failure();
    if (longPath == nullptr || shortPath == nullptr) {
        failure = {ERROR_INVALID_PARAMETER, "cannot give a short path: the path or the buffer is null"};
        return 0;
    }
    std::string shortUtf8;
    failure = shortPathOf(longPath, shortUtf8);
    if (failure.failed()) return 0;
    // Converted before measuring, because the buffer must hold the host's bytes and their number
    // can differ from that of the UTF-8 form.
    const std::string text = velmor::toHost(shortUtf8);
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (needed > length) {
        failure = {ERROR_INSUFFICIENT_BUFFER, std::string("cannot give the short path of ") + longPath + ": it takes " +
                                                  std::to_string(needed) + " bytes with its NUL, and the buffer holds " +
                                                  std::to_string(length)};
        return needed;
    }
    std::memcpy(shortPath, text.c_str(), needed);
    return needed - 1;
}

const char* describe(ShortNameStatus status) {
    switch (status) {
    case ShortNameStatus::Converted: return "converted";
    case ShortNameStatus::NullArgument: return "function paramters error";
    case ShortNameStatus::ConversionFailed: return "conversion error";
    case ShortNameStatus::BufferTooSmall: return "output buffer is too small";
    }
    // Reached only by a value outside the enumeration, for instance one cast from an integer.
    return "unknown status";
}

// Expects the length that was given to shortPathName. Success gives at most length - 1 and a short
// buffer at least length + 1, so the two cannot be confused. Null arguments also give 0 there and
// so read as ConversionFailed here.
ShortNameStatus shortNameStatus(DWORD result, DWORD length) {
    if (result == 0) return ShortNameStatus::ConversionFailed;
    if (result > length) return ShortNameStatus::BufferTooSmall;
    return ShortNameStatus::Converted;
}

namespace {

// The system error that stands for one of the shell's own codes (32 or less).
DWORD shellError(std::intptr_t code) {
    // The shell's numbers agree with the system's only in part, so they cannot be passed on as
    // they are: SE_ERR_SHARE is 26 while ERROR_SHARING_VIOLATION is 32, and 32 from the shell
    // means a DLL was not found. Likewise 0 means lack of memory here but success as a system
    // error.
    switch (code) {
    case 0:
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
    case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace

velmor::Failure shellExecute(const char* file, const char* parameters, int show) {
    if (isEmpty(file)) return {ERROR_INVALID_PARAMETER, "cannot open a file: the path is null or empty"};
    // The shell takes a file of fewer than MAX_PATH characters and a command
    // line of at most 32,767; a longer one is refused as a file that cannot
    // be found would be (some shells end the process on it).
    const std::wstring wideFile = velmor::utf8ToWide(file);
    // The limit counts the closing NUL, so 259 characters pass and 260 are refused.
    if (wideFile.size() >= MAX_PATH)
        return {ERROR_FILENAME_EXCED_RANGE, "cannot open a file of 260 characters or more: the shell takes fewer"};
    const std::string what = std::string("cannot open ") + file;
    const std::wstring wideParameters = parameters != nullptr ? velmor::utf8ToWide(parameters) : std::wstring();
    // With a file of 20 characters, the parameters may take up to 32,744.
    if (wideParameters.size() + wideFile.size() + 3 > kLongestCommandLine)
        return {ERROR_FILENAME_EXCED_RANGE, what + ": its parameters make a command line longer than 32,767 characters"};
    // The null verb asks for the file type's default action, and the null folder leaves the
    // current directory in force. Null parameters are passed on as null, not as an empty string.
    const HINSTANCE result = ::ShellExecuteW(nullptr, nullptr, wideFile.c_str(),
                                             parameters != nullptr ? wideParameters.c_str() : nullptr, nullptr,
                                             show ? SW_SHOW : SW_HIDE);
    // Values above 32 mean success; the value is an int in a handle's clothes.
    const std::intptr_t code = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(result));
    if (code > 32) return {};
    const DWORD error = shellError(code);
    // Works on the translated code, so a missing file and a missing folder share one sentence
    // while the code returned still tells them apart.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return {error, what + ": it does not exist"};
    case ERROR_NO_ASSOCIATION: return {error, what + ": no program is set to open files of its kind"};
    default: return velmor::failureOf(error, what);
    }
}
