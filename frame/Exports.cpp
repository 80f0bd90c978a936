// The exported functions: each writes its trace line and forwards.
#include "frame/VELMOR.h"

#include <string>
#include <type_traits>

#include "base/ExportLock.h"
#include "base/Trace.h"
#include "fileset/CFile.h"
#include "frame/Module.h"
#include "frame/VELMORExports.h"
#include "utils/FileUtils.h"

using velmor::trace;

namespace {

// An export's first steps: its trace line, then the export lock, held until
// the export returns (calls may come from many threads at once).
class ExportCall {
public:
    explicit ExportCall(const char* traceLine) : m_line(traceLine) {}

private:
    struct Line {
        explicit Line(const char* text) {
            if (velmor::exportsTrace()) trace(text);
        }
    } m_line;
    velmor::ExportGuard m_guard;
};

}  // namespace

// The export list and the declarations must agree on every signature.
#define VELMOR_CHECK_SIGNATURE(name, ordinal, result, parameters)                                   \
    static_assert(std::is_same_v<decltype(&CVELMOR_##name), result(VELMOR_CALL*) parameters> &&      \
                      std::is_same_v<PFN_CVELMOR_##name, result(VELMOR_CALL*) parameters>,           \
                  "CVELMOR_" #name " differs from its line in the export list");
VELMOR_EXPORT_LIST(VELMOR_CHECK_SIGNATURE)
#undef VELMOR_CHECK_SIGNATURE

extern "C" {

void VELMOR_CALL CVELMOR_add(const char* path) {
    const ExportCall call("In CVELMOR_add\n");
    getInstance()->add(path);
}

void VELMOR_CALL CVELMOR_find(const char* pattern) {
    const ExportCall call("In CVELMOR_find\n");
    getInstance()->find(pattern);
}

int VELMOR_CALL CVELMOR_copy(const char* existing, const char* target) {
    const ExportCall call("In CVELMOR_copy\n");
    return getInstance()->copy(existing, target);
}

void VELMOR_CALL CVELMOR_explorer(const char* filter, const char* initialDir) {
    const ExportCall call("In CVELMOR_explorer\n");
    getInstance()->explorer(filter, initialDir);
}

void VELMOR_CALL CVELMOR_clearFiles(void) {
    const ExportCall call("In CVELMOR_clearFiles\n");
    getInstance()->clearFiles();
}

void VELMOR_CALL CVELMOR_UnChronoSort(void) {
    const ExportCall call("In CVELMOR_UnChronoSort\n");
    getInstance()->UnChronoSort();
}

void VELMOR_CALL CVELMOR_zipFile(const char* archivePath) {
    const ExportCall call("In CVELMOR_zipFile\n");
    getInstance()->zipFile(archivePath);
}

int VELMOR_CALL CVELMOR_getNbFiles(void) {
    const ExportCall call("In CVELMOR_getNbFiles\n");
    return getInstance()->getNbFiles();
}

void VELMOR_CALL CVELMOR_getFullName(char* buffer, int index) {
    const ExportCall call("In CVELMOR_getFullName\n");
    getInstance()->getFullName(buffer, index);
}

void VELMOR_CALL CVELMOR_getDate(char* buffer, int index) {
    const ExportCall call("In CVELMOR_getDate\n");
    getInstance()->getDate(buffer, index);
}

int VELMOR_CALL CVELMOR_getSize(int index) {
    const ExportCall call("In CVELMOR_getSize\n");
    return getInstance()->getSize(index);
}

int VELMOR_CALL CVELMOR_XPathGetString(intptr_t a, intptr_t b, int index) {
    const ExportCall call("In CVELMOR_XPathGetString\n");
    return getInstance()->XPathGetString(a, b, index);
}

int VELMOR_CALL CVELMOR_XPathSetNode(intptr_t a, int index) {
    const ExportCall call("In CVELMOR_XPathSetNode\n");
    return getInstance()->XPathSetNode(a, index);
}

int VELMOR_CALL CVELMOR_XPathLastStatus(void) {
    const ExportCall call("In CVELMOR_XPathLastStatus\n");
    return getInstance()->XPathLastStatus();
}

unsigned long VELMOR_CALL CVELMOR_GetShortPathName(const char* longPath, char* shortPath,
                                                   unsigned long length) {
    const ExportCall call("In CVELMOR_GetShortPathName\n");
    return shortPathName(longPath, shortPath, length);
}

int VELMOR_CALL CVELMOR_ConvertLongNameIntoShortName(const char* longPath, char* shortPath,
                                                     unsigned long length) {
    const ExportCall call("In CVELMOR_ConvertLongNameIntoShortName\n");
    const ShortNameStatus status =
        longPath == nullptr || shortPath == nullptr
            ? ShortNameStatus::NullArgument
            : shortNameStatus(CVELMOR_GetShortPathName(longPath, shortPath, length), length);
    if (status != ShortNameStatus::Converted) trace((std::string(describe(status)) + "\n").c_str());
    return static_cast<int>(status);
}

int VELMOR_CALL CVELMOR_ShellExecute(const char* file, const char* parameters, int show) {
    const ExportCall call("In CVELMOR_ShellExecute\n");
    return shellExecute(file, parameters, show) ? 1 : 0;
}

int VELMOR_CALL CVELMOR_CreateDirectories(const char* path) {
    const ExportCall call("In CVELMOR_CreateDirectories\n");
    if (path == nullptr) return 0;
    return getInstance()->CreateDirectories(std::string(path));
}

int VELMOR_CALL CVELMOR_CreateFile(const char* path, char* shortPath, unsigned long length) {
    const ExportCall call("In CVELMOR_CreateFile\n");
    if (path == nullptr) return 0;
    if (getInstance()->CreateFile(std::string(path)) == 0) return 0;
    return CVELMOR_GetShortPathName(path, shortPath, length) != 0 ? 1 : 0;
}

}  // extern "C"
