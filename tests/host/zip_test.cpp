// CVELMOR_zipFile as a host sees it when ZLIB.DLL is missing or incomplete.
#include <gtest/gtest.h>

#include "Deployment.h"
#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"

namespace {

}  // namespace

TEST(ZipFile, WritesNothingWithoutACompleteZipLibrary) {
    // The empty string stands for the round with no ZLIB.DLL; the other round copies the fixture
    // DLL beside VELMOR.dll.
    for (const std::string& zlib : {std::string(), fixture("zlib-partial\\ZLIB.DLL")}) {
        std::vector<std::string> dlls = {realXmlParser()};
        if (!zlib.empty()) dlls.push_back(zlib);
        Deployment deployment(dlls);
        {
            // The inner block ends the host and the trace before the check on the archive, and
            // before Deployment removes its folder.
            VelmorHost host(deployment.velmor());
            host.CVELMOR_add(deployment.velmor().c_str());
            TraceCapture trace;
            host.CVELMOR_zipFile((deployment.dir() / "out.zip").c_str());
            // The whole trace must be this one line, and the added record must survive the failed
            // zip.
            EXPECT_EQ(trace.lines(), (std::vector<std::string>{"In CVELMOR_zipFile\n"}));
            EXPECT_EQ(host.CVELMOR_getNbFiles(), 1);
            EXPECT_EQ(host.fullName(0), deployment.velmor());
        }
        EXPECT_FALSE(exists(deployment.dir() / "out.zip")) << zlib;
    }
}

TEST(ZipFile, NullArchivePathDoesNothing) {
    VelmorHost host;
    host.CVELMOR_add("C:\\x");
    host.CVELMOR_zipFile(nullptr);
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 1);
}

TEST(ZipFile, ArchiveInAMissingFolderIsNotCreated) {
    VelmorHost host;
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    host.CVELMOR_add((dir / "a.txt").c_str());
    host.CVELMOR_zipFile((dir / "missing\\out.zip").c_str());
    // Checking the folder covers both cases: no archive was written and no folder was made for it.
    EXPECT_FALSE(exists(dir / "missing"));
}
