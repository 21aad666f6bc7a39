// The part of the reference written by hand, one data file beside each plug-in: what
// the plug-in is for, its commands grouped by source file, and for each command a
// description, the runtime errors it can raise and an example with its output.
// release/README.md describes the format.
#pragma once
#include <string>
#include <vector>

namespace Release {

// A short program for the command runner and what it prints. An output line marked
// `varies` stands for any line that differs from it only in its runs of digits.
struct Example {
    int line = 0;
    std::vector<std::string> also;  // other plug-ins of the pack that the program uses
    std::string notRun;             // why the tests cannot run it; "" when they do
    std::vector<std::string> program;
    std::vector<std::string> output;
    std::vector<bool> varies;
};

struct ErrorNote {
    int number = 0;    // a host error number set without a message; 0 for a message
    std::string text;  // the message as the plug-in reports it, or when the number is set
};

struct CommandNotes {
    int line = 0;
    std::string name;
    std::string group;  // the source file
    std::string description;
    std::vector<ErrorNote> errors;
    Example example;
};

struct Group {
    std::string file, title;
};

struct Notes {
    std::string path;
    std::string library;  // "BrenvikUtil_02"
    std::string about;
    std::vector<Group> groups;
    std::vector<CommandNotes> commands;
    std::string programFile, programTitle;  // the plug-in's example program
    Example program;
    const CommandNotes* find(const std::string& name) const;
};

// Parses a data file; each line it cannot take becomes a problem "<path>:<line>: ...".
void ParseNotes(const std::string& text, const std::string& path, Notes& notes, std::vector<std::string>& problems);

// True when `actual` is what the example's output line `index` stands for.
bool OutputLineMatches(const Example& example, size_t index, const std::string& actual);

} // namespace Release
