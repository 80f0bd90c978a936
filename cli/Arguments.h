// The command line of velmor: a command's arguments and options, and the
// paths they name.
#pragma once

#include <map>
#include <string>
#include <vector>

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--name" -> value ("" for flags)
    bool has(const std::string& name) const { return options.count(name) != 0; }
    const std::string& value(const std::string& name) const { return options.at(name); }
};

bool isOption(const std::string& arg);

// Splits a command's arguments into positional ones and the options it
// knows (--help for every command); "--" ends the options. False with a
// message for an unknown option or a missing value.
bool parse(const std::vector<std::string>& args, const std::vector<std::string>& flags,
           const std::vector<std::string>& valued, Arguments& out, std::string& error);

// Paths may be written with forward slashes; the library splits on
// backslashes.
std::string windowsPath(std::string path);

bool hasWildcard(const std::string& path);

// Exactly as named, as the library searches: "sub." is not "sub".
bool isFolder(const std::string& path);
