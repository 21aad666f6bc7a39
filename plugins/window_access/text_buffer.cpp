#include "text_buffer.h"

#include <new>
#include <vector>

namespace WindowText {
namespace {

std::vector<char> buffer;
constexpr int ClassNameLimit = 1024;
// Room for any class name, and for most titles.
constexpr size_t InitialSize = ClassNameLimit + 1;

// At least `size` bytes; false when they cannot be had.
bool Reserve(size_t size) {
    if (buffer.size() >= size) return true;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

char empty[1];

} // namespace

const char* Title(HWND window) {
    // Most titles fit the buffer as it is: one read. Only a title that fills it is asked
    // for its length and read again with room for all of it.
    if (!Reserve(InitialSize)) return empty;
    int read = GetWindowTextA(window, buffer.data(), static_cast<int>(buffer.size()));
    if (read >= static_cast<int>(buffer.size()) - 1) {
        const int length = GetWindowTextLengthA(window);
        if (length > 0 && Reserve(static_cast<size_t>(length) + 1))
            read = GetWindowTextA(window, buffer.data(), static_cast<int>(buffer.size()));
    }
    buffer[read > 0 && read < static_cast<int>(buffer.size()) ? read : 0] = '\0';
    return buffer.data();
}

const char* ClassName(HWND window) {
    if (!Reserve(ClassNameLimit + 1)) return empty;
    const int read = GetClassNameA(window, buffer.data(), ClassNameLimit);
    buffer[read > 0 ? read : 0] = '\0';
    return buffer.data();
}

} // namespace WindowText
