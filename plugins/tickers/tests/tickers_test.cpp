// BrenvikUtil_02 under Wine, through its exports. Most cases run on a virtual clock: the
// plug-in's imports of the counter, Sleep and the multimedia timer are pointed at
// stand-ins, so every time is exact and nothing waits. A few cases run on the real clock
// and assert only what a loaded machine cannot break.
#include <windows.h>

#include <mmsystem.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "plugin_exports.h"
#include "standin.h"
#include "virtual_time.h"

namespace {

// Set by Load and by RealClock's set-up before any Exports is built. Exports looks every export up
// in this handle as it is constructed, so an Exports made before LoadLibraryA succeeds would find
// nothing.
HMODULE plugin = nullptr;
// Gives the handle to the export look-ups inside Exports, so those look-ups always use the library
// loaded most recently.
HMODULE Plugin() { return plugin; }

using OfTicker = int32_t (*)(int32_t);
#define EXPORT PLUGIN_EXPORT
// One member per export that the tests call. Every entry is built when Exports is constructed, so
// a new Exports is needed after each load of the library.
struct Exports {
    EXPORT(MakeTickerStandard, void (*)(int32_t, int32_t, int32_t));
    EXPORT(MakeTickerInfinite, void (*)(int32_t, int32_t));
    EXPORT(MakeFrequencyTicker, void (*)(int32_t, float, int32_t));
    EXPORT(MakeFrequencyTickerInfinite, void (*)(int32_t, float));
    EXPORT(DeleteTicker, void (*)(int32_t));
    EXPORT(Ticker, OfTicker);
    EXPORT(TickerOnce, int32_t (*)(int32_t, int32_t));
    EXPORT(TickerExists, OfTicker);
    EXPORT(WaitForTicker, OfTicker);
    EXPORT(NiceWaitForTicker, OfTicker);
    EXPORT(ResetTicker, OfTicker);
    EXPORT(TickerRate, OfTicker);
    EXPORT(TickerTicksLeft, OfTicker);
    EXPORT(SetTickerRate, void (*)(int32_t, int32_t));
    EXPORT(FindFreeTicker, int32_t (*)());
    EXPORT(FindFreeTickerRange, int32_t (*)(int32_t, int32_t));
    EXPORT(ReserveFreeTicker, int32_t (*)());
    EXPORT(ReserveFreeTickerRange, int32_t (*)(int32_t, int32_t));
    EXPORT(ReleaseReservedTicker, void (*)(int32_t));
    EXPORT(TickerReserved, OfTicker);
    EXPORT(SetResolution, void (*)(int32_t));
    EXPORT(GetMinResolution, int32_t (*)());
    EXPORT(GetMaxResolution, int32_t (*)());
    EXPORT(HiTimer, int64_t (*)(uint32_t));
    EXPORT(HiTimerFloat, int64_t (*)(double));
    EXPORT(HiTimerMS, uint32_t (*)());
    // The start-up call and the end-of-program call are looked up by their decorated names instead
    // of through EXPORT.
    const StandIn::Type<void (*)(void*)> ReceiveCoreDataPtr =
        StandIn::ExportOf<void (*)(void*)>(Plugin(), "?ReceiveCoreDataPtr@@YAXPAX@Z");
    const StandIn::Type<void (*)()> Destructor = StandIn::ExportOf<void (*)()>(Plugin(), "?Destructor@@YAXXZ");
};
#undef EXPORT

// The virtual counter's usual frequency: 1 ms is 10000 counts and 1 s is 10000000.
constexpr int64_t TenMHz = 10000000;
constexpr int64_t AwkwardHz = 3579545;

// Reads the x87 control word. Bits 8 and 9 (mask 0x0300) hold the precision control that the
// precision test changes.
uint16_t X87ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
// Loads a whole control word. The precision test uses it to set the caller's precision, and then
// to put the original word back before any of its checks run.
void SetX87ControlWord(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// Each case gets the plug-in freshly loaded: its tables, number pool, timer limits and
// period request all start empty, as in a new program.
class Tickers : public ::testing::Test {
protected:
    void SetUp() override { Load(); }
    void TearDown() override { Unload(); }

    // The order matters. The exports are resolved after the load, and the imports are redirected
    // before Restart, so the plug-in's start reading already comes from the virtual clock. The
    // error text and the recorded message boxes are cleared last, so each case sees only what its
    // own commands produced.
    void Load() {
        plugin = LoadLibraryA("BrenvikUtil_02.dll");
        ASSERT_NE(plugin, nullptr);
        x.reset(new Exports);
        // Every time that follows in this fixture depends on this redirection; without it the
        // plug-in would read the real counter, and exact results could not be asserted.
        ASSERT_TRUE(VirtualTime::Install(plugin)) << "every import of the time seam redirected";
        Restart(TenMHz);
        StandIn_ClearError();
        StandIn::TakeMessageBoxes();
    }
    // Clears the error text after the unload as well, so nothing from this library is left for the
    // next load.
    void Unload() {
        StandIn::UnloadPlugin(plugin);
        StandIn_ClearError();
    }
    // Used where a case needs state that Restart does not reset, such as the timer period requests
    // and the timer limits that the plug-in reads once.
    void Reload() {
        Unload();
        Load();
    }
    // A new virtual clock at that frequency, and the program's start on it.
    void Restart(int64_t frequency) {
        // Resets the virtual clock and then calls the plug-in's start-up, which takes its new
        // start from that clock. HiTimer then reads 0 until time is advanced.
        VirtualTime::Reset(frequency);
        x->ReceiveCoreDataPtr(StandIn_Core());
    }

    // Counts in so many milliseconds; counts since the start; on to a time since the start.
    static int64_t Ms(double ms) { return std::llround(ms * VirtualTime::Frequency() / 1000.0); }
    // Counts since the virtual start. For example, Ms(1) at TenMHz is 10000 and Ms(0.1) is 1000.
    static int64_t Elapsed() { return VirtualTime::Counter() - VirtualTime::StartCount; }
    // Takes an absolute time since the start, not a step. If the target lies behind the clock, the
    // ASSERT fails and returns before the clock is moved.
    static void AdvanceTo(int64_t counts) {
        ASSERT_GE(counts, Elapsed()) << "virtual time only moves forward";
        VirtualTime::Advance(counts - Elapsed());
    }

    // Polls until no tick is due; the number of ticks given.
    int TicksDue(int32_t number) {
        // The loop stops at the first result that is not 1: 0 (not due), 2 (the last tick) or 3
        // (already finished). A counting ticker's last tick is therefore not included in the
        // count.
        int ticks = 0;
        while (x->Ticker(number) == 1) ++ticks;
        return ticks;
    }

    // Takes the runtime error text, so each call sees only the errors raised since the one before.
    std::string Error() { return StandIn::TakeRuntimeErrorText(); }

    std::unique_ptr<Exports> x;
};

// One step of a ticker's life: at that time since the start, a command on ticker 1 and
// what it returns (for SetRate, the rate given).
enum class Op { Poll, Once, Reset, Left, Rate, SetRate };
// A value of -1 in a step's time (justBefore) means one count before the time it is added to.
struct Step {
    int64_t at;
    Op op;
    int32_t value;
};

// In every case ticker 1 is made at madeAt and then driven step by step. Ticker results are 0 for
// not due, 1 for a tick, 2 for the last tick of a count, and 3 once the ticker has finished.
TEST_F(Tickers, SchedulesOfMillisecondTickers) {
    // At TenMHz, ms is 10000 counts, so "100 * ms + justBefore" lies one count before the first
    // tick of a 100 ms ticker.
    const int64_t ms = Ms(1), justBefore = -1;
    struct Case {
        const char* what;
        int64_t madeAt;
        int32_t period, tickCount;
        std::vector<Step> steps;
    } cases[] = {
        {"counting: three ticks, then finished", 0, 100, 3,
         {{0, Op::Left, 3},
          {100 * ms + justBefore, Op::Poll, 0},
          {100 * ms, Op::Poll, 1},
          {100 * ms, Op::Left, 2},
          {100 * ms, Op::Poll, 0},
          {200 * ms, Op::Poll, 1},
          {200 * ms, Op::Left, 1},
          {300 * ms, Op::Poll, 2},
          {300 * ms, Op::Left, 0},
          {300 * ms, Op::Poll, 3},
          {5000 * ms, Op::Poll, 3},
          {5000 * ms, Op::Left, 0}}},
        {"endless: never finishes, no ticks left", 0, 100, 0,
         {{100 * ms + justBefore, Op::Poll, 0},
          {100 * ms, Op::Poll, 1},
          {200 * ms, Op::Poll, 1},
          {200 * ms, Op::Poll, 0},
          {300 * ms, Op::Poll, 1},
          {300 * ms, Op::Left, 0},
          {300 * ms, Op::Rate, 100}}},
        {"the first tick comes a full period after the make", 50 * ms, 100, 0,
         {{150 * ms + justBefore, Op::Poll, 0}, {150 * ms, Op::Poll, 1}}},
        {"350 ms late: the missed ticks one per poll, on the old schedule", 0, 100, 0,
         {{350 * ms, Op::Poll, 1},
          {350 * ms, Op::Poll, 1},
          {350 * ms, Op::Poll, 1},
          {350 * ms, Op::Poll, 0},
          {400 * ms + justBefore, Op::Poll, 0},
          {400 * ms, Op::Poll, 1}}},
        {"350 ms late, tick once: one result for all, schedule kept", 0, 100, 0,
         {{350 * ms, Op::Once, 1},
          {350 * ms, Op::Once, 0},
          {400 * ms + justBefore, Op::Poll, 0},
          {400 * ms, Op::Once, 1}}},
        {"tick once with the last tick among the due ones", 0, 100, 2,
         {{350 * ms, Op::Once, 2}, {350 * ms, Op::Left, 0}, {350 * ms, Op::Once, 3}}},
        {"tick once counts every due tick off", 0, 100, 5,
         {{350 * ms, Op::Once, 1}, {350 * ms, Op::Left, 2}, {400 * ms, Op::Poll, 1}, {500 * ms, Op::Poll, 2}}},
        {"a negative count finishes after one tick", 0, 100, -4,
         {{100 * ms, Op::Poll, 2}, {200 * ms, Op::Poll, 3}}},
        {"the lowest count also finishes after one tick", 0, 100, INT32_MIN,
         {{100 * ms, Op::Poll, 2}, {200 * ms, Op::Poll, 3}, {200 * ms, Op::Left, INT32_MIN}}},
        {"reset 350 ms late drops 3 periods; the next tick a period later", 0, 100, 0,
         {{450 * ms, Op::Reset, 3}, {550 * ms + justBefore, Op::Poll, 0}, {550 * ms, Op::Poll, 1}}},
        {"reset with only the current tick due drops it", 0, 100, 0,
         {{150 * ms, Op::Reset, 0}, {250 * ms + justBefore, Op::Poll, 0}, {250 * ms, Op::Poll, 1}}},
        {"reset before the tick changes nothing", 0, 100, 0,
         {{50 * ms, Op::Reset, 0}, {100 * ms + justBefore, Op::Poll, 0}, {100 * ms, Op::Poll, 1}}},
        {"reset with 2 ticks left, 350 ms late: 2, finished", 0, 100, 2,
         {{450 * ms, Op::Reset, 2}, {450 * ms, Op::Left, 0}, {450 * ms, Op::Poll, 3}}},
        {"reset with more ticks left than dropped", 0, 100, 5,
         {{450 * ms, Op::Reset, 3}, {450 * ms, Op::Left, 2}, {550 * ms, Op::Poll, 1}}},
        {"reset of a negative count drops nothing and finishes it", 0, 100, -4,
         {{450 * ms, Op::Reset, 0}, {450 * ms, Op::Poll, 3}}},
        {"reset of a finished ticker", 0, 100, 1,
         {{100 * ms, Op::Poll, 2}, {1000 * ms, Op::Reset, 0}, {1000 * ms, Op::Poll, 3}}},
        {"a rate change moves the next tick by the difference", 0, 100, 0,
         {{10 * ms, Op::SetRate, 30},
          {10 * ms, Op::Rate, 30},
          {30 * ms + justBefore, Op::Poll, 0},
          {30 * ms, Op::Poll, 1},
          {60 * ms + justBefore, Op::Poll, 0},
          {60 * ms, Op::Poll, 1},
          {60 * ms, Op::SetRate, 250},
          {310 * ms + justBefore, Op::Poll, 0},
          {310 * ms, Op::Poll, 1}}},
        {"a rate change on a finished ticker shows nothing", 0, 100, 1,
         {{100 * ms, Op::Poll, 2}, {100 * ms, Op::SetRate, 10}, {5000 * ms, Op::Poll, 3}}},
    };
    // Each case restarts the clock, so its times count from a new start, and deletes ticker 1 at
    // the end, so the next make does not fail with "already exists".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(TenMHz);
        AdvanceTo(c.madeAt);
        x->MakeTickerStandard(1, c.period, c.tickCount);
        ASSERT_EQ(Error(), "");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            AdvanceTo(s.at);
            int32_t result = 0;
            switch (s.op) {
            case Op::Poll: result = x->Ticker(1); break;
            // The second argument is 0, which shows that the tick-once result does not depend on
            // that value being non-zero.
            case Op::Once: result = x->TickerOnce(1, 0); break;  // even 0 selects this form
            case Op::Reset: result = x->ResetTicker(1); break;
            case Op::Left: result = x->TickerTicksLeft(1); break;
            case Op::Rate: result = x->TickerRate(1); break;
            // SetTickerRate returns nothing, so the step reports the rate it gave, and the
            // comparison below always passes. Later Rate and Poll steps check the effect.
            case Op::SetRate:
                x->SetTickerRate(1, s.value);
                result = s.value;
                break;
            }
            // The step's time is printed in milliseconds so that a failure can be matched to the
            // case's table.
            EXPECT_EQ(result, s.value) << "step " << i << " at " << double(s.at) / ms << " ms";
        }
        EXPECT_EQ(Error(), "");
        x->DeleteTicker(1);
    }
}

