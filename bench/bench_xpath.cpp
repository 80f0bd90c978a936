// 10,000 string queries on one cached file through CVELMOR_XPathGetString,
// against the same queries made directly with pugixml on one parsed document.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "ProcAddress.h"
#include "TestFiles.h"
#include "XMLParser.h"
#include "frame/VELMOR.h"
#include "pugixml.hpp"

int main() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    const std::string file = std::string(base) + "velmor-bench-xpath.xml";
    {
        std::string xml = "<catalog>";
        for (int i = 0; i < 2000; ++i)
            xml += "<book id=\"b" + std::to_string(i) + "\"><title>Title " + std::to_string(i) +
                   "</title><price>" + std::to_string(i % 97) + "</price></book>";
        xml += "</catalog>";
        FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), out);
        std::fclose(out);
    }
    const char* expressions[] = {"/catalog/book[17]/title", "count(//book)", "//book[@id='b42']/price",
                                 "/catalog/book[1]/@id"};
    constexpr int kQueries = 10000;
    char buffer[256];

    HMODULE velmor = LoadLibraryA((programDir() + "VELMOR.dll").c_str());
    if (velmor == nullptr) return 1;
    auto add = procAddress<PFN_CVELMOR_add>(velmor, "_CVELMOR_add");
    auto getString = procAddress<PFN_CVELMOR_XPathGetString>(velmor, "_CVELMOR_XPathGetString");
    add(file.c_str());
    int failures = 0;
    const double velmorSeconds = bestSeconds(3, [&] {
        for (int i = 0; i < kQueries; ++i) {
            XPathStringResult result{buffer, sizeof buffer, 0};
            failures += getString(reinterpret_cast<intptr_t>(expressions[i % 4]),
                                  reinterpret_cast<intptr_t>(&result), 0) != 1;
        }
    });
    FreeLibrary(velmor);

    pugi::xml_document document;
    document.load_file(file.c_str());
    const double pugiSeconds = bestSeconds(3, [&] {
        for (int i = 0; i < kQueries; ++i) {
            const pugi::xpath_query query(expressions[i % 4]);
            const std::string text = query.evaluate_string(pugi::xpath_node(document));
            std::memcpy(buffer, text.c_str(), text.size() + 1);
        }
    });
    std::printf("%d XPath string queries on one cached file: CVELMOR_XPathGetString %.1f ms, "
                "pugixml directly %.1f ms, ratio %.2fx (goal <= 1.5x, %d failures)\n",
                kQueries, velmorSeconds * 1e3, pugiSeconds * 1e3, velmorSeconds / pugiSeconds, failures);
    DeleteFileA(file.c_str());
    return failures == 0 ? 0 : 1;
}
