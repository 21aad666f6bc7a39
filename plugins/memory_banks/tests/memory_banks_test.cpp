// BrenvikUtil_01 under Wine, through its exports: bank numbers, the five storage kinds and
// what each leaves behind, every failure message and the state a failure leaves the
// number in, typed values and the registers they come back in, byte runs up to a
// no-access page, transfers, renumbering, reservation, and banks shared with a second
// process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "memblocks.h"
#include "plugin_exports.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Loads the plug-in on the first call and keeps the handle in a function-local static. A failed
// load stays null, so SetUpTestSuite and SetUp both assert on it instead of calling through a null
// module.
HMODULE Plugin() {
    static HMODULE module = LoadLibraryA("BrenvikUtil_01.dll");
    return module;
}
// Only looks up a module already in the process and never loads one. It is non-null once
// LoadPluginDependencies has run in SetUpTestSuite, and SetUp compares it with the handle the core
// record holds.
HMODULE MemblockModule() { return GetModuleHandleA("DBProMemblocksDebug.dll"); }

// A short alias used only inside the struct below, and undefined right after it.
#define EXPORT PLUGIN_EXPORT
using OfBank = uint32_t (*)(uint32_t);
using PutD = void (*)(uint32_t, uint32_t, uint32_t);
using GetD = uint32_t (*)(uint32_t, uint32_t);
using TwoBanks = void (*)(uint32_t, uint32_t);
using FourD = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);
// Each export is named together with the pointer type the tests call it through. For example, PutD
// is (bank, position, value) and GetD is (bank, position) returning a dword.
struct Exports {
    EXPORT(MakeBank, TwoBanks);
    EXPORT(MakeBankFromFile, void (*)(uint32_t, const char*));
    EXPORT(MakeBankFromFilePortion, void (*)(uint32_t, const char*, uint32_t, uint32_t));
    EXPORT(MakeBankFromMemblock, TwoBanks);
    EXPORT(MakeBankFromMemblockPortion, FourD);
    EXPORT(MakeBankFromBank, TwoBanks);
    EXPORT(MakeBankFromBankPortion, FourD);
    EXPORT(MapSharedMemToBank, void (*)(const char*, uint32_t, uint32_t));
    EXPORT(MapFileToBank, void (*)(const char*, uint32_t));
    EXPORT(MapFileToBankMinimum, void (*)(const char*, uint32_t, uint32_t));
    EXPORT(MapMemblockToBank, TwoBanks);
    EXPORT(MapMemPtrToBank, PutD);
    EXPORT(BankExists, OfBank);
    EXPORT(DeleteBank, void (*)(uint32_t));
    EXPORT(WriteBankBoolean, PutD);
    EXPORT(WriteBankByte, PutD);
    EXPORT(WriteBankWord, PutD);
    EXPORT(WriteBankDword, PutD);
    // Called with a real float here, but TypedValues shows this export has the same address as
    // WriteBankDword. The float's four bytes therefore arrive where the dword would.
    EXPORT(WriteBankFloat, void (*)(uint32_t, uint32_t, float));
    EXPORT(WriteBankDoubleInteger, void (*)(uint32_t, uint32_t, int64_t));
    EXPORT(WriteBankDoubleFloat, void (*)(uint32_t, uint32_t, double));
    EXPORT(ReadBankBoolean, GetD);
    EXPORT(ReadBankByte, GetD);
    EXPORT(ReadBankWord, GetD);
    EXPORT(ReadBankDword, GetD);
    EXPORT(ReadBankFloat, GetD);  // the float's bits, in EAX
    // The 64-bit result comes back in EDX:EAX and the double below comes back in ST0;
    // ResultRegisters checks both, along with the x87 stack they leave.
    EXPORT(ReadBankDoubleInteger, int64_t (*)(uint32_t, uint32_t));
    EXPORT(ReadBankDoubleFloat, double (*)(uint32_t, uint32_t));
    EXPORT(WriteBankStringSize, void (*)(uint32_t, uint32_t, const char*, uint32_t));
    // The first argument is the caller's previous host string, which the export frees before it
    // returns anything, even on failure (StringFields). Callers pass null when they hold none and
    // release the result with createDeleteString.
    EXPORT(ReadBankStringSize, char* (*)(char*, uint32_t, uint32_t, uint32_t));
    EXPORT(CopyBankData, void (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t));
    // Two-, three- and four-argument forms of one search, taking signed values so the Search table
    // can pass -1 as a bank or a start.
    EXPORT(BankSearch2, int32_t (*)(int32_t, const char*));
    EXPORT(BankSearch3, int32_t (*)(int32_t, const char*, int32_t));
    EXPORT(BankSearch4, int32_t (*)(int32_t, const char*, int32_t, int32_t));
    EXPORT(BankZero1, void (*)(int32_t));
    EXPORT(BankZero3, void (*)(int32_t, uint32_t, uint32_t));
    EXPORT(BankSize, OfBank);
    EXPORT(BankAddress, OfBank);
    EXPORT(BankMemblock, OfBank);
    // Follows the same string convention as ReadBankStringSize: the old string goes in, is freed,
    // and a new one or null comes back.
    EXPORT(BankSharedName, char* (*)(char*, uint32_t));
    EXPORT(MakeMemblockFromBank, TwoBanks);
    EXPORT(MakeMemblockFromBankPortion, FourD);
    EXPORT(MakeFileFromBank, void (*)(const char*, uint32_t));
    EXPORT(RenumberBank, TwoBanks);
    EXPORT(SwapBanks, TwoBanks);
    EXPORT(FindFreeBank, uint32_t (*)());
    EXPORT(FindFreeBankRange, uint32_t (*)(uint32_t, uint32_t));
    EXPORT(ReserveFreeBank, int32_t (*)());
    // ReserveFreeBankRange(start, count) returns the lowest free number in the range, or 0 when
    // none is free (Reservation).
    EXPORT(ReserveFreeBankRange, int32_t (*)(int32_t, int32_t));
    EXPORT(ReleaseReservedBank, void (*)(int32_t));
    EXPORT(BankReserved, int32_t (*)(int32_t));
};
#undef EXPORT

// The host memblock module's functions, by the names the plug-in binds.
struct HostMemblocks {
    // Resolves one function from the memblock module. A missing name records a non-fatal failure
    // and returns null, so the rest of the test still runs until that pointer is called.
    template <class F> static F Get(const char* name) {
        auto f = reinterpret_cast<F>(GetProcAddress(MemblockModule(), name));
        if (!f) ADD_FAILURE() << "missing " << name;
        return f;
    }
    // These are resolved when the fixture is constructed, so once per test, from the module the
    // plug-in also binds.
    int (*const exist)(int) = Get<int (*)(int)>("?MemblockExist@@YAHH@Z");
    int (*const size)(int) = Get<int (*)(int)>("?GetMemblockSize@@YAHH@Z");
    uint32_t (*const pointer)(int) = Get<uint32_t (*)(int)>("?GetMemblockPtr@@YAKH@Z");
    void (*const make)(int, int) = Get<void (*)(int, int)>("?MakeMemblock@@YAXHH@Z");
};

// Copies the value's object representation. On this x86 target BytesOf(1.5f) is the float's four
// bytes, lowest first, which is how a bank stores it.
template <class T> Bytes BytesOf(T value) {
    Bytes b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}
// Holds the characters without a terminating zero, so Text("12345678") is exactly eight bytes.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes the left side by value so it can append and return it. This lets a table write Bytes{0, 0,
// 0} + BytesOf(1.5f) + Bytes{0}.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The x87 tag word: 0xFFFF when the register stack is empty.
uint16_t FpuTags() {
    // The 28-byte environment FNSTENV stores with a 32-bit operand. The control, status and tag
    // words each take a dword, followed by four dwords of instruction and operand pointers.
    struct {
        uint32_t control, status, tags, rest[4];
    } env;
    // FNSTENV masks every x87 exception after storing. FLDCW therefore reloads the control word it
    // just saved, at the start of env, which puts the caller's masks back.
    __asm__ volatile("fnstenv %0\n\tfldcw %0" : "=m"(env));
    // Each register has a two-bit tag and 11 marks it empty. Any other value after a call whose
    // result was consumed means something was left on the stack.
    return static_cast<uint16_t>(env.tags);
}

// Bytes that end flush against a page nobody may touch: a read or write one byte past
// them faults.
class FencedBuffer {
public:
    // Rounds the size up to whole pages, commits one extra page, makes that page no-access and
    // places data_ so its last byte sits just before it. For size 24: 4096 bytes are rounded, 8192
    // committed, data_ = base + 4072, and base + 4096 faults.
    explicit FencedBuffer(uint32_t size) : size_(size) {
        const uint32_t pages = (size + 4095) / 4096 * 4096;
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages + 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        // Once the last page is no-access, a run that reads or writes past data_ + size faults
        // instead of touching memory that happens to be readable.
        VirtualProtect(base_ + pages, 4096, PAGE_NOACCESS, &old);
        data_ = base_ + pages - size;
    }
    // Releasing with size 0 frees the whole region VirtualAlloc returned, the no-access page
    // included.
    ~FencedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
    // Copies are deleted because two owners would release the same region twice.
    FencedBuffer(const FencedBuffer&) = delete;
    FencedBuffer& operator=(const FencedBuffer&) = delete;
    uint8_t* data() const { return data_; }
    // Gives the 32-bit address form MapMemPtrToBank takes. The cast only compiles where pointers
    // fit in 32 bits.
    uint32_t address() const { return reinterpret_cast<uint32_t>(data_); }
    uint32_t size() const { return size_; }

private:
    uint8_t* base_;
    uint8_t* data_;
    uint32_t size_;
};

// The executable's own folder: the path from GetModuleFileNameA(nullptr) cut at its last slash or
// backslash. The peer program and the DLLs copied by ReleaseNeedsTheLibraryByItsName are found
// there.
std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of("\\/"));
}

// Runs bank_peer.exe from the program folder and returns what it printed. A non-zero exit code is
// appended as "(exit N)", so one string comparison checks both output and status, for example
// "error no mapping 2\n(exit 1)".
std::string Peer(const std::string& arguments) {
    std::string output;
    const int code = StandIn::RunProgram("\"" + ProgramFolder() + "\\bank_peer.exe\" " + arguments, output);
    return code == 0 ? output : output + "(exit " + std::to_string(code) + ")";
}

// The number states of the bank pool.
enum class State { Free, Reserved, InUse };
// Gives the text a Failures message prints for a state.
const char* Name(State s) { return s == State::Free ? "free" : s == State::Reserved ? "reserved" : "in use"; }

