// The console's printing and cursor commands against the bare console calls each one
// stands for, in the same run: under Wine every console call is a round trip to the
// console's host process, so the count of calls decides. The variants take turns in each
// round (the machine's load changes from second to second); the best of forty short rounds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "standin.h"

namespace {

constexpr int Calls = 200;
constexpr int Rounds = 40;

template <class F> F Export(HMODULE module, const char* name) { return reinterpret_cast<F>(GetProcAddress(module, name)); }

struct Variant {
    const char* what;
    std::function<void()> run;  // Calls calls
    double best = 1e30;
};

void Measure(std::vector<Variant>& variants) {
    for (int round = 0; round < Rounds; ++round)
        for (Variant& v : variants) v.best = std::min(v.best, StandIn::BestOf(1, v.run));
}

double PerCall(const Variant& v) { return v.best / Calls * 1e6; }

void Row(const Variant& command, const Variant& bare) {
    std::printf("| %s | %.1f | %s | %.1f | %.2f |\n", command.what, PerCall(command), bare.what, PerCall(bare),
                command.best / bare.best);
}

} // namespace

int main() {
    FreeConsole();  // a windowed host has no console of its own
    HMODULE plugin = LoadLibraryA("BrenvikUtil_11.dll");
    if (!plugin) return 1;
    StandIn_EchoPrints(0);
    Export<void (*)(void*)>(plugin, "?ReceiveCoreDataPtr@@YAXPAX@Z")(StandIn_Core());
    Export<void (*)(const char*, int, int, int)>(plugin, "CreateConsole")("Benchmark", 80, 25, 500);
    auto printString = Export<void (*)(const char*)>(plugin, "PrintString");
    auto setPos = Export<void (*)(int, int)>(plugin, "SetPos");
    auto hostPrint = reinterpret_cast<void (*)(char*, bool)>(
        GetProcAddress(GetModuleHandleA("DBProCore.dll"), "?PrintSomething@@YAXPAD_N@Z"));
    HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 1;
    std::string line(80, ' ');
    for (int i = 0; i < 80; ++i) line[i] = static_cast<char>('A' + i % 26);
    DWORD written;
    CONSOLE_SCREEN_BUFFER_INFO info;

    // Every write lands on the bottom row, which scrolls the buffer: the same work for all.
    Export<void (*)()>(plugin, "PrintToConsole")();
    setPos(0, 499);
    hostPrint(&line[0], false);
    const int stringsBefore = StandIn_StringsMade();
    std::vector<Variant> prints = {
        {"PRINT CONSOLE of 80 characters", [&] { for (int i = 0; i < Calls; ++i) printString(line.c_str()); }},
        {"WriteConsoleA", [&] { for (int i = 0; i < Calls; ++i) WriteConsoleA(out, line.data(), 80, &written, nullptr); }},
        {"redirected host print of 80 characters", [&] { for (int i = 0; i < Calls; ++i) hostPrint(&line[0], false); }},
        {"cursor read, WriteConsoleA, cursor read", [&] {
             for (int i = 0; i < Calls; ++i) {
                 GetConsoleScreenBufferInfo(out, &info);
                 WriteConsoleA(out, line.data(), 80, &written, nullptr);
                 GetConsoleScreenBufferInfo(out, &info);
             }
         }},
    };
    Measure(prints);
    const int stringsMade = StandIn_StringsMade() - stringsBefore;
    Export<void (*)()>(plugin, "PrintToWindow")();

    std::vector<Variant> cursors = {
        {"SET CONSOLE CURSOR", [&] { for (int i = 0; i < Calls; ++i) setPos(i % 80, i % 25); }},
        {"SetConsoleCursorPosition", [&] {
             for (int i = 0; i < Calls; ++i) SetConsoleCursorPosition(out, COORD{SHORT(i % 80), SHORT(i % 25)});
         }},
        {"GetConsoleScreenBufferInfo", [&] { for (int i = 0; i < Calls; ++i) GetConsoleScreenBufferInfo(out, &info); }},
    };
    Measure(cursors);

    std::printf("| command (%d calls) | us per call | against | us per call | ratio |\n|---|---|---|---|---|\n", Calls);
    Row(prints[0], prints[1]);
    Row(prints[2], prints[1]);
    Row(prints[2], prints[3]);
    Row(cursors[0], cursors[1]);
    Row(cursors[2], cursors[1]);
    std::printf("\nhost strings made by %d redirected prints: %d\n", Calls * Rounds, stringsMade);
    CloseHandle(out);
    Export<void (*)()>(plugin, "Delete")();
    Export<void (*)()>(plugin, "?PreDestructor@@YAXXZ")();
    return 0;
}
