#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace xmlparser {

std::string numberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";
    // The longest, 5e-324, is "0.", 323 zeros and a 5.
    char text[400];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, written.ptr);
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
