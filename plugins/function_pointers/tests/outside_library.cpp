// A library that no one but the tests loads, with functions of every calling convention
// and result kind that a BASIC program may call through LOAD DLL.
#include <cstdint>

extern "C" {

__declspec(dllexport) int __cdecl AddCdecl(int a, int b) { return a + b; }
// Removes its own arguments; exported undecorated through the .def file.
int __stdcall AddStdcall(int a, int b) { return a + b; }
__declspec(dllexport) int64_t __cdecl WideProduct(int a, int b) { return int64_t(a) * int64_t(b) * 1000000007ll; }
__declspec(dllexport) double __cdecl Halve(int a) { return a / 2.0; }
__declspec(dllexport) const char* __cdecl Greeting() { return "hello from outside"; }
}
