#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace xmlparser {

std::string numberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";
    // The shortest digits that read back as the same double come in the
    // scientific form ("1e+23", "1.2345678901234568e+17", "5e-324"); they are
    // written out without the exponent. (The fixed form of to_chars is the
    // shortest text, which for 1e23 is the exact 99999999999999991611392.)
    char scientific[64];
    const std::to_chars_result written =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const std::string shortest(scientific, written.ptr);
    const std::size_t e = shortest.find('e');
    const bool negative = shortest[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (shortest[i] != '.') digits += shortest[i];
    // value = 0.digits * 10^point
    const int point = std::atoi(shortest.c_str() + e + 1) + 1;
    std::string text = negative ? "-" : "";
    if (point <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        text += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        text += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return text;
}

}  // namespace xmlparser

// pugixml's number to text (built under this name by
// pugixml-xpath-recommendation.patch): the same text as a result's.
extern "C" std::size_t xmlparserNumberToText(double value, wchar_t* text, std::size_t size) {
    const std::string number = xmlparser::numberText(value);
    const std::size_t length = number.size() < size ? number.size() : size - 1;
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<wchar_t>(number[i]);
    text[length] = L'\0';
    return length;
}

// pugixml's wcstod, built under this name: it hands only checked XPath
// numbers (XML spaces, a minus, digits, a point), all ASCII, so strtod of the
// same characters gives the same number, several times faster.
extern "C" double xmlparserWideToNumber(const wchar_t* text, wchar_t** end) {
    const auto isNumberChar = [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+' || c == L' ' || c == L'\t' ||
               c == L'\r' || c == L'\n';
    };
    std::size_t length = 0;
    while (isNumberChar(text[length])) ++length;
    char small[64];
    std::string large;
    char* ascii = small;
    if (length >= sizeof small) {
        large.resize(length + 1);
        ascii = &large[0];
    }
    for (std::size_t i = 0; i < length; ++i) ascii[i] = static_cast<char>(text[i]);
    ascii[length] = '\0';
    char* narrowEnd = nullptr;
    const double value = std::strtod(ascii, &narrowEnd);
    if (end != nullptr) *end = const_cast<wchar_t*>(text) + (narrowEnd - ascii);
    return value;
}
