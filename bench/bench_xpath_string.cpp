// Long string values through XMLParser.dll: the value of one element over
// many text nodes of 10 characters, by XPath's string() and by the library's
// own walk of a node-set result. Each fourfold step of the input may cost at
// most five times the time of the step before (goal: linear); an 8 MB value
// within a second.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TestFiles.h"
#include "XMLParser.h"

namespace {

constexpr int kTextLength = 10;

std::string document(int elements) {
    std::string xml = "<root>";
    xml.reserve(static_cast<std::size_t>(elements) * 17 + 16);
    for (int i = 0; i < elements; ++i) xml += "<e>0123456789</e>";
    return xml + "</root>";
}

struct Timing {
    double open = 0;   // parsing the file, seconds
    double query = 0;  // best of three queries, seconds
    bool whole = false;
};

Timing measure(const TempDir& dir, int elements, const char* expression) {
    const std::string file = dir / ("root" + std::to_string(elements) + ".xml");
    writeFile(file, document(elements));
    Timing timing;
    XPATH_HANDLE doc = 0;
    timing.open = bestSeconds(1, [&] { doc = API_XPath_Open(file.c_str()); });
    if (doc == 0) return timing;
    std::vector<char> buffer(static_cast<std::size_t>(elements) * kTextLength + 1);
    XPathStringResult result{buffer.data(), static_cast<uint32_t>(buffer.size()), 0};
    int32_t status = 0;
    timing.query = bestSeconds(3, [&] { status = API_XPath_GetString(doc, expression, &result); });
    timing.whole = status == XPATH_OK && result.length == buffer.size() - 1;
    API_XPath_Close(doc);
    return timing;
}

}  // namespace

int main() {
    const TempDir dir;
    int failures = 0;
    for (const char* expression : {"string(/root)", "/root"}) {
        std::printf("%s:\n", expression);
        double previous = 0;
        for (int elements : {100000, 400000, 1600000}) {
            const Timing t = measure(dir, elements, expression);
            failures += !t.whole;
            std::printf("  %9d elements %9.1f ms", elements, t.query * 1e3);
            if (previous > 0) std::printf(", ratio %.2fx to a quarter of them (goal <= 5x)", t.query / previous);
            std::printf("%s\n", t.whole ? "" : "  INCOMPLETE RESULT");
            previous = t.query;
        }
    }
    constexpr int kEightMegabytes = 8 * 1024 * 1024 / kTextLength + 1;
    const Timing t = measure(dir, kEightMegabytes, "string(/root)");
    failures += !t.whole;
    std::printf("8 MB string value (%d elements): string(/root) %.3f s (goal < 1 s), the file opened in %.3f s%s\n",
                kEightMegabytes, t.query, t.open, t.whole ? "" : "  INCOMPLETE RESULT");
    return failures == 0 ? 0 : 1;
}
