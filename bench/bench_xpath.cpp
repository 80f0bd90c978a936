// XPath string queries through CVELMOR_XPathGetString against pugixml used
// directly the way a host would (a fresh xpath_query per call, the parse
// options of XMLParser.dll's data model), in the same process: 10,000
// queries on one cached file, and 20 expressions on each of 500 files. With
// trace lines the baseline also pays one OutputDebugStringA a call; with
// VELMOR_TRACE=0 it is pugixml alone. Then both again with three namespace
// bindings set, under which every name is tested by its namespace (the
// baseline matches names as written). Each ratio is the median of 5 runs,
// since one run moves by a tenth on a busy machine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TestFiles.h"
#include "XMLParser.h"
#include "base/Resource.h"
#include "frame/VelmorApi.h"
#include "pugixml.hpp"

namespace {

// The cached-file test uses the first four alone; the many-files test runs all of them. Positions
// count from 1 and ids from 0, so book[17] is the one with id b16 and title "Title 16".
const char* const kExpressions[] = {
    "/catalog/book[17]/title", "count(//book)", "//book[@id='b42']/price", "/catalog/book[1]/@id",
    "sum(//price)", "string-length(/catalog/book[3]/title)", "//book[price > 50]/title", "/catalog/book[last()]/@id",
    "concat(/catalog/book[2]/title, '-', /catalog/book[5]/price)", "boolean(//book[@id='b7'])",
    "//title[contains(., '19')]", "substring(/catalog/book[9]/title, 3, 4)", "count(//book[price < 10])",
    "/catalog/book[position() = 33]/price", "translate(/catalog/book[4]/title, 'itle', 'ITLE')",
    "normalize-space(/catalog/book[6]/title)", "//book[starts-with(@id, 'b1')][3]/title", "number(//book[8]/price) * 2",
    "name(/catalog/*[5])", "not(//book[@id='none'])"};
constexpr int kExpressionCount = sizeof kExpressions / sizeof kExpressions[0];

// Prices repeat every 97 books, from 0 to 96: book b100 costs 3. This keeps comparisons such as
// price > 50 selective at both sizes.
std::string catalog(int books) {
    std::string xml = "<catalog>";
    for (int i = 0; i < books; ++i)
        xml += "<book id=\"b" + std::to_string(i) + "\"><title>Title " + std::to_string(i) + "</title><price>" +
               std::to_string(i % 97) + "</price></book>";
    return xml + "</catalog>";
}

// The module stands first so that it is destroyed after the api, whose function pointers lead into
// it.
struct Library {
    velmor::UniqueModule module;
    VelmorApi api;
};

// VELMOR.dll loaded with VELMOR_TRACE as given.
bool load(Library& library, const char* trace) {
    // The variable is set for the length of LoadLibraryA alone and removed again, so the setting
    // can reach the library only while it loads.
    SetEnvironmentVariableA("VELMOR_TRACE", trace);
    library.module.reset(LoadLibraryA((programDir() + "VELMOR.dll").c_str()));
    SetEnvironmentVariableA("VELMOR_TRACE", nullptr);
    std::string missing;
    return library.module && library.api.resolve(library.module.get(), missing);
}

// Gives the status of the export, which the callers count as a failure unless it is 1. The
// reference to an array of 256 lets sizeof give the true capacity.
int query(const VelmorApi& api, const char* expression, int index, char (&buffer)[256]) {
    XPathStringResult result{buffer, sizeof buffer, 0};
    return api.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(expression), reinterpret_cast<intptr_t>(&result),
                                      index);
}

// Cuts the value to what the buffer holds, 255 characters and the closing zero: of a 300-character
// value the first 255 are kept.
void pugiQuery(const pugi::xml_document& document, const char* expression, char (&buffer)[256], bool traced) {
    if (traced) OutputDebugStringA("In CVELMOR_XPathGetString\n");
    const pugi::xpath_query compiled(expression);
    const std::string text = compiled.evaluate_string(pugi::xpath_node(document));
    const std::size_t copied = text.size() < sizeof buffer ? text.size() : sizeof buffer - 1;
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
}

// Whitespace text, comments and processing instructions are nodes, as in
// XMLParser.dll.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;
// Odd, so that report finds a true middle: index 2 of 5.
constexpr int kRuns = 5;

// Seconds for the same work, taken one right after the other in one run, so that their ratio
// compares like conditions.
struct Timing {
    double ours;
    double baseline;
};

