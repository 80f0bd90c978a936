#include "Encodings.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace xmlparser {

namespace {

struct NamedEncoding {
    const char* name;  // lower case
    EncodingForm form;
    unsigned codePage;
};

// The IANA names and the aliases in common use. ISO-8859-1 is the true
// Latin-1 that XML means (0x80 to 0x9F are controls), not windows-1252.
constexpr NamedEncoding kEncodings[] = {
    {"utf-8", EncodingForm::Utf8, 0},
    {"utf8", EncodingForm::Utf8, 0},
    {"utf-16", EncodingForm::Utf16LE, 0},  // the byte order mark or the first bytes tell the order
    {"utf-16le", EncodingForm::Utf16LE, 0},
    {"utf-16be", EncodingForm::Utf16BE, 0},
    {"iso-10646-ucs-2", EncodingForm::Utf16LE, 0},
    {"ucs-2", EncodingForm::Utf16LE, 0},
    {"utf-32", EncodingForm::Utf32LE, 0},
    {"utf-32le", EncodingForm::Utf32LE, 0},
    {"utf-32be", EncodingForm::Utf32BE, 0},
    {"iso-10646-ucs-4", EncodingForm::Utf32LE, 0},
    {"ucs-4", EncodingForm::Utf32LE, 0},
    {"us-ascii", EncodingForm::Ascii, 0},
    {"ascii", EncodingForm::Ascii, 0},
    {"ansi_x3.4-1968", EncodingForm::Ascii, 0},
    {"iso-8859-1", EncodingForm::Latin1, 0},
    {"iso_8859-1", EncodingForm::Latin1, 0},
    {"iso8859-1", EncodingForm::Latin1, 0},
    {"latin1", EncodingForm::Latin1, 0},
    {"l1", EncodingForm::Latin1, 0},
    {"iso-8859-2", EncodingForm::CodePage, 28592},
    {"iso-8859-3", EncodingForm::CodePage, 28593},
    {"iso-8859-4", EncodingForm::CodePage, 28594},
    {"iso-8859-5", EncodingForm::CodePage, 28595},
    {"iso-8859-6", EncodingForm::CodePage, 28596},
    {"iso-8859-7", EncodingForm::CodePage, 28597},
    {"iso-8859-8", EncodingForm::CodePage, 28598},
    {"iso-8859-8-i", EncodingForm::CodePage, 38598},
    {"iso-8859-9", EncodingForm::CodePage, 28599},
    {"iso-8859-10", EncodingForm::CodePage, 28600},
    {"iso-8859-11", EncodingForm::CodePage, 28601},
    {"iso-8859-13", EncodingForm::CodePage, 28603},
    {"iso-8859-14", EncodingForm::CodePage, 28604},
    {"iso-8859-15", EncodingForm::CodePage, 28605},
    {"iso-8859-16", EncodingForm::CodePage, 28606},
    {"latin2", EncodingForm::CodePage, 28592},
    {"latin-9", EncodingForm::CodePage, 28605},
    {"windows-1250", EncodingForm::CodePage, 1250},
    {"windows-1251", EncodingForm::CodePage, 1251},
    {"windows-1252", EncodingForm::CodePage, 1252},
    {"windows-1253", EncodingForm::CodePage, 1253},
    {"windows-1254", EncodingForm::CodePage, 1254},
    {"windows-1255", EncodingForm::CodePage, 1255},
    {"windows-1256", EncodingForm::CodePage, 1256},
    {"windows-1257", EncodingForm::CodePage, 1257},
    {"windows-1258", EncodingForm::CodePage, 1258},
    {"windows-874", EncodingForm::CodePage, 874},
    {"cp1250", EncodingForm::CodePage, 1250},
    {"cp1251", EncodingForm::CodePage, 1251},
    {"cp1252", EncodingForm::CodePage, 1252},
    {"cp1253", EncodingForm::CodePage, 1253},
    {"cp1254", EncodingForm::CodePage, 1254},
    {"cp1255", EncodingForm::CodePage, 1255},
    {"cp1256", EncodingForm::CodePage, 1256},
    {"cp1257", EncodingForm::CodePage, 1257},
    {"cp1258", EncodingForm::CodePage, 1258},
    {"tis-620", EncodingForm::CodePage, 874},
    {"ibm437", EncodingForm::CodePage, 437},
    {"cp437", EncodingForm::CodePage, 437},
    {"ibm850", EncodingForm::CodePage, 850},
    {"cp850", EncodingForm::CodePage, 850},
    {"ibm852", EncodingForm::CodePage, 852},
    {"ibm866", EncodingForm::CodePage, 866},
    {"cp866", EncodingForm::CodePage, 866},
    {"koi8-r", EncodingForm::CodePage, 20866},
    {"koi8-u", EncodingForm::CodePage, 21866},
    {"macintosh", EncodingForm::CodePage, 10000},
    {"x-mac-roman", EncodingForm::CodePage, 10000},
    {"shift_jis", EncodingForm::CodePage, 932},
    {"shift-jis", EncodingForm::CodePage, 932},
    {"sjis", EncodingForm::CodePage, 932},
    {"ms_kanji", EncodingForm::CodePage, 932},
    {"windows-31j", EncodingForm::CodePage, 932},
    {"cp932", EncodingForm::CodePage, 932},
    {"euc-jp", EncodingForm::CodePage, 20932},
    {"iso-2022-jp", EncodingForm::CodePage, 50220},
    {"gbk", EncodingForm::CodePage, 936},
    {"gb2312", EncodingForm::CodePage, 936},
    {"cp936", EncodingForm::CodePage, 936},
    {"gb18030", EncodingForm::CodePage, 54936},
    {"euc-kr", EncodingForm::CodePage, 949},
    {"ks_c_5601-1987", EncodingForm::CodePage, 949},
    {"cp949", EncodingForm::CodePage, 949},
    {"big5", EncodingForm::CodePage, 950},
    {"cp950", EncodingForm::CodePage, 950},
};

}  // namespace

bool encodingNamed(const std::string& name, Encoding& encoding) {
    std::string lower;
    std::transform(name.begin(), name.end(), std::back_inserter(lower),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    for (const NamedEncoding& known : kEncodings) {
        if (lower == known.name) {
            encoding.form = known.form;
            encoding.codePage = known.codePage;
            return true;
        }
    }
    return false;
}

}  // namespace xmlparser
