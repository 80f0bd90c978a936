#include "zip/DLLloader.h"

#include <cstdint>

DLLloader::DLLloader(const std::string& path) : m_hLib(nullptr) { load(path); }

DLLloader::~DLLloader() { unload(); }

void DLLloader::load(const std::string& path) {
    if (path.empty()) {
        unload();
        return;
    }
    if (m_hLib != nullptr && m_sLibName != path) unload();
    if (m_hLib != nullptr) return;  // this very path is loaded already
    m_sLibName = path;
    m_hLib = ::LoadLibraryA(m_sLibName.c_str());
    // Values up to 32 are error codes, never handles.
    if (reinterpret_cast<std::uintptr_t>(m_hLib) > 32) return;
    m_hLib = nullptr;
    m_sLibName.clear();
}

void DLLloader::unload() {
    if (m_hLib == nullptr) return;
    ::FreeLibrary(m_hLib);
    m_hLib = nullptr;
    m_sLibName.clear();
}

DLLloader::Proc DLLloader::getProc(const std::string& name) const {
    if (m_hLib == nullptr || name.empty()) return nullptr;
    return reinterpret_cast<Proc>(::GetProcAddress(m_hLib, name.c_str()));
}
