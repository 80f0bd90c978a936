// A folder holding a copy of VELMOR.dll and the DLLs of a test's choice, as a
// host deploys them.
#pragma once

#include <string>
#include <vector>

#include "TestFiles.h"

class Deployment {
public:
    // Copies VELMOR.dll and each of the named DLL files (full paths) into a
    // new temporary folder.
    explicit Deployment(const std::vector<std::string>& dlls);

    std::string velmor() const { return m_dir / "VELMOR.dll"; }
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
};

// The real dependency DLLs next to the test programs, and the fixtures.
std::string realXmlParser();
std::string realZlib();
std::string fixture(const std::string& relative);
