// BrenvikUtil_07's exports called by function pointer, as compiled code calls them,
// against (a) the same expression inline and (b) a direct call of a function that is not
// inlined and does the same work; the base conversions against msvcrt's, with the host
// string made in the baseline too; CURVE BEZIER against a direct de Casteljau.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "standin.h"

namespace {

// Handle of the loaded plug-in, set once in main before any Export call.
HMODULE plugin;
// Looks an export up by name and casts it to F without a check, so F must match the export's real
// signature; a missing name ends the run with exit code 1.
template <class F> F Export(const char* name) {
    F f = reinterpret_cast<F>(GetProcAddress(plugin, name));
    if (!f) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(1);
    }
    return f;
}

// Each per-call loop runs Calls times, and each timing keeps the best of Rounds runs.
constexpr int Calls = 10000000;
constexpr int Rounds = 5;
// Each loop stores its sum here, and the volatile write keeps the compiler from dropping the loop
// as unused work.
volatile int64_t sinkInteger;
volatile double sinkReal;

const long double DegreesToRadians = 0.017453293005625408L;  // the plug-in's factor, rounded as a double
long double Fmod(long double x, long double y) { return fmodl(x, y); }

// noinline and noipa make each direct baseline a real call whose body the compiler cannot use at
// the call site, so it pays for a call as the export does.
__attribute__((noinline, noipa)) int MinDirect(int a, int b) { return b < a ? b : a; }
__attribute__((noinline, noipa)) int ClampDirect(int v, int lo, int hi) {
    // Reversed bounds are swapped, so ClampDirect(v, 9000000, 1000000) clamps to 1000000 ...
    // 9000000.
    if (lo > hi) std::swap(lo, hi);
    const int c = lo < v ? v : lo;
    return c < hi ? c : hi;
}
// Wraps v into lo ... hi inclusive, a period of hi - lo + 1, worked in 64 bits so the span cannot
// overflow int; for -1000 ... 1000 and v = 1500, -1000 + 2500 % 2001 gives -501.
__attribute__((noinline, noipa)) int WrapDirect(int v, int lo, int hi) {
    if (lo == hi) return lo;
    if (lo > hi) std::swap(lo, hi);
    const int64_t p = int64_t{hi} - lo + 1;
    // Below lo the remainder of a negative difference is negative and counts down from hi: v =
    // -1500 gives 1000 + (-2500 % 2001) = 1000 - 499 = 501.
    return static_cast<int>(v < lo ? hi + (int64_t{v} - hi) % p : lo + (int64_t{v} - lo) % p);
}
// Zero and NaN both fail the two comparisons and give 0.
__attribute__((noinline, noipa)) double SgnDirect(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }
__attribute__((noinline, noipa)) double CosDirect(double v) {
    // The volatile store rounds the extended cosine to a double in memory, not in a register.
    volatile double r = static_cast<double>(cosl(v * DegreesToRadians));
    return r;
}
// For reals the period is hi - lo with no + 1: wrapping 190 into -180 ... 180 gives -180 +
// fmod(370, 360) = -170.
__attribute__((noinline, noipa)) double WrapDoubleDirect(double v, double lo, double hi) {
    if (hi - lo == 0) return lo;
    if (lo > hi) std::swap(lo, hi);
    const long double p = static_cast<long double>(hi) - lo;
    volatile double r = static_cast<double>(v < lo ? hi + Fmod(v - hi, p) : lo + Fmod(v - lo, p));
    return r;
}

// The same functions through pointers read from memory at every call, as compiled code
// reads an export's address.
int (*volatile minPointer)(int, int) = MinDirect;
int (*volatile clampPointer)(int, int, int) = ClampDirect;
int (*volatile wrapPointer)(int, int, int) = WrapDirect;
double (*volatile sgnPointer)(double) = SgnDirect;
double (*volatile cosPointer)(double) = CosDirect;
double (*volatile wrapDoublePointer)(double, double, double) = WrapDoubleDirect;

// One table row: nanoseconds per call for the export, the inline expression, the direct call and
// the same function by pointer.
struct Line {
    std::string what;
    double exportNs, inlineNs, directNs, pointerNs;
};

