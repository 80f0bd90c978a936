// The exported functions: each writes its trace line and forwards.
#include "frame/VELMOR.h"

#include "fileset/CFile.h"
#include "frame/Module.h"
#include "frame/Trace.h"
#include "utils/FileUtils.h"

using velmor::trace;

extern "C" {

void VELMOR_CALL CVELMOR_add(const char* path) {
    trace("In CVELMOR_add\n");
    getInstance()->add(path);
}

void VELMOR_CALL CVELMOR_find(const char* pattern) {
    trace("In CVELMOR_find\n");
    getInstance()->find(pattern);
}

int VELMOR_CALL CVELMOR_copy(const char* existing, const char* target) {
    trace("In CVELMOR_copy\n");
    return getInstance()->copy(existing, target);
}

void VELMOR_CALL CVELMOR_explorer(const char* filter, const char* initialDir) {
    trace("In CVELMOR_explorer\n");
    getInstance()->explorer(filter, initialDir);
}

void VELMOR_CALL CVELMOR_clearFiles(void) {
    trace("In CVELMOR_clearFiles\n");
    getInstance()->clearFiles();
}

void VELMOR_CALL CVELMOR_UnChronoSort(void) {
    trace("In CVELMOR_UnChronoSort\n");
    getInstance()->UnChronoSort();
}

void VELMOR_CALL CVELMOR_zipFile(const char* archivePath) {
    trace("In CVELMOR_zipFile\n");
    getInstance()->zipFile(archivePath);
}

int VELMOR_CALL CVELMOR_getNbFiles(void) {
    trace("In CVELMOR_getNbFiles\n");
    return getInstance()->getNbFiles();
}

void VELMOR_CALL CVELMOR_getFullName(char* buffer, int index) {
    trace("In CVELMOR_getFullName\n");
    getInstance()->getFullName(buffer, index);
}

void VELMOR_CALL CVELMOR_getDate(char* buffer, int index) {
    trace("In CVELMOR_getDate\n");
    getInstance()->getDate(buffer, index);
}

int VELMOR_CALL CVELMOR_getSize(int index) {
    trace("In CVELMOR_getSize\n");
    return getInstance()->getSize(index);
}

int VELMOR_CALL CVELMOR_XPathGetString(intptr_t a, intptr_t b, int index) {
    trace("In CVELMOR_XPathGetString\n");
    return getInstance()->XPathGetString(a, b, index);
}

int VELMOR_CALL CVELMOR_XPathSetNode(intptr_t a, int index) {
    trace("In CVELMOR_XPathSetNode\n");
    return getInstance()->XPathSetNode(a, index);
}

unsigned long VELMOR_CALL CVELMOR_GetShortPathName(const char* longPath, char* shortPath,
                                                   unsigned long length) {
    trace("In CVELMOR_GetShortPathName\n");
    return shortPathName(longPath, shortPath, length);
}

int VELMOR_CALL CVELMOR_ConvertLongNameIntoShortName(const char* longPath, char* shortPath,
                                                     unsigned long length) {
    trace("In CVELMOR_ConvertLongNameIntoShortName\n");
    if (longPath == nullptr || shortPath == nullptr) {
        trace("function paramters error\n");
        return 1;
    }
    return shortNameStatus(CVELMOR_GetShortPathName(longPath, shortPath, length), length);
}

int VELMOR_CALL CVELMOR_ShellExecute(const char* file, const char* parameters, int show) {
    trace("In CVELMOR_ShellExecute\n");
    return shellExecute(file, parameters, show);
}

int VELMOR_CALL CVELMOR_CreateDirectories(const char* path) {
    trace("In CVELMOR_CreateDirectories\n");
    if (path == nullptr) return 0;
    return getInstance()->CreateDirectories(std::string(path));
}

int VELMOR_CALL CVELMOR_CreateFile(const char* path, char* shortPath, unsigned long length) {
    trace("In CVELMOR_CreateFile\n");
    if (path == nullptr) return 0;
    if (getInstance()->CreateFile(std::string(path)) == 0) return 0;
    return CVELMOR_GetShortPathName(path, shortPath, length) != 0 ? 1 : 0;
}

}  // extern "C"