// A rate of 100 for a 60 Hz ticker is one tick every 100 units, so rate 50 gives 120 ticks a
// second and rate 1 gives 6000.
TEST_F(Tickers, FrequencyTickersCountInHundredthsOfATick) {
    // 60 Hz: 6000 units a second, a unit is 1666.7 counts; the times checked lie half a
    // unit before and after the second's last tick.
    const int64_t halfUnit = TenMHz / 12000;
    struct Case {
        int32_t rate;
        int ticksInASecond;
    } cases[] = {{100, 60}, {50, 120}, {200, 30}, {1, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate));
        Restart(TenMHz);
        x->MakeFrequencyTickerInfinite(2, 60.0f);
        EXPECT_EQ(x->TickerRate(2), 100);
        // SetTickerRate is skipped for 100, which is the rate the make already gives.
        if (c.rate != 100) x->SetTickerRate(2, c.rate);
        EXPECT_EQ(x->TickerRate(2), c.rate);
        AdvanceTo(TenMHz - halfUnit);
        const int before = TicksDue(2);
        AdvanceTo(TenMHz + halfUnit);
        // Checked after the clock moves but before the next poll. Half a unit before the second,
        // every tick but the last was due; for example, 59 of 60 at rate 100.
        EXPECT_EQ(before, c.ticksInASecond - 1);
        EXPECT_EQ(before + TicksDue(2), c.ticksInASecond);
        // An endless ticker reports 0 ticks left.
        EXPECT_EQ(x->TickerTicksLeft(2), 0);
        x->DeleteTicker(2);
    }
    // The counting form counts its ticks.
    x->MakeFrequencyTicker(3, 60.0f, 2);
    // 60 Hz with a count of 2: a full second later all 60 ticks are due, but only 2 are given, as
    // 1 and then 2 for the last, followed by 3 for finished.
    EXPECT_EQ(x->TickerTicksLeft(3), 2);
    AdvanceTo(Elapsed() + TenMHz);
    EXPECT_EQ(x->Ticker(3), 1);
    EXPECT_EQ(x->Ticker(3), 2);
    EXPECT_EQ(x->Ticker(3), 3);
    EXPECT_EQ(Error(), "");
}

