/*
 * Builds a machine-code image in the constructor: a few fixed library functions, then one entry
 * stub for each script function. It writes their names to _virtual.dat in a temp folder for the
 * process and points the core record at the code and that folder. Each stub pushes its unit
 * number, its frame pointer and the address of an EntryResult in its own frame, then calls
 * RunnerEnterFunction, which hands off to the one active CompiledScript. enter reads the stack
 * arguments, runs the function in the interpreter and fills the result, which the stub then loads
 * into EAX, EDX and ST0.
 */
#include "compiled_script.h"

#include <windows.h>

#include <climits>
#include <cstring>

#include "standin.h"

namespace Runner {

namespace {

// Static storage, so the address that LoadDouble embeds stays valid as long as the code exists.
const double half = 0.5;
// The single instance that stubs reach. The constructor sets it and the destructor clears it.
const CompiledScript* active = nullptr;

// An entry: the 25-byte function start, then "jmp +4" over the call site "call *%ebx;
// jmp *%esi" through which the function calls out.
constexpr uint32_t CallSiteOffset = 27;

// Byte i of value, least significant first: unit 3 gives 03 00 00 00.
uint8_t Byte(uint32_t value, int i) { return static_cast<uint8_t>(value >> (8 * i)); }

Type SuffixType(const std::string& name) {
    return name.back() == '$' ? Type::String : name.back() == '#' ? Type::Float : Type::Integer;
}

} // namespace

// Zeroed first, so when no script is active the stub returns 0 in EAX, EDX and ST0.
extern "C" void RunnerEnterFunction(int32_t unit, uintptr_t framePointer, EntryResult* out) {
    *out = EntryResult{};
    if (active) active->enter(unit, framePointer, out);
}

CompiledScript::CompiledScript(const Program& program, Interpreter& interpreter)
    : program_(program), interpreter_(interpreter), entries_(program.units.size(), 0) {
    using StandIn::X86;
    // One name:0:0 item for each function, in the same order as the Function calls that follow.
    std::string names = "Answer:0:0:Add:0:0:Triple:0:0:Half:0:0";
    code_.Function(X86().MovEax(42));
    code_.Function(X86().MovEaxArgument(0).AddEaxArgument(1));
    code_.Function(X86().MovEaxArgument(0).AddEaxArgument(0).AddEaxArgument(0));
    code_.Function(X86().LoadDouble(&half));
    const auto objects = static_cast<HMODULE>(StandIn_Core()->objectModule);
    // The name is appended only when the function is added, which keeps names and code in step.
    if (FARPROC destroy = objects ? GetProcAddress(objects, "DestroyObject") : nullptr) {
        code_.Function(X86().CallWithOwnArgument(reinterpret_cast<const void*>(destroy), 0));
        names += ":RemoveObject:0:0";
    }
    // Unit 0 is the main program and keeps entry 0.
    for (size_t unit = 1; unit < program.units.size(); ++unit) {
        const auto u = static_cast<uint32_t>(unit);
        X86 body;
        // The EntryResult at [ebp-16] has its fields at offsets 0, 4 and 8. So eax comes back from
        // [ebp-16], edx from [ebp-12] and a double from [ebp-8]. The add esp, 12 drops the three
        // pushed words.
        body.Bytes({0xEB, 0x04, 0xFF, 0xD3, 0xFF, 0xE6})  // jmp +4; call *%ebx; jmp *%esi
            .Bytes({0x8D, 0x45, 0xF0, 0x50, 0x55})        // lea eax, [ebp-16]; push eax; push ebp
            .Bytes({0x68, Byte(u, 0), Byte(u, 1), Byte(u, 2), Byte(u, 3)})  // push unit
            .Call(reinterpret_cast<const void*>(&RunnerEnterFunction))
            .Bytes({0x83, 0xC4, 0x0C});  // add esp, 12
        if (program.units[unit].result == Type::DoubleFloat) body.Bytes({0xDD, 0x45, 0xF8});  // fld qword [ebp-8]
        body.Bytes({0x8B, 0x45, 0xF0, 0x8B, 0x55, 0xF4});  // mov eax, [ebp-16]; mov edx, [ebp-12]
        entries_[unit] = code_.Function(body);
        names += ":" + program.units[unit].name + ":0:0";
    }
    code_.End();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The folder is named by process id, so separate runner processes never share a _virtual.dat.
    folder_ = std::string(temp) + "brenvik-runner-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    StandIn::WriteVirtualDat(folder_, names + ":end");
    Host::CoreData* core = StandIn_Core();
    std::strncpy(core->unpackFolder, folder_.c_str(), sizeof core->unpackFolder - 1);
    core->programCode = code_.start();
    // Set last, after the code and names are in place.
    active = this;
}

CompiledScript::~CompiledScript() {
    active = nullptr;
    StandIn_Core()->programCode = nullptr;
    // The file goes first, because RemoveDirectoryA removes only an empty folder.
    DeleteFileA((folder_ + "\\_virtual.dat").c_str());
    RemoveDirectoryA(folder_.c_str());
}

const void* CompiledScript::entry(int32_t unit) const { return reinterpret_cast<const void*>(entries_[unit]); }

const void* CompiledScript::callSite(int32_t unit) const {
    return reinterpret_cast<const void*>(entries_[unit] + CallSiteOffset);
}

void CompiledScript::enter(int32_t unit, uintptr_t framePointer, EntryResult* out) const {
    const Unit& u = program_.units[unit];
    ArgBuffer buffer(u.parameters.size());
    Arg* args = buffer.data();
    // Arguments start 8 bytes above the frame pointer, past the saved EBP and the return address.
    const auto* words = reinterpret_cast<const uint32_t*>(framePointer + 8);
    // A function run with fewer arguments than it declares (a coroutine gets none)
    // reads what lies there, as compiled code would, but never past the stack's end.
    const bool readable = u.parameters.empty() || !IsBadReadPtr(words, 4 * u.parameters.size());
    for (size_t i = 0; i < u.parameters.size(); ++i) {
        Arg& a = args[i];
        const uint32_t w = readable ? words[i] : 0;
        a.integer = static_cast<int32_t>(w);
        a.real = 0;
        a.text = nullptr;
        switch (SuffixType(u.parameters[i])) {
        case Type::String: {
            a.letter = 'S';
            const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(w));
            // A string word is kept only when it points at readable text; otherwise the parameter
            // gets null.
            a.text = text && !IsBadStringPtrA(text, UINT_MAX) ? text : nullptr;
            break;
        }
        case Type::Float: {
            a.letter = 'F';
            float value;
            std::memcpy(&value, &w, sizeof value);
            a.real = value;
            break;
        }
        // Names without a $ or # suffix read the word as a signed integer.
        default: a.letter = 'L'; break;
        }
    }
    Registers r;
    interpreter_.runFunction(unit, args, framePointer, callSite(unit), r);
    out->eax = r.eax;
    out->edx = r.edx;
    // ST0 is 0.0 unless the interpreter loaded it.
    out->st0 = r.st0Loaded ? r.st0 : 0.0;
}

bool PreparedScript::prepare(std::string source, const Catalogue& catalogue, SourceError& error) {
    source_ = std::move(source);
    // Parsing and compiling must both succeed before anything is built; on failure, compiled_
    // stays null and ready() stays false.
    if (!ParseProgram(source_, catalogue.names(), program_, error) || !Compile(program_, catalogue, error)) return false;
    interpreter_ = std::make_unique<Interpreter>(program_, source_, machine_);
    // Built after the interpreter its entries run in, then handed to the machine so that
    // callFunction can find entries.
    compiled_ = std::make_unique<CompiledScript>(program_, *interpreter_);
    machine_.setScript(compiled_.get());
    return true;
}

} // namespace Runner