// Each test gets its own Exports and HostMemblocks, a private temporary folder and a shared-name
// prefix. TearDown returns the whole bank pool to free and checks that no string, file handle or
// error was left over.
class Banks : public ::testing::Test {
protected:
    // Runs once before any test. It expects LoadPluginDependencies to return exactly one entry and
    // to report no missing name.
    static void SetUpTestSuite() {
        // What the host does before it calls a plug-in: its dependencies are loaded and
        // the memblock module's handle and flag are put in the core record.
        std::string missing;
        ASSERT_NE(Plugin(), nullptr);
        ASSERT_EQ(StandIn::LoadPluginDependencies(Plugin(), missing).size(), 1u);
        ASSERT_EQ(missing, "");
    }
    // The check on memblockModule must pass before any test calls a memblock export. The flag is
    // set again because tests such as Failures clear it.
    void SetUp() override {
        ASSERT_NE(Plugin(), nullptr);
        ASSERT_EQ(StandIn_Core()->memblockModule, MemblockModule());
        StandIn_Core()->memblocksPresent = 1;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The process id plus the test name makes the folder and every SharedName unique, so a
        // peer process or a leftover object from another run never meets this test's names.
        tag = std::to_string(GetCurrentProcessId()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = std::string(temp) + "brenvik01-" + tag;
        CreateDirectoryA(folder.c_str(), nullptr);
        StandIn_ClearError();
        StandIn::TakeMessageBoxes();
        // The count of host strings alive before the test, which TearDown and
        // MakeAndDeleteLeaveNothingBehind compare against.
        live = StandIn_LiveStrings();
    }
    // Deletes every bank and releases every reservation, then checks that the pool starts free at
    // 1 and that 131072 is not reserved, so each test starts from an empty table.
    void TearDown() override {
        for (uint32_t n = 1; n <= 131071; ++n)
            if (x.BankExists(n)) x.DeleteBank(n);
        // Goes up to 131072 because Reservation shows that number can be reserved even though no
        // bank ever takes it.
        for (int32_t n = 1; n <= 131072; ++n) x.ReleaseReservedBank(n);
        EXPECT_EQ(x.FindFreeBankRange(1, 131072), 1u);
        EXPECT_EQ(x.BankReserved(131072), 0);
        StandIn_DeleteAllMemblocks();
        // Undoes host settings a test may change, the file-name rewrite and the memblock flag, so
        // the next test does not inherit them.
        StandIn_SetFileNameRewrite(nullptr);
        StandIn_Core()->memblocksPresent = 1;
        // Error() takes the text, so this fails when a test left an error it never read. That is
        // why tests that expect errors read each one.
        EXPECT_EQ(Error(), "");
        EXPECT_EQ(StandIn_LiveStrings(), live) << "host strings leaked";
        // Every file can go, which shows no bank kept a handle open.
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // Skips "." and "..".
                if (found.cFileName[0] != '.') {
                    // DeleteFileA fails on a file still open without delete sharing, so a bank
                    // that kept its file open shows here by name.
                    EXPECT_TRUE(DeleteFileA(Path(found.cFileName).c_str())) << found.cFileName << " is held open";
                }
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    std::string SharedName(const std::string& what) const { return "BrenvikBanks-" + tag + "-" + what; }
    // Reads the whole file. A file that cannot be opened gives the same empty result as an empty
    // file, so tests use FileExists to tell the two apart.
    Bytes Contents(const std::string& path) const {
        Bytes b;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            int c;
            while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
        }
        return b;
    }
    void Make(const std::string& path, const Bytes& b) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        // fwrite is skipped for no bytes, so Make(path, {}) leaves a zero-length file.
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    bool FileExists(const std::string& path) const { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    // Takes the pending runtime error text, so a second call returns "" unless something failed in
    // between.
    static std::string Error() { return StandIn::TakeRuntimeErrorText(); }
    // Every plug-in message the host reports carries this prefix.
    static std::string Message(const std::string& text) { return "Runtime Error - " + text; }
    // A bank's bytes, read through its address.
    Bytes BankBytes(uint32_t n) {
        const auto* p = reinterpret_cast<const uint8_t*>(x.BankAddress(n));
        return p ? Bytes(p, p + x.BankSize(n)) : Bytes();
    }
    // Writes one byte at a time through the export, so each write passes the plug-in's range check
    // and only the given bytes change.
    void Fill(uint32_t n, const Bytes& b) {
        for (size_t i = 0; i < b.size(); ++i) x.WriteBankByte(n, static_cast<uint32_t>(i), b[i]);
    }
    // A heap bank gives null (Queries), shown as "". A real string is released so the live-string
    // count stays balanced.
    std::string SharedNameOf(uint32_t n) {
        char* s = x.BankSharedName(nullptr, n);
        std::string text = s ? s : "";
        if (s) StandIn_Core()->createDeleteString(&s, 0);
        return text;
    }
    // "<null>" is returned when the export gives no string, which keeps a failed read distinct
    // from an empty field.
    std::string StringField(uint32_t n, uint32_t position, uint32_t size) {
        char* s = x.ReadBankStringSize(nullptr, n, position, size);
        std::string text = s ? s : "<null>";
        if (s) StandIn_Core()->createDeleteString(&s, 0);
        return text;
    }
    // BankExists is asked first because BankReserved also reports 1 for a number in use
    // (Reservation releases 7 while bank 7 exists and still reads 1). Asking in the other order
    // would show such a bank as reserved.
    State StateOf(uint32_t n) {
        if (x.BankExists(n)) return State::InUse;
        return x.BankReserved(static_cast<int32_t>(n)) ? State::Reserved : State::Free;
    }
    // A memblock of the stand-in host holding these bytes.
    void MakeMemblock(int n, const Bytes& b) {
        host.make(n, static_cast<int>(b.size()));
        ASSERT_EQ(StandIn_ErrorCode(), 0);
        auto* p = reinterpret_cast<uint8_t*>(host.pointer(n));
        std::memcpy(p, b.data(), b.size());
    }
    // A memblock with no address gives an empty result.
    Bytes MemblockBytes(int n) {
        const auto* p = reinterpret_cast<const uint8_t*>(host.pointer(n));
        return p ? Bytes(p, p + host.size(n)) : Bytes();
    }

    Exports x;
    HostMemblocks host;
    std::string folder, tag;
    int live = 0;
};

// Byte i holds 10 + i, so a portion shows where it was cut: offset 3, length 5 gives 13..17.
const Bytes ten{10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// Walks bank numbers across and just beyond the legal range of 1..131071.
TEST_F(Banks, NumbersAcrossTheTable) {
    struct Case {
        uint32_t number;
        bool legal;
        // Messages print the number as signed, so 4294967295 shows as -1.
        const char* shown;  // the number as the messages print it
    } cases[] = {
        {0, false, "0"},           {1, true, "1"},           {1023, true, "1023"},
        {1024, true, "1024"},      {131071, true, "131071"}, {131072, false, "131072"},
        {200000, false, "200000"}, {4294967295u, false, "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string n = c.shown;
        // The size, address and delete calls report an illegal number as missing, while make,
        // write and read report it as illegal.
        const std::string missing = Message("Bank " + n + " does not exist");
        x.MakeBank(c.number, 8);
        EXPECT_EQ(Error(), c.legal ? "" : Message("Bank " + n + " is illegal"));
        EXPECT_EQ(x.BankExists(c.number), c.legal ? 1u : 0u);
        EXPECT_EQ(x.BankSize(c.number), c.legal ? 8u : 0u);
        EXPECT_EQ(Error(), c.legal ? "" : missing);
        EXPECT_EQ(x.BankAddress(c.number) != 0, c.legal);
        EXPECT_EQ(Error(), c.legal ? "" : missing);
        x.WriteBankByte(c.number, 7, 99);
        EXPECT_EQ(Error(), c.legal ? "" : Message("Bank " + n + " is illegal"));
        EXPECT_EQ(x.ReadBankByte(c.number, 7), c.legal ? 99u : 0u);
        EXPECT_EQ(Error(), c.legal ? "" : Message("Bank " + n + " is illegal"));
        x.DeleteBank(c.number);
        EXPECT_EQ(Error(), c.legal ? "" : missing);
        EXPECT_EQ(x.BankExists(c.number), 0u);
        // A second delete is refused for every number, legal or not.
        x.DeleteBank(c.number);
        EXPECT_EQ(Error(), missing);
    }
    // A new heap bank reads as zeros; size 0 is still a bank, with an address of its own.
    x.MakeBank(5, 64);
    EXPECT_EQ(BankBytes(5), Bytes(64, 0));
    // Size 0 still makes a bank, and two such banks get different addresses.
    x.MakeBank(6, 0);
    x.MakeBank(7, 0);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankExists(6), 1u);
    EXPECT_EQ(x.BankSize(6), 0u);
    EXPECT_NE(x.BankAddress(6), 0u);
    EXPECT_NE(x.BankAddress(6), x.BankAddress(7));
    // Making into a block of numbers never used before: a copy and a renumbering.
    Fill(5, {1, 2, 3});
    // 50000 and 70000 lie in a block of numbers no earlier test or case has touched.
    x.MakeBankFromBank(50000, 5);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(BankBytes(50000), BankBytes(5));
    const uint32_t address = x.BankAddress(50000);
    // Renumbering keeps the bytes in place: the address under 70000 is the one 50000 had, and
    // 50000 goes back to free.
    x.RenumberBank(50000, 70000);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankAddress(70000), address);
    EXPECT_EQ(StateOf(50000), State::Free);
    EXPECT_EQ(StateOf(70000), State::InUse);
}

// One row per storage kind: what the bank looks like, that a write through it reaches
// what lies beneath, and what remains after DELETE BANK.
TEST_F(Banks, StorageKinds) {
    // 24 bytes ending at a no-access page, filled with 0x5A so the memory-address bank shows them
    // and any overrun faults.
    FencedBuffer memory(24);
    std::memset(memory.data(), 0x5A, memory.size());
    const std::string shared = SharedName("kinds");
    struct Case {
        const char* what;
        std::function<void()> make;  // makes bank 1
        uint32_t size;
        Bytes start;                 // the bank's first bytes ({} for any)
        std::function<uint32_t()> address;  // the expected GET BANK PTR, 0 for any
        uint32_t memblock;
        std::string sharedName;
        // What lies beneath, at offset 2 of the bank; null when the bank owns its bytes.
        std::function<uint8_t()> beneath;
        std::function<void()> afterDelete;
    };
    // Of the kinds, only shared memory reports a size other than the one asked for: 100 bytes
    // become one 4096-byte page.
    std::vector<Case> cases = {
        {"heap", [&] { x.MakeBank(1, 16); }, 16, Bytes(16, 0), nullptr, 0, "", nullptr, nullptr},
        {"file, whole", [&] { Make(Path("ten"), ten); x.MakeBankFromFile(1, Path("ten").c_str()); }, 10, ten, nullptr, 0, "",
         nullptr, [&] { EXPECT_EQ(Contents(Path("ten")), ten) << "a bank from a file is a copy"; }},
        {"file, portion", [&] { Make(Path("ten"), ten); x.MakeBankFromFilePortion(1, Path("ten").c_str(), 3, 5); }, 5,
         {13, 14, 15, 16, 17}, nullptr, 0, "", nullptr, [&] { EXPECT_EQ(Contents(Path("ten")), ten); }},
        {"memblock copy, whole", [&] { MakeMemblock(3, ten); x.MakeBankFromMemblock(1, 3); }, 10, ten, nullptr, 0, "", nullptr,
         [&] { EXPECT_EQ(MemblockBytes(3), ten); }},
        {"memblock copy, portion", [&] { MakeMemblock(3, ten); x.MakeBankFromMemblockPortion(1, 3, 6, 4); }, 4, {16, 17, 18, 19},
         nullptr, 0, "", nullptr, [&] { EXPECT_EQ(MemblockBytes(3), ten); }},
        {"bank copy, whole", [&] { x.MakeBank(9, 4); Fill(9, {4, 3, 2, 1}); x.MakeBankFromBank(1, 9); }, 4, {4, 3, 2, 1},
         nullptr, 0, "", nullptr, [&] { EXPECT_EQ(BankBytes(9), (Bytes{4, 3, 2, 1})); }},
        {"bank copy, portion", [&] { x.MakeBank(9, 4); Fill(9, {4, 3, 2, 1}); x.MakeBankFromBankPortion(1, 9, 1, 3); }, 3,
         {3, 2, 1}, nullptr, 0, "", nullptr, [&] { EXPECT_EQ(BankBytes(9), (Bytes{4, 3, 2, 1})); }},
        {"shared memory", [&] { x.MapSharedMemToBank(shared.c_str(), 1, 100); }, 4096, Bytes(16, 0), nullptr, 0, shared,
         [&] {
             // A second, independent mapping of the name.
             HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, shared.c_str());
             // A second, separate view of the same name; 0xEE is returned when it cannot be
             // opened, so the comparison with 0xA7 fails visibly.
             const auto* v = h ? static_cast<const uint8_t*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0)) : nullptr;
             const uint8_t b = v ? v[2] : 0xEE;
             if (v) UnmapViewOfFile(v);
             if (h) CloseHandle(h);
             return b;
         },
         [&] {
             HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, shared.c_str());
             // After DELETE BANK the object is gone because no one maps the name any more.
             EXPECT_EQ(h, nullptr) << "nobody maps the name any more";
             if (h) CloseHandle(h);
         }},
        {"file, mapped", [&] { Make(Path("mapped"), ten); x.MapFileToBank(Path("mapped").c_str(), 1); }, 10, ten, nullptr, 0,
         Path("mapped"), [&] { return Contents(Path("mapped"))[2]; },
         [&] {
             // The write at offset 2 stays in the file after the bank is deleted.
             Bytes expected = ten;
             expected[2] = 0xA7;
             EXPECT_EQ(Contents(Path("mapped")), expected);
             EXPECT_TRUE(DeleteFileA(Path("mapped").c_str())) << "the handle is closed";
         }},
        {"file, mapped with a minimum", [&] { x.MapFileToBankMinimum(Path("grown").c_str(), 1, 1000); }, 1000, Bytes(16, 0),
         nullptr, 0, Path("grown"), [&] { return Contents(Path("grown"))[2]; },
         [&] {
             // A minimum of 1000 makes the new file 1000 bytes long, and the write through the
             // bank is in it.
             const Bytes file = Contents(Path("grown"));
             ASSERT_EQ(file.size(), 1000u);
             EXPECT_EQ(file[2], 0xA7);
             EXPECT_TRUE(DeleteFileA(Path("grown").c_str()));
         }},
        {"memblock view", [&] { MakeMemblock(4, ten); x.MapMemblockToBank(4, 1); }, 10, ten, [&] { return host.pointer(4); },
         4, "", [&] { return static_cast<uint8_t>(StandIn_MemblockByte(4, 2)); },
         [&] {
             // Deleting the view leaves the memblock and its bytes, both the one written and the
             // untouched last byte 19.
             EXPECT_EQ(host.exist(4), 1);
             EXPECT_EQ(StandIn_MemblockByte(4, 2), 0xA7u);
             EXPECT_EQ(StandIn_MemblockByte(4, 9), 19u);
         }},
        {"memory address", [&] { x.MapMemPtrToBank(memory.address(), 1, memory.size()); }, 24, Bytes(24, 0x5A),
         [&] { return memory.address(); }, 0, "", [&] { return memory.data()[2]; },
         [&] {
             // Only the written byte changed; byte 23, the last before the no-access page, still
             // holds 0x5A.
             EXPECT_EQ(memory.data()[2], 0xA7);
             EXPECT_EQ(memory.data()[23], 0x5A);
         }},
    };
    // Each case makes bank 1 fresh. Bank 9 and every memblock are removed at the end so the next
    // case's make does not find them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        ASSERT_EQ(Error(), "");
        ASSERT_EQ(x.BankExists(1), 1u);
        EXPECT_EQ(StateOf(1), State::InUse);
        EXPECT_EQ(x.BankSize(1), c.size);
        const Bytes bytes = BankBytes(1);
        ASSERT_GE(bytes.size(), c.start.size());
        // Only the first start.size() bytes are compared, which lets shared memory and the grown
        // file check a prefix of a larger bank.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.start.size()), c.start);
        if (c.address) {
            EXPECT_EQ(x.BankAddress(1), c.address());
        }
        EXPECT_EQ(x.BankMemblock(1), c.memblock);
        EXPECT_EQ(SharedNameOf(1), c.sharedName);
        // Writing 0xA7 at offset 2 and reading it through beneath shows whether the bank is a view
        // of that storage or a copy of it.
        x.WriteBankByte(1, 2, 0xA7);
        EXPECT_EQ(x.ReadBankByte(1, 2), 0xA7u);
        if (c.beneath) {
            EXPECT_EQ(c.beneath(), 0xA7);
        }
        EXPECT_EQ(Error(), "");
        x.DeleteBank(1);
        EXPECT_EQ(Error(), "");
        EXPECT_EQ(StateOf(1), State::Free);
        if (c.afterDelete) c.afterDelete();
        if (x.BankExists(9)) x.DeleteBank(9);
        StandIn_DeleteAllMemblocks();
    }
}

