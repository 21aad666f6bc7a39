// SarvikEntpacker's file read as data (the menu and the dialog template as stored), and
// the extraction routine on archives the window tests do not reach.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extraction.h"
#include "resource_ids.h"

namespace {

// The folder of the running test, up to and including its last backslash, joined with name.
std::string BesideThisProgram(const char* name) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

HMODULE Program() {
    // Loaded once, as a data file, so its resources can be read without running any of the
    // program's code. It is null when the program is not beside the test, which each test asserts
    // first.
    static HMODULE module =
        LoadLibraryExA(BesideThisProgram("SarvikEntpacker.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return module;
}

std::string ItemText(HMENU menu, UINT position) {
    char text[64] = {};
    // Read by position, since popups carry no id of their own.
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

// Checks the three popups in order, then each item's text and id. It also checks that no item is a
// popup, separator, grayed or disabled.
TEST(ProgramResources, MenuTextsIdsAndOrder) {
    ASSERT_NE(Program(), nullptr);
    const HMENU menu = LoadMenuA(Program(), MAKEINTRESOURCEA(IDR_MAIN_MENU));
    ASSERT_NE(menu, nullptr);
    struct Item {
        const char* text;
        UINT id;
    };
    struct Popup {
        const char* text;
        std::vector<Item> items;
    };
    // Texts as the ANSI bytes the window shows, misspellings and all.
    const Popup expected[] = {
        {"&Datei", {{"\xD6&ffnen", 1010}, {"&Schliesen", 1020}, {"Be&enden", 1030}}},
        {"&Bearbeiten", {{"&Extrahieren", 2010}, {"Ziel&Pfad", 2020}}},
        {"&?", {{"&Info", 3010}}},
    };
    // ASSERT, so the loop over three popups never indexes past what the menu holds.
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    for (UINT p = 0; p < 3; ++p) {
        EXPECT_EQ(ItemText(menu, p), expected[p].text);
        const HMENU sub = GetSubMenu(menu, int(p));
        ASSERT_NE(sub, nullptr) << expected[p].text;
        ASSERT_EQ(GetMenuItemCount(sub), int(expected[p].items.size())) << expected[p].text;
        for (UINT i = 0; i < expected[p].items.size(); ++i) {
            EXPECT_EQ(ItemText(sub, i), expected[p].items[i].text);
            EXPECT_EQ(GetMenuItemID(sub, int(i)), expected[p].items[i].id) << expected[p].items[i].text;
            EXPECT_EQ(GetMenuState(sub, i, MF_BYPOSITION) & (MF_POPUP | MF_SEPARATOR | MF_GRAYED | MF_DISABLED), 0u)
                << expected[p].items[i].text;
        }
    }
    // LoadMenuA made a menu owned by the test, so it is destroyed here.
    DestroyMenu(menu);
}

// A DLGTEMPLATE and its items as stored, read word by word.
struct TemplateReader {
    const WORD* p;
    // Two words, the low one first.
    DWORD Dword() {
        const DWORD v = p[0] | DWORD(p[1]) << 16;
        p += 2;
        return v;
    }
    short Short() { return short(*p++); }
    WORD Word() { return *p++; }
    // A name or ordinal field: "#n" for an ordinal, the text otherwise (UTF-16 as is).
    std::wstring NameOrOrdinal() {
        // 0xFFFF marks an ordinal: the next word is the number, and the field is two words long.
        if (*p == 0xFFFF) {
            p += 2;
            return L"#" + std::to_wstring(p[-1]);
        }
        std::wstring text;
        while (*p) text += wchar_t(*p++);
        // Steps over the terminating zero.
        ++p;
        return text;
    }
    // Each item starts on a four-byte boundary counted from the start of the template.
    void AlignToDword(const void* start) {
        while ((reinterpret_cast<const char*>(p) - static_cast<const char*>(start)) % 4) ++p;
    }
};

TEST(ProgramResources, FolderDialogTemplate) {
    ASSERT_NE(Program(), nullptr);
    // Looked up by the lower-case name, as the program does.
    const HRSRC found = FindResourceA(Program(), "pfaddialog", MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    ASSERT_NE(found, nullptr);
    // Resource memory belongs to the module and needs no freeing.
    const void* data = LockResource(LoadResource(Program(), found));
    ASSERT_NE(data, nullptr);
    TemplateReader r{static_cast<const WORD*>(data)};
    // The fixed header comes first: style, extended style, control count, then x, y, cx and cy in
    // dialog units.
    EXPECT_EQ(r.Dword(), DWORD(DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(r.Dword(), 0u);  // extended style
    // ASSERT, so the reader never walks into controls the template lacks.
    ASSERT_EQ(r.Word(), 2);    // controls
    EXPECT_EQ(r.Short(), 10);
    EXPECT_EQ(r.Short(), 10);
    EXPECT_EQ(r.Short(), 156);
    EXPECT_EQ(r.Short(), 17);
    EXPECT_EQ(r.NameOrOrdinal(), L"");  // no menu
    EXPECT_EQ(r.NameOrOrdinal(), L"");  // the standard dialog class
    EXPECT_EQ(r.NameOrOrdinal(), L"Pfad f\u00FCr Extraktion Eingeben");
    // No DS_SETFONT, so no font follows the caption.

    struct Control {
        DWORD style;
        short x, y, cx, cy;
        WORD id;
        const wchar_t* windowClass;
        const wchar_t* text;
    };
    const Control controls[] = {
        {WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 5, 3, 111, 11, IDC_FOLDER_EDIT,
         L"#129", L""},
        {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 121, 3, 30, 11, IDC_FOLDER_OK, L"#128", L"&Ok"},
    };
    for (const Control& c : controls) {
        r.AlignToDword(data);
        EXPECT_EQ(r.Dword(), c.style) << c.id;
        EXPECT_EQ(r.Dword(), 0u) << c.id;
        EXPECT_EQ(r.Short(), c.x) << c.id;
        EXPECT_EQ(r.Short(), c.y) << c.id;
        EXPECT_EQ(r.Short(), c.cx) << c.id;
        EXPECT_EQ(r.Short(), c.cy) << c.id;
        EXPECT_EQ(r.Word(), c.id);
        EXPECT_EQ(r.NameOrOrdinal(), c.windowClass) << c.id;
        EXPECT_EQ(r.NameOrOrdinal(), c.text) << c.id;
        EXPECT_EQ(r.Word(), 0) << c.id;  // no creation data
    }
}

// Asserts that the program file stores no group icon under IDI_MAIN_ICON.
TEST(ProgramResources, NoIconOfItsOwn) {
    ASSERT_NE(Program(), nullptr);
    EXPECT_EQ(FindResourceA(Program(), MAKEINTRESOURCEA(IDI_MAIN_ICON), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */),
              nullptr);
}

// The routine on files made here, in a folder of its own.
class ExtractionRoutine : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "extractor_test\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        // Leftovers from an earlier run are deleted, so Exists sees only this test's files.
        for (const char* name : {"a.xld", "DATA001.DAT", "DATA002.DAT"}) DeleteFileA((folder + name).c_str());
    }
    void TearDown() override {
        // Closed first: the archive was opened without FILE_SHARE_DELETE, so it could not be
        // deleted while held.
        if (archive != INVALID_HANDLE_VALUE) CloseHandle(archive);
        for (const char* name : {"a.xld", "DATA001.DAT", "DATA002.DAT"}) DeleteFileA((folder + name).c_str());
        RemoveDirectoryA(folder.c_str());
    }
    void Open(const std::vector<uint8_t>& bytes) {
        const std::string path = folder + "a.xld";
        const HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(out, bytes.data(), DWORD(bytes.size()), &put, nullptr);
        CloseHandle(out);
        // Reopened for reading with the same access and share mode the program uses.
        archive = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(archive, INVALID_HANDLE_VALUE);
    }
    bool Exists(const char* name) { return GetFileAttributesA((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::string folder;
    HANDLE archive = INVALID_HANDLE_VALUE;
    // Preset to "000" so a test can see whether the routine wrote any entry number.
    char digits[3] = {'0', '0', '0'};
};

TEST_F(ExtractionRoutine, ArchiveEndingInItsSizeTableWritesNothing) {
    // Two entries announced, the second size cut after two bytes.
    Open({'X', 'L', 'D', '0', 'I', 0, 2, 0, 1, 0, 0, 0, 9, 0});
    // The table needs 8 bytes from offset 8, but only 6 follow, so the routine stops before
    // creating any file.
    const Extraction::Result result = Extraction::ExtractEntries(archive, 2, folder.c_str(), digits);
    EXPECT_EQ(result.outcome, Extraction::Outcome::ShortTable);
    EXPECT_FALSE(Exists("DATA001.DAT"));
    EXPECT_FALSE(Exists("DATA002.DAT"));
}

TEST_F(ExtractionRoutine, FolderWithoutRoomForTheNamesWritesNothing) {
    Open({'X', 'L', 'D', '0', 'I', 0, 1, 0, 1, 0, 0, 0, 7});
    // A path of 289 characters, the real folder padded with x, which the routine must refuse
    // before touching digits.
    const std::string tooLong = folder + std::string(289 - folder.size(), 'x');
    const Extraction::Result result = Extraction::ExtractEntries(archive, 1, tooLong.c_str(), digits);
    EXPECT_EQ(result.outcome, Extraction::Outcome::FolderTooLong);
    // The digits are untouched, so no entry was started.
    EXPECT_EQ(std::string(digits, 3), "000");
}

} // namespace