// Tick k is due at exactly k periods after the first due time: nothing accumulates,
// even with a counter frequency that no unit divides and polls that come late.
TEST_F(Tickers, TenThousandTicksStayOnTheAbsoluteSchedule) {
    // Both cases run at AwkwardHz, where neither 7 ms nor 1/6000 s is a whole number of counts.
    struct Case {
        const char* what;
        std::function<void(Exports&)> make;
        double secondsPerTick, unitsPerSecond;
    } cases[] = {
        {"7 ms", [](Exports& x) { x.MakeTickerInfinite(1, 7); }, 0.007, 1000.0},
        {"60 Hz", [](Exports& x) { x.MakeFrequencyTickerInfinite(1, 60.0f); }, 1.0 / 60, 6000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(AwkwardHz);
        c.make(*x);
        const double halfUnit = 0.5 / c.unitsPerSecond;
        int wrong = 0;
        // Stops after five failures, so a drifting schedule does not report ten thousand.
        for (int k = 1; k <= 10000 && wrong < 5; ++k) {
            const double due = k * c.secondsPerTick;
            // Half a unit before tick k is due, ticks up to k-1 have been taken and tick k must
            // still be held back.
            AdvanceTo(std::llround((due - halfUnit) * AwkwardHz));
            if (x->Ticker(1) != 0) {
                ++wrong;
                ADD_FAILURE() << "tick " << k << " came early";
            }
            // Late by a varying amount, up to most of a period.
            const double late = halfUnit + (k % 7) * (c.secondsPerTick / 8);
            // The lateness is at most half a unit plus 6/8 of a period; for 7 ms that is 0.5 +
            // 5.25 = 5.75 ms. Tick k+1 is never due yet, so exactly one tick is expected.
            AdvanceTo(std::llround((due + late) * AwkwardHz));
            if (x->Ticker(1) != 1) {
                ++wrong;
                ADD_FAILURE() << "tick " << k << " did not come";
            }
        }
        x->DeleteTicker(1);
    }
}

// Every command that fails must return 0, leave the exact runtime error text, make no ticker and
// take no number.
TEST_F(Tickers, ErrorsAreReportedAndChangeNothing) {
    // An existing ticker 1 that every failed command must leave as it is.
    x->MakeTickerStandard(1, 100, 3);
    struct Case {
        const char* what;
        std::function<int32_t(Exports&)> command;
        const char* message;
        int32_t number;  // must not have a ticker afterwards (0: nothing to check)
    } cases[] = {
        {"make 0", [](Exports& x) { return x.MakeTickerStandard(0, 100, 1), 0; }, "Ticker 0 is illegal", 0},
        {"make -1", [](Exports& x) { return x.MakeTickerInfinite(-1, 100), 0; }, "Ticker -1 is illegal", -1},
        {"make 0 with time 0: the number first", [](Exports& x) { return x.MakeTickerInfinite(0, 0), 0; },
         "Ticker 0 is illegal", 0},
        {"frequency make -3", [](Exports& x) { return x.MakeFrequencyTickerInfinite(-3, 60.0f), 0; },
         "Ticker -3 is illegal", -3},
        {"time 0", [](Exports& x) { return x.MakeTickerInfinite(5, 0), 0; }, "Ticker rate must be greater than 0", 5},
        {"time -100", [](Exports& x) { return x.MakeTickerStandard(5, -100, 2), 0; },
         "Ticker rate must be greater than 0", 5},
        {"frequency 0", [](Exports& x) { return x.MakeFrequencyTickerInfinite(5, 0.0f), 0; },
         "Frequency must be greater than zero", 5},
        {"frequency -60", [](Exports& x) { return x.MakeFrequencyTicker(5, -60.0f, 1), 0; },
         "Frequency must be greater than zero", 5},
        {"frequency NaN",
         [](Exports& x) { return x.MakeFrequencyTickerInfinite(5, std::numeric_limits<float>::quiet_NaN()), 0; },
         "Frequency must be greater than zero", 5},
        {"the rate is checked before the ticker is looked up", [](Exports& x) { return x.SetTickerRate(7, -5), 0; },
         "Ticker rate must be greater than 0", 7},
        {"rate 0 on an existing ticker", [](Exports& x) { return x.SetTickerRate(1, 0), 0; },
         "Ticker rate must be greater than 0", 0},
        {"a second make on 1", [](Exports& x) { return x.MakeTickerInfinite(1, 50), 0; }, "Ticker 1 already exists", 0},
        {"a second make on 1, by frequency", [](Exports& x) { return x.MakeFrequencyTicker(1, 30.0f, 9), 0; },
         "Ticker 1 already exists", 0},
        {"set rate of 7", [](Exports& x) { return x.SetTickerRate(7, 50), 0; }, "Ticker 7 does not exist", 7},
        {"delete 7", [](Exports& x) { return x.DeleteTicker(7), 0; }, "Ticker 7 does not exist", 7},
        {"delete 0", [](Exports& x) { return x.DeleteTicker(0), 0; }, "Ticker 0 does not exist", 0},
        {"ticker 7", [](Exports& x) { return x.Ticker(7); }, "Ticker 7 does not exist", 7},
        {"ticker -2", [](Exports& x) { return x.Ticker(-2); }, "Ticker -2 does not exist", -2},
        {"ticker 7, tick once", [](Exports& x) { return x.TickerOnce(7, 1); }, "Ticker 7 does not exist", 7},
        {"wait for 7", [](Exports& x) { return x.WaitForTicker(7); }, "Ticker 7 does not exist", 7},
        {"nice wait for 7", [](Exports& x) { return x.NiceWaitForTicker(7); }, "Ticker 7 does not exist", 7},
        {"reset 7", [](Exports& x) { return x.ResetTicker(7); }, "Ticker 7 does not exist", 7},
        {"rate of 7", [](Exports& x) { return x.TickerRate(7); }, "Ticker 7 does not exist", 7},
        {"ticks left of 7", [](Exports& x) { return x.TickerTicksLeft(7); }, "Ticker 7 does not exist", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The void commands are given a result of 0 with the comma operator, so every command is
        // checked the same way.
        EXPECT_EQ(c.command(*x), 0);
        EXPECT_EQ(Error(), std::string("Runtime Error - ") + c.message);
        // A number of 0 skips the check: either the number is 0 itself, or it is ticker 1, which
        // must still exist.
        if (c.number) {
            EXPECT_EQ(x->TickerExists(c.number), 0);
        }
        // Only ticker 1 holds a number, so the first free number stays 2 unless a failed make took
        // one.
        EXPECT_EQ(x->FindFreeTicker(), 2) << "no number taken";
        EXPECT_EQ(x->TickerRate(1), 100);
        EXPECT_EQ(x->TickerTicksLeft(1), 3);
    }
    // Neither failed wait slept, so both must have returned before waiting.
    EXPECT_EQ(VirtualTime::Sleeps().size(), 0u);
    AdvanceTo(Ms(100) - 1);
    // One count before 100 ms, ticker 1 must still be on the schedule it was made with, after all
    // the failed commands.
    EXPECT_EQ(x->Ticker(1), 0) << "ticker 1 kept its schedule";
    AdvanceTo(Ms(100));
    EXPECT_EQ(x->Ticker(1), 1);
    // TICKER EXIST asks without complaint.
    EXPECT_EQ(x->TickerExists(7), 0);
    EXPECT_EQ(x->TickerExists(0), 0);
    EXPECT_EQ(x->TickerExists(1), 1);
    EXPECT_EQ(Error(), "");
}

// FindFreeTicker and the range forms return the first free number they find, or 0 when none is
// free.
TEST_F(Tickers, NumberReservation) {
    EXPECT_EQ(x->FindFreeTicker(), 1);
    // Beyond the pool: works, and reads as reserved before and after.
    EXPECT_EQ(x->TickerReserved(200000), 1);
    x->MakeTickerInfinite(200000, 100);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x->TickerExists(200000), 1);
    EXPECT_EQ(x->TickerReserved(200000), 1);
    x->DeleteTicker(200000);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x->TickerExists(200000), 0);
    EXPECT_EQ(x->TickerReserved(200000), 1);
    // The pool ends at 131072: that number reads free, and the next one reads reserved.
    EXPECT_EQ(x->TickerReserved(131072), 0);
    EXPECT_EQ(x->TickerReserved(131073), 1);

    // A ticker takes its number; releasing the reservation of a ticker in use does nothing.
    x->MakeTickerInfinite(5, 100);
    EXPECT_EQ(x->TickerReserved(5), 1);
    // A range of one number starting at 5 has nothing free while ticker 5 exists.
    EXPECT_EQ(x->FindFreeTickerRange(5, 1), 0);
    x->ReleaseReservedTicker(5);
    EXPECT_EQ(x->TickerReserved(5), 1);
    // The range starting at 5 with three numbers gives 6, the first number after the ticker.
    EXPECT_EQ(x->FindFreeTickerRange(5, 3), 6);
    EXPECT_EQ(x->TickerExists(5), 1);
    x->DeleteTicker(5);
    EXPECT_EQ(x->TickerReserved(5), 0);
    EXPECT_EQ(x->FindFreeTickerRange(5, 1), 5);

    // A reserved number can be made, and deleting it frees it.
    EXPECT_EQ(x->ReserveFreeTicker(), 1);
    // Reserves the first free number in the range starting at 10, so FindFreeTicker afterwards
    // skips both reservations and returns 2.
    EXPECT_EQ(x->ReserveFreeTickerRange(10, 5), 10);
    EXPECT_EQ(x->FindFreeTicker(), 2);
    x->MakeTickerInfinite(10, 100);
    EXPECT_EQ(Error(), "");
    x->DeleteTicker(10);
    EXPECT_EQ(x->TickerReserved(10), 0);
    x->ReleaseReservedTicker(1);
    EXPECT_EQ(x->FindFreeTicker(), 1);
    EXPECT_EQ(Error(), "");
}

