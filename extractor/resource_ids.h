// Numbers shared by the resource script and the program.
#pragma once

#define IDR_MAIN_MENU 100
#define IDI_MAIN_ICON 1

#define IDM_OPEN 1010
#define IDM_CLOSE 1020
#define IDM_QUIT 1030
#define IDM_EXTRACT 2010
#define IDM_TARGET_FOLDER 2020
#define IDM_INFO 3010

#define IDC_FOLDER_EDIT 2030
#define IDC_FOLDER_OK 2040
