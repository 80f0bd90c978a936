// The cached XPath cursor against a recording XMLParser.dll: which calls
// reach the XML library, with which handles.
#include <gtest/gtest.h>

#include "CallLog.h"
#include "Deployment.h"
#include "TraceCapture.h"
#include "VelmorHost.h"
#include "XMLParser.h"

using Calls = std::vector<std::string>;

// Each test drives VELMOR through its exports and then compares the fake's log, line by line, with
// the calls it expects. A line such as "getString 101 5 11" gives the handle and then the two
// values the test passed. Handles are numbered from 101 in the order they are given out, so a new
// number shows that a new one was made.
class XPathCursor : public ::testing::Test {
protected:
    // The fake's status comes from a: 5 succeeds, 7 fails.
    static constexpr intptr_t kOk = 5;
    static constexpr intptr_t kFail = 7;

    XPathCursor()
        : deployment({fixture("xmlparser-fake\\XMLParser.dll")}),
          // Our own reference keeps the fake and its log past VELMOR's unload.
          fake(LoadLibraryA((deployment.dir() / "XMLParser.dll").c_str())),
          host(deployment.velmor()) {}

    // The calls since the last look.
    Calls calls() const {
        // The lines are copied before the log is reset, so each look returns just the calls made
        // since the one before. The handle numbers go on counting across looks.
        const CallLog log(fake.get(), "fakeXPath");
        Calls lines = log.lines();
        log.reset();
        return lines;
    }

    // The order of these members matters. The folder must exist before the fake is loaded from it,
    // and destruction runs the other way: the host goes first, then the fake, then the folder,
    // whose files could not be deleted while a module from it is loaded.
    Deployment deployment;
    velmor::UniqueModule fake;
    VelmorHost host;
};

TEST_F(XPathCursor, QueriesOnOneFileOpenItOnce) {
    host.CVELMOR_add("C:\\a.xml");
    TraceCapture trace;
    EXPECT_EQ(host.CVELMOR_XPathGetString(kOk, 11, 0), 1);
    // A query that fails leaves the file open, so the log has one open for both queries and no
    // close.
    EXPECT_EQ(host.CVELMOR_XPathGetString(kFail, 12, 0), 0);
    EXPECT_EQ(trace.lines(), (Calls{"In CVELMOR_XPathGetString\n", "In CVELMOR_XPathGetString\n"}));
    EXPECT_EQ(calls(), (Calls{"open C:\\a.xml -> 101", "getString 101 5 11", "getString 101 7 12"}));
}

TEST_F(XPathCursor, NamespaceBindingsGoWithEveryLaterQuery) {
    host.CVELMOR_add("C:\\a.xml");
    TraceCapture trace;
    // Nothing is open yet. The bindings are kept by VELMOR and appear as "ns=" on the queries that
    // follow.
    EXPECT_EQ(host.CVELMOR_XPathSetNamespaces("xmlns:a='urn:a'"), 1);
    EXPECT_EQ(trace.lines(), (Calls{"In CVELMOR_XPathSetNamespaces\n"}));
    host.CVELMOR_XPathGetString(kOk, 0, 0);
    // A list the library refuses is the call's status and changes nothing.
    EXPECT_EQ(host.CVELMOR_XPathSetNamespaces("malformed"), 0);
    EXPECT_EQ(host.CVELMOR_XPathLastStatus(), XPATH_BAD_ARGUMENTS);
    host.CVELMOR_XPathGetString(kOk, 0, 0);
    EXPECT_EQ(host.CVELMOR_XPathSetNamespaces(nullptr), 1);
    EXPECT_EQ(host.CVELMOR_XPathLastStatus(), XPATH_OK);
    host.CVELMOR_XPathGetString(kOk, 0, 0);
    // The second query still has the old bindings after the refused list, and the third has none
    // after null. One open line for all three shows that changing the bindings does not reopen the
    // file.
    EXPECT_EQ(calls(), (Calls{"open C:\\a.xml -> 101", "getString 101 5 0 ns=xmlns:a='urn:a'",
                              "getString 101 5 0 ns=xmlns:a='urn:a'", "getString 101 5 0"}));
}

