// Walking and searching the desktop's top-level windows: a search takes a snapshot of the
// windows that pass its filter, and NEXT WINDOW hands them out one by one.
#include <windows.h>
#include <shlwapi.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "errors.h"
#include "host_link.h"
#include "text_buffer.h"
#include "window_routines.h"

namespace {

enum class Filter { Every, Title, Class };

std::vector<HWND> snapshot;
size_t snapshotNext = 0;
std::string searchText;
uint32_t searchMode = 0;
constexpr uint32_t LastMode = 3;

// Modes: 0 equal, 1 equal ignoring case, 2 contains, 3 contains ignoring case. Both
// case-blind modes fold letters by the user's locale, so that they agree on "Ä" and "ä".
bool Matches(const char* text, const std::string& search, uint32_t mode) {
    if (search.empty()) return mode >= 2 || text[0] == '\0';
    switch (mode) {
    case 0: return std::strcmp(text, search.c_str()) == 0;
    case 1: return lstrcmpiA(text, search.c_str()) == 0;
    case 2: return std::strstr(text, search.c_str()) != nullptr;
    default: return StrStrIA(text, search.c_str()) != nullptr;
    }
}

struct Walk {
    Filter filter;
    bool full = false;  // no room for more handles
};

BOOL CALLBACK TakeWindow(HWND window, LPARAM param) {
    auto& walk = *reinterpret_cast<Walk*>(param);
    if (walk.filter == Filter::Title && !Matches(WindowText::Title(window), searchText, searchMode)) return TRUE;
    if (walk.filter == Filter::Class && !Matches(WindowText::ClassName(window), searchText, searchMode)) return TRUE;
    try {
        snapshot.push_back(window);
    } catch (const std::bad_alloc&) {
        walk.full = true;
        return FALSE;
    }
    return TRUE;
}

uint32_t Next() {
    while (snapshotNext < snapshot.size()) {
        const HWND window = snapshot[snapshotNext++];
        if (IsWindow(window)) return Window::ToDword(window);
    }
    snapshot.clear();
    snapshotNext = 0;
    return 0;
}

uint32_t TakeSnapshot(Filter filter) {
    snapshot.clear();
    snapshotNext = 0;
    Walk walk{filter};
    EnumWindows(TakeWindow, reinterpret_cast<LPARAM>(&walk));
    return Next();
}

// Sets the search before the snapshot; false when the text cannot be kept.
bool SetSearch(const char* text, uint32_t mode) {
    try {
        searchText = ArgText(text);
    } catch (const std::bad_alloc&) {
        return false;
    }
    searchMode = mode;
    return true;
}

uint32_t Search(Filter filter, const char* text, uint32_t mode) {
    return SetSearch(text, mode) ? TakeSnapshot(filter) : 0;
}

// A mode out of range is refused before the search or the snapshot changes.
uint32_t SearchInMode(Filter filter, const char* text, uint32_t mode, const char* modeMessage) {
    if (mode > LastMode) {
        ReportError(modeMessage, static_cast<int>(LastMode));
        return 0;
    }
    return Search(filter, text, mode);
}

} // namespace

extern "C" {

uint32_t FirstWindow() { return TakeSnapshot(Filter::Every); }

uint32_t FirstWindowTitle(const char* title) { return Search(Filter::Title, title, 0); }

uint32_t FirstWindowTitleMode(const char* title, uint32_t mode) {
    return SearchInMode(Filter::Title, title, mode, "Window title search mode must be from 0 to %d");
}

uint32_t FirstWindowClass(const char* className) { return Search(Filter::Class, className, 0); }

uint32_t FirstWindowClassMode(const char* className, uint32_t mode) {
    return SearchInMode(Filter::Class, className, mode, "Window class search mode must be from 0 to %d");
}

uint32_t NextWindow() { return Next(); }

} // extern "C"