TEST_F(Banks, SharedMemoryBetweenBanks) {
    const std::string name = SharedName("pair");
    x.MapSharedMemToBank(name.c_str(), 1, 100);
    x.MapSharedMemToBank(name.c_str(), 2, 1);  // opens the object made for bank 1
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankSize(2), 4096u);
    // A stride of 97 touches 43 offsets, from 0 to 4074, spread over the page. Each offset's low
    // byte is written through bank 1 and read back through bank 2.
    for (uint32_t i = 0; i < 4096; i += 97) x.WriteBankByte(1, i, i & 0xFF);
    for (uint32_t i = 0; i < 4096; i += 97) EXPECT_EQ(x.ReadBankByte(2, i), i & 0xFF) << i;
    // The addresses differ because each bank maps its own view of one object.
    EXPECT_NE(x.BankAddress(1), x.BankAddress(2)) << "two views of one object";
    EXPECT_EQ(SharedNameOf(2), name);
    // An existing object keeps its size: a larger size asked for later changes nothing.
    x.MapSharedMemToBank(name.c_str(), 3, 100000);
    EXPECT_EQ(x.BankSize(3), 4096u);
    // Beyond one page, the size is whole pages.
    x.MapSharedMemToBank(SharedName("big").c_str(), 4, 10000);
    EXPECT_EQ(x.BankSize(4), 12288u);
    EXPECT_EQ(Error(), "");
}

TEST_F(Banks, MappedFileSizes) {
    // A smaller minimum leaves the file and its size alone.
    Make(Path("ten"), ten);
    // The minimum of 4 is below the file's 10 bytes, so the bank is 10 bytes and the file is
    // unchanged.
    x.MapFileToBankMinimum(Path("ten").c_str(), 1, 4);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankSize(1), 10u);
    x.DeleteBank(1);
    EXPECT_EQ(Contents(Path("ten")), ten);
    // A larger one grows it with zeros, keeping what was there.
    x.MapFileToBankMinimum(Path("ten").c_str(), 1, 16);
    EXPECT_EQ(x.BankSize(1), 16u);
    x.DeleteBank(1);
    Bytes grown = ten;
    grown.resize(16, 0);
    EXPECT_EQ(Contents(Path("ten")), grown);
    // A file another handle holds, with read and write sharing, maps as well.
    HANDLE other = CreateFileA(Path("ten").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    x.MapFileToBank(Path("ten").c_str(), 1);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankSize(1), 16u);
    x.DeleteBank(1);
    CloseHandle(other);
    // Two banks on one file share their bytes.
    x.MapFileToBank(Path("ten").c_str(), 1);
    x.MapFileToBank(Path("ten").c_str(), 2);
    // Offset 12 holds the file's last four bytes, 12..15. A dword written through one bank is read
    // through the other.
    x.WriteBankDword(1, 12, 0xCAFEF00D);
    EXPECT_EQ(x.ReadBankDword(2, 12), 0xCAFEF00Du);
    EXPECT_EQ(Error(), "");
}

