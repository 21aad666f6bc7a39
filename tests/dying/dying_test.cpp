// A GoogleTest program that dies on request, in each of the ways a test program can end
// early. Built only to show that such a run counts as failed: --die=<way> picks the way,
// no option lets it pass.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::string way;

EXCEPTION_DISPOSITION __cdecl ContinueAnyway(EXCEPTION_RECORD*, void*, CONTEXT*, void*) {
    return ExceptionContinueExecution;
}

// A handler that answers "continue" to a non-continuable exception: Windows raises
// STATUS_NONCONTINUABLE_EXCEPTION, the handler answers again, until the stack is gone.
void OverflowWhileDispatching() {
    EXCEPTION_REGISTRATION_RECORD frame;
    frame.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&ContinueAnyway);
    __asm__ volatile("movl %%fs:0, %0" : "=r"(frame.Next));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&frame) : "memory");
    RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

#pragma GCC diagnostic ignored "-Wterminate"
void ThrowThroughNoexcept() noexcept { throw std::runtime_error("escaped"); }

} // namespace

TEST(Dying, FirstTestPasses) { EXPECT_EQ(2, 1 + 1); }

TEST(Dying, DiesTheWayItWasAskedTo) {
    if (way == "overflow") OverflowWhileDispatching();
    if (way == "fault") *static_cast<volatile int*>(nullptr) = 1;
    if (way == "exit") ExitProcess(0);
    if (way == "terminate") ThrowThroughNoexcept();
    EXPECT_NE(way, "fail");
}

TEST(Dying, LastTestPasses) { EXPECT_EQ(4, 2 * 2); }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--die=", 6) == 0) way = argv[i] + 6;
    return RUN_ALL_TESTS();
}
