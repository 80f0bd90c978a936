// XPath queries end to end: VELMOR.dll with the real XMLParser.dll.
#include <gtest/gtest.h>

#include <thread>

#include "TestFiles.h"
#include "VelmorHost.h"
#include "XMLParser.h"

namespace {

// The expected values below come from this text. The three prices give 10.5 + 4 + 7 = 21.5, and
// the third title reads "Third & last" once its entity is resolved, which is 12 characters.
const char kCatalog[] =
    "<?xml version=\"1.0\"?>\n"
    "<catalog version=\"2.1\">\n"
    "  <book id=\"b1\"><title>First</title><price>10.5</price></book>\n"
    "  <book id=\"b2\"><title>Second</title><price>4</price></book>\n"
    "  <book id=\"b3\"><title>Third &amp; last</title><price>7</price></book>\n"
    "</catalog>\n";

}  // namespace

// The helpers turn the exports' integer arguments back into ordinary strings and pointers, so a
// test can state an expression and the value it expects. Both use record 0 unless told otherwise.
class XPath : public ::testing::Test {
protected:
    // The order of adding fixes the indexes the tests use: record 0 is the catalog, record 1 the
    // malformed file. Adding the latter does not fail; the error shows only when it is queried.
    void SetUp() override {
        writeFile(dir / "catalog.xml", kCatalog);
        writeFile(dir / "broken.xml", "<catalog><book></catalog>");
        host.CVELMOR_add((dir / "catalog.xml").c_str());
        host.CVELMOR_add((dir / "broken.xml").c_str());
    }
    // The string value of expression on record index, or "<failed>".
    std::string query(const char* expression, int index = 0, uint32_t size = 256) {
        // The buffer is one character longer than the size the library is told. Filling it with
        // '#' means that the zero ending the string must have been written by the library.
        std::vector<char> buffer(size + 1, '#');
        XPathStringResult result{buffer.data(), size, 0};
        if (!host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>(expression), reinterpret_cast<intptr_t>(&result),
                                 index))
            return "<failed>";
        return buffer.data();
    }
    int select(const char* expression, int index = 0) {
        return host.CVELMOR_XPathSetNode(reinterpret_cast<intptr_t>(expression), index);
    }

    VelmorHost host;
    TempDir dir;
};

TEST_F(XPath, StringValuesOfAttributesTextsAndNumbers) {
    // Numbers and truth values come back as strings too, such as "0.5" for 1 div 2. No match and a
    // malformed expression look the same here; the status tells them apart.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"/catalog/@version", "2.1"},
        {"//book[2]/title", "Second"},
        {"//book/title", "First"},  // the first node in document order
        {"//book[@id='b3']/title", "Third & last"},
        {"count(//book)", "3"},
        {"sum(//price)", "21.5"},
        {"1 div 2", "0.5"},
        {"count(//book) > 2", "true"},
        {"concat(//book[1]/@id, '-', //book[3]/@id)", "b1-b3"},
        {"//missing", "<failed>"},
        {"//book[", "<failed>"},
    };
    for (const auto& c : cases) EXPECT_EQ(query(c.expression), c.value) << c.expression;
}

TEST_F(XPath, NodeCursorMakesLaterQueriesRelative) {
    ASSERT_EQ(select("//book[@id='b2']"), 1);
    // This is a relative path, answered from the selected book. From the document itself it would
    // match nothing, as the end of this test shows.
    EXPECT_EQ(query("title"), "Second");
    EXPECT_EQ(query("@id"), "b2");
    EXPECT_EQ(select("//nothing"), 0);  // the position stays
    EXPECT_EQ(query("price"), "4");
    EXPECT_EQ(select("count(//book)"), 0);  // not a node-set
    EXPECT_EQ(query("title"), "Second");
    host.CVELMOR_clearFiles();  // back to the document
    host.CVELMOR_add((dir / "catalog.xml").c_str());
    // The document's one child element is "catalog", so "title" finds nothing once the position is
    // lost. The absolute path after it still works.
    EXPECT_EQ(query("title"), "<failed>");
    EXPECT_EQ(query("/catalog/book[1]/title"), "First");
}

TEST_F(XPath, AResultThatDoesNotFitFails) {
    // The size counts the terminating zero: 12 characters need 13. One less fails outright instead
    // of giving a shortened value.
    EXPECT_EQ(query("//book[3]/title", 0, 13), "Third & last");
    EXPECT_EQ(query("//book[3]/title", 0, 12), "<failed>");
}