// Every message of the failure tables, and the state each failure leaves the number in.
TEST_F(Banks, Failures) {
    // Holds every failure row, and for each one the state the number is left in.
    const std::string name = SharedName("failures");
    // An event holds the name, so mapping shared memory under it meets an object of another kind.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, SharedName("event").c_str());
    Make(Path("ten"), ten);
    Make(Path("empty"), {});
    Make(Path("held"), ten);
    // 780 characters, long enough that the plug-in refuses the name before the host translates it
    // (see the check in the loop).
    const std::string longName(780, 'n');
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string message;
        // The numbers 0 and 200000 show as Reserved because BankReserved answers 1 outside the
        // pool (Reservation), while 131072 is inside the pool and shows as Free.
        uint32_t number;  // the bank whose state is checked afterwards
        State after;
    } cases[] = {
        {"make on an existing bank", [&] { x.MakeBank(3, 1); }, "Bank 3 already exists", 3, State::InUse},
        {"map shared memory on an existing bank", [&] { x.MapSharedMemToBank(name.c_str(), 3, 100); }, "Bank 3 already exists",
         3, State::InUse},
        {"map onto an illegal number", [&] { x.MapSharedMemToBank(name.c_str(), 131072, 100); }, "Bank 131072 is illegal",
         131072, State::Free},
        {"copy of a missing bank", [&] { x.MakeBankFromBank(4, 9); }, "Bank 9 does not exist", 4, State::Free},
        {"copy into an illegal bank", [&] { x.MakeBankFromBank(0, 9); }, "Bank 0 is illegal", 0, State::Reserved},
        {"copy of an illegal bank", [&] { x.MakeBankFromBank(4, 131072); }, "Bank 131072 is illegal", 4, State::Free},
        {"copy onto an existing bank", [&] { x.MakeBankFromBank(3, 3); }, "Bank 3 already exists", 3, State::InUse},
        {"portion past the source bank", [&] { x.MakeBankFromBankPortion(4, 3, 6, 3); }, "Bank position outside range in bank 3",
         4, State::Free},
        {"portion that wraps", [&] { x.MakeBankFromBankPortion(4, 3, 4294967295u, 2); },
         "Bank position outside range in bank 3", 4, State::Free},
        {"size that cannot be had", [&] { x.MakeBank(1, 4294967295u); }, "Unknown exception occurred", 1, State::Free},
        {"empty file name to load", [&] { x.MakeBankFromFile(4, ""); }, "Cannot use empty filename for bank 4", 4, State::Free},
        {"null file name to load", [&] { x.MakeBankFromFilePortion(0, nullptr, 0, 1); }, "Cannot use empty filename for bank 0",
         0, State::Reserved},
        {"load into an illegal bank", [&] { x.MakeBankFromFile(131072, Path("ten").c_str()); }, "Bank 131072 is illegal",
         131072, State::Free},
        {"load onto an existing bank", [&] { x.MakeBankFromFile(3, Path("missing").c_str()); }, "Bank 3 already exists", 3,
         State::InUse},
        {"load of a missing file", [&] { x.MakeBankFromFile(4, Path("missing").c_str()); },
         "Unable to open file " + Path("missing") + " for bank 0", 4, State::Free},
        {"load of an empty file", [&] { x.MakeBankFromFile(4, Path("empty").c_str()); }, "Unable to create bank 0 with zero size",
         4, State::Free},
        {"load of a file held without sharing", [&] {
             // Share mode 0 refuses every other open, so the load cannot open the file.
             HANDLE h = CreateFileA(Path("held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             x.MakeBankFromFile(4, Path("held").c_str());
             CloseHandle(h);
         },
         "Unable to open file " + Path("held") + " for bank 0", 4, State::Free},
        {"load of a name too long to translate", [&] { x.MakeBankFromFile(4, longName.c_str()); },
         "Unable to open file " + longName + " for bank 0", 4, State::Free},
        {"load of a portion past the end", [&] { x.MakeBankFromFilePortion(4, Path("ten").c_str(), 8, 3); },
         "Range specified extends beyond the end of file " + Path("ten"), 4, State::Free},
        {"load of a portion that wraps", [&] { x.MakeBankFromFilePortion(4, Path("ten").c_str(), 1, 4294967295u); },
         "Range specified extends beyond the end of file " + Path("ten"), 4, State::Free},
        {"empty file name to map", [&] { x.MapFileToBank("", 4); }, "Cannot use empty filename for bank 4", 4, State::Free},
        {"null file name to map", [&] { x.MapFileToBankMinimum(nullptr, 4, 10); }, "Cannot use empty filename for bank 4", 4,
         State::Free},
        {"map of a file in a missing folder", [&] { x.MapFileToBank(Path("no folder\\file").c_str(), 4); },
         "Unable to open file " + Path("no folder\\file") + " for bank 4", 4, State::Free},
        {"map of a missing file without a minimum", [&] { x.MapFileToBank(Path("created").c_str(), 4); },
         "Unable to create bank 4 with zero size", 4, State::Free},
        {"map of a file held without write sharing", [&] {
             // This handle shares reading only; mapping needs write access and is refused.
             // FileTransfers shows that loading, which only reads, succeeds beside such a handle.
             HANDLE h = CreateFileA(Path("held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             x.MapFileToBank(Path("held").c_str(), 4);
             CloseHandle(h);
         },
         "Unable to open file " + Path("held") + " for bank 4", 4, State::Free},
        {"shared name of an event", [&] { x.MapSharedMemToBank(SharedName("event").c_str(), 4, 100); },
         "Name " + SharedName("event") + " already exists as a system object", 4, State::Free},
        {"new shared memory of size 0", [&] { x.MapSharedMemToBank(name.c_str(), 4, 0); },
         "An unhandled system error occurred (000000000087)", 4, State::Free},
        {"memblock copy, memblock flag clear", [&] {
             // The flag is cleared just for this case; the loop sets it again afterwards.
             StandIn_Core()->memblocksPresent = 0;
             x.MakeBankFromMemblock(4, 1);
         },
         "The Memblock plug-in is not available", 4, State::Free},
        {"memblock portion, flag clear", [&] {
             StandIn_Core()->memblocksPresent = 0;
             x.MakeBankFromMemblockPortion(4, 1, 0, 1);
         },
         "The Memblock plug-in is not available", 4, State::Free},
        {"memblock view, flag clear", [&] {
             StandIn_Core()->memblocksPresent = 0;
             x.MapMemblockToBank(1, 4);
         },
         "The Memblock plug-in is not available", 4, State::Free},
        {"memblock portion past its end", [&] { x.MakeBankFromMemblockPortion(4, 1, 9, 2); },
         "Range specified extends beyond the end of memblock 1", 4, State::Free},
        {"memblock view into an existing bank", [&] { x.MapMemblockToBank(1, 3); }, "Bank 3 already exists", 3, State::InUse},
        {"memblock view into an illegal bank", [&] { x.MapMemblockToBank(1, 0); }, "Bank 0 is illegal", 0, State::Reserved},
        {"memory into an illegal bank", [&] { x.MapMemPtrToBank(0x1000, 200000, 4); }, "Bank 200000 is illegal", 200000,
         State::Reserved},
        {"delete of a missing bank", [&] { x.DeleteBank(4); }, "Bank 4 does not exist", 4, State::Free},
    };
    // Each case starts with bank 3 holding 1..8 and memblock 1 holding ten, so each failure can be
    // checked for leaving the existing bank unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x.MakeBank(3, 8);
        Fill(3, {1, 2, 3, 4, 5, 6, 7, 8});
        MakeMemblock(1, ten);
        ASSERT_EQ(Error(), "");
        const uint32_t address = x.BankAddress(3);
        // The translation count before the case, used only by the long-name case.
        const int translated = StandIn_TranslatedNames();
        c.run();
        EXPECT_EQ(Error(), Message(c.message));
        EXPECT_EQ(StateOf(c.number), c.after) << "bank " << c.number << " is " << Name(StateOf(c.number));
        EXPECT_EQ(x.BankAddress(3), address) << "the existing bank stays as it was";
        EXPECT_EQ(BankBytes(3), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        // Loading messages name bank 0 whatever number was given. This check shows that nothing is
        // left under 0 afterwards.
        EXPECT_EQ(x.BankExists(0), 0u) << "the scratch record is empty again";
        if (std::strstr(c.what, "too long")) {
            EXPECT_EQ(StandIn_TranslatedNames(), translated) << "refused before the translation";
        }
        x.DeleteBank(3);
        StandIn_Core()->memblocksPresent = 1;
        StandIn_DeleteAllMemblocks();
        // Clears the host's error code as well, for cases such as the memblock ones that leave
        // one.
        StandIn_ClearError();
    }
    // The event is closed only after the loop because its name must stay taken for the
    // system-object case.
    CloseHandle(event);
    // What the failures left on disk: a missing file to load is not created, one to map is.
    EXPECT_FALSE(FileExists(Path("missing")));
    EXPECT_EQ(Contents(Path("held")), ten);
    EXPECT_TRUE(FileExists(Path("created")));
    EXPECT_EQ(Contents(Path("created")), Bytes());
}

// The three failures that leave the number reserved without a bank, and the bare host
// errors of the memblock module.
TEST_F(Banks, HostMemblockErrors) {
    // The host cannot measure the memblock: its own error, the number taken.
    x.MakeBankFromMemblock(5, 42);
    // A memblock that does not exist leaves the host's own error code instead of a plug-in
    // message, and number 5 stays reserved.
    EXPECT_EQ(StandIn_ErrorCode(), StandIn::MemblockMissing);
    StandIn_ClearError();
    EXPECT_EQ(StateOf(5), State::Reserved);
    x.MakeBankFromMemblockPortion(6, 42, 0, 1);
    EXPECT_EQ(StandIn_ErrorCode(), StandIn::MemblockMissing);
    StandIn_ClearError();
    EXPECT_EQ(StateOf(6), State::Reserved);
    // The host gives no address for the memblock: no bank, the number taken.
    MakeMemblock(2, ten);
    // From here the host returns a null pointer for memblock 2, until the call with 0 below undoes
    // it.
    StandIn_SetNullMemblockPtr(2);
    x.MapMemblockToBank(2, 7);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(StateOf(7), State::Reserved);
    // Copying from a memblock without an address is an unknown failure, and makes nothing.
    x.MakeBankFromMemblock(8, 2);
    EXPECT_EQ(Error(), Message("Unknown exception occurred"));
    EXPECT_EQ(StateOf(8), State::Free);
    StandIn_SetNullMemblockPtr(0);
    // A null address given to MAP MEMORY TO BANK.
    x.MapMemPtrToBank(0, 9, 100);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(StateOf(9), State::Reserved);
    // A memblock that does not exist: 5103 for the host to explain, nothing of ours.
    const int sizeCalls = StandIn_MemblockCalls(StandIn::GetMemblockSizeCalls);
    x.MapMemblockToBank(42, 10);
    EXPECT_EQ(StandIn_ErrorCode(), 5103);
    EXPECT_EQ(StandIn_MemblockCalls(StandIn::GetMemblockSizeCalls), sizeCalls) << "stopped at MemblockExist";
    StandIn_ClearError();
    EXPECT_EQ(StateOf(10), State::Free);
    // The host refuses a memblock that exists already; its bytes stay as they were.
    x.MakeBank(11, 4);
    Fill(11, {9, 9, 9, 9});
    // The host refuses memblock 2 because it already exists; both the whole and the portion form
    // leave its ten bytes as they were.
    x.MakeMemblockFromBank(2, 11);
    EXPECT_EQ(StandIn_ErrorCode(), StandIn::MemblockExists);
    StandIn_ClearError();
    EXPECT_EQ(MemblockBytes(2), ten);
    x.MakeMemblockFromBankPortion(2, 11, 0, 2);
    EXPECT_EQ(StandIn_ErrorCode(), StandIn::MemblockExists);
    StandIn_ClearError();
    EXPECT_EQ(MemblockBytes(2), ten);
    // The four host functions are bound once, by their decorated names.
    EXPECT_GT(StandIn_MemblockCalls(StandIn::MemblockExistCalls), 0);
    EXPECT_GT(StandIn_MemblockCalls(StandIn::MakeMemblockCalls), 0);
}

// In a process of its own, where nothing has been reported yet: the user sees the host's
// text for 5103 and nothing of the plug-in's.
TEST_F(Banks, MissingMemblockShowsTheHostsOwnText) {
    // Runs this same program as a child with --child=missing-memblock (see ChildMain), so nothing
    // reported earlier in this process can mix into the output.
    std::string output;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    EXPECT_EQ(StandIn::RunProgram(std::string("\"") + path + "\" --child=missing-memblock", output), 0);
    // The output has only the host's text for 5103, with no plug-in message alongside it.
    EXPECT_EQ(output, "error 5103\n[MessageBox] Error: Runtime Error 5103 - Memblock does not exist at line 1\n");
}

// Writes each type through its export and checks both the raw bytes and the reads back.
TEST_F(Banks, TypedValues) {
    x.MakeBank(1, 8);
    struct Case {
        const char* what;
        std::function<void()> write;
        Bytes bytes;
        std::function<bool()> readsBack;
    } cases[] = {
        {"boolean 5", [&] { x.WriteBankBoolean(1, 0, 5); }, {1, 0, 0, 0, 0, 0, 0, 0},
         [&] { return x.ReadBankBoolean(1, 0) == 1 && x.ReadBankByte(1, 0) == 1; }},
        {"byte 6 read as a boolean", [&] { x.WriteBankByte(1, 0, 6); }, {6, 0, 0, 0, 0, 0, 0, 0},
         [&] { return x.ReadBankBoolean(1, 0) == 1 && x.ReadBankBoolean(1, 1) == 0; }},
        {"byte 300", [&] { x.WriteBankByte(1, 7, 300); }, {0, 0, 0, 0, 0, 0, 0, 44}, [&] { return x.ReadBankByte(1, 7) == 44; }},
        {"word 70000", [&] { x.WriteBankWord(1, 1, 70000); }, {0, 0x70, 0x11, 0, 0, 0, 0, 0},
         [&] { return x.ReadBankWord(1, 1) == 4464 && x.ReadBankByte(1, 1) == 112; }},
        {"integer -1", [&] { reinterpret_cast<void (*)(uint32_t, uint32_t, int32_t)>(x.WriteBankDword)(1, 4, -1); },
         {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         [&] {
             // The same four 0xFF bytes read as 4294967295 unsigned and as -1 through a signed
             // signature.
             return x.ReadBankDword(1, 4) == 4294967295u &&
                    reinterpret_cast<int32_t (*)(uint32_t, uint32_t)>(x.ReadBankDword)(1, 4) == -1;
         }},
        {"float 1.5", [&] { x.WriteBankFloat(1, 3, 1.5f); }, Bytes{0, 0, 0} + BytesOf(1.5f) + Bytes{0},
         [&] { return x.ReadBankDword(1, 3) == 1069547520u && x.ReadBankFloat(1, 3) == 0x3FC00000u; }},
        {"double integer", [&] { x.WriteBankDoubleInteger(1, 0, -2); }, Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [&] { return x.ReadBankDoubleInteger(1, 0) == -2; }},
        {"double float", [&] { x.WriteBankDoubleFloat(1, 0, -0.1); }, BytesOf(-0.1),
         [&] { return x.ReadBankDoubleFloat(1, 0) == -0.1; }},
        {"dword, unaligned", [&] { x.WriteBankDword(1, 1, 0x04030201); }, {0, 1, 2, 3, 4, 0, 0, 0},
         [&] { return x.ReadBankDword(1, 1) == 0x04030201u && x.ReadBankWord(1, 3) == 0x0403; }},
    };
    // Each case starts from a zeroed bank, so its byte table shows only what that write changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x.BankZero1(1);
        c.write();
        EXPECT_EQ(BankBytes(1), c.bytes);
        EXPECT_TRUE(c.readsBack());
        EXPECT_EQ(Error(), "");
    }
    // A signalling NaN keeps its bits: the double never passes the floating-point unit.
    const uint64_t nan = 0x7FF0000000000001ull;
    double d;
    std::memcpy(&d, &nan, sizeof d);
    // Called through a uint64_t signature, so the caller passes the eight bytes as an integer and
    // never loads them onto the FPU.
    reinterpret_cast<void (*)(uint32_t, uint32_t, uint64_t)>(x.WriteBankDoubleFloat)(1, 0, nan);
    EXPECT_EQ(x.ReadBankDoubleInteger(1, 0), static_cast<int64_t>(nan));
    // The float and dword forms are one routine under two names.
    EXPECT_EQ(GetProcAddress(Plugin(), "WriteBankFloat"), GetProcAddress(Plugin(), "WriteBankDword"));
    EXPECT_EQ(GetProcAddress(Plugin(), "ReadBankFloat"), GetProcAddress(Plugin(), "ReadBankDword"));
}

// Every type at the last position it fits and one past it, in a bank of 8 bytes.
TEST_F(Banks, TypedRanges) {
    // Uses one 8-byte bank for every type.
    x.MakeBank(1, 8);
    struct Type {
        const char* what;
        uint32_t width;
        std::function<void(uint32_t)> write;
        std::function<bool(uint32_t)> readsZero;
    } types[] = {
        {"boolean", 1, [&](uint32_t p) { x.WriteBankBoolean(1, p, 1); }, [&](uint32_t p) { return x.ReadBankBoolean(1, p) == 0; }},
        {"byte", 1, [&](uint32_t p) { x.WriteBankByte(1, p, 0xFF); }, [&](uint32_t p) { return x.ReadBankByte(1, p) == 0; }},
        {"word", 2, [&](uint32_t p) { x.WriteBankWord(1, p, 0xFFFF); }, [&](uint32_t p) { return x.ReadBankWord(1, p) == 0; }},
        {"dword", 4, [&](uint32_t p) { x.WriteBankDword(1, p, 0xFFFFFFFF); },
         [&](uint32_t p) { return x.ReadBankDword(1, p) == 0; }},
        {"float", 4, [&](uint32_t p) { x.WriteBankFloat(1, p, -1.0f); }, [&](uint32_t p) { return x.ReadBankFloat(1, p) == 0; }},
        {"double integer", 8, [&](uint32_t p) { x.WriteBankDoubleInteger(1, p, -1); },
         [&](uint32_t p) { return x.ReadBankDoubleInteger(1, p) == 0; }},
        {"double float", 8, [&](uint32_t p) { x.WriteBankDoubleFloat(1, p, -1.0); },
         [&](uint32_t p) { return x.ReadBankDoubleFloat(1, p) == 0.0; }},
    };
    const std::string outside = Message("Bank position outside range in bank 1");
    for (const Type& t : types) {
        SCOPED_TRACE(t.what);
        x.BankZero1(1);
        // The last position at which the value fits, for example 4 for a dword.
        const uint32_t last = 8 - t.width;
        EXPECT_TRUE(t.readsZero(last));
        t.write(last);
        EXPECT_EQ(Error(), "");
        EXPECT_FALSE(t.readsZero(last));
        x.BankZero1(1);
        // The positions just past the end, at the end and at 0xFFFFFFFF, plus the one where
        // position + width wraps to exactly 0 (for a dword, 0xFFFFFFFC + 4).
        for (uint32_t past : {last + 1, 8u, 4294967295u, 4294967295u - t.width + 1}) {
            SCOPED_TRACE(past);
            t.write(past);
            EXPECT_EQ(Error(), outside);
            // A refused read also returns 0 and raises the same message.
            EXPECT_TRUE(t.readsZero(past));
            EXPECT_EQ(Error(), outside);
            // None of the refused writes changed any byte.
            EXPECT_EQ(BankBytes(1), Bytes(8, 0)) << "nothing written";
        }
    }
}

// Results where the host reads them: F as bits in EAX, R in EDX:EAX, O in ST0 alone, and
// an empty x87 stack after everything else, on success and on failure.
TEST_F(Banks, ResultRegisters) {
    x.MakeBank(1, 16);
    x.WriteBankDoubleFloat(1, 0, 2.75);
    x.WriteBankDoubleInteger(1, 8, 0x1122334455667788LL);
    // The x87 stack must start empty, or the later checks could not tell what the reads left.
    ASSERT_EQ(FpuTags(), 0xFFFF);
    double sum = 0;
    // Each iteration adds 2.75, then 0 from illegal bank 0, then 0 from position 9, where an
    // 8-byte value would need 17 bytes of 16. That gives 20 × 2.75 = 55, successes and failures
    // alike.
    for (int i = 0; i < 20; ++i) sum += x.ReadBankDoubleFloat(1, 0) + x.ReadBankDoubleFloat(0, 0) + x.ReadBankDoubleFloat(1, 9);
    EXPECT_EQ(sum, 55.0);
    EXPECT_EQ(FpuTags(), 0xFFFF) << "each read leaves one value only, which the caller took";
    // Clears the errors the failing reads left.
    StandIn_ClearError();
    EXPECT_EQ(x.ReadBankDoubleInteger(1, 8), 0x1122334455667788LL);
    EXPECT_EQ(x.ReadBankDoubleInteger(1, 9), 0);
    EXPECT_EQ(x.ReadBankFloat(1, 0), 0u);
    x.WriteBankFloat(1, 4, 0.1f);
    EXPECT_EQ(x.ReadBankFloat(1, 4), 0x3DCCCCCDu);
    // Calls that mostly fail: the illegal bank, the word at 15 (two bytes past 16), and the copy
    // to position 13 (13 + 4 = 17). They show that the non-floating exports leave the stack empty
    // on both paths.
    x.ReadBankDword(131072, 0);
    x.WriteBankWord(1, 15, 1);
    char* s = x.ReadBankStringSize(nullptr, 1, 0, 4);
    StandIn_Core()->createDeleteString(&s, 0);
    x.BankSearch2(1, "x");
    x.CopyBankData(1, 0, 4, 1, 13);
    x.MakeMemblockFromBank(1, 1);
    EXPECT_EQ(FpuTags(), 0xFFFF);
    StandIn_ClearError();
}

TEST_F(Banks, StringFields) {
    x.MakeBank(1, 8);
    struct Case {
        const char* value;
        uint32_t position, size;
        // "abc" in a field of 5 is padded with zeros, while "abcdef" in a field of 3 is cut with
        // no zero at all.
        Bytes bytes;  // the bank afterwards, which starts as 0xEE everywhere
        std::vector<std::pair<uint32_t, std::string>> reads;  // size read at `position` -> text
    } cases[] = {
        {"abc", 0, 5, {97, 98, 99, 0, 0, 0xEE, 0xEE, 0xEE}, {{5, "abc"}, {2, "ab"}, {0, ""}}},
        {"abcdef", 0, 3, {97, 98, 99, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, {{3, "abc"}, {2, "ab"}}},
        {"", 2, 4, {0xEE, 0xEE, 0, 0, 0, 0, 0xEE, 0xEE}, {{4, ""}}},
        {nullptr, 6, 2, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0}, {{2, ""}}},
        {"xyz", 5, 3, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 120, 121, 122}, {{3, "xyz"}, {1, "x"}}},
        {"zero", 8, 0, Bytes(8, 0xEE), {{0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "null");
        // Every byte is set to 0xEE first, so the expected bytes show exactly which ones the write
        // touched.
        for (uint32_t i = 0; i < 8; ++i) x.WriteBankByte(1, i, 0xEE);
        x.WriteBankStringSize(1, c.position, c.value, c.size);
        EXPECT_EQ(Error(), "");
        EXPECT_EQ(BankBytes(1), c.bytes);
        // Reading fewer bytes than the field gives a prefix, for example 2 of "abc" gives "ab".
        for (const auto& read : c.reads) EXPECT_EQ(StringField(1, c.position, read.first), read.second) << read.first;
    }
    // A field running to the end of the bank without a zero stops there.
    x.WriteBankStringSize(1, 0, "12345678", 8);
    EXPECT_EQ(StringField(1, 0, 8), "12345678");
    EXPECT_EQ(StringField(1, 4, 4), "5678");
    // Out of range, or no bank: nothing written, no string; the old string is freed first.
    const std::string outside = Message("Bank position outside range in bank 1");
    // 6 + 3 = 9 is past the 8-byte bank.
    x.WriteBankStringSize(1, 6, "ab", 3);
    EXPECT_EQ(Error(), outside);
    x.WriteBankStringSize(1, 4294967295u, "ab", 2);
    EXPECT_EQ(Error(), outside);
    // 7 + 2 = 9 is also past it, so the read returns no string.
    EXPECT_EQ(StringField(1, 7, 2), "<null>");
    EXPECT_EQ(Error(), outside);
    EXPECT_EQ(BankBytes(1), Text("12345678"));
    char* old = x.ReadBankStringSize(nullptr, 1, 0, 3);
    ASSERT_NE(old, nullptr);
    // The old string is passed in and the read fails on missing bank 2.
    EXPECT_EQ(x.ReadBankStringSize(old, 2, 0, 1), nullptr);
    EXPECT_EQ(Error(), Message("Bank 2 does not exist"));
    EXPECT_EQ(StandIn_IsLiveString(old), 0) << "freed although the read failed";
    EXPECT_EQ(x.ReadBankStringSize(nullptr, 0, 0, 1), nullptr);
    EXPECT_EQ(Error(), Message("Bank 0 is illegal"));
    x.WriteBankStringSize(131072, 0, "a", 1);
    EXPECT_EQ(Error(), Message("Bank 131072 is illegal"));
}

// Copies within one bank and between banks of different kinds, then checks the order of the
// failure messages.
TEST_F(Banks, Copies) {
    struct Case {
        const char* what;
        uint32_t sourcePosition, size, targetBank, targetPosition;
        Bytes bank1, bank2;  // afterwards; bank 1 starts as 1..8, bank 2 as eight zeros
    } cases[] = {
        {"right by one, overlapping", 0, 4, 1, 1, {1, 1, 2, 3, 4, 6, 7, 8}, Bytes(8, 0)},
        {"left by one, overlapping", 1, 4, 1, 0, {2, 3, 4, 5, 5, 6, 7, 8}, Bytes(8, 0)},
        {"onto itself", 2, 6, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}, Bytes(8, 0)},
        {"to another bank, to its end", 0, 3, 2, 5, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 1, 2, 3}},
        {"nothing", 8, 0, 2, 8, {1, 2, 3, 4, 5, 6, 7, 8}, Bytes(8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x.MakeBank(1, 8);
        x.MakeBank(2, 8);
        Fill(1, {1, 2, 3, 4, 5, 6, 7, 8});
        x.CopyBankData(1, c.sourcePosition, c.size, c.targetBank, c.targetPosition);
        EXPECT_EQ(Error(), "");
        EXPECT_EQ(BankBytes(1), c.bank1);
        EXPECT_EQ(BankBytes(2), c.bank2);
        x.DeleteBank(1);
        x.DeleteBank(2);
    }
    // Between kinds: a memblock view into shared memory and back into a heap bank.
    const Bytes bytes{5, 4, 3, 2, 1};
    MakeMemblock(1, bytes);
    x.MapMemblockToBank(1, 1);
    x.MapSharedMemToBank(SharedName("copy").c_str(), 2, 100);
    x.MakeBank(3, 5);
    // Memblock view to the last five bytes of the 4096-byte shared page (4091 + 5 = 4096), then
    // back into a heap bank.
    x.CopyBankData(1, 0, 5, 2, 4091);
    x.CopyBankData(2, 4091, 5, 3, 0);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(BankBytes(3), bytes);
    // The checks in order: legal source, legal target, existing source, existing target,
    // then the ranges.
    struct Failure {
        uint32_t source, sourcePosition, size, target, targetPosition;
        const char* message;
    } failures[] = {
        {0, 0, 1, 131072, 0, "Bank 0 is illegal"},
        {9, 0, 1, 131072, 0, "Bank 131072 is illegal"},
        {9, 0, 1, 8, 0, "Bank 9 does not exist"},
        {3, 0, 1, 8, 0, "Bank 8 does not exist"},
        {3, 1, 5, 2, 9999, "Bank position outside range in bank 3"},
        {3, 0, 5, 2, 4092, "Bank position outside range in bank 2"},
        {3, 0, 4294967295u, 3, 0, "Bank position outside range in bank 3"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.message);
        x.CopyBankData(f.source, f.sourcePosition, f.size, f.target, f.targetPosition);
        EXPECT_EQ(Error(), Message(f.message));
    }
    // None of the refused copies touched bank 3.
    EXPECT_EQ(BankBytes(3), bytes);
}

TEST_F(Banks, Search) {
    x.MakeBank(1, 6);
    // Writes six characters into a six-byte field, so the bank holds "abcabc" with no zero.
    x.WriteBankStringSize(1, 0, "abcabc", 6);
    x.MakeBank(2, 0);
    struct Case {
        int32_t bank;
        const char* pattern;
        int form;  // the number of arguments
        int32_t start, size;
        int32_t found;
        const char* message;  // "" for none
    } cases[] = {
        {1, "b", 2, 0, 0, 1, ""},
        {1, "b", 3, 2, 0, 4, ""},
        {1, "b", 4, 2, 2, -1, ""},
        {1, "ca", 4, 2, 2, 2, ""},
        {1, "bc", 4, 3, 3, 4, ""},
        {1, "", 2, 0, 0, -1, ""},
        {1, nullptr, 3, 0, 0, -1, ""},
        {1, "abcabc", 2, 0, 0, 0, ""},
        {1, "abcabca", 2, 0, 0, -1, ""},
        {1, "B", 2, 0, 0, -1, ""},
        {1, "c", 4, 5, 1, 5, ""},
        {1, "c", 4, 6, 0, -1, ""},
        {1, "a", 3, 5, 0, -1, ""},
        {1, "a", 3, 6, 0, -1, "Bank position outside range in bank 1"},
        {1, "a", 4, 5, 2, -1, "Bank position outside range in bank 1"},
        {1, "a", 4, 2, -1, -1, "Bank position outside range in bank 1"},
        {1, "a", 3, -1, 0, -1, "Bank position outside range in bank 1"},
        {2, "a", 2, 0, 0, -1, ""},
        {2, "a", 3, 0, 0, -1, "Bank position outside range in bank 2"},
        {3, "a", 2, 0, 0, -1, "Bank 3 does not exist"},
        {-1, "a", 4, 0, 0, -1, "Bank -1 is illegal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bank) + " " + (c.pattern ? c.pattern : "null") + " " + std::to_string(c.form) + " " +
                     std::to_string(c.start) + " " + std::to_string(c.size));
        // Picks the export by the number of arguments in the row.
        const int32_t found = c.form == 2   ? x.BankSearch2(c.bank, c.pattern)
                              : c.form == 3 ? x.BankSearch3(c.bank, c.pattern, c.start)
                                            : x.BankSearch4(c.bank, c.pattern, c.start, c.size);
        EXPECT_EQ(found, c.found);
        // An empty message in the row means no error is expected.
        EXPECT_EQ(Error(), *c.message ? Message(c.message) : "");
    }
}

TEST_F(Banks, Zeroing) {
    struct Case {
        int form;
        uint32_t start, size;
        Bytes after;
        const char* message;
    } cases[] = {
        {1, 0, 0, Bytes(6, 0), ""},
        {3, 2, 3, {1, 2, 0, 0, 0, 6}, ""},
        {3, 4, 2, {1, 2, 3, 4, 0, 0}, ""},
        {3, 6, 0, {1, 2, 3, 4, 5, 6}, ""},
        {3, 0, 0, {1, 2, 3, 4, 5, 6}, ""},
        {3, 5, 2, {1, 2, 3, 4, 5, 6}, "Bank position outside range in bank 1"},
        {3, 1, 4294967295u, {1, 2, 3, 4, 5, 6}, "Bank position outside range in bank 1"},
    };
    x.MakeBank(1, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.size));
        // The bank is refilled with 1..6 before each case so the zeroed span shows.
        Fill(1, {1, 2, 3, 4, 5, 6});
        if (c.form == 1) x.BankZero1(1);
        else x.BankZero3(1, c.start, c.size);
        EXPECT_EQ(BankBytes(1), c.after);
        EXPECT_EQ(Error(), *c.message ? Message(c.message) : "");
    }
    // The missing and illegal messages for the zeroing forms.
    x.BankZero1(2);
    EXPECT_EQ(Error(), Message("Bank 2 does not exist"));
    x.BankZero3(0, 0, 0);
    EXPECT_EQ(Error(), Message("Bank 0 is illegal"));
}

// A bank on memory that ends at a no-access page: everything up to the last byte works,
// one byte more is refused before anything is touched.
TEST_F(Banks, RunsUpToANoAccessPage) {
    // 32 bytes of dots whose last byte sits just before the no-access page.
    FencedBuffer memory(32);
    std::memset(memory.data(), '.', 32);
    // "xab" occupies 29..31, so 'b' is the very last byte.
    std::memcpy(memory.data() + 29, "xab", 3);
    x.MapMemPtrToBank(memory.address(), 1, 32);
    x.MakeBank(2, 64);
    const std::string outside = Message("Bank position outside range in bank 1");
    struct Case {
        const char* what;
        std::function<bool()> run;  // true when the result is right
        bool fails;
    } cases[] = {
        {"byte at the end", [&] { return x.ReadBankByte(1, 31) == 'b'; }, false},
        {"byte past the end", [&] { return x.ReadBankByte(1, 32) == 0; }, true},
        {"double at the end", [&] { x.WriteBankDoubleInteger(1, 24, 0x62617878); return x.ReadBankDoubleInteger(1, 24) == 0x62617878; }, false},
        {"double one past", [&] { x.WriteBankDoubleInteger(1, 25, 0); return x.ReadBankDoubleFloat(1, 25) == 0; }, true},
        {"search ending at the end", [&] {
             // Restores the dots and "xab" that the double write replaced.
             std::memset(memory.data(), '.', 29);
             std::memcpy(memory.data() + 29, "xab", 3);
             return x.BankSearch2(1, "ab") == 30;
         }, false},
        {"search for a pattern straddling the end", [&] { return x.BankSearch2(1, "abc") == -1; }, false},
        {"search of the last byte", [&] { return x.BankSearch4(1, "b", 31, 1) == 31; }, false},
        {"search one past", [&] { return x.BankSearch4(1, "b", 31, 2) == -1; }, true},
        {"string field at the end", [&] { x.WriteBankStringSize(1, 28, "zzzz", 4); return StringField(1, 29, 3) == "zzz"; }, false},
        {"string field one past", [&] { return StringField(1, 29, 4) == "<null>"; }, true},
        {"copy into the end", [&] { x.CopyBankData(2, 0, 4, 1, 28); return x.ReadBankDword(1, 28) == 0; }, false},
        {"copy out of the end", [&] { x.WriteBankByte(1, 31, 7); x.CopyBankData(1, 28, 4, 2, 60); return x.ReadBankByte(2, 63) == 7; }, false},
        {"copy one past", [&] { x.CopyBankData(1, 29, 4, 2, 0); return true; }, true},
        {"zero the end", [&] { x.BankZero3(1, 31, 1); return memory.data()[31] == 0; }, false},
        {"zero one past", [&] { x.BankZero3(1, 31, 2); return true; }, true},
        {"zero all", [&] { x.BankZero1(1); return memory.data()[0] == 0 && memory.data()[31] == 0; }, false},
    };
    // Each case is checked both for the right result and for the message it should or should not
    // leave.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.run());
        EXPECT_EQ(Error(), c.fails ? outside : "");
    }
    // A guarded run over an address that faults ends in the frame's message, not a crash.
    x.MapMemPtrToBank(memory.address() + 32, 3, 16);
    x.BankZero1(3);
    EXPECT_EQ(Error(), Message("Unknown exception occurred"));
    EXPECT_EQ(x.BankSearch2(3, "a"), -1);
    EXPECT_EQ(Error(), Message("Unknown exception occurred"));
    // The live-string count before the faulting read, so its half-made string can be seen to be
    // released.
    const int strings = StandIn_LiveStrings();
    EXPECT_EQ(StringField(3, 0, 4), "<null>");
    EXPECT_EQ(Error(), Message("Unknown exception occurred"));
    EXPECT_EQ(StandIn_LiveStrings(), strings) << "the string being filled is released";
    x.MakeBankFromBank(4, 3);
    EXPECT_EQ(Error(), Message("Unknown exception occurred"));
    EXPECT_EQ(StateOf(4), State::Free) << "the copy that faulted made no bank";
    // Transfers out of it: the fault is reported, and what was being made is released.
    x.MakeFileFromBank(Path("from fault").c_str(), 3);
    EXPECT_EQ(Error(), Message("Unknown exception occurred"));
    EXPECT_EQ(x.BankExists(0), 0u) << "the temporary mapping is gone";
    EXPECT_TRUE(DeleteFileA(Path("from fault").c_str())) << "its handle is closed";
    x.MakeMemblockFromBank(9, 3);
    EXPECT_EQ(Error(), Message("Unknown exception occurred"));
    // A string field too large for any host string.
    x.MapMemPtrToBank(memory.address(), 5, 4294967295u);
    EXPECT_EQ(StringField(5, 0, 4294967295u), "<null>");
    EXPECT_EQ(Error(), Message("Unknown exception occurred"));
}

TEST_F(Banks, MemblockTransfers) {
    x.MakeBank(1, 10);
    Fill(1, ten);
    x.MakeMemblockFromBank(5, 1);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(MemblockBytes(5), ten);
    // 6 + 4 = 10 exactly fits the ten-byte bank, while 6 + 5 below goes one past it.
    x.MakeMemblockFromBankPortion(6, 1, 6, 4);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(MemblockBytes(6), (Bytes{16, 17, 18, 19}));
    x.MakeMemblockFromBankPortion(7, 1, 6, 5);
    EXPECT_EQ(Error(), Message("Bank position outside range in bank 1"));
    EXPECT_EQ(host.exist(7), 0) << "no memblock made";
    x.MakeMemblockFromBankPortion(7, 1, 4294967295u, 2);
    EXPECT_EQ(Error(), Message("Bank position outside range in bank 1"));
    EXPECT_EQ(BankBytes(1), ten) << "the bank stays as it was";
    // The checks and their order: whole form legal, flag, exists; portion legal, exists, flag.
    StandIn_Core()->memblocksPresent = 0;
    struct Case {
        std::function<void()> run;
        const char* message;
    } cases[] = {
        {[&] { x.MakeMemblockFromBank(8, 0); }, "Bank 0 is illegal"},
        {[&] { x.MakeMemblockFromBank(8, 2); }, "The Memblock plug-in is not available"},
        {[&] { x.MakeMemblockFromBankPortion(8, 131072, 0, 1); }, "Bank 131072 is illegal"},
        {[&] { x.MakeMemblockFromBankPortion(8, 2, 0, 1); }, "Bank 2 does not exist"},
        {[&] { x.MakeMemblockFromBankPortion(8, 1, 0, 1); }, "The Memblock plug-in is not available"},
        {[&] { x.MakeBankFromMemblock(0, 1); }, "Bank 0 is illegal"},
        {[&] { x.MakeBankFromMemblock(1, 1); }, "Bank 1 already exists"},
        {[&] { x.MapMemblockToBank(1, 131072); }, "Bank 131072 is illegal"},
        {[&] { x.MapMemblockToBank(5, 1); }, "The Memblock plug-in is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        c.run();
        EXPECT_EQ(Error(), Message(c.message));
    }
    // Once the flag is back, the same call reaches the existence check.
    StandIn_Core()->memblocksPresent = 1;
    x.MakeMemblockFromBank(8, 2);
    EXPECT_EQ(Error(), Message("Bank 2 does not exist"));
    EXPECT_EQ(host.exist(8), 0);
}

TEST_F(Banks, FileTransfers) {
    // A new file gets exactly the bank's bytes, and its handle is closed.
    x.MakeBank(1, 10);
    Fill(1, ten);
    x.MakeFileFromBank(Path("out").c_str(), 1);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Contents(Path("out")), ten);
    EXPECT_TRUE(DeleteFileA(Path("out").c_str()));
    // An existing file is left as it is, also one that another handle holds.
    Make(Path("existing"), {1, 2, 3});
    // Another handle with full sharing holds the file. The plug-in still refuses it as existing
    // instead of writing over it.
    HANDLE held = CreateFileA(Path("existing").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                              FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    x.MakeFileFromBank(Path("existing").c_str(), 1);
    EXPECT_EQ(Error(), Message("File " + Path("existing") + " already exists"));
    CloseHandle(held);
    x.MakeFileFromBank(Path("existing").c_str(), 1);
    EXPECT_EQ(Error(), Message("File " + Path("existing") + " already exists"));
    EXPECT_EQ(Contents(Path("existing")), (Bytes{1, 2, 3}));
    // The checks in order: file name, legal, existing file, then the bank.
    struct Case {
        const char* name;
        uint32_t bank;
        std::string message;
    } cases[] = {
        {"", 0, "Cannot use empty filename for bank 0"},
        {nullptr, 5, "Cannot use empty filename for bank 5"},
        {"existing", 0, "Bank 0 is illegal"},
        {"existing", 5, "File " + Path("existing") + " already exists"},
        {"new", 5, "Bank 5 does not exist"},
        {"no folder\\new", 1, "Unable to open file " + Path("no folder\\new") + " for bank 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // An empty or null name is passed as it is, and any other name goes under the test folder.
        const std::string name = c.name && *c.name ? Path(c.name) : "";
        x.MakeFileFromBank(c.name ? name.c_str() : nullptr, c.bank);
        EXPECT_EQ(Error(), Message(c.message));
    }
    EXPECT_FALSE(FileExists(Path("new"))) << "no file for a bank that does not exist";
    // An empty bank leaves an empty file.
    x.MakeBank(2, 0);
    x.MakeFileFromBank(Path("empty").c_str(), 2);
    EXPECT_EQ(Error(), Message("Unable to create bank 0 with zero size"));
    EXPECT_TRUE(FileExists(Path("empty")));
    EXPECT_EQ(Contents(Path("empty")), Bytes());
    EXPECT_EQ(x.BankExists(0), 0u);
    // Loading reads only: a read-only file loads, a file being written (sharing reads) too.
    Make(Path("read-only"), ten);
    SetFileAttributesA(Path("read-only").c_str(), FILE_ATTRIBUTE_READONLY);
    x.MakeBankFromFile(4, Path("read-only").c_str());
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(BankBytes(4), ten);
    SetFileAttributesA(Path("read-only").c_str(), FILE_ATTRIBUTE_NORMAL);
    // A writer that shares reading; loading only reads, so the portion 9..9 still loads the single
    // byte 19.
    HANDLE writer = CreateFileA(Path("read-only").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    x.MakeBankFromFilePortion(5, Path("read-only").c_str(), 9, 1);
    CloseHandle(writer);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(BankBytes(5), Bytes{19});
    // Of a mapped-file bank, through the file: a copy of the bytes.
    x.MapFileToBank(Path("existing").c_str(), 3);
    x.MakeFileFromBank(Path("copy").c_str(), 3);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Contents(Path("copy")), (Bytes{1, 2, 3}));
}

// Only "MAKE BANK FROM FILE" passes its name through the host's translation, and opens
// the name the translation gives; the range message shows the name as received.
TEST_F(Banks, FileNameTranslation) {
    Make(Path("actual"), ten);
    const std::string requested = Path("requested");
    // From here every name the host translates becomes "actual".
    StandIn_SetFileNameRewrite(Path("actual").c_str());
    const int before = StandIn_TranslatedNames();
    x.MakeBankFromFile(1, requested.c_str());
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(StandIn_TranslatedNames(), before + 1);
    EXPECT_EQ(std::string(StandIn_LastTranslatedName()), requested);
    EXPECT_EQ(BankBytes(1), ten);
    // 9 + 2 = 11 exceeds the ten bytes. The message names the path as given, not the translated
    // one.
    x.MakeBankFromFilePortion(2, requested.c_str(), 9, 2);
    EXPECT_EQ(Error(), Message("Range specified extends beyond the end of file " + requested));
    // Offset 10 with size 0 is accepted and makes a bank of size 0.
    x.MakeBankFromFilePortion(2, requested.c_str(), 10, 0);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankSize(2), 0u);
    StandIn_SetFileNameRewrite(Path("gone").c_str());
    x.MakeBankFromFile(3, requested.c_str());
    EXPECT_EQ(Error(), Message("Unable to open file " + Path("gone") + " for bank 0"));
    // Four loads were each translated once, including the failed portion and the failed open of
    // "gone".
    EXPECT_EQ(StandIn_TranslatedNames(), before + 4);
    // Neither mapping a file nor making one translates: the names given are the files used.
    x.MapFileToBankMinimum(requested.c_str(), 4, 4);
    x.MakeFileFromBank(Path("made").c_str(), 1);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(StandIn_TranslatedNames(), before + 4);
    // Mapping used the name as given and created it with the minimum of 4 zero bytes.
    EXPECT_EQ(Contents(requested), Bytes(4, 0));
    EXPECT_EQ(Contents(Path("made")), ten);
    EXPECT_FALSE(FileExists(Path("gone")));
}

TEST_F(Banks, RenumberAndSwap) {
    x.MakeBank(3, 8);
    Fill(3, {3, 3, 3, 3, 3, 3, 3, 3});
    const uint32_t address = x.BankAddress(3);
    x.RenumberBank(3, 9);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankAddress(9), address);
    EXPECT_EQ(x.BankSize(9), 8u);
    EXPECT_EQ(StateOf(3), State::Free);
    EXPECT_EQ(StateOf(9), State::InUse);
    // A new bank 3, then the old one deleted under its new number: bank 3 stays whole.
    x.MakeBank(3, 4);
    Fill(3, {1, 2, 3, 4});
    x.DeleteBank(9);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankExists(3), 1u);
    EXPECT_EQ(BankBytes(3), (Bytes{1, 2, 3, 4}));
    // A reserved source goes back to the pool all the same.
    EXPECT_EQ(x.ReserveFreeBankRange(20, 1), 20);
    x.MakeBank(20, 1);
    x.RenumberBank(20, 21);
    EXPECT_EQ(StateOf(20), State::Free);
    // Renumbering keeps the kind: a mapped file is closed by DELETE BANK of its new number.
    Make(Path("file"), ten);
    x.MapFileToBank(Path("file").c_str(), 30);
    x.RenumberBank(30, 31);
    // The mapped file's name moves with the bank. Deleting under 31 closes the file, so it can be
    // deleted.
    EXPECT_EQ(SharedNameOf(31), Path("file"));
    x.DeleteBank(31);
    EXPECT_TRUE(DeleteFileA(Path("file").c_str()));
    // Renumber checks, in order: legal source, legal target, existing source, then a free target,
    // which includes renumbering a bank onto itself.
    struct Failure {
        uint32_t source, target;
        const char* message;
    } failures[] = {
        {0, 131072, "Bank 0 is illegal"},
        {40, 131072, "Bank 131072 is illegal"},
        {40, 3, "Bank 40 does not exist"},
        {3, 21, "Bank 21 already exists"},
        {3, 3, "Bank 3 already exists"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.message);
        x.RenumberBank(f.source, f.target);
        EXPECT_EQ(Error(), Message(f.message));
    }
    EXPECT_EQ(BankBytes(3), (Bytes{1, 2, 3, 4}));
    // Swap a heap bank with a file bank: contents, sizes and kinds change places.
    Make(Path("swap"), {7, 7});
    x.MakeBank(1, 5);
    Fill(1, {1, 1, 1, 1, 1});
    x.MapFileToBank(Path("swap").c_str(), 2);
    const uint32_t heap = x.BankAddress(1), view = x.BankAddress(2);
    x.SwapBanks(1, 2);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankAddress(1), view);
    EXPECT_EQ(x.BankAddress(2), heap);
    EXPECT_EQ(BankBytes(1), (Bytes{7, 7}));
    EXPECT_EQ(BankBytes(2), (Bytes{1, 1, 1, 1, 1}));
    EXPECT_EQ(SharedNameOf(1), Path("swap"));
    EXPECT_EQ(SharedNameOf(2), "");
    // After the swap, bank 1 is the file view, so this write reaches the file and deleting bank 1
    // closes it.
    x.WriteBankByte(1, 0, 8);
    x.DeleteBank(1);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Contents(Path("swap")), (Bytes{8, 7}));
    EXPECT_TRUE(DeleteFileA(Path("swap").c_str())) << "DELETE BANK 1 closed the file";
    EXPECT_EQ(BankBytes(2), (Bytes{1, 1, 1, 1, 1}));
    // With itself: nothing changes.
    x.SwapBanks(2, 2);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.BankAddress(2), heap);
    EXPECT_EQ(BankBytes(2), (Bytes{1, 1, 1, 1, 1}));
    x.DeleteBank(2);
    EXPECT_EQ(x.BankExists(2), 0u);
    const Failure swapFailures[] = {
        {0, 1, "Bank 0 is illegal"},
        {3, 4294967295u, "Bank -1 is illegal"},
        {1, 3, "Bank 1 does not exist"},
        {3, 2, "Bank 2 does not exist"},
    };
    for (const Failure& f : swapFailures) {
        SCOPED_TRACE(f.message);
        x.SwapBanks(f.source, f.target);
        EXPECT_EQ(Error(), Message(f.message));
    }
}

