// What a host reads of the last zip or test: the status with its sentence,
// the problems, and the progress calls it saw.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VelmorHost.h"

struct ZipReport {
    int status;
    std::string sentence;
};

ZipReport lastZipReport(const VelmorHost& host);

// Each problem's reason and path.
std::vector<std::pair<int, std::string>> zipProblems(const VelmorHost& host);

// A progress callback made of a std::function, and every call it saw.
struct ProgressCall {
    unsigned long long bytesDone, bytesTotal;
    int filesDone, filesTotal;
    unsigned long long tick;  // GetTickCount64 when it came
};
struct ProgressRecorder {
    std::vector<ProgressCall> calls;
    std::function<int(const ProgressCall&)> answer = [](const ProgressCall&) { return 1; };
    static int VELMOR_CALL report(unsigned long long done, unsigned long long total, int filesDone, int filesTotal,
                                  void* context);
};
