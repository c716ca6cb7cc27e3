// Byte layouts shared with client processes: the notification block, the advise record and
// the registered message and section names. Little-endian; offsets from the record's start.
// The flat client API packs the same bytes (docs/client-api-wire.md).
#pragma once

#include <stdint.h>

// Notification and query block: the client API block's header, then the per-code fields.
#define VN_WIRE_VERSION 0x075DC09Eu
#define VN_WIRE_BLOCK_SIZE 168
#define VN_WIRE_OFF_VERSION 0      // 32-bit
#define VN_WIRE_OFF_SIZE 4         // 32-bit: 168 + the variable part
#define VN_WIRE_OFF_ORIGIN 8       // 16-bit: 0 from the engine, 1 from a client
#define VN_WIRE_OFF_KIND 10        // 16-bit: 2 notification, 1 query
#define VN_WIRE_OFF_NAME 20        // 40 bytes: "Notify" or "Query"
#define VN_WIRE_NAME_SIZE 40
#define VN_WIRE_OFF_CODE 60        // 16-bit
#define VN_WIRE_OFF_CLIENT_REF 64  // 32-bit: the registration's client reference
#define VN_WIRE_OFF_OBJECT 68      // 32-bit
#define VN_WIRE_OFF_ANSWER 72      // 32-bit: 0 on the wire
#define VN_WIRE_OFF_FIELDS 80      // the per-code fields
#define VN_WIRE_KIND_NOTIFY 2
#define VN_WIRE_KIND_QUERY 1

// Per-code field offsets.
#define VN_WIRE_OFF_PAGE_ID 80           // codes 9, 10, 26
#define VN_WIRE_OFF_PAGE_NUMBER 84       // 16-bit
#define VN_WIRE_OFF_HOTSPOT_LAYER 80     // codes 4, 6, 18, 20
#define VN_WIRE_OFF_HOTSPOT_LENGTH 84    // 16-bit
#define VN_WIRE_OFF_HOTSPOT_STATE 86     // 16-bit, code 18
#define VN_WIRE_OFF_HOTSPOT_ID 88        // text, then the data bytes
#define VN_WIRE_OFF_MOUSE_X 80           // codes 11, 31: 32-bit signed
#define VN_WIRE_OFF_MOUSE_Y 84
#define VN_WIRE_OFF_MOUSE_BUTTON 88      // 16-bit, code 11
#define VN_WIRE_OFF_MOUSE_STATE 90       // 16-bit, code 11
#define VN_WIRE_OFF_MEASURE_DOCWIN 120   // code 16
#define VN_WIRE_OFF_MEASURE_COUNT 124
#define VN_WIRE_OFF_LOAD_LABEL 82        // code 24: 81 bytes
#define VN_WIRE_OFF_LOAD_PATH 163
#define VN_WIRE_LANGUAGE_SIZE 88         // code 25 at 80

// Advise record (40 bytes).
#define VN_ADVISE_RECORD_SIZE 40
#define VN_ADVISE_OFF_WINDOW 0
#define VN_ADVISE_OFF_CLIENT_REF 4
#define VN_ADVISE_OFF_MESSAGE 8
#define VN_ADVISE_OFF_TABLE 12      // travels as 0
#define VN_ADVISE_OFF_OBJECT 16
#define VN_ADVISE_OFF_CODE 20       // 16-bit
#define VN_ADVISE_OFF_MODE 22       // 16-bit
#define VN_ADVISE_OFF_DDE_LINKS 24  // 16-bit signed
#define VN_ADVISE_OFF_RESERVED 28
#define VN_ADVISE_OFF_PROCESS 32
#define VN_ADVISE_OFF_TRANSPORT 36  // 16-bit

// Registration modes.
#define VN_ADVISE_MODE_CLIENT 0
#define VN_ADVISE_MODE_MESSAGE 1
#define VN_ADVISE_MODE_DDE 3
#define VN_ADVISE_MODE_TEXT 4

// Names.
#define VN_WIRE_MSG_FUNCTION_CALL "VN_API:FunctionCall"  // wParam: the client's window
#define VN_WIRE_MSG_CMD_RESULT "VN_API:CmdResult"
#define VN_WIRE_MSG_NOTIFY "VN_API:Notify"
#define VN_WIRE_MSG_QUERY "VN_API:Query"
#define VN_WIRE_MSG_QUERY_RESULT "VN_API:QueryResult"
#define VN_WIRE_MSG_ADVISE "VN_API: Advise"
#define VN_WIRE_FRAME_CLASS "Vexilor:Frame"
#define VN_WIRE_SECTION_FORMAT "VexilorClient:%#lX"
// The second section of a block over VN_WIRE_SECTION_SIZE: size + size % 1024 bytes.
#define VN_WIRE_SECTION2_FORMAT "VexilorClient:%#lX-2"
#define VN_WIRE_SECTION_SIZE 65536
#define VN_WIRE_TEXT_MESSAGE 1029        // text window kind 3 (WM_USER + 5)
#define VN_WIRE_REPLY_NOW 0xF0           // a reply with one of these bits answered at once
#define VN_WIRE_ANSWER_TEXT 1            // low four bits: the answer text is in the section