TEST_F(Banks, Queries) {
    MakeMemblock(2, ten);
    x.MakeBankFromMemblock(1, 2);
    x.MapMemblockToBank(2, 2);
    // A copy from a memblock reports memblock 0, while the view reports the memblock it shows.
    EXPECT_EQ(x.BankMemblock(1), 0u) << "a copy is not a view";
    EXPECT_EQ(x.BankMemblock(2), 2u);
    EXPECT_EQ(x.BankMemblock(3), 0u);
    EXPECT_EQ(Error(), Message("Bank 3 does not exist"));
    char* old = x.BankSharedName(nullptr, 1);
    EXPECT_EQ(old, nullptr) << "a heap bank has no name";
    x.MapSharedMemToBank(SharedName("query").c_str(), 3, 1);
    old = x.BankSharedName(nullptr, 3);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(std::string(old), SharedName("query"));
    // The old string is freed even though the query fails.
    EXPECT_EQ(x.BankSharedName(old, 4), nullptr);
    EXPECT_EQ(Error(), Message("Bank 4 does not exist"));
    EXPECT_EQ(StandIn_IsLiveString(old), 0) << "the old string is freed first";
    EXPECT_EQ(x.BankSharedName(nullptr, 200000), nullptr);
    // An out-of-range number is reported here as missing, not illegal.
    EXPECT_EQ(Error(), Message("Bank 200000 does not exist"));
}

