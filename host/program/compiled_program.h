// A stand-in for the machine code that the DBPro compiler makes of a BASIC program:
// functions that begin with the compiler's frame set-up, follow its calling convention
// (parameters above the return address; results in EAX, EDX:EAX or ST0) and can call
// plug-in exports, all followed by the compiler's end-of-program code. Built in
// executable memory, one program per test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace StandIn {

// The body of one function, as x86 machine code.
class X86 {
public:
    X86& MovEax(uint32_t value);                 // mov eax, value
    X86& MovEdx(uint32_t value);                 // mov edx, value
    X86& MovEaxArgument(int word);               // mov eax, [ebp + 8 + 4*word]
    X86& AddEaxArgument(int word);               // add eax, [ebp + 8 + 4*word]
    X86& MovEdxArgument(int word);               // mov edx, [ebp + 8 + 4*word]
    X86& StoreEax(void* at);                     // mov [at], eax
    X86& StoreArguments(uint32_t* at, int words);  // copies the first words of the arguments to at
    X86& LoadDouble(const double* at);           // fld qword [at]
    X86& Call(const void* function);             // mov eax, function; call eax (no arguments)
    X86& CallWithArgument(const void* function, uint32_t argument);  // push; call; pop
    // Pushes the words (the first ends lowest), calls, and removes them again.
    X86& CallWithArguments(const void* function, std::initializer_list<uint32_t> words);
    X86& StoreEdx(void* at);                     // mov [at], edx
    X86& StoreDouble(double* at);                // fstp qword [at]
    // push [ebp + 8 + 4*word]; call; pop: passes one of the function's own arguments on.
    X86& CallWithOwnArgument(const void* function, int word);
    X86& Bytes(std::initializer_list<uint8_t> bytes);
    const std::vector<uint8_t>& code() const { return code_; }

private:
    X86& Word(uint32_t value);
    X86& EbpOperand(uint8_t opcode, uint8_t reg, int word);
    std::vector<uint8_t> code_;
};

class CompiledProgram {
public:
    CompiledProgram();
    ~CompiledProgram();
    CompiledProgram(const CompiledProgram&) = delete;
    CompiledProgram& operator=(const CompiledProgram&) = delete;

    // Appends a function: the compiler's frame set-up, the body, then mov esp, ebp;
    // pop ebp; ret (ret n when it removes n bytes of its own arguments). Its address.
    uint32_t Function(const X86& body, uint16_t removesBytes = 0);
    // Appends bytes that belong to no function; their address.
    uint32_t Filler(std::initializer_list<uint8_t> bytes);
    // Appends the end-of-program code, without which nothing marks where the code ends.
    void End();
    // The first byte, for the core record's program code field.
    uint8_t* start() const { return base_; }

private:
    void Put(const std::vector<uint8_t>& bytes);
    uint8_t* base_;
    size_t used_ = 0;
};

// Writes a "_virtual.dat" into folder with the sections the host keeps before the name
// text, and the name text itself; `sectionCount` sets the count word of each counted
// section (and how many blobs or records follow). The last `dropLast` bytes are left
// out, for files cut short.
void WriteVirtualDat(const std::string& folder, const std::string& nameText, uint32_t sectionCount = 2,
                     size_t dropLast = 0);

} // namespace StandIn
