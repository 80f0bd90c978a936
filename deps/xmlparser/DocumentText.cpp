#include "DocumentText.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Encodings.h"
#include "Utf8Sequence.h"
#include "pugixml.hpp"

namespace xmlparser {

void DocumentText::PugiFree::operator()(wchar_t* text) const { pugi::get_memory_deallocation_function()(text); }

OpenOutcome DocumentText::assign(const wchar_t* text, std::size_t length) {
    m_text.reset(static_cast<wchar_t*>(pugi::get_memory_allocation_function()((length + 1) * sizeof(wchar_t))));
    if (!m_text) return outOfMemory();
    std::memcpy(m_text.get(), text, length * sizeof(wchar_t));
    m_length = length;
    return OpenOutcome();
}

namespace {

// ---- the characters XML allows, written with their line ends made \n ---------

class TextWriter {
public:
    explicit TextWriter(wchar_t* out) : m_out(out) {}

    // False for a character that XML does not allow.
    bool put(uint32_t c) {
        if (c >= 0x20 && c < 0xD800) {
            m_out[m_length++] = static_cast<wchar_t>(c);
            m_afterReturn = false;
            return true;
        }
        if (c == L'\n' && m_afterReturn) {
            m_afterReturn = false;
            return true;
        }
        m_afterReturn = c == L'\r';
        if (c == L'\r' || c == L'\n' || c == L'\t' || (c >= 0xE000 && c <= 0xFFFD)) {
            m_out[m_length++] = static_cast<wchar_t>(c == L'\r' ? L'\n' : c);
            return true;
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            m_out[m_length++] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            m_out[m_length++] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            return true;
        }
        return false;
    }
    // Copies the printable ASCII at the start of in; returns how many.
    std::size_t putPrintableAscii(const unsigned char* in, std::size_t size) {
        wchar_t* out = m_out + m_length;
        std::size_t i = 0;
        // Four at a time: below 0x80 each, and 0x20 or more, which adding
        // 0x60 to each (never carrying into the next) shows in its top bit.
        for (; size - i >= 4; i += 4) {
            uint32_t four;
            std::memcpy(&four, in + i, 4);
            if ((four & 0x80808080u) != 0 || ((four + 0x60606060u) & 0x80808080u) != 0x80808080u) break;
            out[i] = static_cast<wchar_t>(in[i]);
            out[i + 1] = static_cast<wchar_t>(in[i + 1]);
            out[i + 2] = static_cast<wchar_t>(in[i + 2]);
            out[i + 3] = static_cast<wchar_t>(in[i + 3]);
        }
        while (i < size && in[i] >= 0x20 && in[i] < 0x80) {
            out[i] = static_cast<wchar_t>(in[i]);
            ++i;
        }
        if (i > 0) m_afterReturn = false;
        m_length += i;
        return i;
    }
    std::size_t length() const { return m_length; }

private:
    wchar_t* m_out;
    std::size_t m_length = 0;
    bool m_afterReturn = false;
};

std::string hex(uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

OpenOutcome disallowed(uint32_t c, std::size_t offset) {
    return refusal(XPATH_NOT_WELL_FORMED, "a character that XML does not allow (" + hex(c) + ")", offset);
}

OpenOutcome invalidByte(const char* encoding, std::size_t offset) {
    return refusal(XPATH_NOT_WELL_FORMED, std::string("bytes that are not valid ") + encoding, offset);
}

// ---- decoders: each returns the outcome and leaves the text in the writer ----

OpenOutcome decodeUtf8(const unsigned char* in, std::size_t size, TextWriter& out) {
    std::size_t i = 0;
    while (i < size) {
        // Runs of printable ASCII, most of a document, go straight through.
        i += out.putPrintableAscii(in + i, size - i);
        if (i == size) break;
        uint32_t c = 0;
        const std::size_t units = utf8Sequence(in + i, size - i, c);
        if (units == 0) return invalidByte("UTF-8", out.length());
        if (!out.put(c)) return disallowed(c, out.length());
        i += units;
    }
    return OpenOutcome();
}

// UTF-16 units in the machine's order; a surrogate must be one of a pair.
OpenOutcome decodeUnits(const wchar_t* in, std::size_t count, const char* encoding, TextWriter& out) {
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t c = static_cast<uint16_t>(in[i]);
        if (c >= 0xD800 && c <= 0xDFFF) {
            const uint32_t next = i + 1 < count ? static_cast<uint16_t>(in[i + 1]) : 0;
            if (c > 0xDBFF || next < 0xDC00 || next > 0xDFFF) return invalidByte(encoding, out.length());
            c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        }
        if (!out.put(c)) return disallowed(c, out.length());
    }
    return OpenOutcome();
}

OpenOutcome decodeUtf16(const unsigned char* in, std::size_t size, bool bigEndian, TextWriter& out) {
    if (size % 2 != 0) return invalidByte("UTF-16", OpenOutcome::kNoPlace);
    std::vector<wchar_t> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<wchar_t>(bigEndian ? (in[2 * i] << 8) | in[2 * i + 1] : in[2 * i] | (in[2 * i + 1] << 8));
    return decodeUnits(units.data(), units.size(), "UTF-16", out);
}

OpenOutcome decodeUtf32(const unsigned char* in, std::size_t size, bool bigEndian, TextWriter& out) {
    if (size % 4 != 0) return invalidByte("UTF-32", OpenOutcome::kNoPlace);
    for (std::size_t i = 0; i < size; i += 4) {
        const uint32_t c = bigEndian ? (uint32_t(in[i]) << 24) | (in[i + 1] << 16) | (in[i + 2] << 8) | in[i + 3]
                                     : (uint32_t(in[i + 3]) << 24) | (in[i + 2] << 16) | (in[i + 1] << 8) | in[i];
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return invalidByte("UTF-32", out.length());
        if (!out.put(c)) return disallowed(c, out.length());
    }
    return OpenOutcome();
}

OpenOutcome decodeSingleBytes(const unsigned char* in, std::size_t size, bool ascii, TextWriter& out) {
    for (std::size_t i = 0; i < size; ++i) {
        if (ascii && in[i] >= 0x80) return invalidByte("US-ASCII", out.length());
        if (!out.put(in[i])) return disallowed(in[i], out.length());
    }
    return OpenOutcome();
}

// A single-byte charset by its table of bytes 0x80 to 0xFF; one it does not
// assign is no character.
OpenOutcome decodeUpperHalf(const unsigned char* in, std::size_t size, const char16_t* upperHalf,
                            const std::string& name, TextWriter& out) {
    for (std::size_t i = 0; i < size; ++i) {
        i += out.putPrintableAscii(in + i, size - i);
        if (i == size) break;
        const uint32_t c = in[i] < 0x80 ? in[i] : upperHalf[in[i] - 0x80];
        if (c == 0) return invalidByte(name.c_str(), out.length());
        if (!out.put(c)) return disallowed(c, out.length());
    }
    return OpenOutcome();
}

// Code pages whose conversion takes no flags: loss shows only when the
// text does not convert back to the same bytes.
bool takesNoFlags(unsigned codePage) {
    return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           (codePage >= 57002 && codePage <= 57011) || codePage == 65000;
}

OpenOutcome decodeCodePage(const char* in, std::size_t size, unsigned codePage, const std::string& name,
                           TextWriter& out) {
    if (!::IsValidCodePage(codePage))
        return refusal(XPATH_UNKNOWN_ENCODING, "the encoding " + name + " is not one the system can convert");
    if (size == 0) return OpenOutcome();
    if (size > 0x7FFFFFFF) return refusal(XPATH_NO_MEMORY, "the document is too large to convert from " + name);
    const int bytes = static_cast<int>(size);
    const DWORD flags = takesNoFlags(codePage) ? 0 : MB_ERR_INVALID_CHARS;
    const int count = ::MultiByteToWideChar(codePage, flags, in, bytes, nullptr, 0);
    if (count <= 0) return invalidByte(name.c_str(), OpenOutcome::kNoPlace);
    std::vector<wchar_t> units(static_cast<std::size_t>(count));
    ::MultiByteToWideChar(codePage, flags, in, bytes, units.data(), count);
    if (flags == 0) {
        const int back = ::WideCharToMultiByte(codePage, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
        std::string again(static_cast<std::size_t>(back > 0 ? back : 0), '\0');
        if (back > 0) ::WideCharToMultiByte(codePage, 0, units.data(), count, &again[0], back, nullptr, nullptr);
        if (again.size() != size || std::memcmp(again.data(), in, size) != 0)
            return invalidByte(name.c_str(), OpenOutcome::kNoPlace);
    }
    return decodeUnits(units.data(), units.size(), name.c_str(), out);
}

// ---- which encoding ----------------------------------------------------------

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding name of an XML declaration in an encoding that writes ASCII
// as ASCII; empty when there is none. A declaration that is not well-formed
// is judged by the parser, not here.
std::string declaredEncoding(const unsigned char* in, std::size_t size) {
    if (size < 6 || std::memcmp(in, "<?xml", 5) != 0 || !isSpace(in[5])) return std::string();
    std::size_t end = 6;
    while (end + 1 < size && !(in[end] == '?' && in[end + 1] == '>') && end < 4096) ++end;
    const std::string declaration(reinterpret_cast<const char*>(in), end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string::npos) return std::string();
    at += 8;
    while (at < declaration.size() && isSpace(declaration[at])) ++at;
    if (at >= declaration.size() || declaration[at] != '=') return std::string();
    ++at;
    while (at < declaration.size() && isSpace(declaration[at])) ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return std::string();
    const char quote = declaration[at++];
    std::string name;
    while (at < declaration.size() && declaration[at] != quote) {
        const char c = declaration[at++];
        const bool nameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '.' || c == '_' || c == '-';
        if (!nameChar) return std::string();
        name += c;
    }
    return name;
}

const char* formName(EncodingForm form) {
    switch (form) {
    case EncodingForm::Utf16LE:
    case EncodingForm::Utf16BE: return "UTF-16";
    case EncodingForm::Utf32LE:
    case EncodingForm::Utf32BE: return "UTF-32";
    default: return "UTF-8";
    }
}

bool sameWidth(EncodingForm a, EncodingForm b) { return std::strcmp(formName(a), formName(b)) == 0; }

// The encoding declared, when it can be the one the document is written in:
// one of the same width, or that very form where a byte order mark says so.
// writtenIn names the latter in the refusal.
OpenOutcome checkDeclared(const std::string& declared, EncodingForm written, bool exact, const std::string& writtenIn,
                          Encoding& named) {
    if (!encodingNamed(declared, named))
        return refusal(XPATH_UNKNOWN_ENCODING, "the encoding " + declared + " is not one the system can convert");
    if (exact ? named.form != written : !sameWidth(named.form, written))
        return refusal(XPATH_NOT_WELL_FORMED,
                       "the declared encoding " + declared + " is not the " + writtenIn + " the document is written in");
    return OpenOutcome();
}

}  // namespace

OpenOutcome decodeDocument(const char* bytes, std::size_t size, DocumentText& text) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    const auto startsWith = [&](std::initializer_list<unsigned char> lead) {
        if (size < lead.size()) return false;
        std::size_t i = 0;
        for (unsigned char b : lead)
            if (in[i++] != b) return false;
        return true;
    };
    // The byte order mark, else the first bytes of "<?" (XML 1.0, appendix F).
    Encoding encoding;
    std::size_t mark = 0;
    bool wide = true;  // UTF-16 or UTF-32, by a mark or by the first bytes
    if (startsWith({0xEF, 0xBB, 0xBF})) {
        wide = false;
        mark = 3;
    } else if (startsWith({0xFF, 0xFE, 0x00, 0x00})) {
        encoding.form = EncodingForm::Utf32LE, mark = 4;
    } else if (startsWith({0x00, 0x00, 0xFE, 0xFF})) {
        encoding.form = EncodingForm::Utf32BE, mark = 4;
    } else if (startsWith({0xFF, 0xFE})) {
        encoding.form = EncodingForm::Utf16LE, mark = 2;
    } else if (startsWith({0xFE, 0xFF})) {
        encoding.form = EncodingForm::Utf16BE, mark = 2;
    } else if (startsWith({0x3C, 0x00, 0x00, 0x00})) {
        encoding.form = EncodingForm::Utf32LE;
    } else if (startsWith({0x00, 0x00, 0x00, 0x3C})) {
        encoding.form = EncodingForm::Utf32BE;
    } else if (startsWith({0x3C, 0x00, 0x3F, 0x00})) {
        encoding.form = EncodingForm::Utf16LE;
    } else if (startsWith({0x00, 0x3C, 0x00, 0x3F})) {
        encoding.form = EncodingForm::Utf16BE;
    } else {
        wide = false;
    }
    // The declaration of a wide form is read once the text is decoded; that
    // of an ASCII one here, since it says how to decode the rest.
    std::string declared;
    if (!wide) {
        declared = declaredEncoding(in + mark, size - mark);
        if (!declared.empty()) {
            const OpenOutcome checked = checkDeclared(declared, EncodingForm::Utf8, mark == 3, "one", encoding);
            if (!checked.ok()) return checked;
        }
    }

