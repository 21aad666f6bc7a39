// The directory stack, path expansion and timestamps.
#include <windows.h>
#include <direct.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "errors.h"
#include "host_link.h"

namespace {

// Buffer size given to _getcwd in PushDir; a longer current directory makes _getcwd fail, and the
// push is refused.
constexpr size_t DirectoryNameSize = 32768;

// The directory stack, whose top is back(). Each entry is the directory that was current before a
// successful push.
std::vector<std::string> directories;
// Filled by FillPathBuffer for ExpandPath. ExpandPath clears it first, so an empty buffer
// afterwards means no path came back.
std::vector<char> pathBuffer;

// Reads errno left by the _chdir that just failed, so it has to run before anything else can
// change errno. Reports the message, then throws to leave the guarded body.
[[noreturn]] void ChangeFailed(const std::string& name) {
    if (errno == ENOENT) throw Except::Exception(ReportError("Directory does not exist: %s", name.c_str()));
    if (errno == EACCES) throw Except::Exception(ReportError("Permission denied: %s", name.c_str()));
    throw Except::Exception(ReportError("Unknown error occurred while attempting to change directory: %s", name.c_str()));
}

[[noreturn]] void EmptyStack() { throw Except::Exception(ReportError("The directory stack is empty")); }

// This plug-in's order: the new string is made first, then the previous one released.
char* Replace(char* old, const std::string& text) {
    char* result = MakeHostString(text.c_str());
    FreeHostString(old);
    return result;
}

// Puts what a Windows path function gives into the path buffer: asked for the length
// first, then for the text. False, and the buffer unchanged, when it gives nothing.
template <class Ask> bool FillPathBuffer(Ask&& ask) {
    // Asked with no buffer, both GetFullPathNameA and GetLongPathNameA give the size needed
    // including the terminator, or 0 on failure. For a four-character path the answer is 5, so 6
    // zeroed bytes are offered.
    const DWORD length = ask(nullptr, 0);
    if (!length) return false;
    std::vector<char> text(length + 1, '\0');
    // If the second call fails, pathBuffer keeps its previous text.
    if (!ask(text.data(), length + 1)) return false;
    // Swapped in only after both calls succeed, so a failed call does not disturb what the buffer
    // held.
    pathBuffer.swap(text);
    return true;
}

// Local time as 14 digits, year, month, day, hour, minute, second. A time localtime cannot convert
// gives 14 zeros.
std::string TimestampOf(time_t time) {
    const struct tm* local = std::localtime(&time);
    if (!local) return std::string(14, '0');
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local->tm_year + 1900, local->tm_mon + 1,
                  local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec);
    return text;
}

// The file's status time, or time 0 when the status cannot be read.
std::string FileTimestamp(const char* name, bool creation) {
    struct __stat64 status;
    // A missing file gives the timestamp of time 0 in local time, not 14 zeros.
    if (_stat64(ArgText(name), &status) != 0) return TimestampOf(0);
    // The MSVC runtime fills st_ctime with the creation time.
    return TimestampOf(static_cast<time_t>(creation ? status.st_ctime : status.st_mtime));
}

} // namespace

extern "C" {

// The current directory is read before the change and pushed only after _chdir succeeds, so a
// failed push leaves both the stack and the directory as they were.
void PushDir(const char* target) {
    Guarded([&] {
        std::vector<char> current(DirectoryNameSize);
        if (!_getcwd(current.data(), static_cast<int>(current.size())))
            throw Except::Exception(ReportError("Unable to determine currect directory for pushing"));
        const char* name = ArgText(target);
        if (_chdir(name) != 0) ChangeFailed(name);
        directories.emplace_back(current.data());
    });
}

// The entry is removed before the change, so a directory that no longer exists is dropped from the
// stack even though _chdir fails.
void PopDir() {
    Guarded([] {
        if (directories.empty()) EmptyStack();
        // A copy, because pop_back destroys the element the reference would name.
        const std::string top = directories.back();
        directories.pop_back();
        if (_chdir(top.c_str()) != 0) ChangeFailed(top);
    });
}

// Discards the top entry without changing directory.
void DropDir() {
    Guarded([] {
        if (directories.empty()) EmptyStack();
        directories.pop_back();
    });
}

int32_t DirStackSize() { return static_cast<int32_t>(directories.size()); }

char* DirTop(char* old) {
    return Guarded(static_cast<char*>(nullptr), [&]() -> char* {
        // The error is reported but not thrown, so the caller gets an empty string instead of
        // Guarded's null.
        if (directories.empty()) {
            ReportError("The directory stack is empty");
            return Replace(old, "");
        }
        return Replace(old, directories.back());
    });
}

char* ExpandPath(char* old, const char* path) {
    return Guarded(static_cast<char*>(nullptr), [&]() -> char* {
        // A null or empty path is taken as ".", the current directory.
        const char* name = path && *path ? path : ".";
        pathBuffer.clear();
        if (FillPathBuffer([&](char* into, DWORD size) { return GetFullPathNameA(name, size, into, nullptr); })) {
            // Copied, because the second FillPathBuffer swaps pathBuffer out.
            const std::string full(pathBuffer.data());
            // Without a long form (a path that does not exist) the full path stays.
            FillPathBuffer([&](char* into, DWORD size) { return GetLongPathNameA(full.c_str(), into, size); });
        }
        // An empty buffer here means GetFullPathNameA failed, and the result is the empty string.
        return Replace(old, pathBuffer.empty() ? std::string() : std::string(pathBuffer.data()));
    });
}

char* ModificationTimestamp(char* old, const char* name) {
    return Guarded(static_cast<char*>(nullptr), [&] { return Replace(old, FileTimestamp(name, false)); });
}
char* CreationTimestamp(char* old, const char* name) {
    return Guarded(static_cast<char*>(nullptr), [&] { return Replace(old, FileTimestamp(name, true)); });
}
char* Timestamp(char* old) {
    return Guarded(static_cast<char*>(nullptr), [&] { return Replace(old, TimestampOf(std::time(nullptr))); });
}

} // extern "C"
