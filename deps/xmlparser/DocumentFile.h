// The bytes of a document's file, read whole.
#pragma once

#include <vector>

#include "OpenOutcome.h"

namespace xmlparser {

// Reads the file at path (ANSI code page) into bytes; a refusal says why it
// could not (XPATH_UNREADABLE, XPATH_NO_MEMORY).
OpenOutcome readDocumentFile(const char* path, std::vector<char>& bytes);

}  // namespace xmlparser
