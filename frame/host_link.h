// The plug-in's link to the host: the core record, modules it needs, host functions
// bound by name, and BASIC strings made with the host's allocator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core_data.h"

struct HINSTANCE__;

// A module the plug-in needs, found by file name. Owns a copy of the name; releases the
// module at library unload only when this plug-in had to load it.
class ModuleRecord {
public:
    explicit ModuleRecord(const char* name);
    ~ModuleRecord();
    ModuleRecord(const ModuleRecord&) = delete;
    ModuleRecord& operator=(const ModuleRecord&) = delete;

    const char* name() const { return name_; }
    HINSTANCE__* handle() const { return handle_; }
    bool loadedHere() const { return loadedHere_; }

private:
    friend void LoadRequiredModule(ModuleRecord& record);
    char* name_;
    HINSTANCE__* handle_ = nullptr;
    bool loadedHere_ = false;
};

// Makes sure the record's module is loaded; when it cannot be, closes the host display,
// tells the user which library is missing, quits the host and ends the process.
void LoadRequiredModule(ModuleRecord& record);

// Looks a function up by its (decorated) name; a missing function ends the program
// like a missing module, since there is nothing sensible to call.
void* BindFunction(ModuleRecord& record, const char* name);

// A host function called through a slot that is bound on first call and never cleared.
template <class Signature> class BoundFunction;
template <class R, class... Args> class BoundFunction<R(Args...)> {
public:
    BoundFunction(ModuleRecord& module, const char* name) : module_(module), name_(name) {}
    R operator()(Args... args) {
        if (!slot_) slot_ = reinterpret_cast<R (*)(Args...)>(BindFunction(module_, name_));
        return slot_(args...);
    }
    bool bound() const { return slot_ != nullptr; }

private:
    ModuleRecord& module_;
    const char* name_;
    R (*slot_)(Args...) = nullptr;
};

// The plug-in's record of DBProCore.dll.
ModuleRecord& CoreModule();

// The host's core record; fetched once, null only when the host offers none (the user is
// told, and the next call tries again).
Host::CoreData* GetCoreData();

// A new host string holding a copy of text (null text reads as empty); null when the
// host has no allocator to offer.
char* MakeHostString(const char* text);
// A new host string of length characters, copied from text (which need not be terminated).
char* MakeHostString(const char* text, size_t length);
// A new host string with room for length characters plus the terminator, which is set;
// the caller fills the characters.
char* AllocHostString(size_t length);
// Gives a host string back to the host; null is ignored.
void FreeHostString(char* string);

// A string argument as text: the host passes null for the empty string.
inline const char* ArgText(const char* s) { return s ? s : ""; }
