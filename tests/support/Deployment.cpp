/*
 * Fills a temporary folder with copies of VELMOR.dll and the chosen DLLs, and builds source paths
 * under the running program's folder.
 */
#include "Deployment.h"

#include <windows.h>

#include <stdexcept>

#include "VelmorHost.h"

Deployment::Deployment(const std::vector<std::string>& dlls) {
    std::vector<std::string> all = {programDir() + "VELMOR.dll"};
    all.insert(all.end(), dlls.begin(), dlls.end());
    for (const std::string& source : all) {
        const std::string name = source.substr(source.find_last_of('\\') + 1);
        // A throw here still removes the folder, because m_dir is already constructed.
        if (!CopyFileA(source.c_str(), (m_dir / name).c_str(), FALSE))
            throw std::runtime_error("cannot copy " + source);
    }
}

std::string realXmlParser() { return programDir() + "XMLParser.dll"; }
std::string realZlib() { return programDir() + "ZLIB.DLL"; }
std::string fixture(const std::string& relative) { return programDir() + "fixtures\\" + relative; }
