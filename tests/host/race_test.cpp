// Races that need the processors to themselves: this program runs alone,
// since inside the parallel suite the two sides seldom meet.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "VelmorHost.h"
#include "base/Resource.h"

// A level that another thread creates directly, between the library's look
// and its own creation, counts as created: the walk goes on. The two race
// down the same deep trees, level by level, so that window is met again and
// again.
TEST(Race, CreateDirectoriesTakesALevelCreatedMeanwhile) {
    VelmorHost host;
    TempDir dir;
    constexpr int kLeastTrees = 40;
    constexpr int kMostTrees = 400;
    constexpr int kLevels = 40;
    const auto level = [&](int tree, int depth) {
        std::string path = dir / ("t" + std::to_string(tree));
        for (int d = 0; d < depth; ++d) path += "\\" + std::to_string(d);
        return path;
    };
    // Looked at as the library looks: a search, then its close.
    const auto isFolder = [](const std::string& path) {
        WIN32_FIND_DATAA data;
        const velmor::UniqueFindHandle found(FindFirstFileA(path.c_str(), &data));
        return found && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<int> failed;
    // Levels the rival found missing and then could not create: the library
    // made them in between. The two look and create alike, so the window in
    // which the library must look a second time is met about as often.
    int rivalOvertaken = 0;
    int trees = 0;
    for (; trees < kMostTrees && (trees < kLeastTrees || rivalOvertaken < 3); ++trees) {
        const int tree = trees;
        std::atomic<bool> go{false};
        // Each level looked at and then created, as the library does: the
        // two go down at about one pace and overtake each other. The rival
        // sets out a little later each time (0 to 90 microseconds), so that
        // every phase between the two is tried.
        std::thread rival([&] {
            while (!go) {
            }
            LARGE_INTEGER start, now;
            QueryPerformanceCounter(&start);
            const LONGLONG delay = frequency.QuadPart * (tree % 10) * 10 / 1000000;
            do {
                QueryPerformanceCounter(&now);
            } while (now.QuadPart - start.QuadPart < delay);
            for (int depth = 0; depth <= kLevels; ++depth) {
                const std::string path = level(tree, depth);
                if (!isFolder(path) && !CreateDirectoryA(path.c_str(), nullptr) &&
                    GetLastError() == ERROR_ALREADY_EXISTS)
                    ++rivalOvertaken;
            }
        });
        go = true;
        if (host.CVELMOR_CreateDirectories(level(tree, kLevels).c_str()) != 1) failed.push_back(tree);
        rival.join();
    }
    EXPECT_EQ(failed, std::vector<int>{});
    EXPECT_TRUE(isDir(level(trees - 1, kLevels)));
    // A run in which the two never met proves nothing.
    EXPECT_GE(rivalOvertaken, 3) << "the race was met " << rivalOvertaken << " times in " << trees << " trees";
}
