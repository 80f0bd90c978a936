// Calls from several threads at once: no crash, no torn set, whole archives;
// and no call waits for another's long work, its host's callback or its
// dialog, so a host whose callback waits for another of its threads that
// calls in (a progress bar that sends its window a message) never hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "VelmorHost.h"
#include "Watchdog.h"
#include "XMLParser.h"
#include "base/Resource.h"

namespace {

// The host's callback as a function: the progress callback's context.
using Progress = std::function<int(unsigned long long done, unsigned long long total)>;

int VELMOR_CALL callProgress(unsigned long long done, unsigned long long total, int, int, void* context) {
    return (*static_cast<Progress*>(context))(done, total);
}

velmor::UniqueHandle newEvent() { return velmor::UniqueHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr)); }

// A folder of files to zip, an XML document among them, and another archive
// to list.
class Threads : public ::testing::Test {
protected:
    void SetUp() override {
        makeDir(dir / "src");
        writeFile(doc, "<r><a>one</a></r>");
        for (int i = 0; i < kFiles; ++i) {
            std::string data;
            for (int line = 0; data.size() < 20000; ++line)
                data += "file " + std::to_string(i) + " line " + std::to_string(line * 7919 % 1000) + "\r\n";
            writeFile(source(i), data);
        }
        writeFile(dir / "other.txt", "listed");
        host.CVELMOR_add((dir / "other.txt").c_str());
        host.CVELMOR_zipFile(other.c_str());
        ASSERT_EQ(host.CVELMOR_ZipLastStatus(nullptr, 0), VELMOR_ZIP_WRITTEN);
        host.CVELMOR_clearFiles();
        host.CVELMOR_add(doc.c_str());
        host.CVELMOR_find((dir / "src\\*.txt").c_str());
        ASSERT_EQ(host.CVELMOR_getNbFiles(), kFiles + 1);
    }
    void TearDown() override { host.CVELMOR_SetZipProgress(nullptr, nullptr); }

    std::string source(int i) const { return dir / ("src\\f" + std::to_string(i) + ".txt"); }

    // The answers a thread gets while another's operation runs: the set, a
    // name, another archive's listing and an XPath query. Empty when all
    // are right, else what was wrong.
    std::string readEverything() {
        std::string wrong;
        if (host.CVELMOR_getNbFiles() != kFiles + 1) wrong += "count; ";
        char name[MAX_PATH] = {};
        if (host.CVELMOR_getFullNameSized(0, name, sizeof name) != static_cast<int>(doc.size()) || name != doc)
            wrong += "name; ";
        if (host.CVELMOR_listZip(other.c_str()) != 1) wrong += "listing; ";
        char entry[MAX_PATH] = {};
        if (host.CVELMOR_getZipEntry(0, entry, sizeof entry, nullptr, nullptr) <= 0 ||
            std::string(entry).find("other.txt") == std::string::npos)
            wrong += "entry; ";
        char text[16] = {};
        XPathStringResult result{text, sizeof text, 0};
        if (!host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>("/r/a"), reinterpret_cast<intptr_t>(&result), 0) ||
            std::strcmp(text, "one") != 0)
            wrong += "xpath; ";
        return wrong;
    }

    // The three long operations, each on the calling thread; the status
    // each leaves.
    int zip() {
        host.CVELMOR_zipFile(archive.c_str());
        return host.CVELMOR_ZipLastStatus(nullptr, 0);
    }
    int test() {
        host.CVELMOR_testZip(archive.c_str());
        return host.CVELMOR_ZipLastStatus(nullptr, 0);
    }
    int unzip() { return host.CVELMOR_unzipFile(archive.c_str(), (dir / "out").c_str(), nullptr); }

    static constexpr int kFiles = 60;
    VelmorHost host;
    TempDir dir;
    const std::string doc = dir / "doc.xml";
    const std::string other = dir / "other.zip";
    const std::string archive = dir / "set.zip";
};

}  // namespace

