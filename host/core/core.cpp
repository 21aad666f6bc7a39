// Stand-in for the host's DBProCore.dll: holds the core record and keeps count of what the
// plug-ins do with it, so tests can see leaks and misuse.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core_data.h"

namespace {

Host::CoreData core;
Host::ErrorRecord errorRecord;
bool coreAvailable = true;
int getGlobPtrCalls = 0, closeDisplayCalls = 0, quitCalls = 0, translatedNames = 0;
int stringsMade = 0, badFrees = 0;

std::unordered_set<char*>& LiveStrings() {
    static std::unordered_set<char*> live;
    return live;
}

void CreateDeleteString(char** string, uint32_t size) {
    if (!string) return;
    if (size == 0) {
        if (*string) {
            if (LiveStrings().erase(*string)) {
                // Freed text is overwritten, so a plug-in that reads a string after
                // releasing it reads garbage and fails its tests.
                std::memset(*string, 0xDD, std::strlen(*string));
                std::free(*string);
            }
            else
                ++badFrees;
        }
        *string = nullptr;
        return;
    }
    // Like the host, a size that cannot be had gives no string rather than an exception.
    char* s = static_cast<char*>(std::malloc(size));
    if (!s) {
        *string = nullptr;
        return;
    }
    s[0] = '\0';
    LiveStrings().insert(s);
    ++stringsMade;
    *string = s;
}

// File names are used as given unless a test sets a rewrite; the count and the last name
// show the plug-ins pass them through here.
std::string lastTranslatedName, nameRewrite;
bool rewriteNames = false;

void TranslateFileName(char* name) {
    ++translatedNames;
    lastTranslatedName = name;
    if (rewriteNames) {
        std::strncpy(name, nameRewrite.c_str(), Host::FileNameBufferSize - 1);
        name[Host::FileNameBufferSize - 1] = '\0';
    }
}

struct Init {
    Init() {
        core.createDeleteString = &CreateDeleteString;
        core.translateFileName = &TranslateFileName;
        core.errorRecord = &errorRecord;
        // The stand-in has nothing to unpack: the program's files are where it runs.
        if (!GetCurrentDirectoryA(sizeof core.unpackFolder - 1, core.unpackFolder)) core.unpackFolder[0] = '\0';
    }
} init;

} // namespace

extern "C" {

unsigned long GetGlobPtr() {
    ++getGlobPtrCalls;
    return coreAvailable ? reinterpret_cast<unsigned long>(&core) : 0;
}

unsigned long CloseDisplay() {
    ++closeDisplayCalls;
    std::printf("[DBProCore] CloseDisplay\n");
    std::fflush(stdout);
    return 0;
}

unsigned long Quit() {
    ++quitCalls;
    std::printf("[DBProCore] Quit\n");
    std::fflush(stdout);
    return 0;
}

Host::CoreData* StandIn_Core() { return &core; }
int StandIn_LiveStrings() { return static_cast<int>(LiveStrings().size()); }
int StandIn_StringsMade() { return stringsMade; }
int StandIn_BadFrees() { return badFrees; }
int StandIn_IsLiveString(const char* s) { return LiveStrings().count(const_cast<char*>(s)) ? 1 : 0; }
void StandIn_SetCoreAvailable(int available) { coreAvailable = available != 0; }
int StandIn_GetGlobPtrCalls() { return getGlobPtrCalls; }
int StandIn_CloseDisplayCalls() { return closeDisplayCalls; }
int StandIn_QuitCalls() { return quitCalls; }
int StandIn_TranslatedNames() { return translatedNames; }
const char* StandIn_LastTranslatedName() { return lastTranslatedName.c_str(); }
void StandIn_SetFileNameRewrite(const char* name) {
    rewriteNames = name != nullptr;
    nameRewrite = name ? name : "";
}
int StandIn_ErrorCode() { return errorRecord.code; }
void StandIn_ClearError() { errorRecord.code = 0; }
}
