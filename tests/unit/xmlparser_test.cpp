// XMLParser.dll's own rules: statuses, the result record, handles.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "TestFiles.h"
#include "XMLParser.h"
#include "base/CodePage.h"

namespace {

struct Result {
    explicit Result(uint32_t size) : buffer(size + 8, '#'), record{buffer.data(), size, 0} {}
    std::string text() const { return buffer.data(); }
    std::vector<char> buffer;
    XPathStringResult record;
};

}  // namespace

class Parser : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "doc.xml", "<root a=\"1\"><item>one</item><item>two</item><empty/></root>");
        doc = API_XPath_Open((dir / "doc.xml").c_str());
        ASSERT_NE(doc, 0u);
    }
    void TearDown() override { API_XPath_Close(doc); }
    TempDir dir;
    XPATH_HANDLE doc = 0;
};

TEST_F(Parser, StatusesOfStringQueries) {
    const struct {
        const char* expression;
        int32_t status;
        const char* text;
    } cases[] = {
        {"/root/item[2]", XPATH_OK, "two"},
        {"/root/@a + 1", XPATH_OK, "2"},
        {"/root/empty", XPATH_OK, ""},
        {"/root/none", XPATH_NO_MATCH, ""},
        // A failure leaves an empty text, not what the buffer held before.
        {"/root/item[", XPATH_BAD_EXPRESSION, ""},
        {"", XPATH_BAD_EXPRESSION, ""},
        {"unknown-function()", XPATH_BAD_EXPRESSION, ""},
    };
    for (const auto& c : cases) {
        Result result(64);
        result.record.length = 99;
        EXPECT_EQ(API_XPath_GetString(doc, c.expression, &result.record), c.status) << c.expression;
        EXPECT_EQ(result.text(), c.text) << c.expression;
        EXPECT_EQ(result.record.length, std::strlen(c.text)) << c.expression;
    }
}

TEST_F(Parser, AFailedQuerySaysWhyAndWhere) {
    const struct {
        const char* expression;
        const char* namespaces;
        int32_t status;
        uint32_t position;
        const char* reason;
    } cases[] = {
        {"/root/item[", nullptr, XPATH_BAD_EXPRESSION, 12, "Unrecognized node test at character 12, at the end"},
        {"/root/@@", nullptr, XPATH_BAD_EXPRESSION, 8, "near \"@\""},
        // UTF-8 that is not: a lone continuation byte, an overlong slash.
        {"/root/\x80", nullptr, XPATH_BAD_EXPRESSION, 0, "not valid UTF-8 (byte 7)"},
        {"/\xc0\xaf", nullptr, XPATH_BAD_EXPRESSION, 0, "not valid UTF-8 (byte 2)"},
        {"/root/a:item", "xmlns:b='urn:b'", XPATH_UNBOUND_PREFIX, 7, "the prefix a is not bound"},
        // Declarations separated by any white space.
        {"count(/root/a:item)", "\txmlns:a='urn:a'\r\n xmlns:b=\"urn:b\" ", XPATH_OK, 0, ""},
        {"/root", "xmlns:a='urn:a", XPATH_BAD_ARGUMENTS, 0, "no closing quote"},
    };
    for (const auto& c : cases) {
        Result result(64);
        XPathQueryResult why{};
        EXPECT_EQ(API_XPath_GetStringNs(doc, c.expression, CP_UTF8, c.namespaces, &result.record, &why), c.status)
            << c.expression;
        EXPECT_EQ(why.status, c.status) << c.expression;
        EXPECT_EQ(why.position, c.position) << c.expression;
        EXPECT_NE(std::string(why.reason).find(c.reason), std::string::npos) << c.expression << ": " << why.reason;
    }
    XPathQueryResult why{};
    EXPECT_EQ(API_XPath_CheckNamespaces("xmlns:a='u' xmlns:a='v'", 0, &why), XPATH_BAD_ARGUMENTS);
    EXPECT_STREQ(why.reason, "the namespace declarations are malformed: the prefix a is bound twice");
    EXPECT_EQ(API_XPath_CheckNamespaces(nullptr, 0, nullptr), XPATH_OK);
}

