// Loads VELMOR.dll at run time the way a host does and resolves its exports
// by their underscore names.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "ProcAddress.h"
#include "TestFiles.h"
#include "frame/Resource.h"
#include "frame/VELMOR.h"

class VelmorHost {
public:
    // Loads the DLL from path (default: VELMOR.dll next to the test program).
    explicit VelmorHost(const std::string& path = programDir() + "VELMOR.dll");

    HMODULE module() const { return m_module.get(); }
    // Frees the library now (the destructor does nothing afterwards).
    void unload() { m_module.reset(); }

    template <typename F>
    F proc(const char* name) const {
        const F address = procAddress<F>(m_module.get(), name);
        if (address == nullptr) throw std::runtime_error(std::string("missing export ") + name);
        return address;
    }

    void add(const char* path) const { proc<PFN_CVELMOR_add>("_CVELMOR_add")(path); }
    void find(const char* pattern) const { proc<PFN_CVELMOR_find>("_CVELMOR_find")(pattern); }
    void explorer(const char* filter, const char* dir) const {
        proc<PFN_CVELMOR_explorer>("_CVELMOR_explorer")(filter, dir);
    }
    void UnChronoSort() const { proc<PFN_CVELMOR_UnChronoSort>("_CVELMOR_UnChronoSort")(); }
    void clearFiles() const { proc<PFN_CVELMOR_clearFiles>("_CVELMOR_clearFiles")(); }
    int getNbFiles() const { return proc<PFN_CVELMOR_getNbFiles>("_CVELMOR_getNbFiles")(); }
    void getFullName(char* buffer, int index) const {
        proc<PFN_CVELMOR_getFullName>("_CVELMOR_getFullName")(buffer, index);
    }
    void getDate(char* buffer, int index) const {
        proc<PFN_CVELMOR_getDate>("_CVELMOR_getDate")(buffer, index);
    }
    int getSize(int index) const { return proc<PFN_CVELMOR_getSize>("_CVELMOR_getSize")(index); }
    void zipFile(const char* archive) const { proc<PFN_CVELMOR_zipFile>("_CVELMOR_zipFile")(archive); }

    int copy(const char* existing, const char* target) const {
        return proc<PFN_CVELMOR_copy>("_CVELMOR_copy")(existing, target);
    }
    unsigned long getShortPathName(const char* longPath, char* shortPath, unsigned long length) const {
        return proc<PFN_CVELMOR_GetShortPathName>("_CVELMOR_GetShortPathName")(longPath, shortPath,
                                                                              length);
    }
    int convertLongNameIntoShortName(const char* longPath, char* shortPath, unsigned long length) const {
        return proc<PFN_CVELMOR_ConvertLongNameIntoShortName>(
            "_CVELMOR_ConvertLongNameIntoShortName")(longPath, shortPath, length);
    }
    int shellExecute(const char* file, const char* parameters, int show) const {
        return proc<PFN_CVELMOR_ShellExecute>("_CVELMOR_ShellExecute")(file, parameters, show);
    }
    int createDirectories(const char* path) const {
        return proc<PFN_CVELMOR_CreateDirectories>("_CVELMOR_CreateDirectories")(path);
    }
    int createFile(const char* path, char* shortPath, unsigned long length) const {
        return proc<PFN_CVELMOR_CreateFile>("_CVELMOR_CreateFile")(path, shortPath, length);
    }

    int xpathGetString(intptr_t a, intptr_t b, int index) const {
        return proc<PFN_CVELMOR_XPathGetString>("_CVELMOR_XPathGetString")(a, b, index);
    }
    int xpathSetNode(intptr_t a, int index) const {
        return proc<PFN_CVELMOR_XPathSetNode>("_CVELMOR_XPathSetNode")(a, index);
    }

    std::string fullName(int index) const;  // reads back with a generous buffer
    std::string date(int index) const;

private:
    velmor::UniqueModule m_module;
};
