// Numbered messages: strings, language files, message display and the log file.
#pragma once

#include "vx/types.h"

typedef uint16_t MSGID;

// Message modes of a process.
enum {
    MSG_MODE_QUIET = 0x01,
    MSG_MODE_SHOW = 0x02,
    MSG_MODE_LOG = 0x04,
    MSG_MODE_FILELINE = 0x08,
    MSG_MODE_RAWLOG = 0x10,
};

VX_BEGIN_DECLS

// Strings and language files.
VX_EXPORT void MSG_InitStringSubsystem(void);
VX_EXPORT void MSG_TermStringSubsystem(void);
VX_EXPORT char* MSG_LoadStringEx(int32_t family, MSGID id, char* buffer, int32_t size);
VX_EXPORT MSGID MSG_AddString(const char* text);
VX_EXPORT MSGID MSG_ReplaceString(MSGID id, const char* text);

// Display and log. Arguments are printf arguments of the message text, so they may
// carry pointers to strings.
VX_EXPORT int32_t MSG_Login(const char* logFile, int32_t mode);
VX_EXPORT int32_t MSG_Logout(void);
VX_EXPORT int32_t MSG_ChangeMode(int32_t mode);
VX_EXPORT int32_t MSG_GetCurMode(void);
VX_EXPORT int32_t MSG_DispError_Named(int32_t routine, int32_t code, MSGID id, VXLPARAM arg1,
                                      VXLPARAM arg2, const char* file, int line);
VX_EXPORT int32_t MSG_DispWarning_Named(int32_t routine, int32_t code, MSGID id, VXLPARAM arg1,
                                        VXLPARAM arg2, const char* file, int line);
VX_EXPORT int32_t MSG_DispInfo(MSGID id, uint32_t boxFlags, VXLPARAM arg1, VXLPARAM arg2);
VX_EXPORT int32_t MSG_LogMsg_Named(int32_t routine, MSGID id, VXLPARAM arg1, VXLPARAM arg2,
                                   const char* file, int line);
VX_EXPORT int32_t MSG_LogMsgLine(MSGID id, VXLPARAM arg1, VXLPARAM arg2);

VX_END_DECLS

#define MSG_DispError(routine, code, id, a1, a2) \
    MSG_DispError_Named((routine), (code), (id), (VXLPARAM)(a1), (VXLPARAM)(a2), __FILE__, __LINE__)
#define MSG_DispWarning(routine, code, id, a1, a2) \
    MSG_DispWarning_Named((routine), (code), (id), (VXLPARAM)(a1), (VXLPARAM)(a2), __FILE__, __LINE__)
#define MSG_LogMsg(routine, id, a1, a2) \
    MSG_LogMsg_Named((routine), (id), (VXLPARAM)(a1), (VXLPARAM)(a2), __FILE__, __LINE__)