TEST_F(Parser, NeverWritesPastTheGivenSize) {
    for (uint32_t size : {0u, 1u, 3u, 4u}) {
        Result result(size);
        const int32_t status = API_XPath_GetString(doc, "/root/item[1]", &result.record);
        EXPECT_EQ(result.record.length, 3u);
        EXPECT_EQ(status, size >= 4 ? XPATH_OK : XPATH_TRUNCATED) << size;
        for (size_t i = size; i < result.buffer.size(); ++i) ASSERT_EQ(result.buffer[i], '#') << size;
        if (size > 0) {
            EXPECT_EQ(result.text(), std::string("one").substr(0, size - 1));
        }
    }
}

TEST_F(Parser, BadArgumentsAndHandles) {
    Result result(16);
    XPATH_HANDLE node = 0;
    EXPECT_EQ(API_XPath_GetString(doc, nullptr, &result.record), XPATH_BAD_ARGUMENTS);
    EXPECT_EQ(API_XPath_GetString(doc, "/root", nullptr), XPATH_BAD_ARGUMENTS);
    XPathStringResult noBuffer{nullptr, 16, 0};
    EXPECT_EQ(API_XPath_GetString(doc, "/root", &noBuffer), XPATH_BAD_ARGUMENTS);
    EXPECT_EQ(API_XPath_GetNode(doc, "/root", nullptr), XPATH_BAD_ARGUMENTS);
    EXPECT_EQ(API_XPath_GetNode(doc, nullptr, &node), XPATH_BAD_ARGUMENTS);
    for (XPATH_HANDLE bad : {0u, doc + 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(API_XPath_GetString(bad, "/root", &result.record), XPATH_BAD_HANDLE);
        EXPECT_EQ(API_XPath_GetNode(bad, "/root", &node), XPATH_BAD_HANDLE);
        API_XPath_Close(bad);
    }
    const XPATH_HANDLE other = API_XPath_Open((dir / "doc.xml").c_str());
    API_XPath_Close(other);
    EXPECT_EQ(API_XPath_GetString(other, "/root", &result.record), XPATH_BAD_HANDLE);
    API_XPath_Close(other);
}

TEST_F(Parser, ANodeHandleTakesThePlaceOfItsOriginAndKeepsTheDocument) {
    XPATH_HANDLE item = 0;
    ASSERT_EQ(API_XPath_GetNode(doc, "//item[2]", &item), XPATH_OK);
    EXPECT_NE(item, doc);
    Result result(16);
    EXPECT_EQ(API_XPath_GetString(doc, "/root", &result.record), XPATH_BAD_HANDLE);
    EXPECT_EQ(API_XPath_GetString(item, ".", &result.record), XPATH_OK);
    EXPECT_EQ(result.text(), "two");
    EXPECT_EQ(API_XPath_GetString(item, "preceding-sibling::item", &result.record), XPATH_OK);
    EXPECT_EQ(result.text(), "one");
    XPATH_HANDLE attribute = 0;
    ASSERT_EQ(API_XPath_GetNode(item, "../@a", &attribute), XPATH_OK);
    EXPECT_EQ(API_XPath_GetString(attribute, "string(.)", &result.record), XPATH_OK);
    EXPECT_EQ(result.text(), "1");
    XPATH_HANDLE unchanged = 0;
    EXPECT_EQ(API_XPath_GetNode(attribute, "count(/)", &unchanged), XPATH_BAD_EXPRESSION);
    EXPECT_EQ(API_XPath_GetNode(attribute, "/none", &unchanged), XPATH_NO_MATCH);
    EXPECT_EQ(unchanged, 0u);
    doc = attribute;  // closed by TearDown
}

namespace {

// The whole string result of expression at handle, or "<status N>".
std::string queryWhole(XPATH_HANDLE handle, const std::string& expression, std::size_t size) {
    std::vector<char> buffer(size, '#');
    XPathStringResult result{buffer.data(), static_cast<uint32_t>(buffer.size()), 0};
    const int32_t status = API_XPath_GetString(handle, expression.c_str(), &result);
    return status == XPATH_OK ? std::string(buffer.data(), result.length) : "<status " + std::to_string(status) + ">";
}

// The string result of expression on the document in file, or "<status N>".
std::string queryFile(const std::string& file, const char* expression) {
    const XPATH_HANDLE doc = API_XPath_Open(file.c_str());
    if (doc == 0) return "<no document>";
    std::vector<char> buffer(256, '#');
    XPathStringResult result{buffer.data(), static_cast<uint32_t>(buffer.size()), 0};
    const int32_t status = API_XPath_GetString(doc, expression, &result);
    API_XPath_Close(doc);
    if (status == XPATH_LOSSY) return "<lossy>" + std::string(buffer.data());
    return status == XPATH_OK ? std::string(buffer.data()) : "<status " + std::to_string(status) + ">";
}

std::string utf16(const std::wstring& text) {
    std::string bytes("\xFF\xFE", 2);  // little-endian, with its byte order mark
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

}  // namespace

TEST(ParserFiles, FilesThatAreNotWellFormedDoNotOpen) {
    TempDir dir;
    const struct {
        const char* name;
        std::string content;
    } files[] = {
        {"empty.xml", ""},
        {"truncated.xml", "<root><item>one</item><it"},
        {"mismatch.xml", "<a><b></a>"},
        {"binary.xml", std::string("\x00\x01\x02\xff\xfe<\x00", 7)},
        {"text.xml", "just some text"},
    };
    for (const auto& f : files) {
        writeFile(dir / f.name, f.content);
        EXPECT_EQ(API_XPath_Open((dir / f.name).c_str()), 0u) << f.name;
    }
    EXPECT_EQ(API_XPath_Open((dir / "missing.xml").c_str()), 0u);
    EXPECT_EQ(API_XPath_Open(nullptr), 0u);
}

// The open's result names the cause, the place in characters (a pair of
// surrogates is one, a line end of \r\n one) and a reason in words.
TEST(ParserFiles, AFailedOpenSaysWhyAndWhere) {
    TempDir dir;
    const struct {
        const char* name;
        std::string content;
        int32_t status;
        uint32_t line, column;
        const char* reason;
    } files[] = {
        {"repeated.xml", "<r>\r\n\xF0\x9F\x98\x80<e a='1' a='2'/></r>", XPATH_NOT_WELL_FORMED, 2, 11,
         "duplicate attribute"},
        {"twice.xml", "<r>\r\n \xC3\xA9<e a='1' a='2'/></r>", XPATH_NOT_WELL_FORMED, 2, 12, "duplicate attribute"},
        {"byte.xml", "<r>\n\n ab\xFF</r>", XPATH_NOT_WELL_FORMED, 3, 4, "bytes that are not valid UTF-8"},
        {"control.xml", "<r>\x1B</r>", XPATH_NOT_WELL_FORMED, 1, 4, "a character that XML does not allow (U+001B)"},
        {"encoding.xml", "<?xml version='1.0' encoding='EBCDIC-XX'?><r/>", XPATH_UNKNOWN_ENCODING, 0, 0,
         "the encoding EBCDIC-XX is not one the system can convert"},
        {"good.xml", "<r/>", XPATH_OK, 0, 0, ""},
    };
    for (const auto& f : files) {
        writeFile(dir / f.name, f.content);
        XPathOpenResult result;
        std::memset(&result, '#', sizeof result);
        const XPATH_HANDLE doc = API_XPath_OpenFile((dir / f.name).c_str(), &result);
        EXPECT_EQ(doc != 0, f.status == XPATH_OK) << f.name;
        EXPECT_EQ(result.status, f.status) << f.name;
        EXPECT_EQ(result.line, f.line) << f.name;
        EXPECT_EQ(result.column, f.column) << f.name;
        EXPECT_STREQ(result.reason, f.reason) << f.name;
        API_XPath_Close(doc);
    }
    XPathOpenResult result;
    EXPECT_EQ(API_XPath_OpenFile(nullptr, &result), 0u);
    EXPECT_EQ(result.status, XPATH_BAD_ARGUMENTS);
    EXPECT_EQ(API_XPath_OpenFile((dir / "missing.xml").c_str(), &result), 0u);
    EXPECT_EQ(result.status, XPATH_UNREADABLE);
    EXPECT_STREQ(result.reason, "the file does not exist");
    const XPATH_HANDLE doc = API_XPath_OpenFile((dir / "good.xml").c_str(), nullptr);
    EXPECT_NE(doc, 0u);
    API_XPath_Close(doc);
}

// A document that cannot be held in a 32-bit process says so: it is not
// called broken. (The file is sparse: no disk is filled.)
TEST(ParserFiles, ADocumentTooLargeForMemorySaysSo) {
    if (sizeof(void*) == 8) GTEST_SKIP() << "a 64-bit process holds it";
    TempDir dir;
    const std::string path = dir / "large.xml";
    {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        size.QuadPart = 1536LL << 20;
        EXPECT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
        CloseHandle(file);
    }
    XPathOpenResult result;
    EXPECT_EQ(API_XPath_OpenFile(path.c_str(), &result), 0u);
    EXPECT_EQ(result.status, XPATH_NO_MEMORY);
    EXPECT_STREQ(result.reason, "the document does not fit in memory");
}

// A document without a document type goes to pugixml's parser when the
// quick check passes it; with one, to expat. Both must build the same tree.
TEST(ParserFiles, BothReadersBuildTheSameTree) {
    TempDir dir;
    const char* const documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!--a--><r x = 'a&#9;b\tc' y=\"&lt;&quot;\">"
        " t <![CDATA[c]]><?p  d ?><s>&#x1F600;&amp;</s>\r\n<e/><![CDATA[]]>u</r><?q?>\n",
        "<r><a:b xmlns:a='urn:a' a:c='1'>x</a:b>]</r>",
        "<r>\xC3\xA9<\xC3\xA9 \xC3\xA9='1'/></r>",  // names beyond ASCII: expat either way
    };
    const char* const expressions[] = {
        "count(//node())", "count(//text())", "string(/)", "string(/r/@x)", "string(/r/@y)", "count(/r/@*)",
        "string(//processing-instruction('p'))", "name(/processing-instruction())", "string(/comment())",
        "string-length(/r)", "namespace-uri(//*[@*][last()])", "string(/r/*[1])", "name(/r/*[1]/@*)",
        "count(/node())", "string(/r/text()[last()])",
    };
    int index = 0;
    for (const char* document : documents) {
        const std::string plain = dir / ("plain" + std::to_string(index) + ".xml");
        const std::string typed = dir / ("typed" + std::to_string(index) + ".xml");
        ++index;
        writeFile(plain, document);
        const std::string body(document);
        const std::size_t root = body.find("<r");
        writeFile(typed, body.substr(0, root) + "<!DOCTYPE r>" + body.substr(root));
        for (const char* expression : expressions)
            EXPECT_EQ(queryFile(plain, expression), queryFile(typed, expression)) << document << " " << expression;
    }
    EXPECT_EQ(queryFile(dir / "plain0.xml", "string(/r)"), "<lossy> t c?&\nu");
}

// The quick check passes no document that expat would refuse: every
// document one character away from a few well-formed ones (each deleted,
// each replaced by a character of markup) opens or is refused alike with and
// without a document type, and the trees answer alike.
TEST(ParserFiles, TheQuickCheckPassesNothingExpatRefuses) {
    TempDir dir;
    // Each rule is one change away: b to a repeats an attribute, x to > makes
    // ]]> in text, x to - a -- in a comment, k to l the target xml, 6 to 0
    // the reference &#05;, p to a an entity that is not declared.
    const std::string seeds[] = {
        "<?xml version=\"1.0\"?><r a=\"1\" b='&amp;&#65;'>t]]x<!--c-x--></r>",
        "<r><![CDATA[x]]>y<e a='' b=''/><?xmk d?>&#x41;</r><!--z-->",
        "<a:r xmlns:a='u'><a:s/>]x&gt;<t></t>&lt;</a:r>",
    };
    const std::string markup = "<>&;/!?-]='\" a#l0";
    const char* const expressions[] = {"count(//node())", "string(/)", "count(//@*)", "string(//@*[last()])"};
    const std::string plain = dir / "plain.xml";
    const std::string typed = dir / "typed.xml";
    int opened = 0;
    int compared = 0;
    for (const std::string& seed : seeds) {
        for (std::size_t at = 0; at < seed.size(); ++at) {
            for (std::size_t edit = 0; edit <= markup.size(); ++edit) {
                std::string document = seed;
                if (edit == markup.size()) document.erase(at, 1);
                else document[at] = markup[edit];
                // The document type goes after the declaration, where there is one.
                const std::size_t declared = document.rfind("<?xml ", 0) == 0 ? document.find("?>") : std::string::npos;
                const std::size_t place = declared == std::string::npos ? 0 : declared + 2;
                writeFile(plain, document);
                writeFile(typed, document.substr(0, place) + "<!DOCTYPE r>" + document.substr(place));
                XPathOpenResult plainResult, typedResult;
                const XPATH_HANDLE plainDoc = API_XPath_OpenFile(plain.c_str(), &plainResult);
                const XPATH_HANDLE typedDoc = API_XPath_OpenFile(typed.c_str(), &typedResult);
                ++compared;
                EXPECT_EQ(plainResult.status, typedResult.status)
                    << document << "\n" << plainResult.reason << " / " << typedResult.reason;
                if (plainDoc != 0 && typedDoc != 0) {
                    ++opened;
                    for (const char* expression : expressions)
                        EXPECT_EQ(queryWhole(plainDoc, expression, 256), queryWhole(typedDoc, expression, 256))
                            << document << " " << expression;
                }
                API_XPath_Close(plainDoc);
                API_XPath_Close(typedDoc);
            }
        }
    }
    // Enough of the changed documents stay well-formed to compare trees.
    EXPECT_GT(opened, compared / 10);
}

TEST(ParserFiles, ExternalEntitiesAreNeverLoaded) {
    TempDir dir;
    writeFile(dir / "secret.txt", "SECRET");
    writeFile(dir / "doc.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE root [<!ENTITY leak SYSTEM \"" +
                                   (dir / "secret.txt") + "\">]>\n<root>&leak;</root>");
    const XPATH_HANDLE doc = API_XPath_Open((dir / "doc.xml").c_str());
    if (doc != 0) {
        Result result(64);
        API_XPath_GetString(doc, "/root", &result.record);
        EXPECT_EQ(result.text().find("SECRET"), std::string::npos);
        API_XPath_Close(doc);
    }
}


// Expressions and results in the ANSI code page (here 1252), counted in
// characters, whatever the document's encoding.
TEST(ParserText, CharactersInTheHostsCodePage) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases are written in code page 1252";
    TempDir dir;
    writeFile(dir / "utf8.xml", "<r><t>caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</t>"
                                "<gr\xC3\xB6\xC3\x9F" "e n='\xE6\x97\xA5\xE6\x9C\xAC'>big</gr\xC3\xB6\xC3\x9F" "e></r>");
    writeFile(dir / "utf16.xml", utf16(L"<r><t>Gr\u00fc\u00dfe</t><gr\u00f6\u00dfe>big</gr\u00f6\u00dfe></r>"));
    writeFile(dir / "greek.xml", utf16(L"<g>\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \uff3c\uff02</g>"));
    writeFile(dir / "latin1.xml", "<?xml version='1.0' encoding='ISO-8859-1'?>"
                                  "<r><t>na\xEFve</t><gr\xF6\xDF" "e>big</gr\xF6\xDF" "e></r>");
    const struct {
        const char* file;
        const char* expression;
        const char* result;
    } cases[] = {
        {"utf8.xml", "string-length(/r/t)", "12"},
        {"utf8.xml", "substring(/r/t,4,1)", "\xE9"},
        {"utf8.xml", "/r/t[contains(.,'\xE9')]", "caf\xE9 Gr\xFC\xDF" "e \x80"},
        {"utf8.xml", "translate(/r/t,'\xE9\xFC','eu')", "cafe Gru\xDF" "e \x80"},
        {"utf8.xml", "/r/gr\xF6\xDF" "e", "big"},
        // Characters 1252 lacks: never a look-alike (delta is no d, a
        // full-width backslash or quote no separator or quote).
        {"utf8.xml", "/r/gr\xF6\xDF" "e/@n", "<lossy>??"},
        {"greek.xml", "/g", "<lossy>?????? ??"},
        {"greek.xml", "string-length(/g)", "9"},
        {"utf16.xml", "string-length(/r/t)", "5"},
        {"utf16.xml", "/r/t", "Gr\xFC\xDF" "e"},
        {"utf16.xml", "/r/gr\xF6\xDF" "e", "big"},
        {"latin1.xml", "substring(/r/t,3,1)", "\xEF"},
        {"latin1.xml", "/r/gr\xF6\xDF" "e", "big"},
    };
    for (const auto& c : cases) EXPECT_EQ(queryFile(dir / c.file, c.expression), c.result) << c.file << " " << c.expression;
}