// HiTimer takes whole units per second, HiTimerFloat takes a double rate, and HiTimerMS takes no
// parameter and returns milliseconds as 32 bits. Each reading is truncated toward zero.
TEST_F(Tickers, HiTimerForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        int64_t frequency, elapsed;
        std::function<int64_t(Exports&)> read;
        int64_t expected;
    } cases[] = {
        {"milliseconds at 2.5 s", TenMHz, 25000000, [](Exports& x) { return x.HiTimer(1000); }, 2500},
        {"seconds at 2.5 s", TenMHz, 25000000, [](Exports& x) { return x.HiTimer(1); }, 2},
        {"microseconds at 2.5 s", TenMHz, 25000000, [](Exports& x) { return x.HiTimer(1000000); }, 2500000},
        {"units of two seconds at 2.5 s", TenMHz, 25000000, [](Exports& x) { return x.HiTimerFloat(0.5); }, 1},
        {"double milliseconds at 2.5 s", TenMHz, 25000000, [](Exports& x) { return x.HiTimerFloat(1000.0); }, 2500},
        {"no parameter at 2.5 s", TenMHz, 25000000, [](Exports& x) { return int64_t(x.HiTimerMS()); }, 2500},
        {"rate 0", TenMHz, 25000000, [](Exports& x) { return x.HiTimer(0); }, 0},
        {"dword rate -5", TenMHz, 25000000, [](Exports& x) { return x.HiTimer(uint32_t(-5)); }, 0},
        {"dword rate 2147483648", TenMHz, 25000000, [](Exports& x) { return x.HiTimer(0x80000000u); }, 0},
        {"double rate -1", TenMHz, 25000000, [](Exports& x) { return x.HiTimerFloat(-1.0); }, 0},
        {"double rate 0", TenMHz, 25000000, [](Exports& x) { return x.HiTimerFloat(0.0); }, 0},
        {"double rate NaN", TenMHz, 25000000, [nan](Exports& x) { return x.HiTimerFloat(nan); }, 0},
        {"the start itself", TenMHz, 0, [](Exports& x) { return x.HiTimer(1000); }, 0},
        {"infinite rate at the start", TenMHz, 0, [inf](Exports& x) { return x.HiTimerFloat(inf); }, 0},
        {"2^32 ms, no parameter: wraps", TenMHz, (int64_t(1) << 32) * 10000,
         [](Exports& x) { return int64_t(x.HiTimerMS()); }, 0},
        {"2^32 ms", TenMHz, (int64_t(1) << 32) * 10000, [](Exports& x) { return x.HiTimer(1000); }, int64_t(1) << 32},
        {"one hour and 0.5 ms at 3579545 Hz", AwkwardHz, 12886363790, [](Exports& x) { return x.HiTimer(1000); },
         3600000},
        {"the same without a parameter", AwkwardHz, 12886363790, [](Exports& x) { return int64_t(x.HiTimerMS()); },
         3600000},
        {"one hour less 0.5 ms at 3579545 Hz", AwkwardHz, 12886360210, [](Exports& x) { return x.HiTimer(1000); },
         3599999},
        {"beyond the 64-bit range", TenMHz, 10 * TenMHz, [](Exports& x) { return x.HiTimerFloat(1e18); }, INT64_MAX},
        {"infinite rate", TenMHz, 1, [inf](Exports& x) { return x.HiTimerFloat(inf); }, INT64_MAX},
    };
    // Each case restarts at its own frequency, so the elapsed counts are exact.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(c.frequency);
        AdvanceTo(c.elapsed);
        EXPECT_EQ(c.read(*x), c.expected);
    }
}

