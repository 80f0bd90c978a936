// The encodings a document may be in: the Unicode forms, decoded here, and
// the others by the code page that MultiByteToWideChar converts them with,
// found by their IANA names and aliases.
#pragma once

#include <string>

namespace xmlparser {

enum class EncodingForm { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Ascii, Latin1, CodePage };

struct Encoding {
    EncodingForm form = EncodingForm::Utf8;
    unsigned codePage = 0;  // for EncodingForm::CodePage
};

// The encoding named (case does not matter); false for a name we do not know.
bool encodingNamed(const std::string& name, Encoding& encoding);

}  // namespace xmlparser
