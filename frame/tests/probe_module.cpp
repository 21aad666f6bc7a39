// A host-like module whose function the probe plug-in binds by decorated name.
extern "C" int Twice(int x) { return 2 * x; }
