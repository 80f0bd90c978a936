// The library frame as a host sees it: entry-point lines, the export table,
// the shared set's lifetime.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>

#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"

using Lines = std::vector<std::string>;

// Loading writes the two attach lines; unloading writes only the detach line,
// whether the set was used or not.
TEST(Frame, LoadAndUnloadWriteEachEntryLineOnce) {
    for (const bool used : {false, true}) {
        // The capture has to exist before the host, because the attach lines are written while the
        // host is being constructed.
        TraceCapture trace;
        VelmorHost host;
        EXPECT_EQ(trace.lines(), (Lines{"VELMOR DLL_PROCESS_ATTACH\n", "VELMOR DLL_PROCESS_ATTACH (end)\n"}));
        if (used) host.CVELMOR_add("C:\\nowhere\\a.txt");
        // Drops the attach lines and, on the used pass, whatever the add call wrote, so that the
        // comparison below sees only what unloading writes.
        trace.clear();
        host.unload();
        EXPECT_EQ(trace.lines(), (Lines{"VELMOR DLL_PROCESS_DETACH\n"})) << (used ? "after use" : "unused");
    }
}

// Here the host comes before the capture, the other way round from the test above, so the attach
// lines are already past when capturing starts.
TEST(Frame, ThreadNotificationsWriteNothing) {
    VelmorHost host;
    TraceCapture trace;
    // Windows tells loaded DLLs about a thread's start and end unless they have switched that off.
    // The join makes sure the thread has ended before the lines are read.
    std::thread([] {}).join();
    EXPECT_TRUE(trace.lines().empty());
}

struct ListedExport {
    std::string name;
    int ordinal;
};

// Expands the shared list with a macro that keeps the name and ordinal and drops the result and
// parameters. An entry with name add and ordinal 7, say, would become {"CVELMOR_add", 7}.
std::vector<ListedExport> exportList() {
    return {
#define LISTED_EXPORT(name, ordinal, result, parameters) {"CVELMOR_" #name, ordinal},
        VELMOR_EXPORT_LIST(LISTED_EXPORT)
#undef LISTED_EXPORT
    };
}

TEST(Frame, ExportsResolveByUnderscoreNameAndByOrdinal) {
    VelmorHost host;
    for (const ListedExport& e : exportList()) {
        const std::string decorated = "_" + e.name;
        FARPROC byName = GetProcAddress(host.module(), decorated.c_str());
        // Must stop here on null: if both lookups failed, the comparison below would find two
        // equal null pointers and pass.
        ASSERT_NE(byName, nullptr) << decorated;
        EXPECT_EQ(byName, GetProcAddress(host.module(), MAKEINTRESOURCEA(e.ordinal))) << e.name;
        EXPECT_EQ(GetProcAddress(host.module(), e.name.c_str()), nullptr) << e.name << " without underscore";
    }
}

// The module-definition file exports exactly the listed functions, each under
// its ordinal.
TEST(Frame, DefinitionFileMatchesTheExportList) {
    std::istringstream def(readFile(VELMOR_DEF_FILE));
    std::map<std::string, int> defined;
    for (std::string line; std::getline(def, line);) {
        std::istringstream words(line);
        std::string exported, equals, internal, ordinal;
        // Keeps lines of the form "_name = name @7", with blanks around the equals sign. Lines
        // with fewer than four words or another second word are skipped.
        if (!(words >> exported >> equals >> internal >> ordinal) || equals != "=") continue;
        EXPECT_EQ(exported, "_" + internal) << line;
        // Cuts the one character before the number, so "@7" gives 7.
        defined[internal] = std::stoi(ordinal.substr(1));
    }
    std::map<std::string, int> listed;
    for (const ListedExport& e : exportList()) listed[e.name] = e.ordinal;
    // Comparing maps ignores the order of the entries but still catches a missing name, an extra
    // one or a changed ordinal.
    EXPECT_EQ(defined, listed);
}

// These are mangled C++ names, looked up as they stand with no underscore added. Parameter types
// are part of such a name, so changing a signature breaks the lookup.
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
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 0);
    EXPECT_EQ(trace.lines(), (Lines{"In CVELMOR_getNbFiles\n"}));
}

TEST(Frame, RecordsAreGoneAfterReload) {
    {
        VelmorHost host;
        host.CVELMOR_add("C:\\nowhere\\a.txt");
        host.CVELMOR_add("C:\\nowhere\\b.txt");
        // Shows that both records were really held, even for paths that need not exist; otherwise
        // the zero after the reload would prove nothing.
        ASSERT_EQ(host.CVELMOR_getNbFiles(), 2);
    }
    VelmorHost again;
    EXPECT_EQ(again.CVELMOR_getNbFiles(), 0);
}

// With VELMOR_TRACE=0 in the environment when the library is loaded, no
// export writes its line; the results are the same.
TEST(Frame, TraceLinesCanBeSwitchedOffAtLoad) {
    TempDir dir;
    writeFile(dir / "a.txt", "abc");
    // The pass with "1" shows that the capture does receive export lines, which gives the empty
    // list of the "0" pass its meaning.
    for (const char* setting : {"1", "0"}) {
        SetEnvironmentVariableA("VELMOR_TRACE", setting);
        TraceCapture trace;
        VelmorHost host;
        // Removed before the first export is called, so the setting can only take effect if it was
        // read during loading. It also keeps the variable from reaching later tests.
        SetEnvironmentVariableA("VELMOR_TRACE", nullptr);
        trace.clear();
        host.CVELMOR_find((dir / "*.txt").c_str());
        EXPECT_EQ(host.CVELMOR_getNbFiles(), 1);
        EXPECT_EQ(host.CVELMOR_getSize(0), 3);
        EXPECT_EQ(host.fullName(0), dir / "a.txt");
        // The lines follow the order of the calls above; the last one comes from fullName, which
        // goes through CVELMOR_getFullName.
        const Lines expected = std::string(setting) == "0"
                                   ? Lines{}
                                   : Lines{"In CVELMOR_find\n", "In CVELMOR_getNbFiles\n", "In CVELMOR_getSize\n",
                                           "In CVELMOR_getFullName\n"};
        EXPECT_EQ(trace.lines(), expected) << "VELMOR_TRACE=" << setting;
        trace.clear();
        host.unload();
        // Expected on both passes: the setting silences the exports' lines but not the detach
        // line.
        EXPECT_EQ(trace.lines(), (Lines{"VELMOR DLL_PROCESS_DETACH\n"}));
    }
}
