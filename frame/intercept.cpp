#include "intercept.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "x86_decoder.h"

namespace Intercept {
namespace {

constexpr size_t JumpSize = 5;       // jmp rel32
constexpr size_t SlotSize = 64;      // a trampoline: moved instructions (grown) and a jump back
constexpr size_t PoolSize = 64 * 1024;
constexpr uint8_t Int3 = 0xCC;

struct Hook {
    uint8_t* target;
    void* replacement;
    uint8_t* trampoline;
    uint8_t saved[JumpSize + 15];  // the bytes the redirect overwrote
    size_t savedLength;
};

struct Pending {
    bool attach;
    void** variable;
    void* replacement;
};

bool open = false;
long pendingError = 0;
std::vector<Pending> pending;
std::vector<Hook> hooks;

// Trampolines live in executable memory of their own, kept for the life of the process
// (a detached target may still be running in one); freed slots are reused.
std::vector<uint8_t*> freeSlots;

uint8_t* TakeSlot() {
    if (freeSlots.empty()) {
        auto* pool = static_cast<uint8_t*>(VirtualAlloc(nullptr, PoolSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
        if (!pool) return nullptr;
        for (size_t at = PoolSize; at >= SlotSize; at -= SlotSize) freeSlots.push_back(pool + at - SlotSize);
    }
    uint8_t* slot = freeSlots.back();
    freeSlots.pop_back();
    return slot;
}

// Writes a relative jump or call at `at`, for code that will run at `runsAt`.
void PutJump(uint8_t* at, uint8_t opcodeLength, const uint8_t* opcode, const uint8_t* destination,
             const uint8_t* runsAt = nullptr) {
    if (!runsAt) runsAt = at;
    std::memcpy(at, opcode, opcodeLength);
    const auto rel = static_cast<int32_t>(reinterpret_cast<uintptr_t>(destination) -
                                          reinterpret_cast<uintptr_t>(runsAt + opcodeLength + 4));
    std::memcpy(at + opcodeLength, &rel, 4);
}

// Plans the move of the target's first instructions (at least JumpSize bytes of them)
// into a trampoline. Relative branches are re-aimed, short ones widened. Returns the
// number of bytes moved, or 0 when the entry cannot be moved safely: an instruction
// the decoder refuses, a LOOP/JECXZ (no wide form), or a function that ends before
// JumpSize bytes unless only padding follows it.
size_t BuildTrampoline(const uint8_t* target, uint8_t* trampoline) {
    size_t moved = 0;
    uint8_t* out = trampoline;
    const uint8_t* destinations[JumpSize];
    size_t branches = 0;
    while (moved < JumpSize) {
        X86Instruction in;
        if (!DecodeX86(target + moved, 15, in)) return 0;
        const uint8_t* source = target + moved;
        if (in.flow == X86Instruction::Flow::LoopJump) return 0;
        if (in.isRelative()) {
            int32_t displacement;
            if (in.relativeSize == 1)
                displacement = static_cast<int8_t>(source[in.relativeOffset]);
            else
                std::memcpy(&displacement, source + in.relativeOffset, 4);
            const uint8_t* destination = source + in.length + displacement;
            // A call of the next instruction pushes its own address to find where the
            // code is: moved, that address would be the trampoline's.
            if (in.flow == X86Instruction::Flow::Call && displacement == 0) return 0;
            destinations[branches++] = destination;
            if (in.flow == X86Instruction::Flow::Jump) {
                const uint8_t jmp = 0xE9;
                PutJump(out, 1, &jmp, destination);
                out += 5;
            } else if (in.flow == X86Instruction::Flow::Call) {
                const uint8_t call = 0xE8;
                PutJump(out, 1, &call, destination);
                out += 5;
            } else {  // Jcc, short or near: the near form, with the prefixes dropped
                const uint8_t condition = in.relativeSize == 1 ? (source[in.length - 2] & 0x0F) : (source[in.length - 5] & 0x0F);
                const uint8_t jcc[2] = {0x0F, static_cast<uint8_t>(0x80 | condition)};
                PutJump(out, 2, jcc, destination);
                out += 6;
            }
        } else {
            std::memcpy(out, source, in.length);
            out += in.length;
        }
        moved += in.length;
        const bool ends = in.flow == X86Instruction::Flow::Jump || in.flow == X86Instruction::Flow::Return ||
                          in.flow == X86Instruction::Flow::Leaves;
        if (ends && moved < JumpSize) {
            // A very short function: the redirect may only cover the padding after it,
            // whole filler instructions, however the compiler chose to fill.
            for (size_t i = moved; i < JumpSize;) {
                const size_t filler = X86FillerLength(target + i, 15);
                if (filler == 0) return 0;
                i += filler;
            }
            moved = JumpSize;
            break;
        }
    }
    // A branch into the bytes the redirect replaces would land inside the new jump.
    for (size_t i = 0; i < branches; ++i)
        if (destinations[i] >= target && destinations[i] < target + moved) return 0;
    // Back to the rest of the target (never reached after a function that ended).
    const uint8_t jmp = 0xE9;
    PutJump(out, 1, &jmp, target + moved);
    return moved;
}

bool WriteCode(uint8_t* at, const uint8_t* bytes, size_t length) {
    DWORD old;
    if (!VirtualProtect(at, length, PAGE_EXECUTE_READWRITE, &old)) return false;
    std::memcpy(at, bytes, length);
    DWORD ignored;
    VirtualProtect(at, length, old, &ignored);
    FlushInstructionCache(GetCurrentProcess(), at, length);
    return true;
}

Hook* FindByTrampoline(void* trampoline) {
    for (Hook& h : hooks)
        if (h.trampoline == trampoline) return &h;
    return nullptr;
}

long ApplyAttach(const Pending& p) {
    auto* target = static_cast<uint8_t*>(*p.variable);
    uint8_t* slot = TakeSlot();
    if (!slot) return ERROR_NOT_ENOUGH_MEMORY;
    const size_t moved = BuildTrampoline(target, slot);
    if (moved == 0) {
        freeSlots.push_back(slot);
        return ERROR_INVALID_BLOCK;
    }
    FlushInstructionCache(GetCurrentProcess(), slot, SlotSize);
    Hook hook{target, p.replacement, slot, {}, moved};
    std::memcpy(hook.saved, target, moved);
    uint8_t patch[JumpSize + 15];
    const uint8_t jmp = 0xE9;
    PutJump(patch, 1, &jmp, static_cast<uint8_t*>(p.replacement), target);
    // What is left of a moved instruction after the jump is never reached; int3 says so.
    std::memset(patch + JumpSize, Int3, moved - JumpSize);
    if (!WriteCode(target, patch, moved)) {
        freeSlots.push_back(slot);
        return ERROR_INVALID_BLOCK;
    }
    hooks.push_back(hook);
    *p.variable = slot;
    return 0;
}

long ApplyDetach(const Pending& p) {
    Hook* hook = FindByTrampoline(*p.variable);
    if (!hook) return ERROR_INVALID_BLOCK;
    if (!WriteCode(hook->target, hook->saved, hook->savedLength)) return ERROR_INVALID_BLOCK;
    *p.variable = hook->target;
    freeSlots.push_back(hook->trampoline);
    hooks.erase(hooks.begin() + (hook - hooks.data()));
    return 0;
}

long Fail(long error) {
    if (!pendingError) pendingError = error;
    return error;
}

} // namespace

long Begin() {
    if (open) return ERROR_INVALID_OPERATION;
    open = true;
    pendingError = 0;
    pending.clear();
    return 0;
}

long EnlistThread(void*) { return open ? 0 : ERROR_INVALID_OPERATION; }

long Attach(void** variable, void* replacement) {
    if (!open) return ERROR_INVALID_OPERATION;
    if (!variable || !*variable || !replacement) return Fail(ERROR_INVALID_HANDLE);
    // Refuse now what commit could not do, so the caller can abort with nothing changed.
    uint8_t probe[SlotSize];
    if (BuildTrampoline(static_cast<uint8_t*>(*variable), probe) == 0) return Fail(ERROR_INVALID_BLOCK);
    pending.push_back({true, variable, replacement});
    return 0;
}

long Detach(void** variable, void* replacement) {
    if (!open) return ERROR_INVALID_OPERATION;
    if (!variable || !FindByTrampoline(*variable)) return Fail(ERROR_INVALID_BLOCK);
    pending.push_back({false, variable, replacement});
    return 0;
}

long Commit() {
    if (!open) return ERROR_INVALID_OPERATION;
    long result = pendingError;
    if (result == 0)
        for (const Pending& p : pending) {
            const long r = p.attach ? ApplyAttach(p) : ApplyDetach(p);
            if (r && !result) result = r;
        }
    pending.clear();
    open = false;
    return result;
}

long Abort() {
    if (!open) return ERROR_INVALID_OPERATION;
    pending.clear();
    open = false;
    return 0;
}

} // namespace Intercept