// The functions that name their code page: UTF-8 in and out, whatever the
// ANSI code page, with nothing lost and nothing cut inside a character.
TEST(ParserText, Utf8InAndOutWhenAsked) {
    TempDir dir;
    const std::string greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";  // six letters
    const std::string name = dir / "x.xml";
    writeFile(name, "<g><" + greek + " n='\xF0\x9F\x98\x80'>" + greek + " \xEF\xBC\xBC</" + greek + "></g>");
    // A file named in UTF-8: the folder and a Greek name.
    const std::string utf8Path = velmor::wideToUtf8(velmor::toWide(CP_ACP, dir.path())) + greek + ".xml";
    ASSERT_TRUE(CopyFileW(velmor::toWide(CP_ACP, name).c_str(), velmor::utf8ToWide(utf8Path).c_str(), FALSE));
    XPathOpenResult opened{};
    const XPATH_HANDLE doc = API_XPath_OpenFileIn(utf8Path.c_str(), 65001, &opened);
    ASSERT_NE(doc, 0u) << opened.reason;
    char buffer[64];
    XPathStringResult result{buffer, sizeof buffer, 0};
    EXPECT_EQ(API_XPath_GetStringIn(doc, ("/g/" + greek).c_str(), 65001, &result), XPATH_OK);
    EXPECT_EQ(std::string(buffer), greek + " \xEF\xBC\xBC");
    EXPECT_EQ(API_XPath_GetStringIn(doc, ("/g/" + greek + "/@n").c_str(), 65001, &result), XPATH_OK);
    EXPECT_EQ(std::string(buffer), "\xF0\x9F\x98\x80");
    // Room for 2.5 letters: two are written, and the length to retry with.
    XPathStringResult cut{buffer, 6, 0};
    EXPECT_EQ(API_XPath_GetStringIn(doc, ("/g/" + greek).c_str(), 65001, &cut), XPATH_TRUNCATED);
    EXPECT_EQ(std::string(buffer), greek.substr(0, 4));
    EXPECT_EQ(cut.length, greek.size() + 4);
    // The ANSI code page (1252 here) as before: the bytes of UTF-8 read in it
    // name another element.
    EXPECT_EQ(API_XPath_GetStringIn(doc, ("/g/" + greek).c_str(), 0, &result), XPATH_NO_MATCH);
    EXPECT_EQ(API_XPath_GetStringIn(doc, "string(/g)", 0, &result), XPATH_LOSSY);
    EXPECT_EQ(std::string(buffer), "?????? ?");
    // Another code page is refused.
    EXPECT_EQ(API_XPath_GetStringIn(doc, "/g", 1252, &result), XPATH_BAD_ARGUMENTS);
    XPATH_HANDLE node = 0;
    EXPECT_EQ(API_XPath_GetNodeIn(doc, "/g", 932, &node), XPATH_BAD_ARGUMENTS);
    EXPECT_EQ(API_XPath_GetNodeIn(doc, ("/g/" + greek).c_str(), 65001, &node), XPATH_OK);
    API_XPath_Close(node);
    EXPECT_EQ(API_XPath_OpenFileIn(utf8Path.c_str(), 437, &opened), 0u);
    EXPECT_EQ(opened.status, XPATH_BAD_ARGUMENTS);
}

