// The modal dialog that sets the target folder.
#include "program.h"
#include "resource_ids.h"

namespace {

void TakeFolder(HWND dialog) {
    char text[Xld::NameBufferSize];
    GetDlgItemTextA(dialog, IDC_FOLDER_EDIT, text, sizeof text);
    // Longer folders leave no room for the file names: refused, the dialog stays open.
    if (Xld::FolderLength(text) > Xld::MaxFolderLength) {
        MessageBoxA(dialog,
                    "Der Pfad ist zu lang: h\xF6" "chstens 288 Zeichen.\nDer bisherige Entpackpfad bleibt.",
                    "Sarvik-Entpacker", MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(dialog, IDC_FOLDER_EDIT));
        return;
    }
    lstrcpynA(state.targetFolder, text, sizeof state.targetFolder);
    Repaint();
    EndDialog(dialog, 1);
}

INT_PTR CALLBACK FolderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessageA(dialog, IDC_FOLDER_EDIT, EM_LIMITTEXT, Xld::NameBufferSize - 1, 0);
        SetFocus(GetDlgItem(dialog, IDC_FOLDER_EDIT));
        return FALSE;  // the focus is set
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_FOLDER_OK:
        case IDOK:  // Enter: the template has no default button, so it means "&Ok"
            TakeFolder(dialog);
            return TRUE;
        case IDCANCEL:  // the close box, or Escape: the folder stays
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

void ChooseTargetFolder() { DialogBoxParamA(state.instance, "pfaddialog", state.mainWindow, FolderDialogProc, 0); }
