// Runtime errors: the plug-in's message goes into its buffer, the host error code is set,
// and a filter in the host executable's MessageBoxA import slot shows the message in
// place of the host's own text, keeping the host's " at line ..." tail.
#pragma once
#include <cstddef>
#include <type_traits>

// Writes "Runtime Error - " and the formatted text into the message buffer (cut at 1023
// characters), makes sure the filter is in place and sets the host error code to 1.
// Returns false, the value callers hand to Except::Exception before throwing it.
bool ReportError(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

// Sets the host error code to n without a message (the host shows its own text for n).
void SetHostErrorCode(int n);

// True while the host error code is not 0.
bool HostErrorPending();

// The message buffer: the last message this plug-in reported ("" before the first).
const char* LastErrorMessage();

namespace Except {
// Thrown only after a report; carries nothing and is never caught by its type.
class Exception {
public:
    explicit Exception(bool) {}
};
} // namespace Except

// Runs body(context). Anything thrown out of it and any processor fault inside it (a bad
// pointer, a division by zero) ends the body; then "Unknown exception occurred" is
// reported unless an error is already pending. Returns true when the body completed.
bool RunGuarded(void (*body)(void*), void* context);

// A command's guarded body: its result, or failValue when the body did not complete.
template <class R, class Body> R Guarded(R failValue, Body&& body) {
    struct Call {
        Body& body;
        R result;
        static void run(void* p) {
            auto* call = static_cast<Call*>(p);
            call->result = call->body();
        }
    } call{body, failValue};
    return RunGuarded(&Call::run, &call) ? call.result : failValue;
}

// A guarded body of a command without a result.
template <class Body> void Guarded(Body&& body) {
    using B = std::remove_reference_t<Body>;
    RunGuarded([](void* p) { (*static_cast<B*>(p))(); }, &body);
}
