// The other process of the two-process bank tests. It maps a shared memory name or a
// file, either with the system's own calls (a witness that knows nothing of the
// plug-in) or through the plug-in, then runs its operations in order and answers each
// on a line of stdout:
//   bank_peer raw-shared <name> <ops>...           bank_peer raw-file <path> <ops>...
//   bank_peer plugin-shared <name> <size> <ops>... bank_peer plugin-file <path> <minimum> <ops>...
// Operations: "size" (answers "size <bytes>"), "r<offset>" (answers "r<offset> <byte>"),
// "w<offset>=<byte>" (answers "w<offset> ok"), "keep" (exit at once, unmapping and
// deleting nothing). A failure answers "error <text>" and exits with 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_runtime.h"

namespace {

struct View {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

int Fail(const std::string& text) {
    std::printf("error %s\n", text.c_str());
    std::fflush(stdout);
    return 1;
}

template <class F> F Export(HMODULE plugin, const char* name) { return reinterpret_cast<F>(GetProcAddress(plugin, name)); }

} // namespace

int main(int argc, char** argv) {
    StandIn::InstallMessageBoxRecorder(nullptr);
    if (argc < 3) return Fail("usage: bank_peer <raw-shared|raw-file|plugin-shared|plugin-file> <name> [size] <ops>...");
    const std::string mode = argv[1];
    const char* name = argv[2];
    int next = 3;
    View view;
    HANDLE file = INVALID_HANDLE_VALUE, mapping = nullptr;
    HMODULE plugin = nullptr;
    if (mode == "raw-shared" || mode == "raw-file") {
        if (mode == "raw-file") {
            file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return Fail("cannot open " + std::string(name));
            mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
        } else {
            mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
        }
        if (!mapping) return Fail("no mapping " + std::to_string(GetLastError()));
        view.bytes = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        if (!view.bytes) return Fail("no view " + std::to_string(GetLastError()));
        MEMORY_BASIC_INFORMATION region{};
        VirtualQuery(view.bytes, &region, sizeof region);
        view.size = static_cast<uint32_t>(region.RegionSize);
        if (file != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER size;
            GetFileSizeEx(file, &size);
            view.size = static_cast<uint32_t>(size.QuadPart);
        }
    } else if (mode == "plugin-shared" || mode == "plugin-file") {
        if (argc < 4) return Fail("no size");
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        next = 4;
        plugin = LoadLibraryA("BrenvikUtil_01.dll");
        if (!plugin) return Fail("no plug-in");
        std::string missing;
        StandIn::LoadPluginDependencies(plugin, missing);
        if (mode == "plugin-shared")
            Export<void (*)(const char*, uint32_t, uint32_t)>(plugin, "MapSharedMemToBank")(name, 1, size);
        else
            Export<void (*)(const char*, uint32_t, uint32_t)>(plugin, "MapFileToBankMinimum")(name, 1, size);
        const std::string error = StandIn::TakeRuntimeErrorText();
        if (!error.empty()) return Fail(error);
        view.bytes = reinterpret_cast<uint8_t*>(Export<uint32_t (*)(uint32_t)>(plugin, "BankAddress")(1));
        view.size = Export<uint32_t (*)(uint32_t)>(plugin, "BankSize")(1);
    } else {
        return Fail("unknown mode " + mode);
    }
    for (int i = next; i < argc; ++i) {
        const std::string op = argv[i];
        if (op == "keep") {
            std::fflush(stdout);
            ExitProcess(0);
        } else if (op == "size") {
            std::printf("size %u\n", view.size);
        } else if (op[0] == 'r' || op[0] == 'w') {
            const uint32_t offset = static_cast<uint32_t>(std::strtoul(op.c_str() + 1, nullptr, 10));
            if (offset >= view.size) return Fail(op + " outside the view");
            const std::string label = op.substr(0, op.find('='));
            if (op[0] == 'r') {
                std::printf("%s %u\n", label.c_str(), view.bytes[offset]);
            } else {
                view.bytes[offset] = static_cast<uint8_t>(std::strtoul(op.c_str() + op.find('=') + 1, nullptr, 10));
                std::printf("%s ok\n", label.c_str());
            }
        } else {
            return Fail("unknown operation " + op);
        }
        std::fflush(stdout);
    }
    if (plugin) {
        Export<void (*)(uint32_t)>(plugin, "DeleteBank")(1);
    } else {
        UnmapViewOfFile(view.bytes);
        CloseHandle(mapping);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    return 0;
}
