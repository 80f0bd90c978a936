// The library frame as a host sees it: entry-point lines, the export table,
// the shared set's lifetime.
#include <gtest/gtest.h>

#include <thread>

#include "TraceCapture.h"
#include "VelmorHost.h"

using Lines = std::vector<std::string>;

TEST(Frame, LoadAndUnloadWriteEachEntryLineOnce) {
    TraceCapture trace;
    VelmorHost host;
    EXPECT_EQ(trace.lines(), (Lines{"VELMOR DLL_PROCESS_ATTACH\n", "VELMOR DLL_PROCESS_ATTACH (end)\n"}));
    trace.clear();
    host.unload();
    EXPECT_EQ(trace.lines(), (Lines{"VELMOR DLL_PROCESS_DETACH\n"}));
}

TEST(Frame, ThreadNotificationsWriteNothing) {
    VelmorHost host;
    TraceCapture trace;
    std::thread([] {}).join();
    EXPECT_TRUE(trace.lines().empty());
}

TEST(Frame, ExportsResolveByUnderscoreNameAndByOrdinal) {
    VelmorHost host;
    const struct {
        const char* name;
        int ordinal;
    } exports[] = {
        {"CVELMOR_add", 1},          {"CVELMOR_find", 2},         {"CVELMOR_explorer", 4},
        {"CVELMOR_clearFiles", 5},   {"CVELMOR_UnChronoSort", 6}, {"CVELMOR_getNbFiles", 8},
        {"CVELMOR_getFullName", 9},  {"CVELMOR_getDate", 10},     {"CVELMOR_getSize", 11},
        {"CVELMOR_XPathGetString", 12}, {"CVELMOR_XPathSetNode", 13},
        {"CVELMOR_zipFile", 7},      {"CVELMOR_copy", 3},         {"CVELMOR_GetShortPathName", 14},
        {"CVELMOR_ConvertLongNameIntoShortName", 15},             {"CVELMOR_ShellExecute", 16},
        {"CVELMOR_CreateDirectories", 17},                        {"CVELMOR_CreateFile", 18},
    };
    for (const auto& e : exports) {
        const std::string decorated = std::string("_") + e.name;
        FARPROC byName = GetProcAddress(host.module(), decorated.c_str());
        ASSERT_NE(byName, nullptr) << decorated;
        EXPECT_EQ(byName, GetProcAddress(host.module(), MAKEINTRESOURCEA(e.ordinal))) << e.name;
        EXPECT_EQ(GetProcAddress(host.module(), e.name), nullptr) << e.name << " without underscore";
    }
}

TEST(Frame, FileZipperMembersHaveTheirOrdinals) {
    VelmorHost host;
    const struct {
        const char* name;
        int ordinal;
    } members[] = {
        {"_ZN10FileZipperC1Ev", 19},
        {"_ZN10FileZipper4initEv", 20},
        {"_ZN10FileZipperD1Ev", 21},
        {"_ZN10FileZipper8zipFilesERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEiPS6_", 22},
        {"_ZN10FileZipper19checkAndReplaceRootERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERS5_", 23},
    };
    for (const auto& m : members) {
        FARPROC byName = GetProcAddress(host.module(), m.name);
        ASSERT_NE(byName, nullptr) << m.name;
        EXPECT_EQ(byName, GetProcAddress(host.module(), MAKEINTRESOURCEA(m.ordinal))) << m.name;
    }
}

TEST(Frame, FirstCallCreatesAnEmptySetAndTracesOnlyItself) {
    VelmorHost host;
    TraceCapture trace;
    EXPECT_EQ(host.getNbFiles(), 0);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_getNbFiles\n"}));
}

TEST(Frame, RecordsAreGoneAfterReload) {
    {
        VelmorHost host;
        host.add("C:\\nowhere\\a.txt");
        host.add("C:\\nowhere\\b.txt");
        ASSERT_EQ(host.getNbFiles(), 2);
    }
    VelmorHost again;
    EXPECT_EQ(again.getNbFiles(), 0);
}

TEST(Frame, DetachAfterUseWritesOnlyTheDetachLine) {
    VelmorHost host;
    host.add("C:\\nowhere\\a.txt");
    TraceCapture trace;
    host.unload();
    EXPECT_EQ(trace.lines(), (Lines{"VELMOR DLL_PROCESS_DETACH\n"}));
}
