// BrenvikUtil_07 under Wine: its command table line by line, and one call of every entry
// through the assembly thunk, with the registers checked for its result letter.
#include "maths_test.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "standin.h"
#include "standin_vectors.h"

namespace MathsTest {

// The DLL is loaded once, on first use, and kept for the whole run. It is null if loading fails,
// which SetUp asserts.
HMODULE Plugin() {
    static HMODULE module = LoadLibraryA("BrenvikUtil_07.dll");
    return module;
}

namespace {

// The table is read once, lazily, and keyed by export name. Read errors are dropped here, because
// the full command-table test reads them itself. When two entries share a name, the later one
// replaces the earlier.
const std::map<std::string, StandIn::CommandEntry>& Table() {
    static const std::map<std::string, StandIn::CommandEntry> table = [] {
        std::map<std::string, StandIn::CommandEntry> t;
        std::string errors;
        for (const auto& e : StandIn::ReadCommandTable(Plugin(), errors)) t[e.exportName] = e;
        return t;
    }();
    return table;
}

} // namespace

// Points into the static table, so the pointer stays valid for the whole run. Null when the name
// is absent.
const StandIn::CommandEntry* Entry(const std::string& exportName) {
    const auto it = Table().find(exportName);
    return it == Table().end() ? nullptr : &it->second;
}

void* Address(const std::string& exportName) {
    return reinterpret_cast<void*>(GetProcAddress(Plugin(), exportName.c_str()));
}

// Both the table entry, for its result letter, and the exported address are needed. If either is
// missing, the test fails and an empty AbiResult comes back, so Check still runs without crashing.
AbiResult Call(const std::string& exportName, const AbiArgs& args) {
    const StandIn::CommandEntry* entry = Entry(exportName);
    void* address = Address(exportName);
    if (!entry || !address) {
        ADD_FAILURE() << exportName << " is not in the command table or not exported";
        return {};
    }
    // The result letter from the table line decides which registers or x87 state the thunk reads
    // and checks.
    AbiResult r = StandIn::CallExport(address, args, entry->resultType());
    // A non-empty problems text holds the thunk's register and x87 findings.
    EXPECT_EQ(r.problems, "") << exportName;
    return r;
}

// One unit is the gap from |b| up to the next number of b's type. For b = 1 as a float that is
// 2^-23, so a float result one step away counts as 1. The early return covers equal infinities,
// whose difference would be NaN.
double UlpsApart(double a, double b, char type) {
    if (a == b) return 0;
    const double ulp = type == 'F' ? std::nextafter(static_cast<float>(std::fabs(b)), INFINITY) - std::fabs(static_cast<float>(b))
                                   : std::nextafter(std::fabs(b), INFINITY) - std::fabs(b);
    return std::fabs(a - b) / ulp;
}

void Check(const std::string& exportName, const AbiResult& r, const Expect& expect) {
    const StandIn::CommandEntry* entry = Entry(exportName);
    // An unknown export has already been reported by Call, so nothing is left to check.
    if (!entry) return;
    const char type = entry->resultType();
    SCOPED_TRACE(exportName);
    switch (expect.kind) {
    // An entry with no result letter gives 0 here. Expecting nothing from a function that does
    // return a value is itself a failure.
    case Expect::Nothing: EXPECT_EQ(type, 0) << "a function's result was not checked"; break;
    case Expect::Exact:
        // 'R' compares all 64 bits of EDX:EAX, while 'O' and 'F' compare bit patterns, so -0
        // against +0 and NaN payloads count. Other letters compare EAX only.
        if (type == 'R') EXPECT_EQ(r.R(), static_cast<int64_t>(expect.bits));
        else if (type == 'O') EXPECT_EQ(Bits(r.O()), expect.bits) << r.O() << " expected " << Double(expect.bits);
        else if (type == 'F') EXPECT_EQ(r.FBits(), static_cast<uint32_t>(expect.bits)) << r.F() << " expected " << Float(static_cast<uint32_t>(expect.bits));
        else EXPECT_EQ(r.eax, static_cast<uint32_t>(expect.bits));
        break;
    case Expect::Near: {
        // Near and NaN make sense only for 'F' and 'O'. The ASSERT ends just this Check, not the
        // test.
        ASSERT_TRUE(type == 'F' || type == 'O');
        const double got = type == 'F' ? r.F() : r.O();
        EXPECT_LE(UlpsApart(got, expect.value, type), expect.ulps) << std::hexfloat << got << " expected " << expect.value;
        break;
    }
    case Expect::NaN:
        ASSERT_TRUE(type == 'F' || type == 'O');
        EXPECT_TRUE(std::isnan(type == 'F' ? r.F() : r.O()));
        break;
    case Expect::Text: {
        ASSERT_EQ(type, 'S');
        // TakeText frees the result, which keeps the fixture's live-string count level after each
        // string call.
        EXPECT_EQ(TakeText(r.S()), expect.text);
        break;
    }
    }
}

// Allocates through the host's createDeleteString with room for the terminator. The caller must
// free the string with TakeText, or hand it to a plug-in export that frees it.
char* HostString(const char* text) {
    char* s = nullptr;
    StandIn_Core()->createDeleteString(&s, static_cast<uint32_t>(std::strlen(text) + 1));
    std::strcpy(s, text);
    return s;
}

// The text is copied before the string is freed. A size of 0 asks createDeleteString to free it.
std::string TakeText(char* s) {
    const std::string text = s ? s : "<null>";
    if (s) StandIn_Core()->createDeleteString(&s, 0);
    return text;
}

// Records the baselines TearDown compares against, after clearing any error or message box left by
// an earlier test.
void MathsFixture::SetUp() {
    ASSERT_NE(Plugin(), nullptr);
    StandIn_ClearError();
    StandIn::TakeMessageBoxes();
    live = StandIn_LiveStrings();
    badFrees = StandIn_BadFrees();
}

// The error is cleared even after a failure, so the next test's SetUp starts with nothing pending.
void MathsFixture::TearDown() {
    EXPECT_EQ(StandIn_ErrorCode(), 0) << "a host error was left pending";
    StandIn_ClearError();
    EXPECT_EQ(StandIn_LiveStrings(), live) << "host strings leaked";
    EXPECT_EQ(StandIn_BadFrees(), badFrees) << "a string was released twice or was not a host string";
}

namespace {

// One row per command-table line: the exact line, the arguments to call it with, and the expected
// result.
struct Row {
    const char* line;  // the command-table entry as the compiler reads it
    AbiArgs args;
    Expect expect;
};

using Lim32 = std::numeric_limits<int32_t>;

// Checks that the table holds exactly these 74 lines, then calls each entry once. The rows run in
// order, and the curve rows depend on it: a reset, one point (1, 2, 3), a count of 1, and an
// evaluation at 0.5. A one-point curve gives back that point, which is what X, Y and Z then read.
TEST_F(MathsFixture, EveryCommandTableEntryIsWrittenAndCalledAsCompiledCodeCallsIt) {
    // The SET VECTOR3 TO CURVE row needs the vectors module. It is set to null again at the end of
    // the test.
    StandIn_Core()->vectorModule = GetModuleHandleA("DBProVectorsDebug.dll");
    ASSERT_NE(StandIn_Core()->vectorModule, nullptr);
    // The calls recorded before this are cleared, so the single call counted at the end comes from
    // this test.
    StandIn_ClearVector3Calls();
    // For string results the first S argument fills the previous-string slot, here null.
    const Row rows[] = {
        {"MIN[%OOO%Min_doublefloat%Value1, Value2", AbiArgs().O(2.5).O(-1.5), IsO(-1.5)},
        {"MIN[%FFF%Min_float%Value1, Value2", AbiArgs().F(2.5f).F(-1.5f), IsF(-1.5f)},
        {"MIN[%RRR%Min_doubleinteger%Value1, Value2", AbiArgs().R(-5000000000).R(3), IsInt(-5000000000)},
        {"MIN[%LLL%Min_integer%Value1, Value2", AbiArgs().L(-7).L(3), IsInt(-7)},
        {"MIN[%DDD%Min_dword%Value1, Value2", AbiArgs().D(0xFFFFFFFFu).D(1), Is(1)},
        {"MIN$[%SSS%Min_string%Value1, Value2", AbiArgs().S(nullptr).S("abd").S("abc"), IsText("abc")},
        {"MAX[%OOO%Max_doublefloat%Value1, Value2", AbiArgs().O(2.5).O(-1.5), IsO(2.5)},
        {"MAX[%FFF%Max_float%Value1, Value2", AbiArgs().F(2.5f).F(-1.5f), IsF(2.5f)},
        {"MAX[%RRR%Max_doubleinteger%Value1, Value2", AbiArgs().R(-5000000000).R(3), IsInt(3)},
        {"MAX[%LLL%Max_integer%Value1, Value2", AbiArgs().L(-7).L(3), IsInt(3)},
        {"MAX[%DDD%Max_dword%Value1, Value2", AbiArgs().D(0xFFFFFFFFu).D(1), Is(0xFFFFFFFFu)},
        {"MAX$[%SSS%Max_string%Value1, Value2", AbiArgs().S(nullptr).S("a").S("ab"), IsText("ab")},
        {"ABS[%LL%Abs_integer%Value", AbiArgs().L(-9), IsInt(9)},
        {"ABS[%RR%Abs_doubleinteger%value", AbiArgs().R(-9000000000), IsInt(9000000000)},
        {"ABS[%OO%Abs_double%Value", AbiArgs().O(-0.25), IsO(0.25)},
        {"SGN[%LL%Sgn_integer%Value", AbiArgs().L(-9), IsInt(-1)},
        {"SGN[%FF%Sgn_float%Value", AbiArgs().F(-0.5f), IsF(-1.0f)},
        {"SGN[%RR%Sgn_doubleinteger%value", AbiArgs().R(9000000000), IsInt(1)},
        {"SGN[%OO%Sgn_double%value", AbiArgs().O(-0.5), IsO(-1.0)},
        {"INTVAL[%RS%Val_integer%String", AbiArgs().S("  -42abc"), IsInt(-42)},
        {"DOUBLE VAL[%OS%Val_double%Input string", AbiArgs().S("1.5"), IsO(1.5)},
        {"ROOT[%OOO%Root%Value, Root", AbiArgs().O(16).O(4), Near(2)},
        {"ROOT[%FFF%Root_float%Value, Root", AbiArgs().F(16).F(4), Near(2)},
        {"PI[%O%ValueOfPI", AbiArgs(), Is(0x400921FB54442D18ull)},
        {"PI[%F%ValueOfPI_float", AbiArgs(), Is(0x40490FDBu)},
        {"GCD[%LLL%GCD_integer%integer value, integer value", AbiArgs().L(12).L(18), IsInt(6)},
        {"GCD[%RRR%GCD_doubleinteger%integer value, integer value", AbiArgs().R(-12).R(18), IsInt(6)},
        {"CLAMP[%OOOO%Clamp_double%value, min value, max value", AbiArgs().O(15).O(10).O(0), IsO(10)},
        {"CLAMP[%LLLL%Clamp_integer%value, min value, max value", AbiArgs().L(5).L(0).L(10), IsInt(5)},
        {"CLAMP[%RRRR%Clamp_doubleinteger%value, min value, max value", AbiArgs().R(-1).R(0).R(10), IsInt(0)},
        {"CLAMP[%FFFF%Clamp_float%value, min value, max value", AbiArgs().F(15).F(10).F(0), IsF(10)},
        {"WRAP[%OOOO%Wrap_double%value, min value, max value", AbiArgs().O(25).O(0).O(10), IsO(5)},
        {"WRAP[%LLLL%Wrap_integer%value, min value, max value", AbiArgs().L(11).L(0).L(10), IsInt(0)},
        {"WRAP[%RRRR%Wrap_doubleinteger%value, min value, max value", AbiArgs().R(-1).R(0).R(10), IsInt(10)},
        {"WRAP[%FFFF%Wrap_float%value, min value, max value", AbiArgs().F(-1).F(0).F(10), IsF(9)},
        {"LOG[%FF%NaturalLog_float%Value", AbiArgs().F(1), IsF(0)},
        {"LOG[%OO%NaturalLog_double%Value", AbiArgs().O(0), IsO(-INFINITY)},
        {"LOG10[%FF%Log10_float%Value", AbiArgs().F(100), IsF(2)},
        {"LOG10[%OO%Log10_double%Value", AbiArgs().O(1000), Near(3)},
        {"LOG2[%FF%Log2_float%Value", AbiArgs().F(0.5f), IsF(-1)},
        {"LOG2[%OO%Log2_double%Value", AbiArgs().O(8), IsO(3)},
        {"DEGTORAD[%FF%DegToRad_float%Value", AbiArgs().F(180), Is(0x40490FDBu)},
        {"DEGTORAD[%OO%DegToRad_double%Value", AbiArgs().O(180), Is(0x400921FB60000000ull)},
        {"RADTODEG[%FF%RadToDeg_float%Value", AbiArgs().F(Float(0x40490FDBu)), IsF(180)},
        {"RADTODEG[%OO%RadToDeg_double%Value", AbiArgs().O(1), IsO(57.29577791868205)},
        {"ACOS[%OO%Acos_double%Value", AbiArgs().O(0.5), Near(59.999998330347942)},
        {"ASIN[%OO%Asin_double%Value", AbiArgs().O(2), IsNaN()},
        {"ATAN[%OO%Atan_double%Value", AbiArgs().O(1), Near(44.999998747760955)},
        {"ATANFULL[%OOO%Atan2_double%Value", AbiArgs().O(1).O(-1), Near(134.99999624328285)},
        {"COS[%OO%Cos_double%Value", AbiArgs().O(60), Near(0.49999997476321695)},
        {"SIN[%OO%Sin_double%Value", AbiArgs().O(30), Near(0.50000001261839133)},
        {"TAN[%OO%Tan_double%Value", AbiArgs().O(45), Near(1.000000043711391)},
        {"HCOS[%OO%Hcos_double%Value", AbiArgs().O(0), IsO(1)},
        {"HSIN[%OO%Hsin_double%Value", AbiArgs().O(60), Near(1.2493670971578179)},
        {"HTAN[%OO%Htan_double%Value", AbiArgs().O(-1e6), IsO(-1)},
        {"CEIL[%OO%Ceil_double%Value", AbiArgs().O(-0.5), IsO(-0.0)},
        {"FLOOR[%OO%Floor_double%Value", AbiArgs().O(-0.5), IsO(-1)},
        {"SQRT[%OO%Sqrt_double%Value", AbiArgs().O(2), Near(1.4142135623730951)},
        {"EXP[%OO%Exp_double%Value", AbiArgs().O(1), Near(2.7182818284590451)},
        {"INT[%RO%Int_double%Value", AbiArgs().O(-2.7), IsInt(-2)},
        {"WRAPVALUE[%OO%Wrapvalue_double%Value", AbiArgs().O(-360), IsO(360)},
        {"BASE TO BASE[%SSLL%Base2Base%input string, input base, output base", AbiArgs().S(nullptr).S("777").L(8).L(2), IsText("111111111")},
        {"BASE TO DECIMAL[%RSL%Base2Decimal%input string, input base", AbiArgs().S("ff").L(16), IsInt(255)},
        {"DECIMAL TO BASE[%SRL%Decimal2Base%input value, output base", AbiArgs().S(nullptr).R(-255).L(10), IsText("-255")},
        {"HEX TO DECIMAL[%RS%Hex2Decimal%input value", AbiArgs().S("0x10"), IsInt(16)},
        {"BIN TO DECIMAL[%RS%Bin2Decimal%input value", AbiArgs().S("%101"), IsInt(5)},
        {"CURVE RESET%0%CurveReset", AbiArgs(), NoResult()},
        {"CURVE POINT%FFF%CurvePoint%x, y, z", AbiArgs().F(1).F(2).F(3), NoResult()},
        {"CURVE COUNT[%L%CurveCount", AbiArgs(), IsInt(1)},
        {"CURVE BEZIER%F%CurveBezier%Distance", AbiArgs().F(0.5f), NoResult()},
        {"CURVE X[%F%CurveX", AbiArgs(), IsF(1)},
        {"CURVE Y[%F%CurveY", AbiArgs(), IsF(2)},
        {"CURVE Z[%F%CurveZ", AbiArgs(), IsF(3)},
        {"SET VECTOR3 TO CURVE%L%SetVector3ToCurve%Vector3 ID", AbiArgs().L(4), NoResult()},
    };
    // expected holds the row lines, and seen catches two table entries that share an export name.
    std::set<std::string> expected, seen;
    for (const Row& row : rows) expected.insert(row.line);
    std::string errors;
    const auto entries = StandIn::ReadCommandTable(Plugin(), errors);
    EXPECT_EQ(errors, "");
    for (const auto& e : entries) {
        // This loop catches table entries no row expects. The fixed count below also catches rows
        // that are missing from the table.
        EXPECT_TRUE(expected.count(e.text)) << "unexpected entry: " << e.text;
        EXPECT_TRUE(seen.insert(e.exportName).second) << "export used twice: " << e.exportName;
    }
    // Each of the 74 rows must match one table entry.
    EXPECT_EQ(entries.size(), 74u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        StandIn::CommandEntry entry;
        std::string why;
        // Each row line is parsed on its own to get its export name, so the lookup does not depend
        // on the table's parse.
        ASSERT_TRUE(StandIn::ParseCommandEntry(row.line, entry, why)) << why;
        const StandIn::CommandEntry* actual = Entry(entry.exportName);
        ASSERT_NE(actual, nullptr) << "no entry for " << entry.exportName;
        EXPECT_EQ(actual->text, row.line);
        Check(entry.exportName, Call(entry.exportName, row.args), row.expect);
    }
    // The only vector call recorded must come from the last row: id 4, with the curve point's
    // coordinates as float bits.
    StandInVector3Call call{};
    ASSERT_EQ(StandIn_Vector3CallCount(), 1);
    ASSERT_TRUE(StandIn_Vector3Call(0, &call));
    EXPECT_EQ(call.id, 4);
    EXPECT_EQ(call.x, Bits(1.0f));
    EXPECT_EQ(call.y, Bits(2.0f));
    EXPECT_EQ(call.z, Bits(3.0f));
    // The module is cleared so that later tests do not reach the vectors module through the host.
    StandIn_Core()->vectorModule = nullptr;
}

// The thunk itself must see what it is there to see: a float result left in ST0 and a
// clobbered register are reported.
extern "C" {
// The compiler returns this float on the x87 stack, where the thunk expects no result for letter
// 'F', so it must report one.
float FloatInSt0() { return 1.5f; }
}

// Three small functions, each wrong in one way, must each produce a finding in problems.
TEST(AbiThunk, ReportsAFloatLeftInSt0AClobberedRegisterAndAnUnroundedDouble) {
    const AbiResult r = StandIn::CallExport(reinterpret_cast<void*>(&FloatInSt0), AbiArgs(), 'F');
    EXPECT_NE(r.problems.find("expected none"), std::string::npos) << r.problems;
    static unsigned char clobberEbx[] = {0x31, 0xDB, 0xC3};  // xor ebx, ebx; ret
    DWORD old;
    // The static byte arrays are made executable before the thunk calls them.
    ASSERT_TRUE(VirtualProtect(clobberEbx, sizeof clobberEbx, PAGE_EXECUTE_READWRITE, &old));
    const AbiResult c = StandIn::CallExport(clobberEbx, AbiArgs(), 'L');
    EXPECT_NE(c.problems.find("EBX changed"), std::string::npos) << c.problems;
    static unsigned char extendedPi[] = {0xD9, 0xEB, 0xC3};  // fldpi; ret: 64 bits of pi in ST0
    ASSERT_TRUE(VirtualProtect(extendedPi, sizeof extendedPi, PAGE_EXECUTE_READWRITE, &old));
    // The value fldpi loads has more precision than a double, and for an 'O' result the thunk is
    // expected to report that.
    const AbiResult e = StandIn::CallExport(extendedPi, AbiArgs(), 'O');
    EXPECT_NE(e.problems.find("more precision than a double"), std::string::npos) << e.problems;
}

} // namespace
} // namespace MathsTest

// The message-box recorder and the vectors module are set up before any test runs. Exit code 2
// means the vectors module could not be loaded.
int main(int argc, char** argv) {
    StandIn::InstallMessageBoxRecorder(nullptr);
    // The vectors module stays loaded for the whole run: the plug-in keeps the address it
    // bound there.
    if (!LoadLibraryA("DBProVectorsDebug.dll")) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