TEST_F(Banks, Reservation) {
    EXPECT_EQ(x.FindFreeBank(), 1u);
    // Numbers outside the pool read as reserved: 0, 131073 and -1.
    EXPECT_EQ(x.BankReserved(0), 1);
    EXPECT_EQ(x.BankReserved(131072), 0) << "in the pool although no bank can have it";
    EXPECT_EQ(x.BankReserved(131073), 1);
    EXPECT_EQ(x.BankReserved(-1), 1);
    EXPECT_EQ(x.ReserveFreeBank(), 1);
    EXPECT_EQ(x.ReserveFreeBank(), 2);
    x.ReleaseReservedBank(1);
    EXPECT_EQ(x.FindFreeBank(), 1u);
    x.ReleaseReservedBank(2);
    // A count of 0 or a start of 0 finds nothing.
    EXPECT_EQ(x.FindFreeBankRange(5, 0), 0u);
    EXPECT_EQ(x.FindFreeBankRange(0, 5), 0u);
    for (int32_t n = 5; n <= 9; ++n) x.MakeBank(static_cast<uint32_t>(n), 1);
    // Banks 5..9 fill the five-number range, so it has no free number; widening it to six finds
    // 10.
    EXPECT_EQ(x.FindFreeBankRange(5, 5), 0u);
    EXPECT_EQ(x.FindFreeBankRange(5, 6), 10u);
    EXPECT_EQ(x.ReserveFreeBankRange(5, 5), 0);
    // A bank's number stays out of the pool when released; deleting the bank frees it.
    x.ReleaseReservedBank(7);
    EXPECT_EQ(x.BankReserved(7), 1);
    x.DeleteBank(7);
    EXPECT_EQ(x.BankReserved(7), 0);
    // A reserved number can be made and goes back free when the bank is deleted.
    EXPECT_EQ(x.ReserveFreeBankRange(7, 1), 7);
    x.MakeBank(7, 1);
    x.DeleteBank(7);
    EXPECT_EQ(StateOf(7), State::Free);
    // 131072: reservable, never a bank.
    EXPECT_EQ(x.ReserveFreeBankRange(131070, 10), 131070);
    EXPECT_EQ(x.ReserveFreeBankRange(131071, 10), 131071);
    EXPECT_EQ(x.ReserveFreeBankRange(131071, 10), 131072);
    EXPECT_EQ(x.ReserveFreeBankRange(131071, 10), 0);
    EXPECT_EQ(x.BankReserved(131072), 1);
    x.ReleaseReservedBank(131072);
    x.ReleaseReservedBank(131073);
    // Releasing numbers outside the pool is accepted without a message.
    x.ReleaseReservedBank(0);
    EXPECT_EQ(x.BankReserved(131072), 0);
    EXPECT_EQ(x.FindFreeBankRange(131072, 1), 131072u);
    EXPECT_EQ(Error(), "");
}

