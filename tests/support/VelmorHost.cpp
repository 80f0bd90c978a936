/*
 * Loads the DLL, fills the inherited function table from it, and returns two of its text results
 * as strings.
 */
#include "VelmorHost.h"

#include <vector>

VelmorHost::VelmorHost(const std::string& path) : m_module(LoadLibraryA(path.c_str())) {
    if (!m_module) throw std::runtime_error("cannot load " + path);
    std::string missing;
    // The module member is already constructed, so throwing here still frees the library.
    if (!resolve(m_module.get(), missing)) throw std::runtime_error("missing export " + missing);
}

std::string VelmorHost::fullName(int index) const {
    std::vector<char> buffer(70000, '\0');
    CVELMOR_getFullName(buffer.data(), index);
    return buffer.data();
}

std::string VelmorHost::date(int index) const {
    char buffer[32] = {};
    CVELMOR_getDate(buffer, index);
    return buffer;
}
