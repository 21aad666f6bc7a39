// How this plug-in hands strings back: the new result is built first, and only then is
// the caller's previous string released, because an argument may be that same string.
#pragma once
#include <string_view>

#include "errors.h"
#include "host_link.h"
#include "text_functions.h"

// A string argument as text (the host passes null for the empty string).
inline Text::View Arg(const char* s) { return ArgText(s); }

// Builds the result as a host string.
class HostOutput final : public Text::Output {
public:
    char* Allocate(size_t length) override {
        FreeHostString(string_);
        string_ = AllocHostString(length);
        return string_;
    }
    char* Take() {
        char* s = string_;
        string_ = nullptr;
        return s;
    }
    ~HostOutput() override { FreeHostString(string_); }

private:
    char* string_ = nullptr;
};

// Ends a string function: an error number goes to the host and gives no string; a result
// that could not be had gives no string and says why. Then the previous string is
// released.
inline char* Finish(char* old, Text::Status status, HostOutput& out) {
    char* result = nullptr;
    if (status == Text::Status::Ok)
        result = out.Take();
    else if (status == Text::Status::NoMemory)
        ReportError("Not enough memory for a string of %I64u characters", out.requested());
    else
        SetHostErrorCode(static_cast<int>(status));
    FreeHostString(old);
    return result;
}

// Runs one text function into a host string and ends the call.
template <class F> char* Build(char* old, F&& function) {
    HostOutput out;
    const Text::Status status = function(out);
    return Finish(old, status, out);
}

// Ends a function whose result is a plain text.
inline char* FinishText(char* old, Text::View text) {
    HostOutput out;
    return Finish(old, out.Assign(text), out);
}