// The release command asks the library named "BrenvikUtil_01.dll": a copy under another
// name, where no library of that name can be found, ends the program with the
// required-module message.
TEST_F(Banks, ReleaseNeedsTheLibraryByItsName) {
    // Builds a folder holding this program, the core and memblock modules, and the plug-in renamed
    // to BanksRenamed.dll.
    const std::string from = ProgramFolder(), to = Path("renamed");
    ASSERT_TRUE(CreateDirectoryA(to.c_str(), nullptr));
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const struct {
        std::string source, target;
    } copies[] = {
        {program, "tests.exe"},
        {from + "\\BrenvikUtil_01.dll", "BanksRenamed.dll"},
        {from + "\\DBProCore.dll", "DBProCore.dll"},
        {from + "\\DBProMemblocksDebug.dll", "DBProMemblocksDebug.dll"},
    };
    // FALSE lets a copy overwrite a file of the same name.
    for (const auto& c : copies) ASSERT_TRUE(CopyFileA(c.source.c_str(), (to + "\\" + c.target).c_str(), FALSE)) << c.source;
    std::string output;
    // The renamed folder is also the child's working directory.
    EXPECT_EQ(StandIn::RunProgram("\"" + to + "\\tests.exe\" --child=renamed", output, to.c_str()), 0);
    // The call to ReleaseReservedBank never returned, because "returned" is missing. The exit code
    // 0 is not one ChildMain gives for this scenario (3 or 4), so the process ended through the
    // host's quit path.
    EXPECT_EQ(output, "[DBProCore] CloseDisplay\n"
                      "[MessageBox] BrenvikUtil_01.dll: This library is required by this program (style 0x10, no owner)\n"
                      "[DBProCore] Quit\n");
    for (const auto& c : copies) DeleteFileA((to + "\\" + c.target).c_str());
    RemoveDirectoryA(to.c_str());
}

