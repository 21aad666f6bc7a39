// The plug-ins as the host has them: loaded with the modules they depend on, their
// command tables read, started, and at the end stopped.
#pragma once
#include <string>
#include <vector>

#include "compiler.h"

struct HINSTANCE__;

namespace Runner {

struct LoadFailure {
    std::string message;
};

class Plugins {
public:
    // Loads each plug-in and the modules its dependency list names (from the plug-in's
    // own folder first), and reads its command table into the catalogue. A module that
    // is loaded already is not loaded again. Throws LoadFailure. Warnings go to stderr.
    void load(const std::vector<std::string>& files);
    // ReceiveCoreDataPtr of every loaded module that has it, in load order; only after
    // all are loaded, so that a plug-in that loads another by name gets the same copy.
    void start();
    // PreDestructor of every module, then Destructor of every module; only after start.
    void stop();

    const Catalogue& catalogue() const { return catalogue_; }
    Catalogue& catalogue() { return catalogue_; }

    // The forms of every command, grouped by plug-in, in BASIC terms; only those named
    // `name` when it is not empty. False when no form has that name.
    bool list(const std::string& name, std::string& out) const;

private:
    struct Module {
        std::string file;  // as loaded: the base name
        HINSTANCE__* handle;
        bool plugin;
        std::vector<Signature> forms;  // in command-table order
    };
    std::vector<Module> modules_;
    Catalogue catalogue_;
    bool started_ = false;

    Module* find(const std::string& baseName);
    void readTable(Module& m);
    void dependencies(const Module& plugin, const std::string& folder);
};

// Upper case, single blanks between words: how command names are compared.
std::string NormalName(const std::string& name);

} // namespace Runner
