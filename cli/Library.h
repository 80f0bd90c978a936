// VELMOR.dll as the command-line host uses it: loaded at run time from the
// program's own folder, every export resolved by its underscore name.
#pragma once

#include <windows.h>

#include <string>

#include "XMLParser.h"
#include "frame/Resource.h"
#include "frame/VELMOR.h"

class Library {
public:
    // Loads VELMOR.dll from folder; false with a message naming what is
    // missing and where it was looked for.
    bool load(const std::string& folder, std::string& error);

    PFN_CVELMOR_add add = nullptr;
    PFN_CVELMOR_find find = nullptr;
    PFN_CVELMOR_copy copy = nullptr;
    PFN_CVELMOR_explorer explorer = nullptr;
    PFN_CVELMOR_clearFiles clearFiles = nullptr;
    PFN_CVELMOR_UnChronoSort unChronoSort = nullptr;
    PFN_CVELMOR_zipFile zipFile = nullptr;
    PFN_CVELMOR_getNbFiles getNbFiles = nullptr;
    PFN_CVELMOR_getFullName getFullName = nullptr;
    PFN_CVELMOR_getDate getDate = nullptr;
    PFN_CVELMOR_getSize getSize = nullptr;
    PFN_CVELMOR_XPathGetString xpathGetString = nullptr;
    PFN_CVELMOR_XPathSetNode xpathSetNode = nullptr;
    PFN_CVELMOR_GetShortPathName getShortPathName = nullptr;
    PFN_CVELMOR_ConvertLongNameIntoShortName convertLongNameIntoShortName = nullptr;
    PFN_CVELMOR_ShellExecute shellExecute = nullptr;
    PFN_CVELMOR_CreateDirectories createDirectories = nullptr;
    PFN_CVELMOR_CreateFile createFile = nullptr;

    // XMLParser.dll's own functions, for telling why a query failed.
    decltype(&API_XPath_Open) xpathOpen = nullptr;
    decltype(&API_XPath_GetString) xpathString = nullptr;
    decltype(&API_XPath_GetNode) xpathNode = nullptr;
    decltype(&API_XPath_Close) xpathClose = nullptr;

private:
    template <typename F>
    bool resolve(HMODULE module, const char* name, F& slot, std::string& error);

    velmor::UniqueModule m_velmor;
};

// The folder of the running program, with a closing backslash.
std::string programFolder();
