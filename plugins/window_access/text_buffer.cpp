#include "text_buffer.h"

#include <new>
#include <vector>

namespace WindowText {
namespace {

std::vector<char> buffer;
constexpr int ClassNameLimit = 1024;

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
    const int length = GetWindowTextLengthA(window);
    if (length <= 0 || !Reserve(static_cast<size_t>(length) + 1)) return empty;
    const int read = GetWindowTextA(window, buffer.data(), length + 1);
    buffer[read > 0 ? read : 0] = '\0';
    return buffer.data();
}

const char* ClassName(HWND window) {
    if (!Reserve(ClassNameLimit + 1)) return empty;
    const int read = GetClassNameA(window, buffer.data(), ClassNameLimit);
    buffer[read > 0 ? read : 0] = '\0';
    return buffer.data();
}

} // namespace WindowText
