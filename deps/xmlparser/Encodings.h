// The encodings a document may be in: the Unicode forms and the single-byte
// charsets, decoded here (the latter by tables of their registered
// mappings, the same on every system), and the multi-byte ones by the code
// page that MultiByteToWideChar converts them with; found by their IANA
// names and aliases.
#pragma once

#include <string>

namespace xmlparser {

enum class EncodingForm { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Ascii, Latin1, SingleByte, CodePage };

struct Encoding {
    EncodingForm form = EncodingForm::Utf8;
    unsigned codePage = 0;  // for EncodingForm::CodePage
    // For EncodingForm::SingleByte: the characters of bytes 0x80 to 0xFF, 0
    // for one not assigned; ASCII below.
    const char16_t* upperHalf = nullptr;
};

// The encoding named (case does not matter); false for a name we do not know.
bool encodingNamed(const std::string& name, Encoding& encoding);

}  // namespace xmlparser
