// The bytes of a document's file, read whole.
#pragma once

#include <string>
#include <vector>

#include "OpenOutcome.h"

namespace xmlparser {

// Reads the file at path into bytes; a refusal says why it
// could not (XPATH_UNREADABLE, XPATH_NO_MEMORY).
OpenOutcome readDocumentFile(const std::wstring& path, std::vector<char>& bytes);

}  // namespace xmlparser
