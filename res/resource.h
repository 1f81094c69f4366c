// Resource ids shared by the resource script and the code.
#pragma once

// String table
#define IDS_ABOUTBOX            101
#define IDS_TIMEOUT_ERROR1      102
#define IDS_TIMEOUT_ERROR2      103
#define IDS_TIMEOUT_ERROR3      104
#define IDS_ILLEGAL_DEVICE      105
#define IDS_SET_UPDATE_MODE     106
#define IDS_TRANSFER_ERROR      107
#define IDS_UPDATE_COMPLETED    108
#define IDS_IN_PROGRESS         109
#define IDS_CANT_OPEN_MIDI_IN   110
#define IDS_ERROR_CAPTION       111
#define IDS_PRODUCT_NAME        112
#define IDS_CANT_OPEN_MIDI_OUT  113
#define IDS_ERASING_FLASH       114
#define IDS_DATA_TRANSMIT       115
#define IDS_ERASING_FLASH_AT    116

// Firmware images, resource type "BIN"
#define IDR_BIN_129             129
#define IDR_BIN_133             133
#define IDR_BIN_136             136
#define IDR_BIN_139             139
#define IDR_BIN_142             142
