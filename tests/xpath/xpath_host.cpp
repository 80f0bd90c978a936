// A host for the XPath checks: loads VELMOR.dll from its own folder, adds
// each document of LIST to the set, then answers each query of QUERIES:
//   xpath_host LIST QUERIES
// LIST holds one document path a line; QUERIES one query a line,
// "INDEX<tab>EXPRESSION", "INDEX<tab>EXPRESSION<tab>NODE" or
// "INDEX<tab>EXPRESSION<tab>NODE<tab>NAMESPACES", in the ANSI code page. With
// NODE (not empty), CVELMOR_XPathSetNode selects it first, and the set is
// filled again afterwards, so that the next query starts at the document.
// With NAMESPACES, CVELMOR_XPathSetNamespaces binds them for that query
// (a list it refuses prints its status and sentence).
// Prints one line per query: "STATUS<tab>TEXT", the status that
// CVELMOR_XPathLastStatus gives and the result, or for a failed query the
// sentence of CVELMOR_XPathLastMessage; \, tab and line ends escaped as \\,
// \t, \n and \r.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramLibrary.h"
#include "TestFiles.h"
#include "XMLParser.h"
#include "base/Resource.h"
#include "frame/VelmorApi.h"

namespace {

std::vector<std::string> lines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        all.push_back(line);
    }
    return all;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts(1);
    for (char c : line) {
        if (c == '\t') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

void printEscaped(const char* text) {
    for (; *text != '\0'; ++text) {
        switch (*text) {
        case '\\': std::fputs("\\\\", stdout); break;
        case '\t': std::fputs("\\t", stdout); break;
        case '\n': std::fputs("\\n", stdout); break;
        case '\r': std::fputs("\\r", stdout); break;
        default: std::fputc(*text, stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xpath_host LIST QUERIES\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);  // the lines as they are, without \r
    velmor::UniqueModule lib;
    VelmorApi api;
    if (!loadProgramLibrary(lib, api)) return 1;
    const std::vector<std::string> documents = lines(argv[1]);
    const auto fill = [&] {
        api.CVELMOR_clearFiles();
        for (const std::string& document : documents) api.CVELMOR_add(document.c_str());
    };
    fill();
    std::vector<char> text(1 << 16);
    for (const std::string& line : lines(argv[2])) {
        const std::vector<std::string> query = fields(line);
        const int index = std::stoi(query.at(0));
        const std::string& expression = query.at(1);
        const bool atNode = query.size() > 2 && !query[2].empty();
        const bool bound = query.size() > 3;
        int answered = 1;
        if (bound) answered = api.CVELMOR_XPathSetNamespaces(query[3].c_str());
        if (answered && atNode) answered = api.CVELMOR_XPathSetNode(reinterpret_cast<intptr_t>(query[2].c_str()), index);
        if (answered) {
            XPathStringResult result{text.data(), static_cast<uint32_t>(text.size()), 0};
            answered = api.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(expression.c_str()),
                                                  reinterpret_cast<intptr_t>(&result), index);
        }
        char sentence[256];
        const int status = api.CVELMOR_XPathLastMessage(sentence, sizeof sentence);
        std::printf("%d\t", status);
        printEscaped(answered ? text.data() : sentence);
        std::printf("\n");
        if (atNode) fill();
        if (bound) api.CVELMOR_XPathSetNamespaces(nullptr);
    }
    return 0;
}
