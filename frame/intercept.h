// Intercepting functions inside the running process: a target's entry is redirected to
// a replacement, and the target's own code stays callable through a trampoline.
// Changes are made in transactions: begin, enlist the thread, attach or detach, commit
// (or abort). Every operation returns 0 or a Windows error code.
#pragma once

namespace Intercept {

// Opens a transaction; ERROR_INVALID_OPERATION (4317) while one is open.
long Begin();
// The plug-ins run on one thread, the current one, which is never suspended.
long EnlistThread(void* thread);
// On commit, the target whose address the variable holds jumps to the replacement, and
// the variable holds a trampoline that runs the target's own code. Fails for a variable
// holding no address, and for a target whose first instructions cannot be moved safely.
long Attach(void** variable, void* replacement);
// On commit, the target (whose trampoline the variable holds) is restored byte for byte
// and the variable holds the target's address again.
long Detach(void** variable, void* replacement);
// Applies the pending changes; when an attach or detach of the transaction failed,
// applies none and returns that failure.
long Commit();
// Discards the pending changes.
long Abort();

} // namespace Intercept
