// VELMOR.dll as the command-line host uses it: loaded at run time from the
// program's own folder, every export resolved by its underscore name.
#pragma once

#include <windows.h>

#include <string>

#include "base/Resource.h"
#include "frame/VelmorApi.h"

class Library : public VelmorApi {
public:
    // Loads VELMOR.dll from folder; false with a message naming what is
    // missing and where it was looked for.
    bool load(const std::string& folder, std::string& error);

private:
    velmor::UniqueModule m_velmor;
};

// The folder of the running program (UTF-8), with a closing backslash.
std::string programFolder();
