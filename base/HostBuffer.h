// Text handed to a host's buffer of a size it names.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

namespace velmor {

// text into a buffer of size bytes, cut to fit with its NUL; nothing for a
// null buffer or a size below 1.
inline void copyCut(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
}

}  // namespace velmor
