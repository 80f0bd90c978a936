// A host whose manifest makes UTF-8 the process's ANSI code page, in the
// default text mode: the library then takes and gives UTF-8, and asks the
// system for UTF-8 as Windows takes it (no best-fit flag, no default
// character), so names need no short form and nothing becomes '?'.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "VelmorHost.h"
#include "XMLParser.h"
#include "base/CodePage.h"

namespace {

const std::string kGreek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";  // Ελλάδα

}  // namespace

TEST(Utf8Manifest, TheDefaultModeSpeaksUtf8) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the manifest did not take";
    VelmorHost host;
    TempDir dir;
    writeFile(velmor::utf8ToWide(dir / (kGreek + ".xml")), "<g>" + kGreek + "</g>");
    host.CVELMOR_find((dir / "*.xml").c_str());
    EXPECT_EQ(host.CVELMOR_FindLastSkipped(), 0);
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.fullName(0), dir / (kGreek + ".xml"));
    char text[64] = {};
    XPathStringResult result{text, sizeof text, 0};
    EXPECT_EQ(host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>("/g"), reinterpret_cast<intptr_t>(&result), 0),
              1);
    EXPECT_EQ(host.CVELMOR_XPathLastStatus(), XPATH_OK);
    EXPECT_EQ(std::string(text), kGreek);
    const std::string copy = dir / (kGreek + "-copy.xml");
    EXPECT_EQ(host.CVELMOR_copy(host.fullName(0).c_str(), copy.c_str()), 1);
    host.CVELMOR_clearFiles();
    host.CVELMOR_find((dir / (kGreek + "-*")).c_str());
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 1);
}
