/*
 * Copies the argument words into an AbiFrame, runs the assembly thunk AbiCall on it, and turns the
 * frame it fills in into an AbiResult. Each preserved register is compared with a fixed value, ESP
 * and the control word with their values at the call, and the x87 stack with what the result
 * letter allows. Any mismatch becomes one line of text in problems.
 */
#include "abi_call.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace StandIn {

namespace {

// snprintf cuts a finding longer than 159 characters, so the line it appends always ends in a
// newline.
void Note(std::string& problems, const char* format, uint32_t found, uint32_t expected) {
    char line[160];
    std::snprintf(line, sizeof line, format, found, expected);
    problems += line;
    problems += '\n';
}

} // namespace

AbiArgs& AbiArgs::F(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return Word(bits);
}

// Low word first, then high, so a double fills two argument slots in first-parameter-first order.
AbiArgs& AbiArgs::O(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return Word(static_cast<uint32_t>(bits)).Word(static_cast<uint32_t>(bits >> 32));
}

float AbiResult::F() const {
    float f;
    std::memcpy(&f, &eax, sizeof f);
    return f;
}

AbiResult CallExport(void* target, const AbiArgs& args, char result) {
    AbiFrame frame{};
    AbiResult r;
    // frame.arg has 16 slots, so more words are refused with a finding and the target is never
    // called.
    if (args.Words().size() > 16) {
        r.problems = "too many argument words\n";
        return r;
    }
    frame.target = target;
    frame.words = static_cast<uint32_t>(args.Words().size());
    for (size_t i = 0; i < args.Words().size(); ++i) frame.arg[i] = args.Words()[i];
    AbiCall(&frame);

    r.eax = frame.eax;
    r.edx = frame.edx;
    r.st0Present = frame.st0Present != 0;
    std::memcpy(&r.st0, frame.st0, sizeof frame.st0);
    std::string& p = r.problems;
    if (frame.ebx != 0x0EB10EB1) Note(p, "EBX changed to %08x (was %08x)", frame.ebx, 0x0EB10EB1);
    if (frame.esi != 0x05105105) Note(p, "ESI changed to %08x (was %08x)", frame.esi, 0x05105105);
    if (frame.edi != 0x0ED10ED1) Note(p, "EDI changed to %08x (was %08x)", frame.edi, 0x0ED10ED1);
    if (frame.ebp != 0x0EB90EB9) Note(p, "EBP changed to %08x (was %08x)", frame.ebp, 0x0EB90EB9);
    if (frame.espAfter != frame.espBefore) Note(p, "ESP after the return %08x, at the call %08x", frame.espAfter, frame.espBefore);
    if (frame.controlAfter != frame.controlBefore)
        Note(p, "x87 control word changed to %04x (was %04x)", frame.controlAfter, frame.controlBefore);

    // Tags by physical register; ST0 is the register at TOP.
    const uint32_t status = frame.environment[1] & 0xFFFF, tags = frame.environment[2] & 0xFFFF;
    // TOP is bits 11 to 13 of the status word; for example, status 0x3800 gives top 7.
    const unsigned top = (status >> 11) & 7;
    unsigned used = 0;
    // Tag value 3 marks an empty physical register; every other tag counts as used.
    for (unsigned i = 0; i < 8; ++i)
        if (((tags >> (2 * i)) & 3) != 3) ++used;
    // Through memory, so that the compiler cannot skip the rounding.
    volatile double asDouble = static_cast<double>(r.st0);
    // 'O' needs exactly one used register, sitting at TOP. Its value must also survive the round
    // trip through a double; NaN is skipped because it never compares equal to itself.
    if (result == 'O') {
        if (used != 1 || ((tags >> (2 * top)) & 3) == 3)
            Note(p, "x87 stack holds %u registers (tag word %04x), expected ST0 alone", used, tags);
        else if (!std::isnan(r.st0) && static_cast<long double>(asDouble) != r.st0)
            p += "ST0 holds a value with more precision than a double\n";
    } else if (used != 0) {
        Note(p, "x87 stack holds %u registers (tag word %04x), expected none", used, tags);
    }
    return r;
}

uint16_t ControlWord() {
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control;
}

void SetControlWord(uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control)); }

} // namespace StandIn