TEST_F(Threads, OverlappingCallsLeaveNoTornSetAndWholeArchives) {
    const Watchdog watchdog("overlapping calls", 90000);
    std::set<std::string> names{doc};
    for (int i = 0; i < kFiles; ++i) names.insert(source(i));
    constexpr int kThreads = 6;
    constexpr int kRounds = 12;
    std::atomic<int> added{kFiles + 1};
    std::mutex wrongMutex;
    std::vector<std::string> wrongAnswers;
    const auto wrong = [&](const std::string& what) {
        const std::lock_guard<std::mutex> lock(wrongMutex);
        wrongAnswers.push_back(what);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                host.CVELMOR_add(doc.c_str());
                host.CVELMOR_find((dir / "src\\f1*.txt").c_str());
                added += 12;
                char name[MAX_PATH] = {};
                host.CVELMOR_getFullName(name, host.CVELMOR_getNbFiles() - 1);
                if (names.count(name) == 0) wrong(std::string("last name ") + name);
                char text[64] = {};
                XPathStringResult result{text, sizeof text, 0};
                if (!host.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>("/r/a"),
                                                 reinterpret_cast<intptr_t>(&result), 0) ||
                    std::strcmp(text, "one") != 0)
                    wrong("XPath status " + std::to_string(host.CVELMOR_XPathLastStatus()) + " text " + text);
                const std::string level = dir / ("tree\\" + std::to_string(t) + "\\" + std::to_string(r));
                if (!host.CVELMOR_CreateDirectories(level.c_str()))
                    wrong("CreateDirectories " + level + " error " + std::to_string(GetLastError()));
                char shortPath[MAX_PATH];
                if (host.CVELMOR_GetShortPathName(doc.c_str(), shortPath, MAX_PATH) == 0)
                    wrong("GetShortPathName error " + std::to_string(GetLastError()));
                if (r == kRounds / 2) host.CVELMOR_zipFile((dir / ("t" + std::to_string(t) + ".zip")).c_str());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(wrongAnswers, std::vector<std::string>{});
    ASSERT_EQ(host.CVELMOR_getNbFiles(), added.load());
    for (int i = 0; i < host.CVELMOR_getNbFiles(); ++i) ASSERT_EQ(names.count(host.fullName(i)), 1u) << i;
    for (int t = 0; t < kThreads; ++t) {
        const int entries = entriesOfWholeArchive(dir / ("t" + std::to_string(t) + ".zip"));
        EXPECT_GT(entries, kFiles) << "archive of thread " << t;
        EXPECT_LE(entries, added.load());
    }
}

// Zipping from many threads at once: every archive is whole and holds the
// whole set.
TEST_F(Threads, ZipsFromManyThreadsAreEachWhole) {
    const Watchdog watchdog("zips from many threads", 90000);
    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
                host.CVELMOR_zipFile((dir / ("z" + std::to_string(t) + "-" + std::to_string(r) + ".zip")).c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRounds; ++r)
            EXPECT_EQ(entriesOfWholeArchive(dir / ("z" + std::to_string(t) + "-" + std::to_string(r) + ".zip")),
                      kFiles + 1)
                << t << "-" << r;
}

namespace {

LRESULT CALLBACK countingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++*reinterpret_cast<std::atomic<int>*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// A GUI host: a window on the main thread; a worker zips, tests and
// extracts with a progress bar that sends the window a message, as any
// progress bar does, while the main thread reads the set, a listing and an
// XPath answer between the messages it pumps.
TEST_F(Threads, AProgressBarOnAnotherThreadsWindowNeverHangsTheHost) {
    const Watchdog watchdog("the GUI host", 90000);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = countingWindow;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VelmorProgressBar";
    RegisterClassA(&windowClass);
    const HWND window = CreateWindowA("VelmorProgressBar", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    std::atomic<int> messages{0};
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&messages));
    Progress bar = [&](unsigned long long, unsigned long long) {
        SendMessageA(window, WM_APP, 0, 0);
        return 1;
    };
    host.CVELMOR_SetZipProgress(callProgress, &bar);

    const velmor::UniqueHandle done = newEvent();
    int statuses[3] = {};
    int messagesAfter[3] = {};
    std::thread worker([&] {
        statuses[0] = zip();
        messagesAfter[0] = messages;
        statuses[1] = test();
        messagesAfter[1] = messages;
        statuses[2] = unzip();
        messagesAfter[2] = messages;
        SetEvent(done.get());
    });
    std::vector<std::string> wrongAnswers;
    int reads = 0;
    for (HANDLE waited = done.get();;) {
        const std::string wrong = readEverything();
        if (!wrong.empty()) wrongAnswers.push_back(wrong);
        ++reads;
        if (MsgWaitForMultipleObjects(1, &waited, FALSE, 5, QS_ALLINPUT) == WAIT_OBJECT_0) break;
        for (MSG message; PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&message);
    }
    worker.join();
    DestroyWindow(window);
    UnregisterClassA("VelmorProgressBar", GetModuleHandleA(nullptr));

