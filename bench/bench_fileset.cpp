// Appending 100,000 records to the file set's array against a std::vector,
// and reading their names back in each text mode against copying them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "base/CodePage.h"
#include "fileset/CFile.h"
#include "fileset/FileArray.h"

int main() {
    constexpr int kRecords = 100000;
    std::vector<CInfoFichier> records(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        records[i].setFullName("C:\\data\\logs\\2004\\file-" + std::to_string(i) + ".log");
        records[i].setDate(static_cast<std::uint16_t>(i));
        records[i].setSize(i);
    }
    const double vectorSeconds = bestSeconds(5, [&] {
        std::vector<CInfoFichier> v;
        for (const CInfoFichier& r : records) v.push_back(r);
    });
    const double arraySeconds = bestSeconds(5, [&] {
        FileArray files;
        for (const CInfoFichier& r : records) files.append(r);
    });
    std::printf("append %d records: file set %.2f ms, std::vector %.2f ms, ratio %.2fx (goal <= 2.0x)\n",
                kRecords, arraySeconds * 1e3, vectorSeconds * 1e3, arraySeconds / vectorSeconds);

    // Names as find gives them: most ASCII, some with a letter of the code page.
    CFile set;
    std::vector<std::string> names;
    for (int i = 0; i < kRecords; ++i) {
        names.push_back("C:\\data\\logs\\" + std::string(i % 10 == 0 ? "caf\xC3\xA9-" : "file-") + std::to_string(i) +
                        ".log");
        set.add(names.back().c_str());
    }
    char buffer[MAX_PATH];
    const double copySeconds = bestSeconds(5, [&] {
        for (const std::string& name : names) std::memcpy(buffer, name.c_str(), name.size() + 1);
    });
    for (const unsigned mode : {0u, 65001u}) {
        velmor::setTextCodePage(mode);
        const double readSeconds = bestSeconds(5, [&] {
            for (int i = 0; i < kRecords; ++i) set.getFullName(buffer, i);
        });
        // The ANSI mode converts the one name in ten that is not ASCII.
        std::printf("read back %d names, %s mode: getFullName %.2f ms, copying them %.2f ms, ratio %.2fx%s\n",
                    kRecords, mode == 0 ? "ANSI" : "UTF-8", readSeconds * 1e3, copySeconds * 1e3,
                    readSeconds / copySeconds, mode == 0 ? " (a tenth converted)" : " (goal <= 2.0x)");
    }
    return 0;
}