// The host's floating-point settings are its own: Direct3D sets the x87 to single
// precision, a MinGW program to extended. Neither may change a reading, and the
// caller's setting must be there again afterwards.
TEST_F(Tickers, HiTimerIsExactWhateverTheCallersPrecision) {
    // Kept so that the caller's precision can be put back, and so that the word each case sets
    // keeps every other bit of the original.
    const uint16_t original = X87ControlWord();
    struct Case {
        const char* what;
        uint16_t precisionBits;
    } cases[] = {{"single", 0x0000}, {"double", 0x0200}, {"extended", 0x0300}};
    // 27.8 hours and half a millisecond: not a float, and 0.5 ms from a boundary; then a
    // 3 ms ticker made there, just before and just after its tick. Worked out before the
    // precision changes.
    const auto counts = [](double ms) { return std::llround(ms * AwkwardHz / 1000); };
    // Worked out at the test's own precision, before any case changes it. 100000123 ms needs more
    // than the 24 bits of a float's significand.
    const int64_t reading = counts(100000123.5), early = counts(100000125.6), due = counts(100000126.4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(AwkwardHz);
        AdvanceTo(reading);
        // Changes only the precision bits: 00 is single, 10 double, 11 extended.
        const uint16_t word = (original & ~0x0300) | c.precisionBits;
        SetX87ControlWord(word);
        // Read at millisecond 100000123.5. The millisecond forms truncate to 100000123, and the
        // microsecond form, divided by 1000, must give the same value.
        const int64_t ms = x->HiTimer(1000);
        const int64_t microseconds = x->HiTimerFloat(1e6);
        const uint32_t bare = x->HiTimerMS();
        const uint16_t after = X87ControlWord();
        // The ticker takes its start from millisecond 100000123, so it is due at 100000126. At
        // 125.6 ms it must not be due, and at 126.4 ms it must be, even though less than 3 ms have
        // passed since the make.
        x->MakeTickerInfinite(1, 3);
        VirtualTime::Advance(early - reading);
        const int32_t before = x->Ticker(1);
        VirtualTime::Advance(due - early);
        const int32_t onTime = x->Ticker(1);
        // Set back before any EXPECT, so the test framework's own arithmetic runs at the original
        // precision.
        SetX87ControlWord(original);
        EXPECT_EQ(ms, 100000123);
        EXPECT_EQ(bare, 100000123u);
        EXPECT_EQ(microseconds / 1000, 100000123);
        EXPECT_EQ(after, word) << "the caller's setting is back";
        EXPECT_EQ(before, 0);
        EXPECT_EQ(onTime, 1);
        x->DeleteTicker(1);
    }
}