    EXPECT_EQ(wrongAnswers, std::vector<std::string>{});
    EXPECT_GT(reads, 1);
    EXPECT_EQ(statuses[0], VELMOR_ZIP_WRITTEN);
    EXPECT_EQ(statuses[1], VELMOR_ZIP_WRITTEN);
    EXPECT_EQ(statuses[2], VELMOR_ZIP_WRITTEN);
    // Each operation calls at its start and its end at least.
    EXPECT_GE(messagesAfter[0], 2);
    EXPECT_GE(messagesAfter[1] - messagesAfter[0], 2);
    EXPECT_GE(messagesAfter[2] - messagesAfter[1], 2);
    EXPECT_EQ(entriesOfWholeArchive(archive), kFiles + 1);
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(readFile(dir / ("out\\" + source(i).substr(3))), readFile(source(i))) << i;
}

// A callback that waits for another thread of its host, which calls in
// meanwhile: the callback goes on only once that thread's calls returned.
TEST_F(Threads, ACallbackMayWaitForAThreadThatCallsIn) {
    const Watchdog watchdog("callbacks waiting for another thread", 90000);
    host.CVELMOR_zipFile(archive.c_str());
    const std::vector<std::pair<const char*, std::function<int()>>> operations{
        {"zip", [this] { return zip(); }}, {"test", [this] { return test(); }}, {"unzip", [this] { return unzip(); }}};
    for (const auto& [name, operation] : operations) {
        const velmor::UniqueHandle inCallback = newEvent();
        const velmor::UniqueHandle answered = newEvent();
        std::atomic<bool> waitedInVain{false};
        Progress waiting = [&](unsigned long long, unsigned long long) {
            SetEvent(inCallback.get());
            if (WaitForSingleObject(answered.get(), 20000) != WAIT_OBJECT_0) waitedInVain = true;
            return 1;
        };
        host.CVELMOR_SetZipProgress(callProgress, &waiting);
        int status = 0;
        std::thread worker([&] { status = operation(); });
        ASSERT_EQ(WaitForSingleObject(inCallback.get(), 20000), WAIT_OBJECT_0) << name;
        const std::string wrong = readEverything();
        SetEvent(answered.get());
        worker.join();
        host.CVELMOR_SetZipProgress(nullptr, nullptr);
        EXPECT_FALSE(waitedInVain) << name << ": the other thread's calls waited for the callback";
        EXPECT_EQ(wrong, "") << name;
        EXPECT_EQ(status, VELMOR_ZIP_WRITTEN) << name;
    }
}

// A zip and an extraction of another archive, started together, run side
// by side: the zip's first callback waits until the extraction has ended.
// Both are whole.
TEST_F(Threads, AZipAndAnExtractionRunSideBySide) {
    const Watchdog watchdog("a zip beside an extraction", 90000);
    const std::string first = dir / "first.zip";
    host.CVELMOR_zipFile(first.c_str());
    ASSERT_EQ(host.CVELMOR_ZipLastStatus(nullptr, 0), VELMOR_ZIP_WRITTEN);

    const velmor::UniqueHandle extracted = newEvent();
    std::atomic<bool> waitedInVain{false};
    std::atomic<int> zipCalls{0};
    Progress zipProgress = [&](unsigned long long, unsigned long long) {
        if (zipCalls++ == 0 && WaitForSingleObject(extracted.get(), 30000) != WAIT_OBJECT_0) waitedInVain = true;
        return 1;
    };
    std::atomic<int> extractionCalls{0};
    std::atomic<int> zipCallsWhenExtracted{-1};
    Progress extractionProgress = [&](unsigned long long, unsigned long long) {
        ++extractionCalls;
        return 1;
    };
    int zipStatus = 0;
    int unzipStatus = 0;
    host.CVELMOR_SetZipProgress(callProgress, &zipProgress);
    std::thread zipping([&] { zipStatus = zip(); });
    while (zipCalls == 0) Sleep(1);
    // Set for the extraction: the zip keeps the callback it began with.
    host.CVELMOR_SetZipProgress(callProgress, &extractionProgress);
    std::thread extracting([&] {
        unzipStatus = host.CVELMOR_unzipFile(first.c_str(), (dir / "beside").c_str(), nullptr);
        zipCallsWhenExtracted = zipCalls.load();
        SetEvent(extracted.get());
    });
    extracting.join();
    zipping.join();
    host.CVELMOR_SetZipProgress(nullptr, nullptr);

    EXPECT_FALSE(waitedInVain) << "the extraction waited for the zip";
    EXPECT_EQ(zipCallsWhenExtracted, 1);
    EXPECT_GE(extractionCalls, 2);
    EXPECT_GE(zipCalls, 2);
    EXPECT_EQ(zipStatus, VELMOR_ZIP_WRITTEN);
    EXPECT_EQ(unzipStatus, VELMOR_ZIP_WRITTEN);
    EXPECT_EQ(entriesOfWholeArchive(archive), kFiles + 1);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(readFile(dir / ("beside\\" + source(i).substr(3))), readFile(source(i))) << i;
}

