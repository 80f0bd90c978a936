// CVELMOR_zipFile as a host sees it when ZLIB.DLL is missing or incomplete.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"

namespace {

// A folder holding a copy of VELMOR.dll and, optionally, a ZLIB.DLL.
class Deployment {
public:
    explicit Deployment(const std::string& zlibDir) {
        CopyFileA((programDir() + "VELMOR.dll").c_str(), (m_dir / "VELMOR.dll").c_str(), FALSE);
        if (!zlibDir.empty())
            CopyFileA((zlibDir + "ZLIB.DLL").c_str(), (m_dir / "ZLIB.DLL").c_str(), FALSE);
    }
    std::string dll() const { return m_dir / "VELMOR.dll"; }
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
};

PFN_CVELMOR_zipFile zipFile(const VelmorHost& host) {
    return host.proc<PFN_CVELMOR_zipFile>("_CVELMOR_zipFile");
}

}  // namespace

TEST(ZipFile, WritesNothingWithoutACompleteZipLibrary) {
    for (const std::string& zlib : {std::string(), programDir() + "fixtures\\zlib-partial\\"}) {
        Deployment deployment(zlib);
        {
            VelmorHost host(deployment.dll());
            host.add(deployment.dll().c_str());
            TraceCapture trace;
            zipFile(host)((deployment.dir() / "out.zip").c_str());
            EXPECT_EQ(trace.lines(), (std::vector<std::string>{"In CVELMOR_zipFile\n"}));
            EXPECT_EQ(host.getNbFiles(), 1);
            EXPECT_EQ(host.fullName(0), deployment.dll());
        }
        EXPECT_FALSE(exists(deployment.dir() / "out.zip")) << zlib;
    }
}

TEST(ZipFile, NullArchivePathDoesNothing) {
    VelmorHost host;
    host.add("C:\\x");
    zipFile(host)(nullptr);
    EXPECT_EQ(host.getNbFiles(), 1);
}

TEST(ZipFile, ArchiveInAMissingFolderIsNotCreated) {
    VelmorHost host;
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    host.add((dir / "a.txt").c_str());
    zipFile(host)((dir / "missing\\out.zip").c_str());
    EXPECT_FALSE(exists(dir / "missing"));
}
