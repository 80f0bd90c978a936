// Calls from several threads at once behave as if made one after another:
// no crash, no torn set, whole archives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "VelmorHost.h"
#include "XMLParser.h"

TEST(Threads, OverlappingCallsBehaveAsIfMadeOneAfterAnother) {
    VelmorHost host;
    TempDir dir;
    const std::string doc = dir / "doc.xml";
    writeFile(doc, "<r><a>one</a></r>");
    std::set<std::string> names{doc};
    for (int i = 0; i < 5; ++i) {
        writeFile(dir / ("f" + std::to_string(i) + ".txt"), std::string(100 * i, 'x'));
        names.insert(dir / ("f" + std::to_string(i) + ".txt"));
    }
    host.CVELMOR_add(doc.c_str());

    constexpr int kThreads = 6;
    constexpr int kRounds = 12;
    std::atomic<int> added{1};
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
                host.CVELMOR_find((dir / "f*.txt").c_str());
                added += 6;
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
        EXPECT_GT(entries, 0) << "archive of thread " << t;
        EXPECT_LE(entries, added.load());
    }
}

// Zipping from many threads at once: every archive is whole and holds the
// whole set.
TEST(Threads, ZipsFromManyThreadsAreEachWhole) {
    VelmorHost host;
    TempDir dir;
    for (int i = 0; i < 3; ++i) {
        writeFile(dir / ("f" + std::to_string(i) + ".txt"), std::string(5000 * (i + 1), static_cast<char>('a' + i)));
        host.CVELMOR_add((dir / ("f" + std::to_string(i) + ".txt")).c_str());
    }
    constexpr int kThreads = 8;
    constexpr int kRounds = 15;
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
            EXPECT_EQ(entriesOfWholeArchive(dir / ("z" + std::to_string(t) + "-" + std::to_string(r) + ".zip")), 3)
                << t << "-" << r;
}
