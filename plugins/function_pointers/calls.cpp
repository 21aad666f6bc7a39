// Calls by pointer or name: resolving the target, the settings, and the string result.
// The call itself is in call.S.
#include "calls.h"

#include "errors.h"
#include "functions.h"
#include "host_link.h"

extern "C" {

CallResult sharedResult = {0, 0, 0.0};
uint32_t bufferWords = 8;
uint32_t argumentWords = 20;

}

namespace {

bool allowNulls = false;

} // namespace

extern "C" {

uint32_t ResolveAddressTarget(uint32_t address) {
    if (address == 0 && allowNulls) return 0;
    if (!Functions::IsValid(address)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"  // "%08p": eight upper-case digits in the C runtime's printf
        ReportError("Attempting to call unvalidated function address: %08p", reinterpret_cast<void*>(address));
#pragma GCC diagnostic pop
        return 0;
    }
    return address;
}

uint32_t ResolveNameTarget(const char* name) {
    Functions::DiscoverOnce();
    const uint32_t address = Functions::AddressOfName(name);
    if (!address && !allowNulls) ReportError("Attempting to call unknown function name: %s", name ? name : "");
    return address;
}

char* ReturnResult_string(char* old) {
    if (CallResult* running = RunningCoroutineResult()) sharedResult = *running;
    char* result = reinterpret_cast<char*>(sharedResult.low);
    // Handing back the same string again must not free it first.
    if (old != result) FreeHostString(old);
    return result;
}

void AllowNulls(uint32_t flag) { allowNulls = flag != 0; }

void SetTunables(uint32_t buffer, uint32_t args) {
    bufferWords = buffer < 64 ? buffer : 64;
    argumentWords = args < 40 ? args : 40;
}

} // extern "C"
