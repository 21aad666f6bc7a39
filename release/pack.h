// The pack as the reference sees it: each built plug-in with its data file, the checks
// that tie the two together, and the files written for the user.
#pragma once
#include <string>
#include <vector>

#include "catalogue.h"
#include "notes.h"

namespace Release {

struct Plugin {
    Library library;
    std::string notesPath;  // where its data file is, or should be
    bool hasNotes = false;
    Notes notes;
    std::string sourceDir() const;  // the folder of the data file: the plug-in's sources
};

struct Pack {
    std::string version;
    std::string helpFolder;  // the reference's folder under the runtime's Help folder
    std::string frameDir;    // sources that every plug-in carries (messages of the frame)
    bool hasExtractor = false;
    std::vector<Plugin> plugins;
};

// The file name of a command's page: "MID$" -> "mid_str.html".
std::string PageName(const std::string& command);

// Every disagreement between the libraries and their data files, and every gap.
std::vector<std::string> CheckPack(const Pack& pack);

// keywords/, help/, examples/ and README.txt under `out`; the examples with their
// expected output, for the tests, under `checks`.
bool WriteRelease(const Pack& pack, const std::string& out, const std::string& checks, std::string& error);

} // namespace Release
