// VELMOR.dll loaded by a test host or a benchmark as a host program loads
// it: from the program's own folder, every export resolved by its name.
#pragma once

#include "base/Resource.h"
#include "frame/VelmorApi.h"

// Loads the library into lib and resolves api; false, after a line on
// stderr that names the library and what it lacks, when either fails.
bool loadProgramLibrary(velmor::UniqueModule& lib, VelmorApi& api);
