// The plug-ins as the host has them: loaded with the modules they depend on, their
// command tables read, started, and at the end stopped.
#pragma once
#include <string>
#include <vector>

#include "compiler.h"
#include "host_runtime.h"

struct HINSTANCE__;

namespace Runner {

struct LoadFailure {
    std::string message;
};

class Plugins {
public:
    // The host's own modules that a program has before any plug-in (3D objects, vectors,
    // ...), their commands in the catalogue. Before load().
    void loadHostModules();
    // Commands of the host itself (command-table entry text and function), called as
    // plug-in exports are. Throws LoadFailure for a malformed entry.
    void addHostCommands(const std::vector<StandIn::BuiltinCommand>& commands);
    // Loads each plug-in and the modules its dependency list names (from the plug-in's
    // own folder first, the host's fields of the core record filled), and reads their
    // command tables into the catalogue. A module that is loaded already is not loaded
    // again. Throws LoadFailure. Warnings go to stderr.
    void load(const std::vector<std::string>& files);
    // ReceiveCoreDataPtr of every loaded module that has it, in load order; only after
    // all are loaded, so that a plug-in that loads another by name gets the same copy.
    void start();
    // PreDestructor of every module, then Destructor of every module; only after start.
    void stop();

    const Catalogue& catalogue() const { return catalogue_; }
    Catalogue& catalogue() { return catalogue_; }

    // The forms of every command, grouped by plug-in, then by host module, in BASIC
    // terms; only those named `name` when it is not empty. False when no form has that name.
    bool list(const std::string& name, std::string& out) const;

private:
    struct Module {
        std::string file;  // as loaded: the base name
        HINSTANCE__* handle;
        bool plugin;  // named on the command line, not only a host module or a dependency
        std::vector<Signature> forms;  // in command-table order
    };
    std::vector<Module> modules_;
    Catalogue catalogue_;
    bool started_ = false;

    Module* find(const std::string& baseName);
    Module* find(HINSTANCE__* handle);
    // Adds a loaded module that is no plug-in (yet), with its command table.
    void addModule(HINSTANCE__* handle);
    void readTable(Module& m);
    void addForm(Module& m, const StandIn::CommandEntry& entry, void* address);
};

// Upper case, single blanks between words: how command names are compared.
std::string NormalName(const std::string& name);

} // namespace Runner