// Rates so high that the time in the ticker's units leaves the 64-bit range: the time
// stays at the top of the range, so ticks keep coming instead of never coming again.
TEST_F(Tickers, TimesBeyondTheRangeSaturate) {
    // Both frequencies are so high that the ticker's time, in its units, has left the 64-bit range
    // after 10 seconds.
    x->MakeFrequencyTickerInfinite(1, 1e16f);
    x->MakeFrequencyTickerInfinite(2, std::numeric_limits<float>::infinity());
    EXPECT_EQ(Error(), "") << "an infinite frequency is greater than 0";
    AdvanceTo(10 * TenMHz);
    // A time that wrapped to the bottom of the range would make the waits hang.
    ASSERT_EQ(x->Ticker(1), 1);
    ASSERT_EQ(x->Ticker(2), 1);
    EXPECT_EQ(x->WaitForTicker(1), 1);
    // Counts the periods dropped; when they exceed INT32_MAX, the result is clamped to it.
    EXPECT_EQ(x->ResetTicker(1), INT32_MAX) << "more periods than the result holds";
    EXPECT_EQ(x->Ticker(1), 1) << "the next tick time stays at the top, not past it";
    EXPECT_EQ(x->TickerOnce(1, 1), 1);
    EXPECT_EQ(x->Ticker(1), 1);
    EXPECT_EQ(x->Ticker(2), 1);
    EXPECT_EQ(x->WaitForTicker(2), 1);
    // A millisecond ticker far behind.
    x->MakeTickerInfinite(3, 1);
    AdvanceTo(Elapsed() + (int64_t(1) << 32) * 10000);
    // The dropped periods exceed INT32_MAX, and after the reset the next tick lies a full period
    // ahead, so the poll that follows gives 0.
    EXPECT_EQ(x->ResetTicker(3), INT32_MAX);
    EXPECT_EQ(x->Ticker(3), 0);
    EXPECT_EQ(Error(), "");
}

// Ticks that come faster than a poll reads the clock: the tick-once form still ends,
// with one reading.
TEST_F(Tickers, TickOnceTakesTheDueTicksFromOneReading) {
    // 100 kHz: a unit is a count and a tick 100 counts; every reading moves the clock on
    // by 10 ticks, so polling one tick at a time would never see a 0.
    x->MakeFrequencyTickerInfinite(1, 1e5f);
    // A count of 115 at 100 kHz: the first reading finds 100 ticks due and the second 110, so the
    // count runs out between readings.
    x->MakeFrequencyTicker(2, 1e5f, 115);
    // Every counter reading moves the virtual clock on by 1000 counts, which is 10 ticks of 100
    // counts.
    VirtualTime::StepOnEveryRead(1000);
    AdvanceTo(10000);
    // The read counter is sampled here so the next checks can count how many readings one call
    // makes.
    int reads = VirtualTime::CounterReads();
    EXPECT_EQ(x->TickerOnce(1, 1), 1);
    EXPECT_EQ(VirtualTime::CounterReads() - reads, 1);
    EXPECT_EQ(x->TickerOnce(2, 1), 1);
    // Ticker 1's reading saw 10000 counts and moved the clock to 11000, where ticker 2 finds 110
    // ticks due and has 5 of 115 left.
    EXPECT_EQ(x->TickerTicksLeft(2), 5) << "110 ticks due at 11000 counts";
    reads = VirtualTime::CounterReads();
    // Ticker 2's reading sees 12000 counts, where 120 ticks are due. Only 5 remain, so the call
    // returns 2 and the next returns 3, with one reading taken over both calls.
    EXPECT_EQ(x->TickerOnce(2, 1), 2) << "10 more due, the last 5 among them";
    EXPECT_EQ(x->TickerTicksLeft(2), 0);
    EXPECT_EQ(x->TickerOnce(2, 1), 3);
    EXPECT_EQ(VirtualTime::CounterReads() - reads, 1) << "a finished ticker reads no clock";
    EXPECT_EQ(Error(), "");
}

