// XMLParser.dll's own rules: statuses, the result record, handles.
#include <gtest/gtest.h>

#include <cstring>

#include "TestFiles.h"
#include "XMLParser.h"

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
        {"/root/item[", XPATH_BAD_EXPRESSION, "#"},
        {"", XPATH_BAD_EXPRESSION, "#"},
        {"unknown-function()", XPATH_BAD_EXPRESSION, "#"},
    };
    for (const auto& c : cases) {
        Result result(64);
        EXPECT_EQ(API_XPath_GetString(doc, c.expression, &result.record), c.status) << c.expression;
        EXPECT_EQ(result.text().substr(0, 1), std::string(c.text).substr(0, 1)) << c.expression;
        if (c.status == XPATH_OK) {
            EXPECT_EQ(result.text(), c.text);
        }
    }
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

namespace {

// The string result of expression on the document in file, or "<status N>".
std::string queryFile(const std::string& file, const char* expression) {
    const XPATH_HANDLE doc = API_XPath_Open(file.c_str());
    if (doc == 0) return "<no document>";
    std::vector<char> buffer(256, '#');
    XPathStringResult result{buffer.data(), static_cast<uint32_t>(buffer.size()), 0};
    const int32_t status = API_XPath_GetString(doc, expression, &result);
    API_XPath_Close(doc);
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

// Expressions and results in the ANSI code page (here 1252), counted in
// characters, whatever the document's encoding.
TEST(ParserText, CharactersInTheHostsCodePage) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases are written in code page 1252";
    TempDir dir;
    writeFile(dir / "utf8.xml", "<r><t>caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</t>"
                                "<gr\xC3\xB6\xC3\x9F" "e n='\xE6\x97\xA5\xE6\x9C\xAC'>big</gr\xC3\xB6\xC3\x9F" "e></r>");
    writeFile(dir / "utf16.xml", utf16(L"<r><t>Gr\u00fc\u00dfe</t><gr\u00f6\u00dfe>big</gr\u00f6\u00dfe></r>"));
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
        {"utf8.xml", "/r/gr\xF6\xDF" "e/@n", "??"},  // characters 1252 lacks
        {"utf16.xml", "string-length(/r/t)", "5"},
        {"utf16.xml", "/r/t", "Gr\xFC\xDF" "e"},
        {"utf16.xml", "/r/gr\xF6\xDF" "e", "big"},
        {"latin1.xml", "substring(/r/t,3,1)", "\xEF"},
        {"latin1.xml", "/r/gr\xF6\xDF" "e", "big"},
    };
    for (const auto& c : cases) EXPECT_EQ(queryFile(dir / c.file, c.expression), c.result) << c.file << " " << c.expression;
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
