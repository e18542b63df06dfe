#pragma once

// Resource numbers of the Win32 main window's template (main_window_win32.rc)
// and of the program's icon. Read by the resource compiler as well, so only
// #define lines here.

#define MELVARA_IDI_PROGRAM 1

#define MELVARA_IDD_MAIN_WINDOW 100

// Controls. The string with the same number is the control's form name.
#define MELVARA_IDC_CREDIT_LABEL 1001
#define MELVARA_IDC_SONG_LIST 1002
#define MELVARA_IDC_URL_LABEL 1003
#define MELVARA_IDC_URL_BOX 1004
#define MELVARA_IDC_FOLDER_LABEL 1005
#define MELVARA_IDC_FOLDER_BOX 1006
#define MELVARA_IDC_THREAD_COUNT_LABEL 1007
#define MELVARA_IDC_THREAD_COUNT_BOX 1008
#define MELVARA_IDC_PARSE_BUTTON 1009
#define MELVARA_IDC_DOWNLOAD_BUTTON 1010
#define MELVARA_IDC_STATUS_BAR 1011

// SongList's column headers, column 0 first.
#define MELVARA_IDS_COLUMN_HEADER_0 2000
#define MELVARA_IDS_COLUMN_HEADER_1 2001
#define MELVARA_IDS_COLUMN_HEADER_2 2002
#define MELVARA_IDS_COLUMN_HEADER_3 2003
#define MELVARA_IDS_COLUMN_HEADER_4 2004