// Each reading moves the clock on by 0.1 ms, so the busy wait ends less than 1 ms after the tick
// and never calls Sleep.
TEST_F(Tickers, WaitForTickerSpins) {
    VirtualTime::StepOnEveryRead(Ms(0.1));
    x->MakeTickerStandard(1, 100, 2);
    EXPECT_EQ(x->WaitForTicker(1), 1);
    // The lower bound shows the wait did not return early, and the upper bound that it returned
    // within a millisecond of the tick.
    EXPECT_GE(Elapsed(), Ms(100));
    EXPECT_LT(Elapsed(), Ms(101));
    EXPECT_EQ(x->WaitForTicker(1), 2);
    EXPECT_GE(Elapsed(), Ms(200));
    // From here the ticker is finished, so the third wait must return 3 without reading the clock.
    const int reads = VirtualTime::CounterReads();
    EXPECT_EQ(x->WaitForTicker(1), 3);
    EXPECT_EQ(VirtualTime::CounterReads(), reads) << "a finished ticker returns at once";
    EXPECT_EQ(VirtualTime::Sleeps().size(), 0u);
    EXPECT_EQ(Error(), "");
}

// Every Sleep requested is 1 ms. How many it takes to reach a 100 ms tick follows the timer period
// in force: 100 sleeps at 1 ms, 10 at 10 ms, and 7 with no period set.
TEST_F(Tickers, NiceWaitSleepsAMillisecondBetweenPolls) {
    struct Case {
        int32_t resolution;
        size_t sleeps;  // until a 100 ms tick
    } cases[] = {{0, 7}, {1, 100}, {10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE("resolution " + std::to_string(c.resolution));
        // The period request stays in force between cases, so the library is loaded afresh each
        // time.
        Reload();
        x->SetResolution(c.resolution);
        x->MakeTickerStandard(1, 100, 1);
        EXPECT_EQ(x->NiceWaitForTicker(1), 2);
        // Sleeps() holds every Sleep argument requested since the load, so it holds exactly this
        // wait's sleeps.
        EXPECT_EQ(VirtualTime::Sleeps(), std::vector<DWORD>(c.sleeps, 1));
        EXPECT_EQ(x->NiceWaitForTicker(1), 3);
        EXPECT_EQ(VirtualTime::Sleeps().size(), c.sleeps) << "no sleep for a finished ticker";
        EXPECT_EQ(Error(), "");
    }
}

// Each step lists the timeBeginPeriod and timeEndPeriod calls it adds to the log. A "refused"
// entry is a begin that the virtual timer turned down.
TEST_F(Tickers, TimerPeriodRequests) {
    struct Step {
        int32_t resolution;  // INT32_MIN: the end of the program (Destructor)
        std::vector<std::string> calls;
    };
    struct Case {
        const char* what;
        bool limitsFail;
        UINT minimum, maximum;
        std::vector<Step> steps;
        int32_t reportedMinimum, reportedMaximum;
    } cases[] = {
        {"limits 1 to 65535", false, 1, 65535,
         {{0, {}},
          {1, {"begin 1"}},
          {5, {"end 1", "begin 5"}},
          {0, {"end 5"}},
          {0, {}},
          {100000, {"begin 65535"}},
          {-1, {"end 65535", "begin 65535"}},
          {INT32_MIN, {"end 65535"}},
          {INT32_MIN, {}}}, 1, 65535},
        {"values clamped to limits 5 to 100", false, 5, 100,
         {{1, {"begin 5"}}, {1000, {"end 5", "begin 100"}}, {50, {"end 100", "begin 50"}}, {INT32_MIN, {"end 50"}}}, 5, 100},
        {"the limits cannot be read", true, 1, 65535,
         {{5, {"begin 0 refused"}}, {7, {"begin 0 refused"}}, {0, {}}, {INT32_MIN, {}}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The timer limits and the period request are kept for the life of the library, so each
        // case starts from a new load.
        Reload();
        if (c.limitsFail)
            VirtualTime::FailTimerLimits();
        else
            VirtualTime::SetTimerLimits(c.minimum, c.maximum);
        // The limits are not read at load; the first SetResolution, or the first request for them,
        // reads them.
        EXPECT_EQ(VirtualTime::TimerLimitQueries(), 0) << "read on first need";
        size_t logged = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.resolution == INT32_MIN ? std::string("end of program")
                                                   : "SET TIMER RESOLUTION " + std::to_string(s.resolution));
            if (s.resolution == INT32_MIN)
                x->Destructor();
            else
                x->SetResolution(s.resolution);
            const auto& log = VirtualTime::PeriodLog();
            // Compares only the calls this step added to the log.
            EXPECT_EQ(std::vector<std::string>(log.begin() + logged, log.end()), s.calls);
            logged = log.size();
        }
        EXPECT_TRUE(VirtualTime::OutstandingRequests().empty()) << "nothing left after the program's end";
        EXPECT_EQ(x->GetMinResolution(), c.reportedMinimum);
        EXPECT_EQ(x->GetMaxResolution(), c.reportedMaximum);
        // A failed read of the limits is not retried: the limits then read as 0 to 0, and the next
        // request is begun at 0 and refused again.
        EXPECT_EQ(VirtualTime::TimerLimitQueries(), 1) << "asked once, also after a failure";
    }
}

// The program start is set by the host's start-up call, not by the load. A second start-up call
// moves it.
TEST_F(Tickers, TimeCountsFromTheProgramStart) {
    AdvanceTo(Ms(5000));
    x->MakeTickerInfinite(1, 100);
    EXPECT_EQ(x->HiTimer(1000), 5000);
    // The host's start-up call starts the clock again.
    x->ReceiveCoreDataPtr(StandIn_Core());
    // Only the time base moves. Ticker 1, made on the old base, is kept.
    EXPECT_EQ(x->HiTimer(1000), 0);
    VirtualTime::Advance(Ms(1));
    EXPECT_EQ(x->HiTimer(1000), 1);
    EXPECT_EQ(x->HiTimerMS(), 1u);
    // The end of the program gives back the timer period and leaves tickers alone.
    x->SetResolution(1);
    // The end of the program ends the period that SetResolution(1) requested, and leaves the
    // tickers in place.
    x->Destructor();
    EXPECT_EQ(x->TickerExists(1), 1);
    EXPECT_EQ(x->TickerRate(1), 100);
    EXPECT_TRUE(VirtualTime::OutstandingRequests().empty());
    EXPECT_EQ(Error(), "");
}

// The real counter, Sleep and winmm, with bounds that only a wrong result can break: a
// busy machine only makes everything later. A hang is caught by the test's timeout.
class RealClock : public ::testing::Test {
protected:
    // The counter and Sleep are the real ones here. Only winmm's period calls are redirected, and
    // they are still passed on to winmm.
    void SetUp() override {
        plugin = LoadLibraryA("BrenvikUtil_02.dll");
        ASSERT_NE(plugin, nullptr);
        x.reset(new Exports);
        periodCalls().clear();
        // The redirection is installed before the start-up call, so every period request of the
        // library is logged.
        ASSERT_TRUE(StandIn::RedirectImports(plugin, "winmm.dll",
                                             {{"timeBeginPeriod", reinterpret_cast<void*>(&BeginPeriod)},
                                              {"timeEndPeriod", reinterpret_cast<void*>(&EndPeriod)}}));
        x->ReceiveCoreDataPtr(StandIn_Core());
        StandIn_ClearError();
    }
    void TearDown() override {
        StandIn::UnloadPlugin(plugin);
        StandIn_ClearError();
    }
    // Seconds since start on the test's own reading of the counter, independent of the plug-in's
    // clock.
    static double SecondsSince(const LARGE_INTEGER& start) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    }
    // The plug-in's period requests, passed on to winmm, with winmm's answers.
    static std::vector<std::string>& periodCalls() {
        // Static, because the WINAPI hooks are plain functions with no fixture object. SetUp
        // clears the log for each test.
        static std::vector<std::string> calls;
        return calls;
    }
    // Passes the request on unchanged and logs it with winmm's result, so the test sees both what
    // was asked and what was answered.
    static MMRESULT WINAPI BeginPeriod(UINT period) {
        const MMRESULT r = timeBeginPeriod(period);
        periodCalls().push_back("begin " + std::to_string(period) + " -> " + std::to_string(r));
        return r;
    }
    static MMRESULT WINAPI EndPeriod(UINT period) {
        const MMRESULT r = timeEndPeriod(period);
        periodCalls().push_back("end " + std::to_string(period) + " -> " + std::to_string(r));
        return r;
    }

    std::unique_ptr<Exports> x;
};