// Times the four loops one after another, each as its best of Rounds, and scales by 1e9 / Calls
// into nanoseconds per call; a best time of 0.02 s gives 0.02 × 1e9 / 10000000 = 2 ns.
template <class E, class I, class D, class P>
Line PerCall(const char* what, E exportLoop, I inlineLoop, D directLoop, P pointerLoop) {
    const double e = StandIn::BestOf(Rounds, exportLoop), i = StandIn::BestOf(Rounds, inlineLoop),
                 d = StandIn::BestOf(Rounds, directLoop), p = StandIn::BestOf(Rounds, pointerLoop);
    return {what, e * 1e9 / Calls, i * 1e9 / Calls, d * 1e9 / Calls, p * 1e9 / Calls};
}

// Copies the text, terminator included, into a host string of strlen + 1 bytes, so the baseline
// pays the same host allocation that the export's result does.
char* HostCopy(const char* text) {
    char* s = nullptr;
    const size_t n = std::strlen(text) + 1;
    StandIn_Core()->createDeleteString(&s, static_cast<uint32_t>(n));
    std::memcpy(s, text, n);
    return s;
}
// Passes a length of 0 to the same host call; the timing loops use it to release each string right
// after it is made.
void HostFree(char* s) { StandIn_Core()->createDeleteString(&s, 0); }

struct P3 {
    float x, y, z;
};

// Reference evaluation in doubles: each level replaces point i with u·p[i] + s·p[i + 1], so after
// n - 1 levels x[0] holds the point; the fixed arrays take up to 64 points.
P3 DeCasteljau(const std::vector<P3>& points, float t) {
    double x[64], y[64], z[64];
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) x[i] = points[i].x, y[i] = points[i].y, z[i] = points[i].z;
    const double s = t, u = 1 - s;
    for (size_t level = n - 1; level > 0; --level)
        for (size_t i = 0; i < level; ++i) {
            x[i] = u * x[i] + s * x[i + 1];
            y[i] = u * y[i] + s * y[i + 1];
            z[i] = u * z[i] + s * z[i + 1];
        }
    return {static_cast<float>(x[0]), static_cast<float>(y[0]), static_cast<float>(z[0])};
}

} // namespace

