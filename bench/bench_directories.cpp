// CreateDirectories of 1,000 five-level paths against SHCreateDirectoryExA of
// the same paths under a second root, in one run.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TestFiles.h"
#include "utils/CreateDirectories.h"

namespace {

// Path 7 is root\p7\logs\2004\12\22. The paths share nothing below root, so each one costs five
// new folders.
std::vector<std::string> fivelevelPaths(const std::string& root) {
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i)
        paths.push_back(root + "\\p" + std::to_string(i) + "\\logs\\2004\\12\\22");
    return paths;
}

}  // namespace

int main() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    const std::string ours = std::string(base) + "velmor-bench-dirs-ours";
    const std::string shell = std::string(base) + "velmor-bench-dirs-shell";
    // Folders left by an earlier run would make the work cheaper and count as failures for the
    // shell call, which reports an existing path as an error.
    removeTree(ours);
    removeTree(shell);
    int failures = 0;
    // One round only, as a second would find every folder there. Building the path list is timed
    // on both sides alike.
    const double oursSeconds = bestSeconds(1, [&] {
        for (const std::string& path : fivelevelPaths(ours)) failures += createDirectories(path).failed();
    });
    const double shellSeconds = bestSeconds(1, [&] {
        for (const std::string& path : fivelevelPaths(shell))
            failures += SHCreateDirectoryExA(nullptr, path.c_str(), nullptr) != ERROR_SUCCESS;
    });
    std::printf("create 1000 five-level paths: %.1f ms, SHCreateDirectoryExA %.1f ms, ratio %.2fx "
                "(%d failures)\n",
                oursSeconds * 1e3, shellSeconds * 1e3, oursSeconds / shellSeconds, failures);
    removeTree(ours);
    removeTree(shell);
    return failures == 0 ? 0 : 1;
}
