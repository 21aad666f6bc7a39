// BrenvikUtil_22 under Wine, through its exports: the bytes each command puts on disk,
// reading them back, the modes, positions and sizes, the number table, and the
// directory stack, paths and timestamps.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "plugin_exports.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Loaded once, on first use, through the function-local static. SetUp asserts it is not null
// before any test runs.
HMODULE Plugin() {
    static HMODULE module = LoadLibraryA("BrenvikUtil_22.dll");
    return module;
}
#define EXPORT PLUGIN_EXPORT
using Open = uint32_t (*)(int32_t, const char*);
using OfFile = uint32_t (*)(int32_t);
using Set64 = void (*)(int32_t, int64_t);
using Get64 = int64_t (*)(int32_t);
using PutD = void (*)(int32_t, uint32_t);
using Str = char* (*)(char*);
using StrS = char* (*)(char*, const char*);
struct Exports {
    EXPORT(OpenForReadFn, Open);
    EXPORT(OpenForUpdateFn, Open);
    EXPORT(OpenForWriteFn, Open);
    EXPORT(OpenForAppendFn, Open);
    EXPORT(OpenForWrite, void (*)(int32_t, const char*));
    EXPORT(Close, void (*)(int32_t));
    EXPORT(FileExists, OfFile);
    EXPORT(FileEnd, OfFile);
    EXPORT(FileError, OfFile);
    EXPORT(SetPosition, Set64);
    EXPORT(GetPosition, Get64);
    EXPORT(SkipPosition, Set64);
    EXPORT(SetFileSize, Set64);
    EXPORT(FileMode, OfFile);
    EXPORT(FileSize, Get64);
    EXPORT(Flush, void (*)(int32_t));
    EXPORT(FlushMode, PutD);
    EXPORT(FindFreeFile, uint32_t (*)());
    EXPORT(ReserveFreeFile, uint32_t (*)());
    EXPORT(ReserveFreeFileRange, uint32_t (*)(uint32_t, uint32_t));
    EXPORT(ReleaseReservedFile, void (*)(uint32_t));
    EXPORT(FileReserved, int32_t (*)(uint32_t));
    EXPORT(ReadBoolean, OfFile);
    EXPORT(ReadByte, OfFile);
    EXPORT(ReadWord, OfFile);
    EXPORT(ReadDword, OfFile);
    EXPORT(ReadInteger, int32_t (*)(int32_t));
    EXPORT(ReadDoubleInteger, Get64);
    EXPORT(ReadFloat, OfFile);
    EXPORT(ReadDoubleFloat, double (*)(int32_t));
    EXPORT(ReadString, char* (*)(char*, int32_t));
    EXPORT(ReadRaw, int32_t (*)(int32_t, uint32_t, int32_t));
    EXPORT(ReadRawString, char* (*)(char*, int32_t, int32_t));
    EXPORT(WriteBoolean, PutD);
    EXPORT(WriteByte, PutD);
    EXPORT(WriteWord, PutD);
    EXPORT(WriteDword, PutD);
    EXPORT(WriteInteger, void (*)(int32_t, int32_t));
    EXPORT(WriteDoubleInteger, Set64);
    EXPORT(WriteFloat, void (*)(int32_t, float));
    EXPORT(OpenForRead, void (*)(int32_t, const char*));
    EXPORT(FindFreeFileRange, uint32_t (*)(uint32_t, uint32_t));
    // Declared with a float argument, so the tests expect the 8 bytes of double(0.1f), not those
    // of the double 0.1.
    EXPORT(WriteDoubleFloat, void (*)(int32_t, float));
    EXPORT(WriteString, void (*)(int32_t, const char*));
    EXPORT(WriteRaw, void (*)(int32_t, uint32_t, int32_t));
    EXPORT(WriteRawString, void (*)(int32_t, const char*));
    EXPORT(WriteRawStringSize, void (*)(int32_t, const char*, int32_t));
    EXPORT(SetStringMode, PutD);
    EXPORT(GetStringMode, OfFile);
    EXPORT(PushDir, void (*)(const char*));
    EXPORT(PopDir, void (*)());
    EXPORT(DropDir, void (*)());
    EXPORT(DirStackSize, int32_t (*)());
    EXPORT(DirTop, Str);
    EXPORT(ExpandPath, StrS);
    EXPORT(ModificationTimestamp, StrS);
    EXPORT(CreationTimestamp, StrS);
    EXPORT(Timestamp, Str);
    // Looked up by its decorated C++ name, since this export is not one of the extern "C"
    // commands.
    const StandIn::Type<void (*)()> Destructor = StandIn::ExportOf<void (*)()>(Plugin(), "?Destructor@@YAXXZ");
};
#undef EXPORT

