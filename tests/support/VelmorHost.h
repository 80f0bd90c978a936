// Loads VELMOR.dll at run time the way a host does; every export is a member
// of the table it resolves, by its underscore name.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "TestFiles.h"
#include "base/Resource.h"
#include "frame/VelmorApi.h"

class VelmorHost : public VelmorApi {
public:
    // Loads the DLL from path (default: VELMOR.dll next to the test program)
    // and resolves every export; throws when either fails.
    explicit VelmorHost(const std::string& path = programDir() + "VELMOR.dll");

    HMODULE module() const { return m_module.get(); }
    // Frees the library now (the destructor does nothing afterwards).
    void unload() {
        m_module.reset();
        static_cast<VelmorApi&>(*this) = VelmorApi();
    }

    std::string fullName(int index) const;  // reads back with a generous buffer
    std::string date(int index) const;

private:
    velmor::UniqueModule m_module;
};
