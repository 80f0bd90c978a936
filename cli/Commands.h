// The commands of velmor, each a run of library calls: the place a host
// author looks for how each export is called.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Library.h"

enum Exit { kDone = 0, kFailed = 1, kUsage = 2 };

struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    std::vector<std::string> flags;
    std::vector<std::string> valued;
    std::function<int(const Library&, const Arguments&)> run;
};

const std::vector<Command>& commands();
void printHelp();

// A usage error of command, on standard error: kUsage.
int usage(const std::string& command, const std::string& message);
