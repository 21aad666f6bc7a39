/*
 * Assembles x86 machine code into executable memory to stand in for a compiled program, and writes
 * a matching _virtual.dat. X86 collects one function body; CompiledProgram::Function wraps it in
 * the frame set-up and return and appends it after the start-up filler. End appends the closing
 * code and flushes the instruction cache, so it must come after the last Function or Filler and
 * before anything runs. Addresses are cut to 32 bits, which assumes a 32-bit process.
 */
#include "compiled_program.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace StandIn {

namespace {

// The whole program must fit in this one allocation; Put throws rather than grow it, because
// earlier addresses are already baked into the code.
constexpr size_t ProgramSize = 64 * 1024;

// Little-endian, low byte first, as x86 immediates and the dat file's count words are laid out.
void Append(std::vector<uint8_t>& v, uint32_t value) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

} // namespace

X86& X86::Word(uint32_t value) {
    Append(code_, value);
    return *this;
}
X86& X86::Bytes(std::initializer_list<uint8_t> bytes) {
    code_.insert(code_.end(), bytes);
    return *this;
}
X86& X86::MovEax(uint32_t value) { return Bytes({0xB8}).Word(value); }
X86& X86::MovEdx(uint32_t value) { return Bytes({0xBA}).Word(value); }
// [ebp + 8 + 4*word] with an 8-bit displacement where it fits, else a 32-bit one.
X86& X86::EbpOperand(uint8_t opcode, uint8_t reg, int word) {
    // The 8-bit displacement is signed, so 127 is its limit: word 29 gives 124 and fits, word 30
    // gives 128 and needs the 32-bit form.
    const int displacement = 8 + 4 * word;
    if (displacement <= 127) return Bytes({opcode, static_cast<uint8_t>(0x45 | reg << 3), static_cast<uint8_t>(displacement)});
    return Bytes({opcode, static_cast<uint8_t>(0x85 | reg << 3)}).Word(static_cast<uint32_t>(displacement));
}
X86& X86::MovEaxArgument(int word) { return EbpOperand(0x8B, 0, word); }
X86& X86::AddEaxArgument(int word) { return EbpOperand(0x03, 0, word); }
X86& X86::MovEdxArgument(int word) { return EbpOperand(0x8B, 2, word); }
X86& X86::StoreEax(void* at) { return Bytes({0xA3}).Word(Address(at)); }
// Each word goes through EAX, so whatever EAX held before is lost.
X86& X86::StoreArguments(uint32_t* at, int words) {
    for (int i = 0; i < words; ++i) MovEaxArgument(i).StoreEax(at + i);
    return *this;
}
X86& X86::LoadDouble(const double* at) { return Bytes({0xDD, 0x05}).Word(Address(at)); }
// Goes through EAX, so a result computed earlier in EAX does not survive into the call.
X86& X86::Call(const void* function) { return MovEax(Address(function)).Bytes({0xFF, 0xD0}); }
X86& X86::CallWithArgument(const void* function, uint32_t argument) {
    return Bytes({0x68}).Word(argument).Call(function).Bytes({0x83, 0xC4, 0x04});  // push; call; add esp, 4
}

X86& X86::CallWithArguments(const void* function, std::initializer_list<uint32_t> words) {
    // Walking backwards pushes the last word first. For {a, b}, b is pushed, then a, so a ends at
    // the lower address, where a cdecl callee expects its first parameter.
    for (auto it = words.end(); it != words.begin();) Bytes({0x68}).Word(*--it);  // push, last word first
    Call(function);
    return Bytes({0x81, 0xC4}).Word(static_cast<uint32_t>(4 * words.size()));  // add esp, 4n
}
X86& X86::StoreEdx(void* at) { return Bytes({0x89, 0x15}).Word(Address(at)); }
X86& X86::StoreDouble(double* at) { return Bytes({0xDD, 0x1D}).Word(Address(at)); }
// FF with reg 6 is push r/m32, so the argument is read straight from the caller's frame.
X86& X86::CallWithOwnArgument(const void* function, int word) {
    return EbpOperand(0xFF, 6, word).Call(function).Bytes({0x83, 0xC4, 0x04});  // push [ebp+d]; call; add esp, 4
}

CompiledProgram::CompiledProgram()
    : base_(static_cast<uint8_t*>(VirtualAlloc(nullptr, ProgramSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE))) {
    if (!base_) throw std::runtime_error("no memory for the compiled program");
    // The compiler's start-up code comes before the first function.
    Filler({0x60, 0x89, 0x25, 0, 0, 0, 0, 0x90});
}

CompiledProgram::~CompiledProgram() { VirtualFree(base_, 0, MEM_RELEASE); }

