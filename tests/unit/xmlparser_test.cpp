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