// Orders whole runs by ratio rather than by either time, so the two times printed belong to the
// run whose ratio is printed. Ratios 1.02, 0.99, 1.10, 1.01 and 1.04 give 1.02 as median, with
// 0.99 to 1.10 as the range.
void report(const char* what, std::vector<Timing> runs, const char* baselineName, double goal) {
    std::sort(runs.begin(), runs.end(),
              [](const Timing& a, const Timing& b) { return a.ours / a.baseline < b.ours / b.baseline; });
    const Timing& median = runs[runs.size() / 2];
    std::printf("%-40s VELMOR %7.1f ms, %s %7.1f ms, ratio %.3fx (median of %d, %.3fx to %.3fx; goal <= %.2fx)\n",
                what, median.ours * 1e3, baselineName, median.baseline * 1e3, median.ours / median.baseline,
                kRuns, runs.front().ours / runs.front().baseline, runs.back().ours / runs.back().baseline, goal);
}

}  // namespace

int main() {
    const TempDir dir;
    const std::string one = dir / "catalog.xml";
    writeFile(one, catalog(2000));
    std::vector<std::string> files;
    for (int i = 0; i < 500; ++i) {
        files.push_back(dir / ("c" + std::to_string(i) + ".xml"));
        writeFile(files.back(), catalog(60));
    }
    constexpr int kQueries = 10000;
    char buffer[256];
    int failures = 0;

    pugi::xml_document document;
    // Parsed once, outside the timing, as the counterpart of the one cached file.
    document.load_file(one.c_str(), kParseOptions);
    const char* const kBindings = "xmlns:a='urn:a' xmlns:b='urn:b' xmlns:c='urn:c'";
    // The first character becomes VELMOR_TRACE and a space anywhere asks for the bindings: "0 with
    // bindings" runs with trace "0" and bound set.
    for (const char* setting : {"1", "0", "0 with bindings"}) {
        const bool traced = setting[0] == '1';
        const bool bound = std::strchr(setting, ' ') != nullptr;
        const char trace[] = {setting[0], '\0'};
        Library library;
        if (!load(library, trace)) return 1;
        const VelmorApi& api = library.api;
        if (bound && !api.CVELMOR_XPathSetNamespaces(kBindings)) return 1;
        std::vector<Timing> cachedRuns, manyRuns;
        for (int run = 0; run < kRuns; ++run) {
            // Empties the set first, so that the one file has index 0, which the queries below ask
            // for.
            api.CVELMOR_clearFiles();
            api.CVELMOR_add(one.c_str());
            const double cached = bestSeconds(3, [&] {
                for (int i = 0; i < kQueries; ++i) failures += query(api, kExpressions[i % 4], 0, buffer) != 1;
            });
            const double pugiCached = bestSeconds(3, [&] {
                for (int i = 0; i < kQueries; ++i) pugiQuery(document, kExpressions[i % 4], buffer, traced);
            });
            cachedRuns.push_back({cached, pugiCached});
            api.CVELMOR_clearFiles();
            // Added in the order of files to an emptied set, so that index f below means files[f].
            for (const std::string& file : files) api.CVELMOR_add(file.c_str());
            const double many = bestSeconds(3, [&] {
                for (int f = 0; f < static_cast<int>(files.size()); ++f)
                    for (const char* expression : kExpressions) failures += query(api, expression, f, buffer) != 1;
            });
            const double pugiMany = bestSeconds(3, [&] {
                // The baseline parses each file within the timing, once for all its expressions.
                for (const std::string& file : files) {
                    pugi::xml_document each;
                    each.load_file(file.c_str(), kParseOptions);
                    for (const char* expression : kExpressions) pugiQuery(each, expression, buffer, traced);
                }
            });
            manyRuns.push_back({many, pugiMany});
        }
        const char* baseline = traced ? "pugixml + trace" : "pugixml";
        std::printf("VELMOR_TRACE=%s\n", setting);
        const double goal = bound ? 1.10 : 1.05;
        report("  10,000 queries on one cached file:", cachedRuns, baseline, goal);
        report("  20 expressions on each of 500 files:", manyRuns, baseline, goal);
    }
    // Failures add up over all settings, runs and rounds; the second number is the length of the
    // expression list, 20.
    std::printf("%d failed queries (%d expressions)\n", failures, kExpressionCount);
    return failures == 0 ? 0 : 1;
}