// The zip copies the set as it begins: another thread then changes the set
// and zips it to the same target while the first zip still runs. Both end
// whole and put in place, one after the other; the target holds one of the
// two sets, never a mix.
TEST_F(Threads, TwoZipsToOneTargetOfSetsChangedBetweenThem) {
    const Watchdog watchdog("two zips to one target", 90000);
    const velmor::UniqueHandle firstBegun = newEvent();
    const velmor::UniqueHandle secondBegun = newEvent();
    std::atomic<int> calls{0};
    std::atomic<bool> waitedInVain{false};
    Progress meeting = [&](unsigned long long done, unsigned long long) {
        // The first call of each zip comes with zeros: the first zip waits
        // there until the second has begun.
        if (done == 0 && calls++ == 0) {
            SetEvent(firstBegun.get());
            if (WaitForSingleObject(secondBegun.get(), 30000) != WAIT_OBJECT_0) waitedInVain = true;
        } else if (done == 0) {
            SetEvent(secondBegun.get());
        }
        return 1;
    };
    host.CVELMOR_SetZipProgress(callProgress, &meeting);
    int statuses[2] = {};
    std::thread firstZip([&] { statuses[0] = zip(); });
    ASSERT_EQ(WaitForSingleObject(firstBegun.get(), 30000), WAIT_OBJECT_0);
    host.CVELMOR_clearFiles();
    host.CVELMOR_find((dir / "src\\f1*.txt").c_str());
    const int secondCount = host.CVELMOR_getNbFiles();
    std::thread secondZip([&] { statuses[1] = zip(); });
    firstZip.join();
    secondZip.join();

    EXPECT_FALSE(waitedInVain) << "the second zip waited for the first";
    const int whole = entriesOfWholeArchive(archive);
    EXPECT_TRUE(whole == kFiles + 1 || whole == secondCount) << whole << " entries";
    EXPECT_EQ(statuses[0], VELMOR_ZIP_WRITTEN);
    EXPECT_EQ(statuses[1], VELMOR_ZIP_WRITTEN);
    EXPECT_EQ(host.CVELMOR_testZip(archive.c_str()), 1);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"doc.xml", "other.txt", "other.zip", "set.zip", "src"}));
}

// What a thread's calls left goes with it: a new thread that gets the number
// of an ended one starts with no zip status, no problems and no XPath query.
TEST_F(Threads, ANewThreadWithAnEndedOnesNumberStartsAfresh) {
    DWORD ended = 0;
    std::thread failing([&] {
        ended = GetCurrentThreadId();
        host.CVELMOR_zipFile("");
        host.CVELMOR_XPathSetNode(reinterpret_cast<intptr_t>("/r"), 1000);
    });
    failing.join();
    int reused = 0;
    std::vector<std::string> kept;
    for (int attempt = 0; attempt < 2000 && reused == 0; ++attempt) {
        std::thread fresh([&] {
            if (GetCurrentThreadId() != ended) return;
            ++reused;
            if (host.CVELMOR_ZipLastStatus(nullptr, 0) != VELMOR_ZIP_NONE) kept.push_back("zip status");
            if (host.CVELMOR_XPathLastStatus() != 0) kept.push_back("XPath status");
        });
        fresh.join();
    }
    if (reused == 0) GTEST_SKIP() << "no new thread got the ended one's number in 2000 tries";
    EXPECT_EQ(kept, std::vector<std::string>{});
}
