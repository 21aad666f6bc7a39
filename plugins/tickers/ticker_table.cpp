// The ticker commands: the table of tickers by number, making and deleting them, polls,
// waits, resets, rates, and the number reservation commands.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "alarm.h"
#include "clock.h"
#include "errors.h"
#include "number_pool.h"
#include "pool_commands.h"

namespace Tickers {
namespace {

constexpr uint32_t PoolBound = 131072;
constexpr double Milliseconds = 1000.0;
constexpr int32_t HundredthsOfATick = 100;

// Numbers have no upper limit, so a map. Its nodes stay where they are while others come
// and go, and every command is done with its ticker before the next one runs, so the
// commands work on the entry itself; nothing is shared or copied on a poll.
std::unordered_map<int32_t, Alarm> table;
NumberPool pool(PoolBound);

Alarm* Find(int32_t number) {
    const auto it = table.find(number);
    return it == table.end() ? nullptr : &it->second;
}

[[noreturn]] void Raise(const char* format, int32_t number) {
    throw Except::Exception(ReportError(format, "Ticker", number));
}

Alarm& Lookup(int32_t number) {
    if (Alarm* alarm = Find(number)) return *alarm;
    Raise("%s %d does not exist", number);
}

bool Exists(uint32_t number) { return Find(static_cast<int32_t>(number)) != nullptr; }

// A command's guarded body on an existing ticker: its result, or 0 after a report.
template <class F> int32_t OnTicker(int32_t number, F&& body) {
    return Guarded(int32_t(0), [&]() -> int32_t { return body(Lookup(number)); });
}

void CheckRate(int32_t time) {
    if (time <= 0) throw Except::Exception(ReportError("Ticker rate must be greater than 0"));
}

// The checks of the number and of the rate come first, then the ticker is made; an
// existing one stays as it was.
template <class RateCheck> void Make(int32_t number, RateCheck&& checkRate, int32_t period, int32_t tickCount,
                                     double unitsPerSecond) {
    Guarded([&] {
        if (number <= 0) Raise("%s %d is illegal", number);
        checkRate();
        if (!table.try_emplace(number, timeBase, period, tickCount, unitsPerSecond).second)
            Raise("%s %d already exists", number);
        pool.TakeNumber(static_cast<uint32_t>(number));  // beyond the pool's range: not pooled
    });
}

void MakeMilliseconds(int32_t number, int32_t time, int32_t tickCount) {
    Make(number, [&] { CheckRate(time); }, time, tickCount, Milliseconds);
}

void MakeFrequency(int32_t number, float frequency, int32_t tickCount) {
    const auto check = [&] {
        if (!(frequency > 0.0f)) throw Except::Exception(ReportError("Frequency must be greater than zero"));
    };
    Make(number, check, HundredthsOfATick, tickCount, HundredthsOfATick * double(frequency));
}

} // namespace
} // namespace Tickers

using namespace Tickers;

DEFINE_NUMBER_POOL_COMMANDS(Ticker, pool, Exists)

extern "C" {

void MakeTickerStandard(int32_t number, int32_t time, int32_t tickCount) { MakeMilliseconds(number, time, tickCount); }
void MakeTickerInfinite(int32_t number, int32_t time) { MakeMilliseconds(number, time, 0); }
void MakeFrequencyTicker(int32_t number, float frequency, int32_t tickCount) {
    MakeFrequency(number, frequency, tickCount);
}
void MakeFrequencyTickerInfinite(int32_t number, float frequency) { MakeFrequency(number, frequency, 0); }

void DeleteTicker(int32_t number) {
    Guarded([&] {
        Lookup(number);
        table.erase(number);
        pool.ReleaseNumber(static_cast<uint32_t>(number));
    });
}

int32_t TickerExists(int32_t number) { return Find(number) ? 1 : 0; }

int32_t Ticker(int32_t number) {
    return OnTicker(number, [](Alarm& alarm) { return alarm.Poll(timeBase); });
}

// The second argument only selects this form.
int32_t TickerOnce(int32_t number, int32_t) {
    return OnTicker(number, [](Alarm& alarm) { return alarm.TakeDueTicks(timeBase); });
}

// Spins: the thread does not give the processor away while it waits.
int32_t WaitForTicker(int32_t number) {
    return OnTicker(number, [](Alarm& alarm) {
        PollResult result;
        while ((result = alarm.Poll(timeBase)) == NotDue) {
        }
        return result;
    });
}

// Sleeps between polls; how long a sleep of 1 ms lasts is the system timer period.
int32_t NiceWaitForTicker(int32_t number) {
    return OnTicker(number, [](Alarm& alarm) {
        PollResult result;
        while ((result = alarm.Poll(timeBase)) == NotDue) Sleep(1);
        return result;
    });
}

// Both forms of TICKER RESET; the command form drops the result.
int32_t ResetTicker(int32_t number) {
    return OnTicker(number, [](Alarm& alarm) {
        // An endless ticker can be more periods behind than the result can hold.
        return static_cast<int32_t>(std::min<int64_t>(alarm.Rephase(timeBase), INT32_MAX));
    });
}

int32_t TickerRate(int32_t number) {
    return OnTicker(number, [](Alarm& alarm) { return alarm.period(); });
}

int32_t TickerTicksLeft(int32_t number) {
    return OnTicker(number, [](Alarm& alarm) { return alarm.ticksLeft(); });
}

void SetTickerRate(int32_t number, int32_t time) {
    Guarded([&] {
        CheckRate(time);
        Lookup(number).SetPeriod(time);
    });
}

} // extern "C"