TEST_F(XPathCursor, SwitchingFilesClosesAndReopens) {
    host.CVELMOR_add("C:\\a.xml");
    host.CVELMOR_add("C:\\b.xml");
    host.CVELMOR_XPathGetString(kOk, 0, 0);
    // One file is held open at a time: 101 is closed before b.xml is opened. Going back to a.xml
    // opens it afresh as 103, since the old handle was not kept.
    host.CVELMOR_XPathGetString(kOk, 0, 1);
    host.CVELMOR_XPathGetString(kOk, 0, 0);
    EXPECT_EQ(calls(), (Calls{"open C:\\a.xml -> 101", "getString 101 5 0", "close 101",
                              "open C:\\b.xml -> 102", "getString 102 5 0", "close 102",
                              "open C:\\a.xml -> 103", "getString 103 5 0"}));
}

TEST_F(XPathCursor, RecordsWithOnePathShareTheCursor) {
    host.CVELMOR_add("C:\\a.xml");
    host.CVELMOR_add("C:\\other.xml");
    host.CVELMOR_add("C:\\a.xml");
    host.CVELMOR_XPathGetString(kOk, 1, 0);
    // Record 2 has the same path as record 0, so the query goes to the handle already open.
    host.CVELMOR_XPathGetString(kOk, 2, 2);
    host.CVELMOR_UnChronoSort();
    host.CVELMOR_add("C:\\more.xml");
    // Neither the call to UnChronoSort nor the added record has closed the cursor.
    host.CVELMOR_XPathGetString(kOk, 3, 0);
    EXPECT_EQ(calls(), (Calls{"open C:\\a.xml -> 101", "getString 101 5 1", "getString 101 5 2",
                              "getString 101 5 3"}));
    host.CVELMOR_add("C:\\A.XML");  // the cache is keyed by the exact path
    // Four records came before this one, so its index is 4. Windows would take both spellings for
    // one file, but the cache does not, and reopens it.
    host.CVELMOR_XPathGetString(kOk, 4, 4);
    EXPECT_EQ(calls(), (Calls{"close 101", "open C:\\A.XML -> 102", "getString 102 5 4"}));
}

TEST_F(XPathCursor, ASelectedNodeBecomesThePosition) {
    host.CVELMOR_add("C:\\a.xml");
    host.CVELMOR_add("C:\\b.xml");
    TraceCapture trace;
    EXPECT_EQ(host.CVELMOR_XPathSetNode(kOk, 0), 1);
    EXPECT_EQ(trace.lines(), (Calls{"In CVELMOR_XPathSetNode\n"}));
    // The selection on 101 gave handle 102, and queries on this record now go to 102. That is also
    // the handle closed when the next file is opened; no close of 101 is logged.
    EXPECT_EQ(host.CVELMOR_XPathGetString(kOk, 1, 0), 1);
    EXPECT_EQ(host.CVELMOR_XPathSetNode(kFail, 0), 0);  // the position stays
    EXPECT_EQ(host.CVELMOR_XPathGetString(kOk, 2, 0), 1);
    EXPECT_EQ(host.CVELMOR_XPathGetString(kOk, 3, 1), 1);
    EXPECT_EQ(calls(), (Calls{"open C:\\a.xml -> 101", "getNode 101 5 node=0", "getString 102 5 1",
                              "getNode 102 7 node=0", "getString 102 5 2", "close 102",
                              "open C:\\b.xml -> 103", "getString 103 5 3"}));
}

TEST_F(XPathCursor, AFailedOpenIsNotRetried) {
    host.CVELMOR_add("C:\\unopenable.xml");
    EXPECT_EQ(host.CVELMOR_XPathGetString(kOk, 0, 0), 0);
    EXPECT_EQ(host.CVELMOR_XPathGetString(kOk, 0, 0), 0);
    EXPECT_EQ(host.CVELMOR_XPathSetNode(kOk, 0), 0);
    // The failure is remembered for the record's path: three calls give one open line. With no
    // handle, neither a query nor a close reaches the library.
    EXPECT_EQ(calls(), (Calls{"open C:\\unopenable.xml -> 0"}));
}