// ReadFloat returns the raw bits as an integer, and memcpy turns them into a float without
// changing them.
float Float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
// The value's bytes in memory, little-endian on Windows.
template <class T> Bytes BytesOf(T value) {
    Bytes b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Wine reuses process ids, so a folder named after one may hold an earlier run's files.
void RemoveTree(const std::string& folder) {
    // A folder that does not exist makes FindFirstFileA fail; RemoveDirectoryA then fails too, and
    // nothing happens.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else {
                // Attributes are reset first, so that read-only files can also be deleted.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // By this point the folder's contents are gone, so the now-empty folder can be removed.
    RemoveDirectoryA(folder.c_str());
}

class Datafiles : public ::testing::Test {
protected:
    // Each test gets a fresh folder named after the process and the test. Pending errors and
    // message boxes are cleared, so Error() sees only what this test raised.
    void SetUp() override {
        ASSERT_NE(Plugin(), nullptr);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "brenvik22-" + std::to_string(GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RemoveTree(folder);
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
        StandIn_ClearError();
        StandIn::TakeMessageBoxes();
        // Baseline count of host strings; TearDown compares against it to detect strings that were
        // never released.
        live = StandIn_LiveStrings();
    }
    void TearDown() override {
        // Closes the plug-in's files, so the folder can be removed below.
        x.Destructor();
        // The number pool is shared across tests and the destructor leaves it alone, so every
        // legal number is released here to start the next test clean.
        for (uint32_t n = 1; n <= 1024; ++n) x.ReleaseReservedFile(n);
        StandIn_ClearError();
        EXPECT_EQ(StandIn_LiveStrings(), live) << "host strings leaked";
        RemoveTree(folder);
    }
    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    // A missing file gives an empty byte vector.
    Bytes Contents(const std::string& name) const {
        Bytes b;
        if (FILE* f = std::fopen(Path(name).c_str(), "rb")) {
            int c;
            while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
        }
        return b;
    }
    // Mode "wb" truncates; with empty contents it creates an empty file.
    void Make(const std::string& name, const Bytes& b) const {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    std::string Line(int32_t n) {
        // A null previous string means none to release; a failed read returns null, which shows as
        // "<null>".
        char* s = x.ReadString(nullptr, n);
        std::string text = s ? s : "<null>";
        FreeHost(s);
        return text;
    }
    static void FreeHost(char* s) {
        // A size of 0 releases the host string, the counterpart of the size-8 call that makes one.
        if (s) StandIn_Core()->createDeleteString(&s, 0);
    }
    // The runtime error text raised since the last call, or empty when there was none.
    std::string Error() { return StandIn::TakeRuntimeErrorText(); }

    Exports x;
    std::string folder;
    int live = 0;
};

TEST_F(Datafiles, TypedValuesOnDiskAndBack) {
    // Worked values: byte 300 is 300 mod 256 = 44. Word 70000 is 0x11170, whose low 16 bits 0x1170
    // = 4464 are stored as 0x70, 0x11. Boolean 7 is stored as 1. Integer -2 becomes FE FF FF FF.
    struct Case {
        const char* what;
        std::function<void(const Exports&)> write;
        Bytes bytes;
        std::function<bool(const Exports&)> readsBack;
    } cases[] = {
        {"integer 1", [](auto& x) { x.WriteInteger(1, 1); }, {1, 0, 0, 0}, [](auto& x) { return x.ReadInteger(1) == 1; }},
        {"integer -2", [](auto& x) { x.WriteInteger(1, -2); }, {0xFE, 0xFF, 0xFF, 0xFF},
         [](auto& x) { return x.ReadInteger(1) == -2; }},
        {"double integer -1", [](auto& x) { x.WriteDoubleInteger(1, -1); }, Bytes(8, 0xFF),
         [](auto& x) { return x.ReadDoubleInteger(1) == -1; }},
        {"boolean 7", [](auto& x) { x.WriteBoolean(1, 7); }, {1}, [](auto& x) { return x.ReadBoolean(1) == 1; }},
        {"byte 300", [](auto& x) { x.WriteByte(1, 300); }, {44}, [](auto& x) { return x.ReadByte(1) == 44; }},
        {"word 70000", [](auto& x) { x.WriteWord(1, 70000); }, {0x70, 0x11}, [](auto& x) { return x.ReadWord(1) == 4464; }},
        {"dword", [](auto& x) { x.WriteDword(1, 0xDEADBEEF); }, {0xEF, 0xBE, 0xAD, 0xDE},
         [](auto& x) { return x.ReadDword(1) == 0xDEADBEEF; }},
        {"float 2.5", [](auto& x) { x.WriteFloat(1, 2.5f); }, BytesOf(2.5f),
         [](auto& x) { return Float(x.ReadFloat(1)) == 2.5f; }},
        {"double float of 0.1 as a float", [](auto& x) { x.WriteDoubleFloat(1, 0.1f); }, BytesOf(double(0.1f)),
         [](auto& x) { return x.ReadDoubleFloat(1) == double(0.1f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening to write truncates, so each case starts from an empty file.
        ASSERT_EQ(x.OpenForWriteFn(1, Path("value").c_str()), 1u);
        c.write(x);
        x.Close(1);
        EXPECT_EQ(Contents("value"), c.bytes);
        ASSERT_EQ(x.OpenForReadFn(1, Path("value").c_str()), 1u);
        EXPECT_TRUE(c.readsBack(x));
        EXPECT_EQ(x.FileEnd(1), 0u) << "the last full value leaves END clear";
        // With the file used up, one more byte read returns 0 and sets END.
        EXPECT_EQ(x.ReadByte(1), 0u);
        EXPECT_EQ(x.FileEnd(1), 1u);
        x.Close(1);
    }
    // A float's bits come back as they are, even a signalling NaN's.
    Make("nan", {0x01, 0x00, 0x80, 0x7F});
    ASSERT_EQ(x.OpenForReadFn(1, Path("nan").c_str()), 1u);
    // ReadFloat returns the bits as an integer, so no float conversion takes place on the way
    // back.
    EXPECT_EQ(x.ReadFloat(1), 0x7F800001u);
    x.Close(1);
    // A byte 7 read as a boolean is true; a read short of the value's width keeps what it got.
    Make("short", {7, 0x34, 0x12});
    ASSERT_EQ(x.OpenForReadFn(1, Path("short").c_str()), 1u);
    EXPECT_EQ(x.ReadBoolean(1), 1u);
    // Only the two bytes 0x34, 0x12 remain; they fill the low half and the high bytes are 0.
    EXPECT_EQ(x.ReadDword(1), 0x1234u);
    EXPECT_EQ(x.FileEnd(1), 1u);
    EXPECT_EQ(Error(), "");
}

TEST_F(Datafiles, StringModesOnDisk) {
    const std::string long300(300, 'x');
    struct Case {
        uint32_t mode;
        Bytes abc;  // "abc" on disk
    } cases[] = {
        {0, Text("abc\n")},        {1, Text("abc\r\n")}, {2, Text("abc") + Bytes{0}}, {3, Text("abc\r")},
        {4, Bytes{3} + Text("abc")}, {5, Bytes{3, 0} + Text("abc")}, {6, Bytes{3, 0, 0, 0} + Text("abc")},
        {7, Text("abc")},
    };
    // Each mode writes "abc", then a null string, which is written as empty, then 300 x's; only
    // the first string's bytes are compared on disk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(x.OpenForWriteFn(2, Path("modes").c_str()), 1u);
        // Opening resets the mode to 1, so it is set again before reading.
        EXPECT_EQ(x.GetStringMode(2), 1u) << "mode 1 after every open";
        x.SetStringMode(2, c.mode);
        EXPECT_EQ(x.GetStringMode(2), c.mode);
        x.WriteString(2, "abc");
        x.WriteString(2, nullptr);
        x.WriteString(2, long300.c_str());
        x.Close(2);
        const Bytes disk = Contents("modes");
        ASSERT_GE(disk.size(), c.abc.size());
        EXPECT_EQ(Bytes(disk.begin(), disk.begin() + c.abc.size()), c.abc);
        ASSERT_EQ(x.OpenForReadFn(2, Path("modes").c_str()), 1u);
        x.SetStringMode(2, c.mode);
        if (c.mode == 7) {
            EXPECT_EQ(Line(2), "abc" + long300) << "texts written one after another read back as one line";
        } else {
            EXPECT_EQ(Line(2), "abc");
            EXPECT_EQ(Line(2), "");
            // Mode 4's one-byte prefix clamps the 300-byte text to 255 bytes.
            EXPECT_EQ(Line(2), c.mode == 4 ? long300.substr(0, 255) : long300);
        }
        // A read that finds nothing gives "" and sets END.
        EXPECT_EQ(Line(2), "");
        EXPECT_EQ(x.FileEnd(2), 1u);
        x.Close(2);
    }
    EXPECT_EQ(Error(), "");
}

TEST_F(Datafiles, ReadingLines) {
    // Worked cases: a mode 6 prefix of 100 with 9 bytes after it gives those 9. 0xFFFFFFFF is
    // negative and gives "". 0x7FFFFFFF with 3 bytes gives "abc". A mode 5 prefix of a single byte
    // gives "".
    struct Case {
        const char* what;
        uint32_t mode;
        Bytes disk;
        std::vector<std::string> lines;
    } cases[] = {
        {"LF", 1, Text("abc\ndef\n"), {"abc", "def"}},
        {"CR LF", 1, Text("abc\r\ndef\r\n"), {"abc", "def"}},
        {"no final LF", 1, Text("abc\r\ndef"), {"abc", "def"}},
        {"mode 0 keeps CR", 0, Text("abc\r\n"), {"abc\r"}},
        {"mode 3 lines", 3, Text("a\rb\r"), {"a", "b"}},
        {"mode 2 lines", 2, Text("a") + Bytes{0} + Text("b"), {"a", "b"}},
        {"zero byte inside a line ends its piece", 1, Text("ab") + Bytes{0} + Text("cd\n"), {"ab"}},
        {"5000 bytes in one line", 1, Text(std::string(5000, 'q') + "\n"), {std::string(5000, 'q')}},
        {"length past the end", 6, Bytes{100, 0, 0, 0} + Text("only this"), {"only this"}},
        {"negative length", 6, Bytes{0xFF, 0xFF, 0xFF, 0xFF} + Text("abc"), {""}},
        {"huge length", 6, Bytes{0xFF, 0xFF, 0xFF, 0x7F} + Text("abc"), {"abc"}},
        {"prefix cut short", 5, Bytes{3}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make("lines", c.disk);
        ASSERT_EQ(x.OpenForReadFn(3, Path("lines").c_str()), 1u);
        x.SetStringMode(3, c.mode);
        for (const std::string& line : c.lines) EXPECT_EQ(Line(3), line);
        x.Close(3);
    }
    // Many lines, across the ends of the stream's buffer and of a 2047-byte piece, in
    // each delimited mode: every line comes back whole.
    const struct {
        uint32_t mode;
        const char* terminator;
    } modes[] = {{0, "\n"}, {1, "\r\n"}, {2, ""}, {3, "\r"}, {7, "\n"}};  // mode 2 ends with a zero byte
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        std::vector<std::string> lines;
        Bytes disk;
        for (int i = 0; i < 1500; ++i) {
            // Lengths vary with i * 7 % 41, so the terminators fall at many offsets within the
            // stream's buffer.
            std::string line = "line " + std::to_string(i) + std::string(static_cast<size_t>(i * 7 % 41), 'x');
            // Lengths 2046, 2047 and 2048 sit around the 2047-byte piece. In mode 1 the 2046 p's
            // and the CR fill one piece, and the LF arrives alone in the next.
            if (i == 700) line = std::string(2046, 'p');
            if (i == 701) line = std::string(2047, 'q');
            if (i == 702) line = std::string(2048, 'r');
            lines.push_back(line);
            // Mode 2's terminator is the zero byte, which Text("") cannot hold, so it is added as
            // a byte.
            disk = disk + Text(line) + (m.mode == 2 ? Bytes{0} : Text(m.terminator));
        }
        Make("many", disk);
        ASSERT_EQ(x.OpenForReadFn(3, Path("many").c_str()), 1u);
        x.SetStringMode(3, m.mode);
        // ASSERT stops at the first mismatch instead of reporting up to 1500 of them.
        for (const std::string& line : lines) ASSERT_EQ(Line(3), line);
        EXPECT_EQ(Line(3), "");
        EXPECT_EQ(x.FileEnd(3), 1u);
        x.Close(3);
    }
    // The last line without a final LF leaves END clear; the read after it sets END.
    Make("last", Text("abc\r\ndef"));
    ASSERT_EQ(x.OpenForReadFn(3, Path("last").c_str()), 1u);
    EXPECT_EQ(Line(3), "abc");
    EXPECT_EQ(Line(3), "def");
    // "def" had text when the data ran out, so the reader cleared END.
    EXPECT_EQ(x.FileEnd(3), 0u);
    EXPECT_EQ(Line(3), "");
    EXPECT_EQ(x.FileEnd(3), 1u);
    EXPECT_EQ(x.FileError(3), 0u);
    EXPECT_EQ(x.FileEnd(3), 0u) << "DATAFILE ERROR clears the end-of-file indicator";
    // 8 is one past the last mode. The -1 below appears in the message as the unsigned 4294967295.
    x.SetStringMode(3, 8);
    EXPECT_EQ(Error(), "Runtime Error - String mode of 8 is invalid");
    x.SetStringMode(3, static_cast<uint32_t>(-1));
    EXPECT_EQ(Error(), "Runtime Error - String mode of 4294967295 is invalid");
    // The refused modes leave the mode as it was after the open.
    EXPECT_EQ(x.GetStringMode(3), 1u);
}

TEST_F(Datafiles, OpenModes) {
    // A missing file to read: 0, nothing raised, nothing reserved.
    EXPECT_EQ(x.OpenForReadFn(4, Path("missing").c_str()), 0u);
    EXPECT_EQ(x.OpenForUpdateFn(4, Path("missing").c_str()), 0u);
    EXPECT_EQ(x.OpenForReadFn(4, nullptr), 0u);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.FileExists(4), 0u);
    EXPECT_EQ(x.FileReserved(4), 0);
    // Reserves number 4, so the failed open below can be shown to keep the reservation.
    EXPECT_EQ(x.ReserveFreeFileRange(4, 1), 4u);
    x.OpenForRead(4, Path("missing").c_str());  // the command form: no error either
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(x.FileReserved(4), 1) << "a failed open leaves a reserved number reserved";
    x.ReleaseReservedFile(4);
    // Write creates, and empties what was there.
    Make("existing", Text("old contents"));
    ASSERT_EQ(x.OpenForWriteFn(4, Path("existing").c_str()), 1u);
    x.Close(4);
    EXPECT_EQ(Contents("existing"), Bytes());
    // Append: writes go to the end even after positioning at 0, reads start there.
    Make("log", Text("1234"));
    ASSERT_EQ(x.OpenForAppendFn(4, Path("log").c_str()), 1u);
    // Append mode sends the write to the end despite position 0: "1234" becomes "12345", and after
    // the read from position 0, '6' also lands at the end.
    x.SetPosition(4, 0);
    x.WriteByte(4, '5');
    x.SetPosition(4, 0);
    EXPECT_EQ(x.ReadByte(4), uint32_t('1'));
    x.WriteByte(4, '6');
    x.Close(4);
    EXPECT_EQ(Contents("log"), Text("123456"));
    ASSERT_EQ(x.OpenForAppendFn(4, Path("created by append").c_str()), 1u);
    x.Close(4);
    EXPECT_EQ(GetFileAttributesA(Path("created by append").c_str()) != INVALID_FILE_ATTRIBUTES, true);
    // Update: reads and writes on one stream, each direction after the other.
    Make("record", Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    ASSERT_EQ(x.OpenForUpdateFn(4, Path("record").c_str()), 1u);
    // Integers 1, 2, 3. After reading 1 the position is 4, so 20 replaces 2. The read then gets 3,
    // and 10 replaces 1 at position 0.
    EXPECT_EQ(x.ReadInteger(4), 1);
    x.WriteInteger(4, 20);
    EXPECT_EQ(x.ReadInteger(4), 3);
    x.SetPosition(4, 0);
    x.WriteInteger(4, 10);
    x.SetPosition(4, 4);
    EXPECT_EQ(x.ReadInteger(4), 20);
    x.Close(4);
    EXPECT_EQ(Contents("record"), (Bytes{10, 0, 0, 0, 20, 0, 0, 0, 3, 0, 0, 0}));
    // Modes.
    const struct {
        Open open;
        uint32_t mode;
    } modes[] = {{x.OpenForReadFn, 0}, {x.OpenForUpdateFn, 1}, {x.OpenForWriteFn, 1}, {x.OpenForAppendFn, 3}};
    // FileMode numbers: read 0, update 1, write 1, append 3.
    for (const auto& m : modes) {
        Make("mode", Text("x"));
        ASSERT_EQ(m.open(5, Path("mode").c_str()), 1u);
        EXPECT_EQ(x.FileMode(5), m.mode);
        x.Close(5);
    }
    EXPECT_EQ(Error(), "");
}

TEST_F(Datafiles, PositionSkipAndSize) {
    Make("sized", Bytes(100, 7));
    ASSERT_EQ(x.OpenForUpdateFn(6, Path("sized").c_str()), 1u);
    // Skips are relative: 0 + 40 = 40, 40 - 1000 stops at 0, and 0 + 5000 gives 5000.
    x.SkipPosition(6, 40);
    EXPECT_EQ(x.GetPosition(6), 40);
    x.SkipPosition(6, -1000);
    EXPECT_EQ(x.GetPosition(6), 0) << "a skip before the start stops at 0";
    x.SkipPosition(6, 5000);
    EXPECT_EQ(x.GetPosition(6), 5000) << "past the end is allowed";
    x.SetPosition(6, 50);
    x.SetFileSize(6, 10100);  // growth of 10000: two blocks of 4096 and one of 1808
    EXPECT_EQ(x.FileSize(6), 10100);
    EXPECT_EQ(x.GetPosition(6), 50) << "the old position comes back";
    // 10100 + 8192 = 18292 bytes: the 100 original bytes of 7, then 18192 zero bytes.
    x.SetFileSize(6, 10100 + 8192);  // a growth of whole blocks only
    x.Flush(6);
    const Bytes grown = Contents("sized");
    ASSERT_EQ(grown.size(), 18292u);
    EXPECT_EQ(Bytes(grown.begin(), grown.begin() + 100), Bytes(100, 7));
    EXPECT_EQ(Bytes(grown.begin() + 100, grown.end()), Bytes(18192, 0)) << "grown with zero bytes";
    // Shrinking to 30 moves position 50 back to 30.
    x.SetFileSize(6, 30);
    EXPECT_EQ(x.FileSize(6), 30);
    EXPECT_EQ(x.GetPosition(6), 30) << "a position beyond the new size becomes the size";
    x.SetFileSize(6, 30);
    EXPECT_EQ(x.FileSize(6), 30);
    x.SetPosition(6, 30);
    x.WriteDword(6, 0x01020304);  // buffered, not yet flushed: still counted
    EXPECT_EQ(x.FileSize(6), 34);
    x.Close(6);
    // The 30 remaining bytes of 7, then 0x01020304 little-endian.
    Bytes expected(30, 7);
    expected = expected + Bytes{4, 3, 2, 1};
    EXPECT_EQ(Contents("sized"), expected);
    // Bad positions and sizes are refused and leave the file alone.
    ASSERT_EQ(x.OpenForUpdateFn(6, Path("sized").c_str()), 1u);
    // Both refusals leave the size at 34 and the position at 0, where the open put it.
    x.SetFileSize(6, -1);
    EXPECT_EQ(Error(), "Runtime Error - Size -1 is not valid for file number 6");
    x.SetPosition(6, -5);
    EXPECT_EQ(Error(), "Runtime Error - Position -5 is not valid for file number 6");
    EXPECT_EQ(x.FileSize(6), 34);
    EXPECT_EQ(x.GetPosition(6), 0);
    // The end-of-file indicator: set by a short read, cleared by positioning.
    x.SetPosition(6, 30);
    EXPECT_EQ(x.ReadInteger(6), 0x01020304);
    EXPECT_EQ(x.FileEnd(6), 0u);
    // No bytes remain after offset 34, so the read returns 0 and sets END; positioning clears it.
    EXPECT_EQ(x.ReadInteger(6), 0);
    EXPECT_EQ(x.FileEnd(6), 1u);
    x.SetPosition(6, 0);
    EXPECT_EQ(x.FileEnd(6), 0u);
    x.Close(6);
}

TEST_F(Datafiles, FlushEachWrite) {
    auto onDisk = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data;
        // The size recorded for the file on disk, which buffered writes have not reached yet; its
        // low 32 bits are enough here.
        return GetFileAttributesExA(Path("flushed").c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0u;
    };
    ASSERT_EQ(x.OpenForWriteFn(7, Path("flushed").c_str()), 1u);
    x.WriteInteger(7, 1);
    EXPECT_EQ(onDisk(), 0u) << "buffered";
    x.Flush(7);
    EXPECT_EQ(onDisk(), 4u);
    x.FlushMode(7, 1);
    x.WriteInteger(7, 2);
    x.WriteString(7, "abc");
    x.WriteRawString(7, "xyz");
    // 4 + 4, then "abc\r\n" in the default mode 1 (5 bytes), then "xyz" with no terminator (3
    // bytes): 16.
    EXPECT_EQ(onDisk(), 16u) << "every write reaches the file at once";
    x.FlushMode(7, 0);
    x.WriteInteger(7, 3);
    EXPECT_EQ(onDisk(), 16u);
    x.Close(7);
    // Closing writes out the integer 3 that mode 0 left buffered: 16 + 4 = 20.
    EXPECT_EQ(onDisk(), 20u);
}

// A flush while a file is being read must not drop the bytes the stream has read ahead.
TEST_F(Datafiles, FlushWhileReadingKeepsThePlace) {
    Bytes numbers;
    // 3000 integers, 12000 bytes, each holding its own index.
    for (int32_t i = 0; i < 3000; ++i) numbers = numbers + BytesOf(i);  // more than one stream buffer
    const struct {
        const char* what;
        std::function<void(const Exports&)> flush;
    } flushes[] = {
        {"DATAFILE FLUSH", [](auto& x) { x.Flush(1); }},
        {"DATAFILE FLUSH with Mode 1", [](auto& x) { x.FlushMode(1, 1); }},
    };
    for (const auto& c : flushes) {
        SCOPED_TRACE(c.what);
        Make("numbers", numbers);
        ASSERT_EQ(x.OpenForUpdateFn(1, Path("numbers").c_str()), 1u);
        EXPECT_EQ(x.ReadInteger(1), 0);
        c.flush(x);
        EXPECT_EQ(x.GetPosition(1), 4);
        EXPECT_EQ(x.ReadInteger(1), 1);
        x.WriteInteger(1, -1);
        x.Close(1);
        Bytes expected = numbers;
        // The integers 0 and 1 were read, so -1 replaces the third, at offsets 8 to 11.
        std::memset(&expected[8], 0xFF, 4);
        EXPECT_EQ(Contents("numbers"), expected) << "the write lands right after the values read";
    }
    Make("lines", Text("a\nb\nc\n"));
    ASSERT_EQ(x.OpenForReadFn(1, Path("lines").c_str()), 1u);
    EXPECT_EQ(Line(1), "a");
    x.Flush(1);
    EXPECT_EQ(Line(1), "b");
    EXPECT_EQ(Error(), "");
}

TEST_F(Datafiles, NumbersAndTheTable) {
    const std::string file = Path("numbers");
    // 1024 is the highest legal number; 0, -1 and 1025 are refused below, and the open returns 0.
    ASSERT_EQ(x.OpenForWriteFn(1024, file.c_str()), 1u);
    x.Close(1024);
    const struct {
        int32_t number;
        const char* message;
    } illegal[] = {{0, "Runtime Error - File number 0 is illegal"},
                   {-1, "Runtime Error - File number -1 is illegal"},
                   {1025, "Runtime Error - File number 1025 is illegal"}};
    for (const auto& c : illegal) {
        EXPECT_EQ(x.OpenForWriteFn(c.number, file.c_str()), 0u);
        EXPECT_EQ(Error(), c.message);
    }
    ASSERT_EQ(x.OpenForWriteFn(3, file.c_str()), 1u);
    x.WriteInteger(3, 99);
    EXPECT_EQ(x.OpenForWriteFn(3, Path("other").c_str()), 0u);
    EXPECT_EQ(Error(), "Runtime Error - File number 3 is already in use");
    x.Close(3);
    // The refused second open of number 3 did not disturb the file already open under it.
    EXPECT_EQ(Contents("numbers"), (Bytes{99, 0, 0, 0})) << "the open file was left alone";
    // Every command on a number that is not open.
    const std::function<void()> onClosed[] = {
        [&] { x.Close(7); }, [&] { EXPECT_EQ(x.ReadInteger(7), 0); }, [&] { EXPECT_EQ(x.ReadDoubleFloat(7), 0.0); },
        [&] { EXPECT_EQ(x.GetPosition(7), 0); }, [&] { EXPECT_EQ(x.FileSize(7), 0); }, [&] { x.WriteInteger(7, 1); },
        [&] { EXPECT_EQ(Line(7), "<null>"); }, [&] { EXPECT_EQ(x.FileEnd(7), 0u); },
    };
    for (const auto& call : onClosed) {
        call();
        EXPECT_EQ(Error(), "Runtime Error - File number 7 is not open");
    }
    EXPECT_EQ(x.FileExists(7), 0u);
    EXPECT_EQ(Error(), "") << "DATAFILE EXIST raises nothing";
    char* old = nullptr;
    StandIn_Core()->createDeleteString(&old, 8);
    // The read fails, yet the size-8 string passed in is released, and the live count returns to
    // the baseline.
    EXPECT_EQ(x.ReadString(old, 7), nullptr);
    EXPECT_EQ(StandIn_LiveStrings(), live) << "the previous string is released on failure too";
    EXPECT_EQ(Error(), "Runtime Error - File number 7 is not open");
    // Numbers 3 and 1024 were closed, so the lowest free number in 1 to 1024 is 1.
    EXPECT_EQ(x.FindFreeFileRange(1, 1024), 1u);
    // Reservation.
    EXPECT_EQ(x.FindFreeFile(), 1u);
    EXPECT_EQ(x.ReserveFreeFile(), 1u);
    EXPECT_EQ(x.FileReserved(1), 1);
    ASSERT_EQ(x.OpenForWriteFn(1, file.c_str()), 1u) << "a reserved number can be opened";
    x.ReleaseReservedFile(1);
    // An open file's number counts as reserved after release, and it becomes free when the file
    // closes.
    EXPECT_EQ(x.FileExists(1), 1u) << "release leaves an open file open";
    EXPECT_EQ(x.FileReserved(1), 1);
    x.Close(1);
    EXPECT_EQ(x.FileReserved(1), 0) << "free again after the close";
    ASSERT_EQ(x.OpenForWriteFn(2, file.c_str()), 1u);
    EXPECT_EQ(x.FileReserved(2), 1);
    EXPECT_EQ(x.ReserveFreeFileRange(1, 3), 1u);
    // Number 2 is held by an open file, so the second reservation in 1 to 3 skips it and returns
    // 3.
    EXPECT_EQ(x.ReserveFreeFileRange(1, 3), 3u);
    // Numbers outside 1 to 1024 are reported as reserved, and releasing one raises no error.
    EXPECT_EQ(x.FileReserved(0), 1);
    EXPECT_EQ(x.FileReserved(2000), 1);
    x.ReleaseReservedFile(2000);
    EXPECT_EQ(Error(), "");
    x.Close(2);
}

TEST_F(Datafiles, EveryLegalNumberCanBeOpenAtOnce) {
    for (int32_t n = 1; n <= 1024; ++n)
        ASSERT_EQ(x.OpenForWriteFn(n, Path("f" + std::to_string(n)).c_str()), 1u) << "datafile " << n;
    for (int32_t n = 1; n <= 1024; ++n) x.WriteInteger(n, n);
    EXPECT_EQ(Error(), "");
    for (int32_t n = 1; n <= 1024; ++n) x.Close(n);
    // Each file holds its own number as a 4-byte integer; a sample of them is checked.
    for (int32_t n : {1, 509, 510, 1024}) EXPECT_EQ(Contents("f" + std::to_string(n)), BytesOf(n)) << n;
    for (int32_t n = 1; n <= 1024; ++n) DeleteFileA(Path("f" + std::to_string(n)).c_str());
}

TEST_F(Datafiles, WritesToAFileOpenedToRead) {
    Make("readonly", Text("abcd"));
    ASSERT_EQ(x.OpenForReadFn(8, Path("readonly").c_str()), 1u);
    const std::function<void()> writes[] = {
        [&] { x.WriteInteger(8, 1); }, [&] { x.WriteBoolean(8, 1); }, [&] { x.WriteByte(8, 1); },
        [&] { x.WriteWord(8, 1); }, [&] { x.WriteDword(8, 1); }, [&] { x.WriteDoubleInteger(8, 1); },
        [&] { x.WriteFloat(8, 1); }, [&] { x.WriteDoubleFloat(8, 1); }, [&] { x.WriteString(8, "s"); },
        [&] { x.WriteRawString(8, "s"); }, [&] { x.WriteRawStringSize(8, "s", 3000); },
        [&] { x.WriteRawString(8, ""); }, [&] { x.WriteRaw(8, reinterpret_cast<uint32_t>("abc"), 3); },
        [&] { x.SetFileSize(8, 1); }, [&] { x.SetFileSize(8, -1); }, [&] { x.SetFileSize(8, 0); },
    };
    for (const auto& write : writes) {
        write();
        EXPECT_EQ(Error(), "Runtime Error - Cannot write to a file opened for reading");
    }
    // "abcd" read little-endian is 0x64636261.
    EXPECT_EQ(x.ReadInteger(8), 0x64636261) << "reading still works";
    x.Close(8);
    EXPECT_EQ(Contents("readonly"), Text("abcd"));
}

TEST_F(Datafiles, RawTransfers) {
    ASSERT_EQ(x.OpenForWriteFn(9, Path("raw").c_str()), 1u);
    // A size pads with zero bytes or cuts the text: "abc" with 8 gives abc and 5 zeros, "abcdef"
    // with 3 gives abc, a null text with 2 gives two zeros.
    x.WriteRawStringSize(9, "abc", 8);
    x.WriteRawStringSize(9, "abcdef", 3);
    x.WriteRawStringSize(9, "", 0);
    x.WriteRawStringSize(9, nullptr, 2);
    x.WriteRawStringSize(9, "z", 2100);  // 2 text bytes, then 1024 + 1024 + 50 zeros
    const uint8_t memory[] = {9, 8, 7};
    x.WriteRaw(9, reinterpret_cast<uint32_t>(memory), 3);
    // An empty raw string writes nothing.
    x.WriteRawString(9, "");
    x.WriteRaw(9, reinterpret_cast<uint32_t>(memory), -1);
    EXPECT_EQ(Error(), "Runtime Error - Byte count -1 is not valid for file number 9");
    x.Close(9);
    Bytes expected = Text("abc") + Bytes(5, 0) + Text("abc") + Bytes{0, 0} + Text("z") + Bytes(2099, 0) + Bytes{9, 8, 7};
    EXPECT_EQ(Contents("raw"), expected);

    Make("data", Text("0123456789wxyz"));
    ASSERT_EQ(x.OpenForReadFn(9, Path("data").c_str()), 1u);
    uint8_t into[16] = {};
    EXPECT_EQ(x.ReadRaw(9, reinterpret_cast<uint32_t>(into), 10), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(into), 10), "0123456789");
    x.SetPosition(9, 12);
    // From position 12 only "yz" remains, and the count actually read, 2, is returned.
    EXPECT_EQ(x.ReadRaw(9, reinterpret_cast<uint32_t>(into), 10), 2) << "the bytes actually read";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(into), 2), "yz");
    x.SetPosition(9, 10);
    char* s = x.ReadRawString(nullptr, 9, 10);
    ASSERT_NE(s, nullptr);
    // Only 4 bytes remain after position 10, so the string is shorter than the 10 asked for, and
    // END is set.
    EXPECT_STREQ(s, "wxyz");
    EXPECT_EQ(x.FileEnd(9), 1u);
    s = x.ReadRawString(s, 9, 10);  // the previous string is released
    EXPECT_STREQ(s, "");
    FreeHost(s);
    EXPECT_EQ(x.ReadRaw(9, reinterpret_cast<uint32_t>(into), 10), 0);
    // A negative count is refused with 0, or with null for the string form.
    EXPECT_EQ(x.ReadRaw(9, reinterpret_cast<uint32_t>(into), -4), 0);
    EXPECT_EQ(Error(), "Runtime Error - Byte count -4 is not valid for file number 9");
    EXPECT_EQ(x.ReadRawString(nullptr, 9, -1), nullptr);
    EXPECT_EQ(Error(), "Runtime Error - Byte count -1 is not valid for file number 9");
    x.Close(9);
}

TEST_F(Datafiles, DestructorClosesEverythingAndKeepsTheData) {
    ASSERT_EQ(x.OpenForWriteFn(10, Path("a").c_str()), 1u);
    ASSERT_EQ(x.OpenForAppendFn(11, Path("b").c_str()), 1u);
    x.WriteString(10, "kept");
    x.WriteDword(11, 5);
    // Closing writes out what was buffered: "kept" with the default mode 1 terminator, and the
    // dword.
    x.Destructor();
    EXPECT_EQ(x.FileExists(10), 0u);
    EXPECT_EQ(x.FileExists(11), 0u);
    // Number 10 still counts as reserved after the destructor; TearDown releases it.
    EXPECT_EQ(x.FileReserved(10), 1) << "the number pool is not touched";
    EXPECT_EQ(Contents("a"), Text("kept\r\n"));
    EXPECT_EQ(Contents("b"), (Bytes{5, 0, 0, 0}));
}

TEST_F(Datafiles, DirectoryStack) {
    char start[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, start);
    const std::string inner = Path("inner");
    CreateDirectoryA(inner.c_str(), nullptr);
    EXPECT_EQ(x.DirStackSize(), 0);
    // The stack now holds the starting directory. The relative "inner" is then resolved from
    // folder, and folder is pushed.
    x.PushDir(folder.c_str());
    x.PushDir("inner");
    EXPECT_EQ(x.DirStackSize(), 2);
    char now[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, now);
    EXPECT_STREQ(now, inner.c_str());
    char* top = x.DirTop(nullptr);
    EXPECT_STREQ(top, folder.c_str()) << "the directory current before the second push";
    // Passing the previous result releases it.
    top = x.DirTop(top);
    FreeHost(top);
    // Drops folder's entry while staying in inner, leaving only the starting directory on the
    // stack.
    x.DropDir();
    GetCurrentDirectoryA(MAX_PATH, now);
    EXPECT_STREQ(now, inner.c_str()) << "DROP DIR does not move";
    x.PushDir("no such folder");
    EXPECT_EQ(Error(), "Runtime Error - Directory does not exist: no such folder");
    // The failed push left the stack at one entry.
    EXPECT_EQ(x.DirStackSize(), 1);
    x.PopDir();
    GetCurrentDirectoryA(MAX_PATH, now);
    EXPECT_STREQ(now, start);
    EXPECT_EQ(x.DirStackSize(), 0);
    const std::function<void()> onEmpty[] = {[&] { x.PopDir(); }, [&] { x.DropDir(); },
                                             [&] {
                                                 char* s = x.DirTop(nullptr);
                                                 // Null is accepted too, but an empty string is what
                                                 // the empty case returns.
                                                 EXPECT_TRUE(s == nullptr || *s == 0) << "the empty string";
                                                 FreeHost(s);
                                             }};
    for (const auto& call : onEmpty) {
        call();
        EXPECT_EQ(Error(), "Runtime Error - The directory stack is empty");
    }
    // A directory that went away in the meantime: the entry is gone, nothing moves.
    const std::string gone = Path("gone");
    CreateDirectoryA(gone.c_str(), nullptr);
    // Leaving gone as the current directory makes the push save it. The next push moves away, so
    // gone can then be removed.
    SetCurrentDirectoryA(gone.c_str());
    x.PushDir(folder.c_str());
    ASSERT_TRUE(RemoveDirectoryA(gone.c_str()));
    x.PopDir();
    EXPECT_EQ(Error(), "Runtime Error - Directory does not exist: " + gone);
    EXPECT_EQ(x.DirStackSize(), 0);
    GetCurrentDirectoryA(MAX_PATH, now);
    EXPECT_STREQ(now, folder.c_str());
    SetCurrentDirectoryA(start);
}

TEST_F(Datafiles, PathsAndTimestamps) {
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    auto expand = [&](const char* path) {
        char* s = x.ExpandPath(nullptr, path);
        std::string text = s ? s : "<null>";
        FreeHost(s);
        return text;
    };
    // An empty path, a null path and "." all resolve to the current directory.
    EXPECT_EQ(expand(""), cwd);
    EXPECT_EQ(expand(nullptr), cwd);
    EXPECT_EQ(expand("."), cwd);
    // ".." is collapsed; the long-name step fails for a file that does not exist, so the full path
    // stands.
    EXPECT_EQ(expand("missing\\..\\missing.txt"), std::string(cwd) + "\\missing.txt");

    // A file whose modification time is set to a known moment.
    Make("dated", Text("x"));
    // SYSTEMTIME fields in order: year, month, day of week, day, hour, minute, second,
    // milliseconds, taken as UTC.
    SYSTEMTIME utc = {2007, 12, 1, 31, 22, 59, 58, 0};
    FILETIME ft;
    SystemTimeToFileTime(&utc, &ft);
    HANDLE h = CreateFileA(Path("dated").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    // Subtracting the FILETIME value of the Unix epoch, then dividing by 10^7 below, turns
    // 100-nanosecond ticks into seconds since 1970.
    const ULONGLONG ticks = (ULONGLONG(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - 116444736000000000ULL;
    // Formats a time the same way as the plug-in, through the C runtime's localtime.
    auto stamp = [](time_t t) {
        const struct tm* l = std::localtime(&t);
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", l->tm_year + 1900, l->tm_mon + 1, l->tm_mday,
                      l->tm_hour, l->tm_min, l->tm_sec);
        return std::string(text);
    };
    auto call = [&](StrS f, const char* name) {
        char* s = f(nullptr, name);
        std::string text = s ? s : "<null>";
        FreeHost(s);
        return text;
    };
    EXPECT_EQ(call(x.ModificationTimestamp, Path("dated").c_str()), stamp(static_cast<time_t>(ticks / 10000000)));
    // A missing file gives time 0 in local time, not 14 zeros.
    EXPECT_EQ(call(x.ModificationTimestamp, Path("missing").c_str()), stamp(0));
    {  // the same moment, converted by Windows rather than the C runtime
        const ULONGLONG epoch = 116444736000000000ULL;
        FILETIME utcEpoch = {DWORD(epoch), DWORD(epoch >> 32)}, localEpoch;
        SYSTEMTIME st;
        FileTimeToLocalFileTime(&utcEpoch, &localEpoch);
        FileTimeToSystemTime(&localEpoch, &st);
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                      st.wSecond);
        // Time 0 converted through Windows' local time must give the same text as the C runtime.
        EXPECT_EQ(call(x.ModificationTimestamp, Path("missing").c_str()), text);
    }
    EXPECT_EQ(call(x.CreationTimestamp, Path("missing").c_str()), stamp(0));
    // The creation time is when the file was made, so only its length is checked.
    EXPECT_EQ(call(x.CreationTimestamp, Path("dated").c_str()).size(), 14u);
    char* now = x.Timestamp(nullptr);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(std::string(now).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(std::strlen(now), 14u);
    // Passing the previous result releases it.
    now = x.Timestamp(now);  // the previous string is released
    FreeHost(now);
}

} // namespace

int main(int argc, char** argv) {
    // Installed before any test runs; SetUp takes whatever it recorded, so each test starts
    // without message boxes left over.
    StandIn::InstallMessageBoxRecorder(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