TEST(ParserText, NumbersAsXPathWritesThem) {
    TempDir dir;
    writeFile(dir / "n.xml", "<r><v>0.1</v></r>");
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"0.1 + 0.2", "0.30000000000000004"}, {"1 div 3", "0.3333333333333333"}, {"2 * 3", "6"},
        {"-1.5", "-1.5"}, {"0 div 0", "NaN"}, {"1 div 0", "Infinity"}, {"-1 div 0", "-Infinity"},
        {"-0", "0"}, {"1000000000000000000000 * 1", "1000000000000000000000"}, {"0.0000001 * 1", "0.0000001"},
        {"/r/v * 10", "1"}, {"count(/r/v)", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(queryFile(dir / "n.xml", c.expression), c.result) << c.expression;
}

// The record holds the converted text: its length is the ANSI length.
TEST(ParserText, ResultRecordOfTheConvertedLength) {
    TempDir dir;
    writeFile(dir / "utf8.xml", "<r><t>caf\xC3\xA9 \xE2\x82\xAC</t></r>");  // 6 characters, 9 bytes of UTF-8
    const XPATH_HANDLE doc = API_XPath_Open((dir / "utf8.xml").c_str());
    ASSERT_NE(doc, 0u);
    for (uint32_t size : {7u, 6u, 0u}) {
        std::vector<char> buffer(size + 4, '#');
        XPathStringResult result{buffer.data(), size, 0};
        EXPECT_EQ(API_XPath_GetString(doc, "/r/t", &result), size == 7 ? XPATH_OK : XPATH_TRUNCATED) << size;
        EXPECT_EQ(result.length, 6u) << size;
        if (size > 0) {
            EXPECT_EQ(std::string(buffer.data()), std::string("caf\xE9 \x80").substr(0, size - 1));
        }
        for (std::size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << size;
    }
    API_XPath_Close(doc);
}

namespace {

// Runs work on a thread whose stack is 1 MB, what a host typically links
// with: whatever the document or the expression, the library must fit in
// it. A stack overflow ends the thread (or the whole test program) before
// the work is done.
void onOneMegabyteStack(const std::function<void()>& work) {
    struct Call {
        const std::function<void()>& work;
        bool done;
        static DWORD WINAPI run(void* argument) {
            Call& call = *static_cast<Call*>(argument);
            call.work();
            call.done = true;
            return 0;
        }
    } call{work, false};
    HANDLE thread = CreateThread(nullptr, 1 << 20, &Call::run, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    EXPECT_TRUE(call.done) << "the thread ended with 0x" << std::hex << exitCode;
}


std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

}  // namespace

// Loading, selecting, the string value and closing each walk a document of
// any depth without recursion.
TEST(ParserDepth, DocumentNestedDeeperThanAnyStack) {
    TempDir dir;
    constexpr int kDepth = 100000;
    writeFile(dir / "deep.xml", repeated("<a>", kDepth) + "x" + repeated("</a>", kDepth));
    // With a document type, expat reads it.
    writeFile(dir / "typed.xml", "<!DOCTYPE a>" + repeated("<a>", kDepth) + "x" + repeated("</a>", kDepth));
    for (const char* file : {"deep.xml", "typed.xml"}) onOneMegabyteStack([&] {
        const XPATH_HANDLE doc = API_XPath_Open((dir / file).c_str());
        ASSERT_NE(doc, 0u) << file;
        const struct {
            const char* expression;
            const char* result;
        } cases[] = {
            {"/a", "x"}, {"//a[1]", "x"}, {"/a/a/a", "x"}, {"string(/)", "x"}, {"count(//a)", "100000"},
            {"count((//a)[last()]/ancestor::a)", "99999"}, {"name(//a[not(a)])", "a"},
        };
        for (const auto& c : cases) EXPECT_EQ(queryWhole(doc, c.expression, 64), c.result) << c.expression;
        XPATH_HANDLE innermost = 0;
        ASSERT_EQ(API_XPath_GetNode(doc, "//a[not(a)]", &innermost), XPATH_OK);
        EXPECT_EQ(queryWhole(innermost, "count(ancestor::*)", 64), "99999");
        API_XPath_Close(innermost);
    });
}

// Entities that each hold the next, as deep as a document may chain them,
// are replaced without recursion.
TEST(ParserDepth, EntitiesChainedDeeperThanAnyStack) {
    TempDir dir;
    constexpr int kChain = 20000;
    std::string subset = "<!ENTITY e0 'x'>";
    for (int i = 1; i < kChain; ++i) subset += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i - 1) + ";'>";
    writeFile(dir / "chain.xml", "<!DOCTYPE r [" + subset + "]><r>&e" + std::to_string(kChain - 1) + ";</r>");
    onOneMegabyteStack([&] {
        const XPATH_HANDLE doc = API_XPath_Open((dir / "chain.xml").c_str());
        ASSERT_NE(doc, 0u);
        EXPECT_EQ(queryWhole(doc, "/r", 64), "x");
        API_XPath_Close(doc);
    });
}

// Expressions are parsed and evaluated by recursion, to a bounded depth:
// at the deepest nesting the parser accepts they are answered, beyond it
// refused, and either way within the stack.
TEST(ParserDepth, ExpressionsNestedToAndPastTheBound) {
    TempDir dir;
    writeFile(dir / "doc.xml", "<a><a>x</a></a>");
    const auto nested = [](const char* open, const std::string& inner, const char* close, int depth) {
        return repeated(open, depth) + inner + repeated(close, depth);
    };
    const std::string refused = "<status " + std::to_string(XPATH_TOO_DEEP) + ">";
    const struct {
        std::string expression;
        std::string result;
    } cases[] = {
        {nested("(", "1", ")", 1023), "1"},
        {nested("string(", "/a", ")", 511), "x"},
        {nested("concat(", "'x'", ",'')", 511), "x"},
        {nested("-(", "1", ")", 511), "-1"},
        {"/a" + nested("[a", "", "]", 511), "<status " + std::to_string(XPATH_NO_MATCH) + ">"},
        {repeated("1+", 999) + "1", "1000"},
        {repeated("-", 1023) + "1", "-1"},
        // A run of |, or or and is a balanced tree: any length nests little.
        {"count(" + repeated("/a|", 100000) + "/a)", "1"},
        {repeated("0 or ", 100000) + "1", "true"},
        {repeated("1 and ", 100000) + "0", "false"},
        {nested("(", repeated("1 and ", 1000) + "1", ")", 1000), "true"},
        {repeated("-", 1024) + "1", refused},
        {nested("(", "1", ")", 1024), refused},
        {nested("string(", "/a", ")", 5000), refused},
        {nested("-(", "1", ")", 5000), refused},
        {"/a" + nested("[a", "", "]", 5000), refused},
    };
    onOneMegabyteStack([&] {
        const XPATH_HANDLE doc = API_XPath_Open((dir / "doc.xml").c_str());
        ASSERT_NE(doc, 0u);
        for (const auto& c : cases) EXPECT_EQ(queryWhole(doc, c.expression, 64), c.result) << c.expression.substr(0, 40);
        API_XPath_Close(doc);
    });
}

// A string value gathered from many text nodes, by the library's own walk
// (a node-set result) and by XPath's string functions, is whole.
TEST(ParserStringValue, HundredThousandTextNodes) {
    TempDir dir;
    std::string xml = "<root>";
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%010d", i * 7919);
        xml += i % 1000 == 999 ? std::string("<e><![CDATA[") + text + "]]></e>" : std::string("<e>") + text + "</e>";
        expected += text;
    }
    writeFile(dir / "values.xml", xml + "</root>");
    const XPATH_HANDLE doc = API_XPath_Open((dir / "values.xml").c_str());
    ASSERT_NE(doc, 0u);
    const std::size_t room = 2 * expected.size() + 2;
    EXPECT_EQ(queryWhole(doc, "/root", room), expected);
    EXPECT_EQ(queryWhole(doc, "string(/root)", room), expected);
    EXPECT_EQ(queryWhole(doc, "concat(/root, '|', string(/root))", room), expected + "|" + expected);
    EXPECT_EQ(queryWhole(doc, "string-length(/root)", room), std::to_string(expected.size()));
    API_XPath_Close(doc);
}

// A query whose result cannot be held says so, and the document stays
// usable once memory is there again.
TEST(ParserStringValue, OutOfMemoryIsAStatusOfItsOwn) {
    if (sizeof(void*) == 8) GTEST_SKIP() << "Wine itself fails once a 64-bit address space is all reserved";
    TempDir dir;
    writeFile(dir / "values.xml", "<root>" + repeated("<e>0123456789</e>", 200000) + "</root>");
    const XPATH_HANDLE doc = API_XPath_Open((dir / "values.xml").c_str());
    ASSERT_NE(doc, 0u);
    const char* const expression = "string-length(string(/root))";
    char text[64];
    XPathStringResult result{text, sizeof text, 0};
    int32_t status = 0;
    {
        const AddressSpaceTaken taken;
        status = API_XPath_GetString(doc, expression, &result);
    }
    EXPECT_EQ(status, XPATH_NO_MEMORY);
    EXPECT_EQ(queryWhole(doc, expression, 64), "2000000");
    API_XPath_Close(doc);
}
