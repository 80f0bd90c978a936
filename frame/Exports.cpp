// The exported functions: each writes its trace line and forwards.
#include "frame/VELMOR.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <type_traits>

#include "base/CodePage.h"
#include "base/HostBuffer.h"
#include "base/Trace.h"
#include "fileset/CFile.h"
#include "frame/Module.h"
#include "frame/ThreadFailures.h"
#include "frame/VELMORExports.h"
#include "utils/CreateDirectories.h"
#include "utils/FileUtils.h"
#include "zip/ZipProgress.h"

using velmor::HostText;
using velmor::trace;

namespace {

// An export's trace line, written unless the host switched them off.
struct TraceLine {
    explicit TraceLine(const char* text) {
        // Only these opening lines obey the switch; failure lines call trace directly and are
        // written with VELMOR_TRACE=0 too.
        if (velmor::exportsTrace()) trace(text);
    }
};

// An export's first steps: its trace line, then the text mode it takes and
// gives text in until it returns. No lock: the state each export meets
// guards itself.
class ExportCall {
public:
    explicit ExportCall(const char* traceLine) : m_line(traceLine) {}

private:
    // Members are built in the order they are declared, so the trace line goes out before the text
    // mode is taken. Swapping the two would swap those steps.
    TraceLine m_line;
    // Held until the export returns, so what onFailure records after an exception is still made in
    // this call's text mode.
    velmor::TextModeOfCall m_textMode;
};

// ---- no exception leaves an export ----------------------------------------------

void traceFailure(const char* name, const char* cause, const char* kept) noexcept {
    // A buffer on the stack, because this runs after an allocation failed and must not need
    // another. snprintf cuts a longer line to 511 characters and still ends it with a NUL; the
    // newline is then lost with the tail.
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s; %s\n", name, cause, kept);
    trace(line);
}

// Runs an export's work. A C++ exception never reaches the host, whose
// runtime could not catch it: one that ends the work ends here, with a trace
// line, and onFailure records what the export reports (out of memory, where
// it has a status). The export then gives failed.
template <typename Result, typename Work, typename OnFailure>
Result shielded(const char* name, const char* kept, Result failed, Work work, OnFailure onFailure) noexcept {
    // On success the result of work goes straight back and onFailure is not run. Result is deduced
    // from failed alone, so the type of that argument decides what the value of work is converted
    // to.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one to be reached.
        traceFailure(name, "out of memory", kept);
    } catch (const std::exception& error) {
        traceFailure(name, error.what(), kept);
    } catch (...) {
        traceFailure(name, "an unknown exception", kept);
    }
    // onFailure can throw as well: it may build a string, or call getInstance, which allocates
    // when the set has yet to be made. This function is noexcept, so without a second try such an
    // exception would end the host's process.
    try {
        onFailure();
    } catch (...) {
        traceFailure(name, "its outcome could not be recorded either", kept);
    }
    return failed;
}

// The work of an export that gives nothing, as shielded takes it.
struct NoValue {};
// Needed because shielded takes failed by value, and a parameter cannot be void. The lambda holds
// work by reference, so work must outlive it; in the callers here it is their own parameter, which
// lives until shielded has returned.
template <typename Work>
auto givingNoValue(Work& work) {
    return [&work] {
        work();
        return NoValue{};
    };
}

// For exports that return nothing. onFailure is empty, so the host gets no sign of an exception
// but the trace line.
template <typename Work>
void shieldedSet(const char* name, Work work) noexcept {
    shielded(name, "the set and the XPath cursor are as they were", NoValue{}, givingNoValue(work), [] {});
}

// The caller picks a failed value that its export's answers leave free: 0 where that already means
// nothing there, -1 where 0 is a real answer, as for the size of an empty file.
template <typename Result, typename Work>
Result shieldedRead(const char* name, Result failed, Work work) noexcept {
    return shielded(name, "nothing was written", failed, work, [] {});
}

// The utilities report through the thread's last failure.
template <typename Result, typename Work>
Result shieldedUtility(const char* name, Result failed, Work work) noexcept {
    // Whatever exception ended the work, the thread's last failure becomes
    // ERROR_NOT_ENOUGH_MEMORY, since shielded hands onFailure no cause. name is captured by value
    // and is used only while this call runs.
    return shielded(name, "nothing was changed", failed, work, [name] {
        velmor::recordOutcome({ERROR_NOT_ENOUGH_MEMORY, std::string(name) + " ran out of memory; nothing was changed"});
    });
}

