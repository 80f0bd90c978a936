#include "Library.h"

namespace {

bool fileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string programFolder() {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length < MAX_PATH ? length : 0);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

template <typename F>
bool Library::resolve(HMODULE module, const char* name, F& slot, std::string& error) {
    slot = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    if (slot == nullptr) error = std::string("the library lacks the export ") + name;
    return slot != nullptr;
}

bool Library::load(const std::string& folder, std::string& error) {
    // Check first: a missing dependency must give our message, not the
    // system's loader dialog.
    for (const char* needed : {"VELMOR.dll", "XMLParser.dll"}) {
        if (!fileExists(folder + needed)) {
            error = std::string(needed) + " not found in " + folder +
                    " (keep velmor.exe, VELMOR.dll and XMLParser.dll in one folder)";
            return false;
        }
    }
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    m_velmor.reset(::LoadLibraryA((folder + "VELMOR.dll").c_str()));
    ::SetErrorMode(previous);
    if (!m_velmor) {
        error = "cannot load " + folder + "VELMOR.dll (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    const HMODULE v = m_velmor.get();
    const HMODULE x = ::GetModuleHandleA((folder + "XMLParser.dll").c_str());
    return resolve(v, "_CVELMOR_add", add, error) && resolve(v, "_CVELMOR_find", find, error) &&
           resolve(v, "_CVELMOR_copy", copy, error) && resolve(v, "_CVELMOR_explorer", explorer, error) &&
           resolve(v, "_CVELMOR_clearFiles", clearFiles, error) &&
           resolve(v, "_CVELMOR_UnChronoSort", unChronoSort, error) &&
           resolve(v, "_CVELMOR_zipFile", zipFile, error) &&
           resolve(v, "_CVELMOR_getNbFiles", getNbFiles, error) &&
           resolve(v, "_CVELMOR_getFullName", getFullName, error) &&
           resolve(v, "_CVELMOR_getDate", getDate, error) && resolve(v, "_CVELMOR_getSize", getSize, error) &&
           resolve(v, "_CVELMOR_XPathGetString", xpathGetString, error) &&
           resolve(v, "_CVELMOR_XPathSetNode", xpathSetNode, error) &&
           resolve(v, "_CVELMOR_GetShortPathName", getShortPathName, error) &&
           resolve(v, "_CVELMOR_ConvertLongNameIntoShortName", convertLongNameIntoShortName, error) &&
           resolve(v, "_CVELMOR_ShellExecute", shellExecute, error) &&
           resolve(v, "_CVELMOR_CreateDirectories", createDirectories, error) &&
           resolve(v, "_CVELMOR_CreateFile", createFile, error) &&
           resolve(x, "API_XPath_Open", xpathOpen, error) &&
           resolve(x, "API_XPath_GetString", xpathString, error) &&
           resolve(x, "API_XPath_GetNode", xpathNode, error) &&
           resolve(x, "API_XPath_Close", xpathClose, error);
}
