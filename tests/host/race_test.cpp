// Races that need the processors to themselves: this program runs alone,
// since inside the parallel suite the two sides seldom meet.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "VelmorHost.h"

// A level that another thread creates directly, between the library's look
// and its own creation, counts as created: the walk goes on. The two race
// down the same deep trees, level by level, so that window is met again and
// again.
TEST(Race, CreateDirectoriesTakesALevelCreatedMeanwhile) {
    VelmorHost host;
    TempDir dir;
    constexpr int kTrees = 40;
    constexpr int kLevels = 40;
    const auto level = [&](int tree, int depth) {
        std::string path = dir / ("t" + std::to_string(tree));
        for (int d = 0; d < depth; ++d) path += "\\" + std::to_string(d);
        return path;
    };
    std::vector<int> failed;
    // Levels the rival found missing and then could not create: the library
    // made them in between. The two look and create alike, so the window in
    // which the library must look a second time is met about as often.
    int rivalOvertaken = 0;
    for (int tree = 0; tree < kTrees; ++tree) {
        std::atomic<bool> go{false};
        // Each level looked at and then created, as the library does: the
        // two go down at about one pace and overtake each other.
        std::thread rival([&] {
            while (!go) {
            }
            for (int depth = 0; depth <= kLevels; ++depth) {
                const std::string path = level(tree, depth);
                if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
                    !CreateDirectoryA(path.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS)
                    ++rivalOvertaken;
            }
        });
        go = true;
        if (host.CVELMOR_CreateDirectories(level(tree, kLevels).c_str()) != 1) failed.push_back(tree);
        rival.join();
    }
    EXPECT_EQ(failed, std::vector<int>{});
    EXPECT_TRUE(isDir(level(kTrees - 1, kLevels)));
    // A run in which the two never met proves nothing.
    EXPECT_GT(rivalOvertaken, 0) << "the race never happened";
}