// Returns nothing itself. An export with a result keeps it in a local variable that work assigns,
// so after an exception the variable still holds its starting value, which must therefore be a
// failure code.
template <typename Work>
void shieldedZip(const char* name, velmor::ZipOperation operation, Work work) noexcept {
    // operation is passed on so that the status recorded for the thread belongs to the kind of
    // call that failed.
    shielded(name, "no archive took the target's place", NoValue{}, givingNoValue(work),
             [operation] { getInstance()->zipRanOutOfMemory(operation); });
}

// 0 is the failure answer of the XPath calls; the cause is recorded apart, through
// xpathRanOutOfMemory, for CVELMOR_XPathLastStatus.
template <typename Work>
int shieldedXPath(const char* name, Work work) noexcept {
    return shielded(name, "the set is as it was", 0, work, [] { getInstance()->xpathRanOutOfMemory(); });
}

// CVELMOR_GetShortPathName's line and work. ConvertLongNameIntoShortName and
// CreateFile end with it: the host sees its line after theirs, and their
// call's text mode holds for it too.
unsigned long givenShortPath(const char* longPath, char* shortPath, unsigned long length) {
    const TraceLine line("In CVELMOR_GetShortPathName\n");
    // 0ul and not 0: with a plain 0, Result would be int and the length would pass through int on
    // its way out. When this runs inside another export's work, an exception ends here, and the
    // outer work goes on with 0.
    return shieldedUtility("CVELMOR_GetShortPathName", 0ul, [&] {
        velmor::Failure failure;
        const unsigned long result = shortPathName(HostText(longPath).c_str(), shortPath, length, failure);
        // Recorded after a success too, since that is what replaces an older failure of this
        // thread.
        velmor::recordOutcome(failure);
        return result;
    });
}

}  // namespace

