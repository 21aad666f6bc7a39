#include <windows.h>

#include <cstdio>

#include "host_runtime.h"

namespace StandIn {

const char* HostErrorText(int number) {
    switch (number) {
    case 1: return "Command failed";
    case 110: return "Position must be 1 or more";
    case 112: return "Size must not be negative";
    // The stand-in memblock module's errors (host/memblocks).
    case 5101: return "Memblock number is illegal";
    case 5102: return "Memblock already exists";
    case 5103: return "Memblock does not exist";
    case 5104: return "Memblock size is illegal";
    case 5105: return "Not enough memory for memblock";
    case 5106: return "Memblock position is outside the memblock";
    default: return "Command failed with an error";
    }
}

bool ShowRuntimeError(int line) {
    const int code = StandIn_ErrorCode();
    // With no pending error, nothing is shown and nothing is cleared.
    if (code == 0) return false;
    char text[512];
    std::snprintf(text, sizeof text, "Runtime Error %d - %s at line %d", code, HostErrorText(code), line);
    // A call through this executable's own import of MessageBoxA: the slot that the
    // plug-ins' filter takes over.
    MessageBoxA(static_cast<HWND>(StandIn_Core()->mainWindow), text, "Error", MB_OK | MB_ICONERROR);
    StandIn_ClearError();
    return true;
}

std::string TakeRuntimeErrorText() {
    // Discards earlier boxes, so only the box this call shows is counted.
    TakeMessageBoxes();
    if (!ShowRuntimeError(0)) return "";
    const std::vector<RecordedBox> boxes = TakeMessageBoxes();
    if (boxes.size() != 1) return "<" + std::to_string(boxes.size()) + " boxes>";
    std::string text = boxes[0].text;
    const size_t tail = text.rfind(" at line 0");
    if (tail != std::string::npos && tail + 10 == text.size()) text.erase(tail);
    return text;
}

} // namespace StandIn