void CompiledProgram::Put(const std::vector<uint8_t>& bytes) {
    // used_ never exceeds ProgramSize, so the subtraction cannot wrap; on failure nothing is
    // copied and used_ is unchanged.
    if (bytes.size() > ProgramSize - used_) throw std::runtime_error("compiled program too large");
    std::memcpy(base_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

uint32_t CompiledProgram::Filler(std::initializer_list<uint8_t> bytes) {
    const uint32_t address = Address(base_ + used_);
    Put(bytes);
    return address;
}

uint32_t CompiledProgram::Function(const X86& body, uint16_t removesBytes) {
    const uint32_t address = Address(base_ + used_);
    const uint32_t frameWords = 4;
    // The frame is 20 bytes. The loop below zeroes [esp+16] down to [esp+4] as ECX runs from 4 to
    // 1; F7 jumps back the 9 bytes of the mov and loop. The body therefore starts with EAX and ECX
    // clobbered and its arguments at [ebp+8].
    std::vector<uint8_t> code = {0x55, 0x89, 0xE5, 0x81, 0xEC};  // push ebp; mov ebp, esp; sub esp, frame
    Append(code, (frameWords + 1) * 4);
    code.insert(code.end(), {0x89, 0xE0, 0xB9});  // mov eax, esp; mov ecx, words
    Append(code, frameWords);
    code.insert(code.end(), {0xC7, 0x04, 0x88, 0, 0, 0, 0, 0xE2, 0xF7});  // mov [eax+ecx*4], 0; loop
    code.insert(code.end(), body.code().begin(), body.code().end());
    code.insert(code.end(), {0x89, 0xEC, 0x5D});  // mov esp, ebp; pop ebp
    // The 16-bit count goes low byte first; ret n also pops the function's own arguments, and
    // plain ret leaves that to the caller.
    if (removesBytes)
        code.insert(code.end(), {0xC2, static_cast<uint8_t>(removesBytes), static_cast<uint8_t>(removesBytes >> 8)});
    else
        code.push_back(0xC3);
    Put(code);
    return address;
}

void CompiledProgram::End() {
    // Static, so every program in the process embeds the same two addresses.
    static uint32_t flag = 0, savedStack = 0;
    std::vector<uint8_t> code = {0xA1};  // mov eax, [flag]
    Append(code, Address(&flag));
    code.push_back(0x3D);  // cmp eax, 0
    Append(code, 0);
    code.insert(code.end(), {0x0F, 0x85});  // jne (never taken here)
    Append(code, 0);
    code.push_back(0xBB);  // mov ebx, 0
    Append(code, 0);
    code.insert(code.end(), {0xFF, 0xD3, 0x8B, 0x25});  // call ebx; mov esp, [savedStack]
    Append(code, Address(&savedStack));
    code.insert(code.end(), {0x61, 0xC3});  // popad; ret
    Put(code);
    // Without the flush, the processor could run stale bytes instead of the ones just written.
    FlushInstructionCache(GetCurrentProcess(), base_, used_);
}

void WriteVirtualDat(const std::string& folder, const std::string& nameText, uint32_t n, size_t dropLast) {
    // Sections start after a 272-byte filler header. With sectionCount 0 the file is 320 bytes
    // plus the name blob; each blob is a length word, then its text with no terminator.
    std::vector<uint8_t> d(272, 0xAB);
    auto word = [&](uint32_t v) { Append(d, v); };
    auto bytes = [&](size_t count) { d.insert(d.end(), count, 0x5A); };
    auto blob = [&](const std::string& s) {
        word(static_cast<uint32_t>(s.size()));
        d.insert(d.end(), s.begin(), s.end());
    };
    auto blobs = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) blob("media" + std::to_string(i) + ".png");
    };
    word(n), bytes(n * 4), blobs(n), bytes(n * 4);  // 2
    word(n), bytes(n * 12);                         // 3
    word(n), blobs(n);                              // 4
    blob("one blob");                               // 5
    word(n), bytes(n * 4), blobs(n);                // 6
    word(n), blobs(n);                              // 7
    word(n);                                        // 8: kinds other than 1, so blobs follow
    for (uint32_t i = 0; i < n; ++i) {
        // Kind bytes run 2, 3, ... and are each followed by a zero byte and 8 filler bytes.
        d.push_back(static_cast<uint8_t>(i + 2)), d.push_back(0);
        bytes(8);
    }
    blobs(n);
    bytes(8);                 // 9
    word(n), bytes(n * 8);    // 10
    blob(nameText);           // 11
    // A dropLast at or above the size leaves an empty file.
    d.resize(dropLast < d.size() ? d.size() - dropLast : 0);
    FILE* f = std::fopen((folder + "\\_virtual.dat").c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write _virtual.dat");
    std::fwrite(d.data(), 1, d.size(), f);
    std::fclose(f);
}

} // namespace StandIn
