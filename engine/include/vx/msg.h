// Numbered messages: strings, language files, message display and the log file.
//
// Ownership: strings are loaded into the caller's buffer, which is returned;
// MSG_QueryCurrentLanguageStr belongs to the library; the MSG_str* helpers return
// pointers into the text they were given.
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

// Engine box flags of MSG_DispInfo and its siblings.
enum {
    MSG_BOX_ERROR = 0x001,
    MSG_BOX_WARNING = 0x002,
    MSG_BOX_INFORMATION = 0x004,
    MSG_BOX_QUESTION = 0x008,
    MSG_BOX_TASKMODAL = 0x020,
    MSG_BOX_OKCANCEL = 0x040,
    MSG_BOX_YESNO = 0x080,
    MSG_BOX_YESNOCANCEL = 0x100,
    MSG_BOX_DEFBUTTON2 = 0x200,
};

// Box results as the engine gives them.
enum {
    MSG_RESULT_OK = 1,
    MSG_RESULT_RETRY = 2,
    MSG_RESULT_ABORT = 3,
    MSG_RESULT_CANCEL = 4,
    MSG_RESULT_IGNORE = 5,
    MSG_RESULT_OTHER = 6,   // also every timed box
    MSG_RESULT_YES = 7,
    MSG_RESULT_NO = 8,
};

enum {
    MSG_ERR_LOGFILE = -202,   // the log file could not be opened
    MSG_NO_SLOT = 0xFFFF,     // MSG_AddString: no free slot
};

// The current language, in this layout: enumeration callbacks read it.
typedef struct MSG_LanguageRecord {
    char fileName[128];
    char reserved[129];
    char identifier[81];
    char localName[81];
    char englishName[81];
    char helpFile[260];
    int32_t charset;
    int32_t primaryLanguage;
    int32_t subLanguage;
    int32_t languageNumber;
    char further[256];
} MSG_LanguageRecord;

// Language kinds of MSG_LoadLanguage and MSG_GetLanguageList.
enum {
    MSG_LANG_IDENTIFIER = 0,
    MSG_LANG_LOCALNAME = 1,
    MSG_LANG_ENGLISHNAME = 2,
    MSG_LANG_NUMBER = 3,
};

// Non-zero stops the enumeration.
typedef int32_t (*MSG_LanguageProc)(const MSG_LanguageRecord* language, VXLPARAM user);

VX_BEGIN_DECLS

// Strings and language files.
VX_EXPORT void MSG_InitStringSubsystem(void);
VX_EXPORT void MSG_TermStringSubsystem(void);
VX_EXPORT int32_t MSG_AddStringFamily(int32_t ignored, const char* folder, const char* pattern);
VX_EXPORT int32_t MSG_RemoveStringFamily(int32_t family);
VX_EXPORT int32_t MSG_LoadLanguage(const char* name, int32_t kind);
VX_EXPORT int32_t MSG_LoadLanguageInt(int32_t number, int32_t kind);
VX_EXPORT void MSG_UnloadLanguage(void);
VX_EXPORT char* MSG_LoadStringEx(int32_t family, MSGID id, char* buffer, int32_t size);
// `size` in bytes; at most size / 2 UTF-16 units, the NUL included.
VX_EXPORT uint16_t* MSG_LoadStringW(int32_t family, MSGID id, uint16_t* buffer, int32_t size);
VX_EXPORT void* MSG_LoadStringUIEx(int32_t family, MSGID id, void* buffer, int32_t size);
VX_EXPORT MSGID MSG_AddString(const char* text);
VX_EXPORT MSGID MSG_ReplaceString(MSGID id, const char* text);
VX_EXPORT const char* MSG_QueryCurrentLanguageStr(int32_t index);
VX_EXPORT int32_t MSG_QueryCurrentLanguageInt(int32_t index);
VX_EXPORT int32_t MSG_EnumerateLanguages(int32_t ignored, int32_t family, MSG_LanguageProc proc,
                                         VXLPARAM user);
VX_EXPORT char* MSG_GetLanguageList(int32_t* count, char* buffer, int32_t size, int32_t kind);
VX_EXPORT char* MSG_LoadCompileOSString(char* buffer, int32_t size);