TEST_F(Banks, SharedMemoryWithAnotherProcess) {
    const std::string name = SharedName("peer");
    // 10000 bytes become three pages, 12288, so offset 12287 is the last byte.
    x.MapSharedMemToBank(name.c_str(), 1, 10000);
    ASSERT_EQ(Error(), "");
    x.WriteBankByte(1, 0, 65);
    x.WriteBankByte(1, 12287, 66);
    // A witness that maps the name with the system's own calls reads our bytes and writes its own.
    EXPECT_EQ(Peer("raw-shared " + name + " size r0 r12287 w1=201 w12286=202"), "size 12288\nr0 65\nr12287 66\nw1 ok\nw12286 ok\n");
    EXPECT_EQ(x.ReadBankByte(1, 1), 201u);
    EXPECT_EQ(x.ReadBankByte(1, 12286), 202u);
    // Through the plug-in, a size of 100 gets the object as it is.
    EXPECT_EQ(Peer("plugin-shared " + name + " 100 size r1 w2=203"), "size 12288\nr1 201\nw2 ok\n");
    EXPECT_EQ(x.ReadBankByte(1, 2), 203u);
    x.DeleteBank(1);
    // Nobody maps it now: the name is gone, and a new object of that name starts from zero.
    EXPECT_EQ(Peer("raw-shared " + name + " size"), "error no mapping 2\n(exit 1)");
    // A new object under the same name is one page of zeros.
    x.MapSharedMemToBank(name.c_str(), 1, 100);
    EXPECT_EQ(x.BankSize(1), 4096u);
    EXPECT_EQ(x.ReadBankByte(1, 0), 0u);
    EXPECT_EQ(Error(), "");
}

TEST_F(Banks, MappedFileWithAnotherProcess) {
    // The peer maps a file through the plug-in, writes and exits without DELETE BANK.
    const std::string file = Path("peer");
    // The peer creates the 64-byte file through the plug-in and exits while its bank is still
    // alive.
    EXPECT_EQ(Peer("plugin-file \"" + file + "\" 64 size w0=7 w63=9 keep"), "size 64\nw0 ok\nw63 ok\n");
    Bytes expected(64, 0);
    expected[0] = 7;
    expected[63] = 9;
    // The peer's writes are in the file even though it never deleted its bank.
    EXPECT_EQ(Contents(file), expected);
    // Both map the file: each sees the other's writes.
    x.MapFileToBank(file.c_str(), 1);
    x.WriteBankByte(1, 10, 110);
    // A minimum of 0 maps the existing 64 bytes, and each side sees the other's write.
    EXPECT_EQ(Peer("plugin-file \"" + file + "\" 0 r10 r63 w11=111"), "r10 110\nr63 9\nw11 ok\n");
    EXPECT_EQ(x.ReadBankByte(1, 11), 111u);
    EXPECT_EQ(Peer("raw-file \"" + file + "\" size r10 w12=112"), "size 64\nr10 110\nw12 ok\n");
    EXPECT_EQ(x.ReadBankByte(1, 12), 112u);
    EXPECT_EQ(Error(), "");
}

// A file of 5 GB, mostly a hole, with a marker near its end: a bank cannot hold it, and
// mapping it with a minimum of 2 GB must not cut it to that size.
TEST_F(Banks, LargeFileIsLeftWhole) {
    const std::string file = Path("large");
    // 5 GiB, 5368709120 bytes, with the marker 16 bytes before the end.
    const int64_t size = 5LL << 30, markerAt = size - 16;
    // CREATE_NEW fails if the file is already there, so the test always starts from a new file.
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    LARGE_INTEGER at;
    at.QuadPart = markerAt;
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(WriteFile(h, "marker", 6, &n, nullptr));
    // Setting the end at 5 GiB after writing the marker gives the file its full size.
    at.QuadPart = size;
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
    // A minimum of 2147483648 bytes, less than the file's size.
    x.MapFileToBankMinimum(file.c_str(), 1, 2u << 30);
    EXPECT_EQ(Error(), Message("Unable to create shared memory for bank 1"));
    x.MapFileToBank(file.c_str(), 1);
    EXPECT_EQ(Error(), Message("Unable to create shared memory for bank 1"));
    x.MakeBankFromFile(1, file.c_str());
    // The load path reports the same failure under bank 0.
    EXPECT_EQ(Error(), Message("Unable to create shared memory for bank 0"));
    EXPECT_EQ(StateOf(1), State::Free);
    // Share mode 0 opens only if no handle is still open on the file.
    h = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no handle left open on the file";
    LARGE_INTEGER left;
    GetFileSizeEx(h, &left);
    // The file keeps its full size and the marker near its end is intact.
    EXPECT_EQ(left.QuadPart, size);
    at.QuadPart = markerAt;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    char marker[7] = {};
    ReadFile(h, marker, 6, &n, nullptr);
    EXPECT_STREQ(marker, "marker");
    CloseHandle(h);
}

// Many banks made and deleted: no host string stays alive, every file can be deleted and
// every shared name is gone after each round, so every handle and view was released.
TEST_F(Banks, MakeAndDeleteLeaveNothingBehind) {
    // A real buffer for the memory-address kind. It stays mapped for all 1000 rounds.
    FencedBuffer memory(64);
    Make(Path("source"), ten);
    const std::string shared = SharedName("cycle"), file = Path("cycle");
    // Eleven ways to make bank 1, each made and deleted 1000 times in turn.
    const std::function<void()> kinds[] = {
        [&] { x.MakeBank(1, 100); },
        [&] { x.MakeBankFromFile(1, Path("source").c_str()); },
        [&] { x.MakeBankFromFilePortion(1, Path("source").c_str(), 2, 2); },
        [&] { x.MakeBankFromMemblock(1, 1); },
        [&] { x.MakeBankFromMemblockPortion(1, 1, 0, 5); },
        [&] { x.MakeBankFromBank(1, 2); },
        [&] { x.MakeBankFromBankPortion(1, 2, 1, 1); },
        [&] { x.MapSharedMemToBank(shared.c_str(), 1, 100); },
        [&] { x.MapFileToBankMinimum(file.c_str(), 1, 10); },
        [&] { x.MapMemblockToBank(1, 1); },
        [&] { x.MapMemPtrToBank(memory.address(), 1, 64); },
    };
    // Memblock 1 and bank 2 are the sources the copy and view kinds read.
    MakeMemblock(1, ten);
    x.MakeBank(2, 3);
    int round = 0;
    for (const auto& make : kinds) {
        SCOPED_TRACE(round++);
        for (int i = 0; i < 1000; ++i) {
            make();
            x.WriteBankByte(1, 0, 1);
            // The shared name is fetched and released in every round, so a leak in that path would
            // also show in the count below.
            char* name = x.BankSharedName(nullptr, 1);
            if (name) StandIn_Core()->createDeleteString(&name, 0);
            x.DeleteBank(1);
            ASSERT_EQ(StandIn_LiveStrings(), live) << i;
            // Only the mapped kind creates this file, and deleting it each round shows that its
            // handle was closed.
            if (FileExists(file)) {
                ASSERT_TRUE(DeleteFileA(file.c_str())) << i;
            }
            // The shared name must be gone after every delete.
            HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, shared.c_str());
            ASSERT_EQ(h, nullptr) << i;
        }
        EXPECT_EQ(Error(), "");
    }
    // A failing load leaves nothing either: the temporary mapping is gone each time.
    for (int i = 0; i < 1000; ++i) {
        // 5 + 6 = 11 exceeds the ten-byte source, so every call fails.
        x.MakeBankFromFilePortion(1, Path("source").c_str(), 5, 6);
        StandIn_ClearError();
        ASSERT_EQ(StandIn_LiveStrings(), live);
    }
    EXPECT_TRUE(DeleteFileA(Path("source").c_str()));
}

// Scenarios that end their process, run by the tests above in a child process.
int ChildMain(const std::string& scenario) {
    // The missing-memblock child: it loads the dependencies as SetUpTestSuite does and calls the
    // export directly, since no fixture exists here.
    if (scenario == "missing-memblock") {
        StandIn::InstallMessageBoxRecorder(stdout);
        std::string missing;
        StandIn::LoadPluginDependencies(Plugin(), missing);
        reinterpret_cast<void (*)(uint32_t, uint32_t)>(GetProcAddress(Plugin(), "MapMemblockToBank"))(42, 1);
        std::printf("error %d\n", StandIn_ErrorCode());
        std::fflush(stdout);
        StandIn::ShowRuntimeError(1);
        return 0;
    }
    // The renamed child: it records message boxes to stdout and loads the plug-in copy under its
    // new name from the working directory.
    if (scenario == "renamed") {
        StandIn::InstallMessageBoxRecorder(stdout, true);
        HMODULE renamed = LoadLibraryA("BanksRenamed.dll");
        // Exit codes 4 and 3 mark outcomes the parent does not expect: the library did not load,
        // or the call came back.
        if (!renamed) return 4;
        reinterpret_cast<void (*)(int32_t)>(GetProcAddress(renamed, "ReleaseReservedBank"))(5);
        std::printf("returned\n");
        return 3;
    }
    // An unknown scenario name exits with 2.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // A child scenario is handled before gtest starts, so gtest never sees --child and no tests
    // run in the child.
    if (argc == 2 && std::strncmp(argv[1], "--child=", 8) == 0) return ChildMain(argv[1] + 8);
    StandIn::InstallMessageBoxRecorder(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
