/*
 * Keeps a library and its path in step: load swaps one library for another, unload drops both, and
 * getProc answers from whatever is held at that moment.
 */
#include "zip/DLLloader.h"

DLLloader::DLLloader(const std::string& path) { load(path); }

DLLloader::~DLLloader() = default;

void DLLloader::load(const std::string& path) {
    if (path.empty()) {
        unload();
        return;
    }
    if (m_hLib && m_sLibName != path) unload();
    if (m_hLib) return;  // this very path is loaded already
    m_hLib.reset(::LoadLibraryA(path.c_str()));
    if (m_hLib) m_sLibName = path;
}

// Pointers that getProc gave out may no longer be valid after this.
void DLLloader::unload() {
    m_hLib.reset();
    m_sLibName.clear();
}

DLLloader::Proc DLLloader::getProc(const std::string& name) const {
    if (!m_hLib || name.empty()) return nullptr;
    return reinterpret_cast<Proc>(::GetProcAddress(m_hLib.get(), name.c_str()));
}
