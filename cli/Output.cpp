#include "Output.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Console.h"
#include "FileSet.h"

void printTable(const Library& lib) {
    const int count = lib.CVELMOR_getNbFiles();
    const int indexWidth = static_cast<int>(std::to_string(count > 0 ? count - 1 : 0).size());
    int sizeWidth = 4;
    for (int i = 0; i < count; ++i)
        sizeWidth = std::max(sizeWidth, static_cast<int>(std::to_string(lib.CVELMOR_getSize64(i)).size()));
    print("%*s  %-19s  %*s  %s\n", indexWidth, "#", "Modified", sizeWidth, "Size", "Name");
    for (int i = 0; i < count; ++i) {
        const std::string name = fullName(lib, i);
        print("%*d  %s  %*lld  %s\n", indexWidth, i, dateText(lib, i).c_str(), sizeWidth,
                    lib.CVELMOR_getSize64(i), name.c_str());
    }
}

namespace {

// text (UTF-8) as a JSON string.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

}  // namespace

void printJson(const Library& lib) {
    for (int i = 0; i < lib.CVELMOR_getNbFiles(); ++i) {
        const std::string name = fullName(lib, i);
        const std::string d = dateText(lib, i);  // DD/MM/YYYY HH:MM:SS
        const std::string iso = d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2) + "T" + d.substr(11);
        print("{\"index\": %d, \"name\": %s, \"modified\": \"%s\", \"size\": %lld}\n", i,
                    jsonString(name).c_str(), iso.c_str(), lib.CVELMOR_getSize64(i));
    }
}