int main() {
    // Without the plug-in nothing can be measured, so the run ends with 1.
    plugin = LoadLibraryA("BrenvikUtil_07.dll");
    if (!plugin) return 1;
    // Volatile pointers make every call in the loops load the address from memory, as compiled
    // code loads an export's.
    int (*volatile minInteger)(int, int) = Export<int (*)(int, int)>("Min_integer");
    int (*volatile clampInteger)(int, int, int) = Export<int (*)(int, int, int)>("Clamp_integer");
    int (*volatile wrapInteger)(int, int, int) = Export<int (*)(int, int, int)>("Wrap_integer");
    double (*volatile sgnDouble)(double) = Export<double (*)(double)>("Sgn_double");
    double (*volatile cosDouble)(double) = Export<double (*)(double)>("Cos_double");
    double (*volatile wrapDouble)(double, double, double) = Export<double (*)(double, double, double)>("Wrap_double");

    std::vector<Line> lines;
    // A minimum against 5000000: the first half of the calls return i and the rest 5000000, so
    // both outcomes are timed.
    lines.push_back(PerCall(
        "MIN (integer)",
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += minInteger(i, 5000000); sinkInteger = s; },
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += 5000000 < i ? 5000000 : i; sinkInteger = s; },
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += MinDirect(i, 5000000); sinkInteger = s; },
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += minPointer(i, 5000000); sinkInteger = s; }));
    // The bounds are passed reversed, so every call takes the swap path; the inline version
    // repeats the swap inside its loop.
    lines.push_back(PerCall(
        "CLAMP (integer)",
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += clampInteger(i, 9000000, 1000000); sinkInteger = s; },
        [&] {
            int64_t s = 0;
            for (int i = 0; i < Calls; ++i) {
                int lo = 9000000, hi = 1000000;
                if (lo > hi) std::swap(lo, hi);
                const int c = lo < i ? i : lo;
                s += c < hi ? c : hi;
            }
            sinkInteger = s;
        },
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += ClampDirect(i, 9000000, 1000000); sinkInteger = s; },
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += clampPointer(i, 9000000, 1000000); sinkInteger = s; }));
    // The inline version fixes the period at 1000 - (-1000) + 1 = 2001; i starts at 0 and never
    // falls below -1000, so only its second branch runs.
    lines.push_back(PerCall(
        "WRAP (integer)",
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += wrapInteger(i, -1000, 1000); sinkInteger = s; },
        [&] {
            int64_t s = 0;
            for (int i = 0; i < Calls; ++i) {
                const int64_t p = 2001;
                s += i < -1000 ? 1000 + (int64_t{i} - 1000) % p : -1000 + (int64_t{i} + 1000) % p;
            }
            sinkInteger = s;
        },
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += WrapDirect(i, -1000, 1000); sinkInteger = s; },
        [&] { int64_t s = 0; for (int i = 0; i < Calls; ++i) s += wrapPointer(i, -1000, 1000); sinkInteger = s; }));
    // i - 5000000.5 is never zero: the first 5000000 arguments are negative and the rest positive,
    // so the sum ends at 0.
    lines.push_back(PerCall(
        "SGN (double float)",
        [&] { double s = 0; for (int i = 0; i < Calls; ++i) s += sgnDouble(i - 5000000.5); sinkReal = s; },
        [&] {
            double s = 0;
            for (int i = 0; i < Calls; ++i) {
                const double v = i - 5000000.5;
                s += v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0;
            }
            sinkReal = s;
        },
        [&] { double s = 0; for (int i = 0; i < Calls; ++i) s += SgnDirect(i - 5000000.5); sinkReal = s; },
        [&] { double s = 0; for (int i = 0; i < Calls; ++i) s += sgnPointer(i - 5000000.5); sinkReal = s; }));
    // The arguments run from 0 to just under 10000 degrees in steps of 0.001.
    lines.push_back(PerCall(
        "COS (double float)",
        [&] { double s = 0; for (int i = 0; i < Calls; ++i) s += cosDouble(i * 0.001); sinkReal = s; },
        [&] {
            double s = 0;
            for (int i = 0; i < Calls; ++i) s += static_cast<double>(cosl(i * 0.001 * DegreesToRadians));
            sinkReal = s;
        },
        [&] { double s = 0; for (int i = 0; i < Calls; ++i) s += CosDirect(i * 0.001); sinkReal = s; },
        [&] { double s = 0; for (int i = 0; i < Calls; ++i) s += cosPointer(i * 0.001); sinkReal = s; }));
    // The arguments climb to about 3.7 million before being reduced into -180 ... 180; the inline
    // version keeps v in long double so that its remainder is taken in extended precision.
    lines.push_back(PerCall(
        "WRAP (double float)",
        [&] { double s = 0; for (int i = 0; i < Calls; ++i) s += wrapDouble(i * 0.37, -180, 180); sinkReal = s; },
        [&] {
            double s = 0;
            for (int i = 0; i < Calls; ++i) {
                const long double v = i * 0.37;
                s += static_cast<double>(v < -180 ? 180 + Fmod(v - 180, 360) : -180 + Fmod(v + 180, 360));
            }
            sinkReal = s;
        },
        [&] { double s = 0; for (int i = 0; i < Calls; ++i) s += WrapDoubleDirect(i * 0.37, -180, 180); sinkReal = s; },
        [&] { double s = 0; for (int i = 0; i < Calls; ++i) s += wrapDoublePointer(i * 0.37, -180, 180); sinkReal = s; }));

    // The columns come in a different order from Line's fields; each ratio divides the export's
    // time by the baseline's, so a ratio above 1 means the export is slower.
    std::printf("| function (%d calls) | export by pointer (ns) | direct call (ns) | same function by pointer (ns) | inline (ns) "
                "| ratio to direct call | ratio to same by pointer | ratio to inline |\n", Calls);
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Line& l : lines)
        std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", l.what.c_str(), l.exportNs, l.directNs,
                    l.pointerNs, l.inlineNs, l.exportNs / l.directNs, l.exportNs / l.pointerNs, l.exportNs / l.inlineNs);

    // Base conversion: 200,000 numbers, each written and read in bases 16 and 10.
    auto toBase = Export<char* (*)(char*, int64_t, int)>("Decimal2Base");
    auto toDecimal = Export<int64_t (*)(const char*, int)>("Base2Decimal");
    std::vector<int64_t> values;
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 200000; ++i) {
        // A fixed xorshift sequence, so every run converts the same numbers.
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Shifting right by i % 64 spreads the magnitudes from full 64-bit values down to 0 or -1
        // at a shift of 63.
        values.push_back(static_cast<int64_t>(state) >> (i % 64));
    }
    // The texts are written once, with _i64toa, before any timing, so the read loops time only
    // parsing.
    std::vector<std::string> texts[2];
    const int bases[2] = {16, 10};
    for (int b = 0; b < 2; ++b)
        for (int64_t v : values) {
            char buffer[72];
            texts[b].push_back(_i64toa(v, buffer, bases[b]));
        }
    std::printf("\n| conversion (%zu numbers) | export (ms) | msvcrt (ms) | ratio |\n|---|---|---|---|\n", values.size());
    for (int b = 0; b < 2; ++b) {
        const int base = bases[b];
        // Each call gets nullptr as the previous string and its result is freed at once, so host
        // strings do not pile up across rounds.
        const double exportWrite = StandIn::BestOf(Rounds, [&] {
            for (int64_t v : values) HostFree(toBase(nullptr, v, base));
        });
        // The same host allocation and release are wrapped around _i64toa, so the two columns
        // differ only in the formatting.
        const double crtWrite = StandIn::BestOf(Rounds, [&] {
            char buffer[72];
            for (int64_t v : values) HostFree(HostCopy(_i64toa(v, buffer, base)));
        });
        const double exportRead = StandIn::BestOf(Rounds, [&] {
            int64_t s = 0;
            for (const std::string& t : texts[b]) s += toDecimal(t.c_str(), base);
            sinkInteger = s;
        });
        const double crtRead = StandIn::BestOf(Rounds, [&] {
            int64_t s = 0;
            for (const std::string& t : texts[b]) s += _strtoi64(t.c_str(), nullptr, base);
            sinkInteger = s;
        });
        // BestOf's time × 1e3 gives the milliseconds shown.
        std::printf("| DECIMAL TO BASE, base %d (against _i64toa and a host string) | %.2f | %.2f | %.2f |\n", base,
                    exportWrite * 1e3, crtWrite * 1e3, exportWrite / crtWrite);
        std::printf("| BASE TO DECIMAL, base %d (against _strtoi64) | %.2f | %.2f | %.2f |\n", base, exportRead * 1e3,
                    crtRead * 1e3, exportRead / crtRead);
    }

    // CURVE BEZIER.
    auto reset = Export<void (*)()>("CurveReset");
    auto point = Export<void (*)(float, float, float)>("CurvePoint");
    auto bezier = Export<void (*)(float)>("CurveBezier");
    auto curveX = Export<uint32_t (*)()>("CurveX");
    constexpr int Evaluations = 200000;
    std::printf("\n| CURVE BEZIER (%d evaluations) | export (ms) | de Casteljau (ms) | ratio |\n|---|---|---|---|\n", Evaluations);
    // With 4 points EvaluateBezier uses its closed cubic form; with 16 it takes the Bernstein sum,
    // since t = i / 200000 stays below 1 and (1 - t)^15 stays far above the smallest normal.
    for (const int count : {4, 16}) {
        std::vector<P3> points;
        // The reset comes first so the curve holds exactly these count points, the same list the
        // reference gets.
        reset();
        for (int i = 0; i < count; ++i) {
            // x = i, y = i² mod 7 and z = -i, so with 4 points y runs 0, 1, 4, 2.
            const P3 p{static_cast<float>(i), static_cast<float>(i * i % 7), static_cast<float>(-i)};
            points.push_back(p);
            point(p.x, p.y, p.z);
        }
        // CurveBezier stores the position and CurveX returns the float's bits as an integer;
        // summing those bits only keeps each evaluation live.
        const double e = StandIn::BestOf(Rounds, [&] {
            int64_t s = 0;
            for (int i = 0; i < Evaluations; ++i) {
                bezier(static_cast<float>(i) / Evaluations);
                s += curveX();
            }
            sinkInteger = s;
        });
        const double d = StandIn::BestOf(Rounds, [&] {
            double s = 0;
            for (int i = 0; i < Evaluations; ++i) s += DeCasteljau(points, static_cast<float>(i) / Evaluations).x;
            sinkReal = s;
        });
        std::printf("| %d points | %.2f | %.2f | %.2f |\n", count, e * 1e3, d * 1e3, e / d);
    }
    return 0;
}