TEST_F(XPathCursor, InvalidIndexesCallNothingAndKeepTheCursor) {
    EXPECT_EQ(host.CVELMOR_XPathGetString(kOk, 0, 0), 0);  // empty set
    host.CVELMOR_add("C:\\a.xml");
    host.CVELMOR_XPathGetString(kOk, 0, 0);
    // This look empties the log, so the check after the loop sees only what the invalid indexes
    // caused.
    calls();
    for (int index : {-1, 1, 2147483647}) {
        EXPECT_EQ(host.CVELMOR_XPathGetString(kOk, 0, index), 0);
        EXPECT_EQ(host.CVELMOR_XPathSetNode(kOk, index), 0);
    }
    EXPECT_EQ(calls(), Calls{});
    host.CVELMOR_XPathGetString(kOk, 9, 0);
    // Handle 101 is still in use, so the invalid indexes did not close it.
    EXPECT_EQ(calls(), (Calls{"getString 101 5 9"}));
}

TEST_F(XPathCursor, ClearingAndUnloadingCloseTheCursor) {
    host.CVELMOR_add("C:\\a.xml");
    host.CVELMOR_XPathGetString(kOk, 0, 0);
    host.CVELMOR_clearFiles();
    // The path is the same as before, but clearing closed the cursor, so the next call opens the
    // file again as 102.
    host.CVELMOR_add("C:\\a.xml");
    host.CVELMOR_XPathSetNode(kOk, 0);
    // Unloading closes the handle held at that moment. The selection had replaced 102 by 103, so
    // the log ends with "close 103".
    host.unload();
    EXPECT_EQ(calls(), (Calls{"open C:\\a.xml -> 101", "getString 101 5 0", "close 101",
                              "open C:\\a.xml -> 102", "getNode 102 5 node=0", "close 103"}));
}

// A host that loads VELMOR.dll by its full path from another folder, with
// plain LoadLibraryA: XMLParser.dll comes from VELMOR.dll's folder, never
// from the host's (this program's folder holds the real one), and without
// one there the query says so.
TEST(XPathLibrary, ComesFromTheLibrarysOwnFolder) {
    const Deployment withFake({fixture("xmlparser-fake\\XMLParser.dll")});
    {
        // The block ends this host before the next one starts. A loaded XMLParser.dll could
        // otherwise be found by its bare name and stand in for the one that the next folder lacks.
        VelmorHost host(withFake.velmor());  // throws when it does not load
        host.CVELMOR_add("C:\\a.xml");
        EXPECT_EQ(host.CVELMOR_XPathGetString(5, 0, 0), 1);
        // GetModuleHandleA finds only modules already loaded and loads none, so the full path
        // tells which copy is in the process.
        const HMODULE fake = GetModuleHandleA((withFake.dir() / "XMLParser.dll").c_str());
        ASSERT_NE(fake, nullptr);
        EXPECT_EQ(CallLog(fake, "fakeXPath").lines(), (Calls{"open C:\\a.xml -> 101", "getString 101 5 0"}));
        EXPECT_EQ(GetModuleHandleA((programDir() + "XMLParser.dll").c_str()), nullptr);
    }
    const Deployment without({});
    VelmorHost host(without.velmor());
    host.CVELMOR_add("C:\\a.xml");
    EXPECT_EQ(host.CVELMOR_XPathGetString(5, 0, 0), 0);
    EXPECT_EQ(host.CVELMOR_XPathLastStatus(), VELMOR_XPATH_NO_LIBRARY);
    EXPECT_EQ(GetModuleHandleA((programDir() + "XMLParser.dll").c_str()), nullptr);
    // One that lacks any of its functions is none, and nothing of it is called.
    for (const char* missing : {"open-file", "get-string", "get-node", "check-namespaces", "close"}) {
        // Each folder's library lacks one function, so a check that skipped any of the five would
        // show here.
        const Deployment partial({fixture(std::string("xmlparser-without-") + missing + "\\XMLParser.dll")});
        VelmorHost lacking(partial.velmor());
        lacking.CVELMOR_add("C:\\a.xml");
        EXPECT_EQ(lacking.CVELMOR_XPathGetString(5, 0, 0), 0) << missing;
        EXPECT_EQ(lacking.CVELMOR_XPathSetNode(5, 0), 0) << missing;
        // This is the status of the XPathSetNode call just made.
        EXPECT_EQ(lacking.CVELMOR_XPathLastStatus(), VELMOR_XPATH_NO_LIBRARY) << missing;
    }
}
