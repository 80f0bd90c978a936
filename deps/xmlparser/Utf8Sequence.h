// One UTF-8 sequence as XML and Unicode allow it: no overlong form, no
// surrogate, nothing past U+10FFFF. The document's decoder and the check of
// a caller's UTF-8 text read by it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xmlparser {

// The bytes of the sequence that begins in[0] (of size bytes, at least 1),
// with its character in c; 0 when it is not a valid sequence.
inline std::size_t utf8Sequence(const unsigned char* in, std::size_t size, uint32_t& c) {
    const unsigned b = in[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    std::size_t units;
    unsigned low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        units = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        units = 3;
        c = b & 0x0F;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        units = 4;
        c = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (size < units) return 0;
    for (std::size_t k = 1; k < units; ++k) {
        const unsigned next = in[k];
        if (next < (k == 1 ? low : 0x80u) || next > (k == 1 ? high : 0xBFu)) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    return units;
}

}  // namespace xmlparser