    const std::size_t room = size - mark + 1;
    if (room > static_cast<std::size_t>(-1) / sizeof(wchar_t)) return outOfMemory();
    text.m_text.reset(static_cast<wchar_t*>(pugi::get_memory_allocation_function()(room * sizeof(wchar_t))));
    if (!text.m_text) return outOfMemory();
    TextWriter out(text.m_text.get());
    const unsigned char* body = in + mark;
    const std::size_t length = size - mark;
    OpenOutcome outcome;
    switch (encoding.form) {
    case EncodingForm::Utf8: outcome = decodeUtf8(body, length, out); break;
    case EncodingForm::Utf16LE:
    case EncodingForm::Utf16BE: outcome = decodeUtf16(body, length, encoding.form == EncodingForm::Utf16BE, out); break;
    case EncodingForm::Utf32LE:
    case EncodingForm::Utf32BE: outcome = decodeUtf32(body, length, encoding.form == EncodingForm::Utf32BE, out); break;
    case EncodingForm::Ascii:
    case EncodingForm::Latin1: outcome = decodeSingleBytes(body, length, encoding.form == EncodingForm::Ascii, out); break;
    case EncodingForm::SingleByte: outcome = decodeUpperHalf(body, length, encoding.upperHalf, declared, out); break;
    case EncodingForm::CodePage:
        outcome = decodeCodePage(reinterpret_cast<const char*>(body), length, encoding.codePage, declared, out);
        break;
    }
    text.m_length = out.length();
    if (!outcome.ok()) return outcome;
    // U+FEFF is a byte order mark only as the first bytes; one more, which
    // a reader might skip as well, is a character before the document.
    if (text.m_length > 0 && text.m_text.get()[0] == 0xFEFF)
        return refusal(XPATH_NOT_WELL_FORMED, "the document begins with a second byte order mark", 0);
    if (!wide) return outcome;

    // A wide form's declaration may name only its own width.
    const std::string wideDeclared = [&] {
        std::string ascii;
        for (std::size_t i = 0; i < text.m_length && i < 4096; ++i) {
            const wchar_t c = text.m_text.get()[i];
            ascii += c < 0x80 ? static_cast<char>(c) : '?';
            if (c == L'>') break;
        }
        return declaredEncoding(reinterpret_cast<const unsigned char*>(ascii.data()), ascii.size());
    }();
    Encoding named;
    if (!wideDeclared.empty()) return checkDeclared(wideDeclared, encoding.form, false, formName(encoding.form), named);
    return outcome;
}

}  // namespace xmlparser
