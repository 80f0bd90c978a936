/*
 * Turns the last operation's status and problems into plain values, and records progress through a
 * static callback that finds its recorder by the context pointer.
 */
#include "ZipReport.h"

#include <cstring>

ZipReport lastZipReport(const VelmorHost& host) {
    char message[1024];
    // Filled with non-zero bytes, so the sentence ends only where the call itself wrote a NUL.
    std::memset(message, '#', sizeof message);
    const int status = host.CVELMOR_ZipLastStatus(message, sizeof message);
    return {status, message};
}

std::vector<std::pair<int, std::string>> zipProblems(const VelmorHost& host) {
    std::vector<std::pair<int, std::string>> found;
    for (int i = 0; i < host.CVELMOR_ZipLastProblemCount(); ++i) {
        char path[MAX_PATH + 1] = {};
        const int reason = host.CVELMOR_ZipLastProblem(i, path, sizeof path);
        found.emplace_back(reason, path);
    }
    return found;
}

int VELMOR_CALL ProgressRecorder::report(unsigned long long done, unsigned long long total, int filesDone,
                                         int filesTotal, void* context) {
    auto& self = *static_cast<ProgressRecorder*>(context);
    self.calls.push_back({done, total, filesDone, filesTotal, GetTickCount64()});
    // Recorded first, so answer can already count this call in calls.
    return self.answer(self.calls.back());
}