// The export list and the declarations must agree on every signature.
#define VELMOR_CHECK_SIGNATURE(name, ordinal, result, parameters)                                   \
    static_assert(std::is_same_v<decltype(&CVELMOR_##name), result(VELMOR_CALL*) parameters> &&      \
                      std::is_same_v<PFN_CVELMOR_##name, result(VELMOR_CALL*) parameters>,           \
                  "CVELMOR_" #name " differs from its line in the export list");
// Each line of the list becomes one assert over two types: the declared function's and its PFN_
// typedef, to which hosts cast what GetProcAddress returns. Changing a signature means changing
// all three places, or the build stops here.
VELMOR_EXPORT_LIST(VELMOR_CHECK_SIGNATURE)
#undef VELMOR_CHECK_SIGNATURE
static_assert(std::is_same_v<VELMOR_ZIP_PROGRESS, velmor::ZipProgressFunction>,
              "the progress callback's type differs from the zip layer's");

extern "C" {

void VELMOR_CALL CVELMOR_add(const char* path) {
    const ExportCall call("In CVELMOR_add\n");
    shieldedSet("CVELMOR_add", [&] {
        // getInstance is called inside the work because the first call makes the set and may
        // throw. The HostText is a temporary that lives until add returns, so add must not keep
        // the pointer. The exports below follow the same pattern.
        getInstance()->add(HostText(path).c_str());
    });
}

void VELMOR_CALL CVELMOR_find(const char* pattern) {
    const ExportCall call("In CVELMOR_find\n");
    shieldedSet("CVELMOR_find", [&] {
        getInstance()->find(HostText(pattern).c_str());
    });
}

int VELMOR_CALL CVELMOR_copy(const char* existing, const char* target) {
    const ExportCall call("In CVELMOR_copy\n");
    return shieldedUtility("CVELMOR_copy", 0, [&] {
        // recordOutcome stores the result for this thread, success or failure, and returns true
        // only for a success, which becomes the host's 1.
        return velmor::recordOutcome(copyFile(HostText(existing).c_str(), HostText(target).c_str())) ? 1 : 0;
    });
}

void VELMOR_CALL CVELMOR_explorer(const char* filter, const char* initialDir) {
    const ExportCall call("In CVELMOR_explorer\n");
    shieldedSet("CVELMOR_explorer", [&] {
        // filter goes on as it came, because it is a list with NULs inside: read as ordinary text,
        // Text NUL *.txt NUL NUL would end after Text and lose its pattern.
        getInstance()->explorer(filter, HostText(initialDir).c_str());
    });
}

void VELMOR_CALL CVELMOR_clearFiles(void) {
    const ExportCall call("In CVELMOR_clearFiles\n");
    shieldedSet("CVELMOR_clearFiles", [&] {
        getInstance()->clearFiles();
    });
}

void VELMOR_CALL CVELMOR_UnChronoSort(void) {
    const ExportCall call("In CVELMOR_UnChronoSort\n");
    shieldedSet("CVELMOR_UnChronoSort", [&] {
        getInstance()->UnChronoSort();
    });
}

void VELMOR_CALL CVELMOR_zipFile(const char* archivePath) {
    const ExportCall call("In CVELMOR_zipFile\n");
    shieldedZip("CVELMOR_zipFile", velmor::ZipOperation::Zip, [&] {
        getInstance()->zipFile(HostText(archivePath).c_str());
    });
}

int VELMOR_CALL CVELMOR_getNbFiles(void) {
    const ExportCall call("In CVELMOR_getNbFiles\n");
    return shieldedRead("CVELMOR_getNbFiles", 0, [&] {
        // Even a plain read makes the set when there is none yet.
        return getInstance()->getNbFiles();
    });
}

void VELMOR_CALL CVELMOR_getFullName(char* buffer, int index) {
    const ExportCall call("In CVELMOR_getFullName\n");
    shieldedSet("CVELMOR_getFullName", [&] {
        // Changes nothing in the set, but has no result to give, so it takes the shield of the
        // exports that return nothing.
        getInstance()->getFullName(buffer, index);
    });
}

void VELMOR_CALL CVELMOR_getDate(char* buffer, int index) {
    const ExportCall call("In CVELMOR_getDate\n");
    shieldedSet("CVELMOR_getDate", [&] {
        getInstance()->getDate(buffer, index);
    });
}

int VELMOR_CALL CVELMOR_getSize(int index) {
    const ExportCall call("In CVELMOR_getSize\n");
    return shieldedRead("CVELMOR_getSize", 0, [&] {
        return getInstance()->getSize(index);
    });
}

// The exports' pointer-sized values are what XMLParser.dll takes: the
// expression and the host's result record.
int VELMOR_CALL CVELMOR_XPathGetString(intptr_t a, intptr_t b, int index) {
    const ExportCall call("In CVELMOR_XPathGetString\n");
    return shieldedXPath("CVELMOR_XPathGetString", [&] {
        // Both integers are turned back into the host's pointers. The expression is passed on as
        // the host's own bytes, without the HostText that the namespace declarations below go
        // through.
        const auto* expression = reinterpret_cast<const char*>(a);
        auto* result = reinterpret_cast<XPathStringResult*>(b);
        return getInstance()->XPathGetString(expression, result, index);
    });
}

int VELMOR_CALL CVELMOR_XPathSetNode(intptr_t a, int index) {
    const ExportCall call("In CVELMOR_XPathSetNode\n");
    return shieldedXPath("CVELMOR_XPathSetNode", [&] {
        const auto* expression = reinterpret_cast<const char*>(a);
        return getInstance()->XPathSetNode(expression, index);
    });
}

int VELMOR_CALL CVELMOR_XPathSetNamespaces(const char* declarations) {
    const ExportCall call("In CVELMOR_XPathSetNamespaces\n");
    return shieldedXPath("CVELMOR_XPathSetNamespaces", [&] {
        return getInstance()->XPathSetNamespaces(HostText(declarations).c_str());
    });
}

int VELMOR_CALL CVELMOR_XPathLastStatus(void) {
    const ExportCall call("In CVELMOR_XPathLastStatus\n");
    return shieldedRead("CVELMOR_XPathLastStatus", 0, [&] {
        return getInstance()->XPathLastStatus();
    });
}

unsigned long VELMOR_CALL CVELMOR_GetShortPathName(const char* longPath, char* shortPath,
                                                   unsigned long length) {
    // Only the text mode is taken here, not an ExportCall, because givenShortPath writes this
    // export's trace line itself and the host would see it twice.
    const velmor::TextModeOfCall textMode;
    return givenShortPath(longPath, shortPath, length);
}

int VELMOR_CALL CVELMOR_ConvertLongNameIntoShortName(const char* longPath, char* shortPath,
                                                     unsigned long length) {
    const ExportCall call("In CVELMOR_ConvertLongNameIntoShortName\n");
    // The failed value has to be a failure status: 0 would tell the host that the name was
    // converted.
    return shieldedUtility("CVELMOR_ConvertLongNameIntoShortName", static_cast<int>(ShortNameStatus::ConversionFailed), [&] {
        ShortNameStatus status = ShortNameStatus::NullArgument;
        if (longPath == nullptr || shortPath == nullptr) {
            velmor::Failure failure;
            // Called for the Failure it fills in; its result is dropped and status stays
            // NullArgument. Going round givenShortPath keeps the trace line of
            // CVELMOR_GetShortPathName out of this case.
            shortPathName(longPath, shortPath, length, failure);
            velmor::recordOutcome(failure);
        } else {
            // length goes along because the result alone is ambiguous. For a short path of 20
            // characters, a buffer of 64 gives 20, the length written, while a buffer of 10 gives
            // 21, the size needed. givenShortPath has already recorded the outcome, so it is not
            // recorded again here.
            status = shortNameStatus(givenShortPath(longPath, shortPath, length), length);
        }
        // Written through trace itself, so the reason appears even when the exports' opening lines
        // are switched off.
        if (status != ShortNameStatus::Converted) trace((std::string(describe(status)) + "\n").c_str());
        return static_cast<int>(status);
    });
}

int VELMOR_CALL CVELMOR_ShellExecute(const char* file, const char* parameters, int show) {
    const ExportCall call("In CVELMOR_ShellExecute\n");
    return shieldedUtility("CVELMOR_ShellExecute", 0, [&] {
        return velmor::recordOutcome(shellExecute(HostText(file).c_str(), HostText(parameters).c_str(), show)) ? 1 : 0;
    });
}

int VELMOR_CALL CVELMOR_CreateDirectories(const char* path) {
    const ExportCall call("In CVELMOR_CreateDirectories\n");
    return shieldedUtility("CVELMOR_CreateDirectories", 0, [&] {
        return velmor::recordOutcome(createDirectories(HostText(path).text())) ? 1 : 0;
    });
}

int VELMOR_CALL CVELMOR_CreateFile(const char* path, char* shortPath, unsigned long length) {
    const ExportCall call("In CVELMOR_CreateFile\n");
    return shieldedUtility("CVELMOR_CreateFile", 0, [&] {
        // Returning at once keeps the cause of the failed creation as the thread's last failure.
        // After a success, givenShortPath records its own outcome over this one, so
        // CVELMOR_LastFailure tells of whichever step failed.
        if (!velmor::recordOutcome(createFileIfMissing(HostText(path).c_str()))) return 0;
        // A 0 from this step does not mean that there is no file: one created just before stays on
        // the disk when its short path does not fit or cannot be found.
        return shortNameStatus(givenShortPath(path, shortPath, length), length) == ShortNameStatus::Converted
                   ? 1
                   : 0;
    });
}

int VELMOR_CALL CVELMOR_ZipLastStatus(char* message, int size) {
    const ExportCall call("In CVELMOR_ZipLastStatus\n");
    return shieldedRead("CVELMOR_ZipLastStatus", 0, [&] {
        return getInstance()->ZipLastStatus(message, size);
    });
}

int VELMOR_CALL CVELMOR_ZipLastProblemCount(void) {
    const ExportCall call("In CVELMOR_ZipLastProblemCount\n");
    return shieldedRead("CVELMOR_ZipLastProblemCount", 0, [&] {
        return getInstance()->ZipLastProblemCount();
    });
}

int VELMOR_CALL CVELMOR_ZipLastProblem(int index, char* path, int size) {
    const ExportCall call("In CVELMOR_ZipLastProblem\n");
    return shieldedRead("CVELMOR_ZipLastProblem", 0, [&] {
        return getInstance()->ZipLastProblem(index, path, size);
    });
}

void VELMOR_CALL CVELMOR_SetZipProgress(VELMOR_ZIP_PROGRESS callback, void* context) {
    const ExportCall call("In CVELMOR_SetZipProgress\n");
    shieldedSet("CVELMOR_SetZipProgress", [&] {
        getInstance()->SetZipProgress(callback, context);
    });
}

long long VELMOR_CALL CVELMOR_getSize64(int index) {
    const ExportCall call("In CVELMOR_getSize64\n");
    // The LL matters: with a plain -1, Result would be int, and a file of 3 GiB (3221225472 bytes)
    // would come back as -1073741824.
    return shieldedRead("CVELMOR_getSize64", -1LL, [&] {
        return getInstance()->getSize64(index);
    });
}

int VELMOR_CALL CVELMOR_testZip(const char* archivePath) {
    const ExportCall call("In CVELMOR_testZip\n");
    // Stays 0, not whole, when an exception ends the test before the assignment.
    int result = 0;
    shieldedZip("CVELMOR_testZip", velmor::ZipOperation::Test, [&] {
        result = getInstance()->testZip(HostText(archivePath).c_str());
    });
    return result;
}

void VELMOR_CALL CVELMOR_SetZipTest(int enabled) {
    const ExportCall call("In CVELMOR_SetZipTest\n");
    shieldedSet("CVELMOR_SetZipTest", [&] {
        getInstance()->SetZipTest(enabled);
    });
}

int VELMOR_CALL CVELMOR_XPathLastMessage(char* message, int size) {
    const ExportCall call("In CVELMOR_XPathLastMessage\n");
    return shieldedRead("CVELMOR_XPathLastMessage", 0, [&] {
        return getInstance()->XPathLastMessage(message, size);
    });
}

int VELMOR_CALL CVELMOR_LastFailure(char* message, int size) {
    const ExportCall call("In CVELMOR_LastFailure\n");
    return shieldedRead("CVELMOR_LastFailure", 0, [&] {
        // The failures are kept apart from the file set, so asking for one does not make the set.
        return velmor::lastFailure(message, size);
    });
}

int VELMOR_CALL CVELMOR_SetTextCodePage(unsigned codePage) {
    const ExportCall call("In CVELMOR_SetTextCodePage\n");
    return shieldedRead("CVELMOR_SetTextCodePage", 0, [&] {
        // ExportCall took this call's own text mode before the change, so the new code page counts
        // from the next call on.
        return velmor::setTextCodePage(codePage) ? 1 : 0;
    });
}

int VELMOR_CALL CVELMOR_getFullNameSized(int index, char* buffer, int size) {
    const ExportCall call("In CVELMOR_getFullNameSized\n");
    // -1 and not 0, which would read as a name of length 0.
    return shieldedRead("CVELMOR_getFullNameSized", -1, [&] {
        return getInstance()->getFullNameSized(index, buffer, size);
    });
}

int VELMOR_CALL CVELMOR_FindLastSkipped(void) {
    const ExportCall call("In CVELMOR_FindLastSkipped\n");
    return shieldedRead("CVELMOR_FindLastSkipped", 0, [&] {
        return getInstance()->FindLastSkipped();
    });
}

int VELMOR_CALL CVELMOR_listZip(const char* archivePath) {
    const ExportCall call("In CVELMOR_listZip\n");
    // Starts as a failure because 0 would tell the host that the archive was read and holds no
    // entries.
    int result = static_cast<int>(velmor::ZipStatus::NoMemory);
    shieldedZip("CVELMOR_listZip", velmor::ZipOperation::List, [&] {
        result = getInstance()->listZip(HostText(archivePath).c_str());
    });
    return result;
}

int VELMOR_CALL CVELMOR_getZipEntry(int index, char* name, int size, char* date, long long* length) {
    const ExportCall call("In CVELMOR_getZipEntry\n");
    return shieldedRead("CVELMOR_getZipEntry", -1, [&] {
        return getInstance()->getZipEntry(index, name, size, date, length);
    });
}

int VELMOR_CALL CVELMOR_unzipFile(const char* archivePath, const char* folder, const char* pattern) {
    const ExportCall call("In CVELMOR_unzipFile\n");
    // Assigned only when unzipFile returns, so an exception leaves the memory failure as the
    // answer.
    int result = static_cast<int>(velmor::ZipStatus::NoMemory);
    shieldedZip("CVELMOR_unzipFile", velmor::ZipOperation::Unzip, [&] {
        // The three converted texts live until unzipFile returns, so work it starts on other
        // threads must not use them after that.
        result = getInstance()->unzipFile(HostText(archivePath).c_str(), HostText(folder).c_str(),
                                          HostText(pattern).c_str());
    });
    return result;
}

void VELMOR_CALL CVELMOR_SetUnzipReplace(int enabled) {
    const ExportCall call("In CVELMOR_SetUnzipReplace\n");
    shieldedSet("CVELMOR_SetUnzipReplace", [&] {
        getInstance()->SetUnzipReplace(enabled);
    });
}

void VELMOR_CALL CVELMOR_SetZipUpdate(int mode) {
    const ExportCall call("In CVELMOR_SetZipUpdate\n");
    shieldedSet("CVELMOR_SetZipUpdate", [&] {
        // mode is passed on as the host gave it, with no range check at this level.
        getInstance()->SetZipUpdate(mode);
    });
}

}  // extern "C"
