// The menu commands: open, close, extract, version box, quit.
#include "program.h"

#include <commdlg.h>

#include "extraction.h"
#include "resource_ids.h"

namespace {

const char MessageTitle[] = "Sarvik-Entpacker";

// Every warning is owned by the main window, so it is modal to it.
void Warn(const char* text) { MessageBoxA(state.mainWindow, text, MessageTitle, MB_OK | MB_ICONWARNING); }

// ThreeDigits fills only three chars. The terminator at index 3 makes state.digits a string for
// Paint and for the wsprintfA messages.
void ShowCount(unsigned n) {
    Xld::ThreeDigits(n, state.digits);
    state.digits[3] = '\0';
}

void OpenArchive() {
    char path[Xld::NameBufferSize] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = state.mainWindow;
    // Pairs of description and pattern, each null-terminated, with the list ending in a double
    // null.
    dialog.lpstrFilter = "Albion-Xld (*.xld)\0*.xld\0Alle Datein (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrTitle = "Sarvik Datei \xD6" "ffnen";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_NOTESTFILECREATE;
    if (!GetOpenFileNameA(&dialog)) return;

    // A file that cannot be opened or read, or is no archive, changes nothing: the
    // archive open before stays open and shown.
    const HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    uint8_t header[Xld::HeaderSize];
    DWORD got = 0;
    // IsArchiveHeader is given the byte count read, so a file shorter than a header is refused
    // too.
    if (!ReadFile(file, header, sizeof header, &got, nullptr) || !Xld::IsArchiveHeader(header, got)) {
        CloseHandle(file);
        return;
    }

    // The old handle is closed only after the new file has passed, which keeps the rule stated
    // above.
    if (state.archive != nullptr) CloseHandle(state.archive);
    state.archive = file;
    state.archiveOpen = true;
    state.entryCount = Xld::EntryCount(header);
    // nFileOffset indexes the file name inside path, so archiveName gets the name alone, cut to
    // its buffer.
    lstrcpynA(state.archiveName, path + dialog.nFileOffset, sizeof state.archiveName);
    // The folder with its final backslash: the name offset is where it ends.
    lstrcpynA(state.targetFolder, path, dialog.nFileOffset + 1);
    ShowCount(state.entryCount);
    Repaint();
}

void CloseArchive() {
    if (state.archive != nullptr) CloseHandle(state.archive);
    state.archive = nullptr;
    state.archiveOpen = false;
    state.archiveName[0] = '\0';
    state.targetFolder[0] = '\0';
    ShowCount(0);
    Repaint();
}

void Extract() {
    if (!state.archiveOpen) return;
    const Extraction::Result result =
        Extraction::ExtractEntries(state.archive, state.entryCount, state.targetFolder, state.digits);
    char text[400];
    switch (result.outcome) {
    case Extraction::Outcome::Complete:
        // The run left the last entry's digits in place; the archive's count is shown again.
        ShowCount(state.entryCount);
        Repaint();
        return;
    case Extraction::Outcome::ShortArchive:
        // The number shown stays at the entry where the archive ended.
        wsprintfA(text,
                  "Das Archiv ist unvollst\xE4ndig: DATA%s.DAT enth\xE4lt nur %lu von %lu Bytes.\n"
                  "Die Extraktion wurde dort beendet.",
                  state.digits, static_cast<unsigned long>(result.bytesWritten),
                  static_cast<unsigned long>(result.size));
        break;
    case Extraction::Outcome::WriteFailed:
        wsprintfA(text, "DATA%s.DAT konnte nicht vollst\xE4ndig geschrieben werden.\n"
                        "Die Extraktion wurde dort beendet.", state.digits);
        break;
    case Extraction::Outcome::ShortTable:
        // These outcomes return before any entry is numbered, and the count is written again so
        // the window shows the archive's total.
        ShowCount(state.entryCount);
        lstrcpyA(text, "Das Archiv endet schon in seinem Inhaltsverzeichnis.\nEs wurde nichts extrahiert.");
        break;
    case Extraction::Outcome::FolderTooLong:
        ShowCount(state.entryCount);
        lstrcpyA(text, "Der Entpackpfad ist zu lang (h\xF6" "chstens 288 Zeichen).\nEs wurde nichts extrahiert.");
        break;
    }
    // The window is invalidated before the modal box appears, so the box's message loop can draw
    // the number the warning refers to.
    Repaint();
    Warn(text);
}

} // namespace

// Returns false only for numbers outside the six cases, which MainWindowProc then hands to
// DefWindowProcA.
bool RunCommand(WORD command) {
    switch (command) {
    case IDM_OPEN:
        OpenArchive();
        return true;
    case IDM_CLOSE:
        CloseArchive();
        return true;
    case IDM_QUIT:
        PostQuitMessage(0);
        return true;
    case IDM_EXTRACT:
        Extract();
        return true;
    case IDM_TARGET_FOLDER:
        // The folder dialog is offered only while an archive is open.
        if (state.archiveOpen) ChooseTargetFolder();
        return true;
    case IDM_INFO:
        MessageBoxA(state.mainWindow, "Sarvik-Entpacker f\xFCr Win32\n\rVersion 1.0", "Info", MB_OK);
        return true;
    }
    return false;
}
