// A library named BrenvikUtil_20.dll that has neither IsValidFunctionPtr nor
// GetFunctionPtrByName.
extern "C" __declspec(dllexport) int ProbeOnly() { return 20; }