TEST_F(RealClock, TicksNeverComeEarlyAndComeInOrder) {
    // The make may fall anywhere in the millisecond it is made in, so a tick can come up
    // to one unit less than k periods after it.
    const int32_t period = 20;
    // 20 ms with a count of 3: the waits return 1, 1 and then 2 for the last tick.
    struct Case {
        const char* what;
        std::function<int32_t(Exports&)> wait;
    } cases[] = {
        {"wait", [](Exports& x) { return x.WaitForTicker(1); }},
        {"nice wait", [](Exports& x) { return x.NiceWaitForTicker(1); }},
        {"polling", [](Exports& x) {
             int32_t r;
             while ((r = x.Ticker(1)) == 0) Sleep(0);
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        // start is read before the make, so the time measured from it is never shorter than the
        // time from the make.
        x->MakeTickerStandard(1, period, 3);
        const int32_t expected[] = {1, 1, 2};
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(c.wait(*x), expected[k - 1]);
            // Tick k may come up to 1 ms less than k periods after start, because the make can
            // fall anywhere in its millisecond. The extra 0.001 ms covers the conversion to
            // floating point.
            EXPECT_GE(SecondsSince(start) * 1000, k * period - 1.001) << "tick " << k;
        }
        // Once the ticker has finished, each form returns 3 at once.
        EXPECT_EQ(c.wait(*x), 3);
        EXPECT_EQ(x->TickerTicksLeft(1), 0);
        x->DeleteTicker(1);
    }
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
}

TEST_F(RealClock, HiTimerFollowsTheCounter) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    const int64_t first = x->HiTimerFloat(1e6);
    Sleep(30);
    const int64_t second = x->HiTimerFloat(1e6);
    // Read after the second HiTimer reading, so passed covers the whole gap between the two
    // readings.
    const double passed = SecondsSince(start) * 1e6;
    EXPECT_GE(second, first);
    // Each reading truncates to whole microseconds, so the difference may exceed the measured time
    // by at most one unit.
    EXPECT_LE(double(second - first), passed + 1) << "no more time than the test's own counter saw";
    EXPECT_GE(x->HiTimer(1000), 0);
}

// The limits reported must be winmm's own. Both a request of 1 and a request of wPeriodMin are
// begun at wPeriodMin, and each begin must be paired with an end.
TEST_F(RealClock, TimerPeriodRequestsPairOnWinmm) {
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(x->GetMinResolution(), int32_t(caps.wPeriodMin));
    EXPECT_EQ(x->GetMaxResolution(), int32_t(caps.wPeriodMax));
    // Asks for 1 ms, which winmm receives as wPeriodMin, and is ended by SetResolution(0). The
    // Destructor then ends the second request.
    x->SetResolution(1);
    x->SetResolution(0);
    x->SetResolution(int32_t(caps.wPeriodMin));
    x->Destructor();
    const std::string min = std::to_string(caps.wPeriodMin);
    EXPECT_EQ(periodCalls(), (std::vector<std::string>{"begin " + min + " -> 0", "end " + min + " -> 0",
                                                        "begin " + min + " -> 0", "end " + min + " -> 0"}));
}

} // namespace

int main(int argc, char** argv) {
    // Installed once, before the test framework starts and before any test loads the plug-in.
    StandIn::InstallMessageBoxRecorder(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
