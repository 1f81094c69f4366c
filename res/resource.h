// Resource ids shared by the resource script and the code.
#pragma once

// String table
#define IDS_ABOUTBOX 101
#define IDS_TIMEOUT_ERROR1 102
#define IDS_TIMEOUT_ERROR2 103
#define IDS_TIMEOUT_ERROR3 104
#define IDS_ILLEGAL_DEVICE 105
#define IDS_SET_UPDATE_MODE 106
#define IDS_TRANSFER_ERROR 107
#define IDS_UPDATE_COMPLETED 108
#define IDS_IN_PROGRESS 109
#define IDS_CANT_OPEN_MIDI_IN 110
#define IDS_ERROR_CAPTION 111
#define IDS_PRODUCT_NAME 112
#define IDS_CANT_OPEN_MIDI_OUT 113
#define IDS_ERASING_FLASH 114
#define IDS_DATA_TRANSMIT 115
#define IDS_ERASING_FLASH_AT 116
// Beyond the reference table: failures it could not tell apart.
#define IDS_VERIFY_ERROR 117
#define IDS_CANT_VERIFY 118
#define IDS_DEVICE_LOST 119
#define IDS_STAND_IN_IMAGES 120
#define IDS_VERIFYING 121

// Firmware images, resource type "BIN"
#define IDR_BIN_129 129
#define IDR_BIN_133 133
#define IDR_BIN_136 136
#define IDR_BIN_139 139
#define IDR_BIN_142 142

// Dialog templates
#define IDD_ABOUTBOX 100
#define IDD_DRAVOUPDATOR_DIALOG 103

// Application icon
#define IDR_MAINFRAME 128

// Controls of the main window (template 103)
#define IDC_MIDI_IN 1000
#define IDC_MIDI_OUT 1001
#define IDC_PROGRESS 1002
#define IDC_STATUS 1003
#define IDC_RESCAN_DEVICE 1004
#define IDC_PICTURE 1005
#define IDC_STEP 1006

// Controls of the About box (template 100)
#define IDC_PRODUCT_TITLE 1003

// System-menu command of the About item
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
