// The exported functions: each writes its trace line and forwards.
#include "frame/VELMOR.h"

#include "fileset/CFile.h"
#include "frame/Module.h"
#include "frame/Trace.h"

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

}  // extern "C"