// Double-byte-aware text functions.
VX_EXPORT char* MSG_strchr(const char* text, int c);
VX_EXPORT char* MSG_strrchr(const char* text, int c);
VX_EXPORT char* MSG_strstr(const char* text, const char* part);
VX_EXPORT char* MSG_strtok(char* text, const char* delimiters);
VX_EXPORT char* MSG_strrev(char* text);
VX_EXPORT char* MSG_StripSpecialChars(char* text);

// Display and log. Arguments are printf arguments of the message text, so they may
// carry pointers to strings.
VX_EXPORT int32_t MSG_Login(const char* logFile, int32_t mode);
VX_EXPORT int32_t MSG_Logout(void);
VX_EXPORT int32_t MSG_ChangeMode(int32_t mode);
VX_EXPORT int32_t MSG_GetCurMode(void);
VX_EXPORT int32_t MSG_LogUsed(void);
VX_EXPORT int32_t MSG_DispError_Named(int32_t routine, int32_t code, MSGID id, VXLPARAM arg1,
                                      VXLPARAM arg2, const char* file, int line);
VX_EXPORT int32_t MSG_DispWarning_Named(int32_t routine, int32_t code, MSGID id, VXLPARAM arg1,
                                        VXLPARAM arg2, const char* file, int line);
VX_EXPORT int32_t MSG_DispInfo(MSGID id, uint32_t boxFlags, VXLPARAM arg1, VXLPARAM arg2);
VX_EXPORT int32_t MSG_DispInfoTitled(MSGID id, MSGID title, uint32_t boxFlags, VXLPARAM arg1,
                                     VXLPARAM arg2);
VX_EXPORT int32_t MSG_DispTimedError(int32_t routine, int32_t code, MSGID id, int32_t seconds,
                                     VXLPARAM arg1, VXLPARAM arg2);
VX_EXPORT int32_t MSG_DispTimedWarning(int32_t routine, int32_t code, MSGID id, int32_t seconds,
                                       VXLPARAM arg1, VXLPARAM arg2);
VX_EXPORT int32_t MSG_DispTimedInfo(MSGID id, int32_t seconds, uint32_t boxFlags, VXLPARAM arg1,
                                    VXLPARAM arg2);
VX_EXPORT int32_t MSG_LogMsg_Named(int32_t routine, MSGID id, VXLPARAM arg1, VXLPARAM arg2,
                                   const char* file, int line);
VX_EXPORT int32_t MSG_LogMsgLine(MSGID id, VXLPARAM arg1, VXLPARAM arg2);
VX_EXPORT int32_t MSG_WriteLogLine_Named(const char* text, const char* file, int line);
VX_EXPORT int32_t MSG_GetLastError(int32_t size, char* buffer);
VX_EXPORT int32_t MSG_SetLastError(int32_t id);
VX_EXPORT void MSG_SetProductName(const char* name);
VX_EXPORT const char* MSG_GetProductName(void);
VX_EXPORT const char* MSG_GetCompanyName(void);
VX_EXPORT void MSG_SetFrameWnd(VXHANDLE window);
VX_EXPORT VXHANDLE MSG_GetFrameWnd(void);
VX_EXPORT void MSG_TimerProc(VXHANDLE window, uint32_t message, VXWPARAM timer, uint32_t time);

VX_END_DECLS

#define MSG_DispError(routine, code, id, a1, a2) \
    MSG_DispError_Named((routine), (code), (id), (VXLPARAM)(a1), (VXLPARAM)(a2), __FILE__, __LINE__)
#define MSG_DispWarning(routine, code, id, a1, a2) \
    MSG_DispWarning_Named((routine), (code), (id), (VXLPARAM)(a1), (VXLPARAM)(a2), __FILE__, __LINE__)
#define MSG_LogMsg(routine, id, a1, a2) \
    MSG_LogMsg_Named((routine), (id), (VXLPARAM)(a1), (VXLPARAM)(a2), __FILE__, __LINE__)
#define MSG_WriteLogLine(text) MSG_WriteLogLine_Named((text), __FILE__, __LINE__)