TEST_F(XPath, MalformedFilesAndInvalidIndexesFail) {
    EXPECT_EQ(query("/catalog", 1), "<failed>");
    EXPECT_EQ(select("/catalog", 1), 0);
    // Failing on record 1 does not spoil record 0, which is opened again and answers.
    EXPECT_EQ(query("/catalog/@version", 0), "2.1");
    EXPECT_EQ(query("/catalog/@version", 2), "<failed>");
    EXPECT_EQ(query("/catalog/@version", -1), "<failed>");
}

// The status of the last query tells why it failed, without a second parse.
TEST_F(XPath, LastStatusNamesWhyAQueryFailed) {
    // This must come before the test's first query, since each query sets the status.
    EXPECT_EQ(host.CVELMOR_XPathLastStatus(), VELMOR_XPATH_NO_QUERY);
    // The fields choose between the two exports. "count(//book)" is a valid query, but selecting
    // it is a bad expression because a number is not a node. Indexes 7 and -1 fail before any file
    // is involved.
    const struct {
        const char* expression;
        int index;
        bool selectNode;
        int status;
    } cases[] = {
        {"/catalog/book[2]/title", 0, false, XPATH_OK},
        {"/catalog/none", 0, false, XPATH_NO_MATCH},
        {"/catalog/book[", 0, false, XPATH_BAD_EXPRESSION},
        {"count(//book)", 0, true, XPATH_BAD_EXPRESSION},
        {"//none", 0, true, XPATH_NO_MATCH},
        {"/catalog", 1, false, XPATH_NOT_WELL_FORMED},
        {"/catalog", 1, true, XPATH_NOT_WELL_FORMED},
        {"/catalog", 7, false, VELMOR_XPATH_NO_RECORD},
        {"/catalog", -1, true, VELMOR_XPATH_NO_RECORD},
    };
    for (const auto& c : cases) {
        if (c.selectNode) {
            select(c.expression, c.index);
        } else {
            query(c.expression, c.index);
        }
        EXPECT_EQ(host.CVELMOR_XPathLastStatus(), c.status) << c.expression << " on record " << c.index;
    }
    // The title needs 13 characters and gets 4.
    query("/catalog/book[3]/title", 0, 4);
    EXPECT_EQ(host.CVELMOR_XPathLastStatus(), XPATH_TRUNCATED);
    // Each thread has its own: another one asked nothing yet, then its own.
    int before = -99;
    int after = -99;
    // The join makes the thread finish before its two results are read. Its query ends in no
    // match, yet this thread's truncated status is still there afterwards.
    std::thread([&] {
        before = host.CVELMOR_XPathLastStatus();
        query("/catalog/none");
        after = host.CVELMOR_XPathLastStatus();
    }).join();
    EXPECT_EQ(before, VELMOR_XPATH_NO_QUERY);
    EXPECT_EQ(after, XPATH_NO_MATCH);
    EXPECT_EQ(host.CVELMOR_XPathLastStatus(), XPATH_TRUNCATED);
}

// The sentence of a failed open names the cause and, for a broken
// document, the place; it is the sentence of the status of the same call.
TEST_F(XPath, LastMessageNamesTheCauseAndThePlace) {
    // This becomes record 2. The file is never written, and the set takes the name all the same.
    host.CVELMOR_add((dir / "missing.xml").c_str());
    // The place in the first sentence can be counted in the malformed file: "<catalog>" and
    // "<book>" fill columns 1 to 15, "</" takes 16 and 17, and the name that does not match starts
    // at column 18.
    const struct {
        int index;
        int status;
        const char* sentence;
    } cases[] = {
        {1, XPATH_NOT_WELL_FORMED, "the document is not well-formed XML: mismatched tag (line 1, column 18)"},
        {2, XPATH_UNREADABLE, "the file does not exist"},
        {0, XPATH_OK, "the query was answered"},
        {9, VELMOR_XPATH_NO_RECORD, "the index names no record of the set"},
    };
    for (const auto& c : cases) {
        query("/catalog", c.index);
        char message[256];
        EXPECT_EQ(host.CVELMOR_XPathLastMessage(message, sizeof message), c.status) << c.index;
        EXPECT_STREQ(message, c.sentence) << c.index;
    }
    char cut[10] = "#########";
    // Size 5 holds four characters and the terminating zero, so the text is cut to "the ". Unlike
    // a query's value, a message that does not fit is shortened, and the status is returned as
    // usual.
    EXPECT_EQ(host.CVELMOR_XPathLastMessage(cut, 5), VELMOR_XPATH_NO_RECORD);
    EXPECT_STREQ(cut, "the ");
    // Reading the message does not use it up: the status of the last query is still returned, here
    // without any buffer.
    EXPECT_EQ(host.CVELMOR_XPathLastMessage(nullptr, 0), VELMOR_XPATH_NO_RECORD);
}
