// Appending 100,000 records to the file set's array against a std::vector.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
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
    return 0;
}
