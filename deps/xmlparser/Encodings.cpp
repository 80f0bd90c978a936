/*
 * Turns the encoding name a document declares into the way to decode it. The name is put in lower
 * case and looked up in one constant table, whose row gives a form and, where the form needs it, a
 * code page number or a table of characters. checkDeclared calls encodingNamed, then compares the
 * form found with how the document is seen to be written. For a document in an ASCII-compatible
 * encoding the result drives the decoding; for UTF-16 and UTF-32 it only confirms the width, since
 * the bytes have already told the order.
 */
#include "Encodings.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace xmlparser {

namespace {

#include "SingleByteCharsets.inc"

// One name and what it stands for; aliases are rows of their own with the same values. The form
// decides which of the last two fields counts: codePage for CodePage, upperHalf for SingleByte.
// The other forms need neither and hold 0 and null.
struct NamedEncoding {
    // The lookup lowers only the name it is given, so a capital letter here would make the row
    // impossible to find.
    const char* name;  // lower case
    // For a name that leaves the byte order open this is just one form of the right width. A
    // big-endian document declaring "UTF-16" finds Utf16LE here, passes because both are UTF-16,
    // and is still decoded as big-endian.
    EncodingForm form;
    // Being listed does not mean the system has the page: decodeCodePage asks IsValidCodePage
    // before it converts.
    unsigned codePage;
    // Indexed by the byte less 0x80, so it needs 128 entries: byte 0xE9 takes entry 105. An entry
    // of 0 makes the byte a refusal.
    const char16_t* upperHalf;
};

// The IANA names and the aliases in common use. ISO-8859-1 is the true
// Latin-1 that XML means (0x80 to 0x9F are controls), not windows-1252.
// Multi-byte charsets are the system's code pages, which differ from their
// registered mappings here and there: Shift_JIS is read as code page 932
// (windows-31j), ISO-2022-JP as 50220.
constexpr NamedEncoding kEncodings[] = {
    {"utf-8", EncodingForm::Utf8, 0, nullptr},
    {"utf8", EncodingForm::Utf8, 0, nullptr},
    {"utf-16", EncodingForm::Utf16LE, 0, nullptr},  // the byte order mark or the first bytes tell the order
    {"utf-16le", EncodingForm::Utf16LE, 0, nullptr},
    {"utf-16be", EncodingForm::Utf16BE, 0, nullptr},
    {"iso-10646-ucs-2", EncodingForm::Utf16LE, 0, nullptr},
    {"ucs-2", EncodingForm::Utf16LE, 0, nullptr},
    {"utf-32", EncodingForm::Utf32LE, 0, nullptr},
    {"utf-32le", EncodingForm::Utf32LE, 0, nullptr},
    {"utf-32be", EncodingForm::Utf32BE, 0, nullptr},
    {"iso-10646-ucs-4", EncodingForm::Utf32LE, 0, nullptr},
    {"ucs-4", EncodingForm::Utf32LE, 0, nullptr},
    {"us-ascii", EncodingForm::Ascii, 0, nullptr},
    {"ascii", EncodingForm::Ascii, 0, nullptr},
    {"ansi_x3.4-1968", EncodingForm::Ascii, 0, nullptr},
    {"iso-8859-1", EncodingForm::Latin1, 0, nullptr},
    {"iso_8859-1", EncodingForm::Latin1, 0, nullptr},
    {"iso8859-1", EncodingForm::Latin1, 0, nullptr},
    {"latin1", EncodingForm::Latin1, 0, nullptr},
    {"l1", EncodingForm::Latin1, 0, nullptr},
    {"iso-8859-2", EncodingForm::SingleByte, 0, kIso8859_2},
    {"iso-8859-3", EncodingForm::SingleByte, 0, kIso8859_3},
    {"iso-8859-4", EncodingForm::SingleByte, 0, kIso8859_4},
    {"iso-8859-5", EncodingForm::SingleByte, 0, kIso8859_5},
    {"iso-8859-6", EncodingForm::SingleByte, 0, kIso8859_6},
    {"iso-8859-7", EncodingForm::SingleByte, 0, kIso8859_7},
    {"iso-8859-8", EncodingForm::SingleByte, 0, kIso8859_8},
    {"iso-8859-8-i", EncodingForm::SingleByte, 0, kIso8859_8},
    {"iso-8859-9", EncodingForm::SingleByte, 0, kIso8859_9},
    {"iso-8859-10", EncodingForm::SingleByte, 0, kIso8859_10},
    {"iso-8859-11", EncodingForm::SingleByte, 0, kIso8859_11},
    {"iso-8859-13", EncodingForm::SingleByte, 0, kIso8859_13},
    {"iso-8859-14", EncodingForm::SingleByte, 0, kIso8859_14},
    {"iso-8859-15", EncodingForm::SingleByte, 0, kIso8859_15},
    {"iso-8859-16", EncodingForm::SingleByte, 0, kIso8859_16},
    {"latin2", EncodingForm::SingleByte, 0, kIso8859_2},
    {"latin-9", EncodingForm::SingleByte, 0, kIso8859_15},
    {"windows-1250", EncodingForm::SingleByte, 0, kWindows1250},
    {"windows-1251", EncodingForm::SingleByte, 0, kWindows1251},
    {"windows-1252", EncodingForm::SingleByte, 0, kWindows1252},
    {"windows-1253", EncodingForm::SingleByte, 0, kWindows1253},
    {"windows-1254", EncodingForm::SingleByte, 0, kWindows1254},
    {"windows-1255", EncodingForm::SingleByte, 0, kWindows1255},
    {"windows-1256", EncodingForm::SingleByte, 0, kWindows1256},
    {"windows-1257", EncodingForm::SingleByte, 0, kWindows1257},
    {"windows-1258", EncodingForm::SingleByte, 0, kWindows1258},
    {"windows-874", EncodingForm::SingleByte, 0, kWindows874},
    {"cp1250", EncodingForm::SingleByte, 0, kWindows1250},
    {"cp1251", EncodingForm::SingleByte, 0, kWindows1251},
    {"cp1252", EncodingForm::SingleByte, 0, kWindows1252},
    {"cp1253", EncodingForm::SingleByte, 0, kWindows1253},
    {"cp1254", EncodingForm::SingleByte, 0, kWindows1254},
    {"cp1255", EncodingForm::SingleByte, 0, kWindows1255},
    {"cp1256", EncodingForm::SingleByte, 0, kWindows1256},
    {"cp1257", EncodingForm::SingleByte, 0, kWindows1257},
    {"cp1258", EncodingForm::SingleByte, 0, kWindows1258},
    {"tis-620", EncodingForm::SingleByte, 0, kTis620},
    {"ibm437", EncodingForm::SingleByte, 0, kIbm437},
    {"cp437", EncodingForm::SingleByte, 0, kIbm437},
    {"ibm850", EncodingForm::SingleByte, 0, kIbm850},
    {"cp850", EncodingForm::SingleByte, 0, kIbm850},
    {"ibm852", EncodingForm::SingleByte, 0, kIbm852},
    {"cp852", EncodingForm::SingleByte, 0, kIbm852},
    {"ibm866", EncodingForm::SingleByte, 0, kIbm866},
    {"cp866", EncodingForm::SingleByte, 0, kIbm866},
    {"koi8-r", EncodingForm::SingleByte, 0, kKoi8R},
    {"koi8-u", EncodingForm::SingleByte, 0, kKoi8U},
    {"macintosh", EncodingForm::SingleByte, 0, kMacintosh},
    {"x-mac-roman", EncodingForm::SingleByte, 0, kMacintosh},
    {"shift_jis", EncodingForm::CodePage, 932, nullptr},
    {"shift-jis", EncodingForm::CodePage, 932, nullptr},
    {"sjis", EncodingForm::CodePage, 932, nullptr},
    {"ms_kanji", EncodingForm::CodePage, 932, nullptr},
    {"windows-31j", EncodingForm::CodePage, 932, nullptr},
    {"cp932", EncodingForm::CodePage, 932, nullptr},
    {"euc-jp", EncodingForm::CodePage, 20932, nullptr},
    {"iso-2022-jp", EncodingForm::CodePage, 50220, nullptr},
    {"gbk", EncodingForm::CodePage, 936, nullptr},
    {"gb2312", EncodingForm::CodePage, 936, nullptr},
    {"cp936", EncodingForm::CodePage, 936, nullptr},
    {"gb18030", EncodingForm::CodePage, 54936, nullptr},
    {"euc-kr", EncodingForm::CodePage, 949, nullptr},
    {"ks_c_5601-1987", EncodingForm::CodePage, 949, nullptr},
    {"cp949", EncodingForm::CodePage, 949, nullptr},
    {"big5", EncodingForm::CodePage, 950, nullptr},
    {"cp950", EncodingForm::CodePage, 950, nullptr},
};

}  // namespace

// Leaves encoding untouched when the name is unknown, and sets all its fields when it is known.
// The match is on the whole name, with no trimming and no dropping of hyphens, so each spelling to
// be accepted needs its row. "Shift_JIS" becomes "shift_jis" and gives CodePage with 932.
bool encodingNamed(const std::string& name, Encoding& encoding) {
    std::string lower;
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, which a plain char above 0x7F may be.
    std::transform(name.begin(), name.end(), std::back_inserter(lower),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    // A plain scan will do, as a document's declaration is looked up once.
    for (const NamedEncoding& known : kEncodings) {
        if (lower == known.name) {
            encoding.form = known.form;
            encoding.codePage = known.codePage;
            // Only the pointer is copied. The tables have static storage, so it stays valid
            // however long the Encoding is kept.
            encoding.upperHalf = known.upperHalf;
            return true;
        }
    }
    // checkDeclared reports this as XPATH_UNKNOWN_ENCODING, so an unknown name is refused and not
    // read as UTF-8.
    return false;
}

}  // namespace xmlparser
