// SarvikEntpacker's state and the parts of its window that share it.
#pragma once
#include <windows.h>

#include "xld_archive.h"

struct ProgramState {
    HINSTANCE instance;
    HWND mainWindow;
    HANDLE archive;    // the open archive file, or null
    bool archiveOpen;  // the open file passed the header test
    unsigned entryCount;
    // The three display texts: the archive's file name, the folder the files go to
    // (a plain prefix of their names), and the number shown, which is also the three
    // digits of the output name.
    char archiveName[Xld::NameBufferSize];
    char targetFolder[Xld::NameBufferSize];
    char digits[4];
};

// One process-wide record: the program has one window and runs on one thread. Plain
// data, set up without a constructor (there is no runtime library to run one).
extern ProgramState state;

// The menu commands; false for a command number the program does not know.
bool RunCommand(WORD command);

// The modal target-folder dialog.
void ChooseTargetFolder();

// Asks for the main window to be drawn again after a display text changed.
void Repaint();
