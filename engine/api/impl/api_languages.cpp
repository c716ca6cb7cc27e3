// The user interface's language and the hosts' own string tables, through the core's
// string families.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "os/window.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/msg.h"

#include "impl/api_frame.h"

namespace {

constexpr int32_t kListBuffer = 1000;

// Module state: the core's language load, which the tests replace to make it fail.
struct LanguageState {
    int32_t (*load)(const char* name, int32_t kind) = MSG_LoadLanguage;
} g_languages;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Whether `name` is one of the list's names (each ended by a zero byte, the list by an empty one).
bool Listed(const char* list, int32_t size, const char* name) {
    for (int32_t at = 0; at < size && list[at];) {
        const size_t n = strnlen(list + at, size_t(size - at));
        if (strcmp(list + at, name) == 0) return true;
        at += int32_t(n) + 1;
    }
    return false;
}

} // namespace

void API_SetLanguageLoaderForTests(int32_t (*load)(const char* name, int32_t kind)) {
    g_languages.load = load ? load : MSG_LoadLanguage;
}

int32_t IMPL_GetLanguage(char* szEnglishName, char* szLocalName) {
    VN_IMPL_FRAME("GetLanguage", "szEnglishName=%#lX, szLocalName=%#lX", Ptr(szEnglishName), Ptr(szLocalName));
    const char* english = MSG_QueryCurrentLanguageStr(MSG_LANG_ENGLISHNAME);
    const char* local = MSG_QueryCurrentLanguageStr(MSG_LANG_LOCALNAME);
    // The callers' buffers hold 81 bytes, as the language record's names do.
    if (szEnglishName) snprintf(szEnglishName, 81, "%s", english ? english : "");
    if (szLocalName) snprintf(szLocalName, 81, "%s", local ? local : "");
    API_TraceReturnValues(call.Label(), VX_HERE, "szEnglishName=%s, szLocalName=%s", szEnglishName ? szEnglishName : "",
                          szLocalName ? szLocalName : "");
    return 0;
}

int32_t IMPL_GetAvailableLanguages(int32_t cbBuffer, char* szBuffer, int32_t* pCount) {
    VN_IMPL_FRAME("GetAvailableLanguages", "cbBuffer=%d, szBuffer=%#lX, pCount=%#lX", int(cbBuffer), Ptr(szBuffer),
                  Ptr(pCount));
    int32_t count = 0;
    MSG_GetLanguageList(&count, szBuffer, cbBuffer, MSG_LANG_ENGLISHNAME);
    if (pCount) *pCount = count;
    API_TraceReturnValues(call.Label(), VX_HERE, "szBuffer=%s, *pCount=%d", szBuffer && cbBuffer > 0 ? szBuffer : "",
                          int(count));
    return 0;
}

int32_t IMPL_SetLanguage(const char* szEnglishName) {
    VN_IMPL_FRAME("SetLanguage", "szEnglishName=%#lX", Ptr(szEnglishName));
    const VXHANDLE frame = COM_GetFrameWnd();
    call.Check(!frame || os::window::IsWindowEnabled(frame), VN_ERR_SYSTEM_BUSY);
    call.Check(szEnglishName && *szEnglishName, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("szEnglishName=%s", szEnglishName);
    std::unique_ptr<char[]> list(new (std::nothrow) char[kListBuffer]);
    if (!list) return call.Finish(VN_ERR_MEMORY);
    int32_t count = 0;
    IMPL_GetAvailableLanguages(kListBuffer, list.get(), &count);
    if (count < 1 || !Listed(list.get(), kListBuffer, szEnglishName)) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    const std::string previous = MSG_QueryCurrentLanguageStr(MSG_LANG_ENGLISHNAME);
    if (!g_languages.load(szEnglishName, MSG_LANG_ENGLISHNAME)) {
        // The core dropped every family's strings before it failed: the old texts come back.
        if (!previous.empty()) MSG_LoadLanguage(previous.c_str(), MSG_LANG_ENGLISHNAME);
        return call.Finish(VN_ERR_FAILURE);
    }
    if (auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0)))
        snprintf(locale->language, sizeof locale->language, "%s", MSG_QueryCurrentLanguageStr(MSG_LANG_IDENTIFIER));
    COM_UI_Reset();
    return 0;
}

int32_t IMPL_RegisterLanguageTable(const char* pLangPath, const char* pFileMask, int32_t* pLangTableID) {
    VN_IMPL_FRAME("RegisterLanguageTable", "pLangPath=%#lX, pFileMask=%#lX, pLangTableID=%#lX", Ptr(pLangPath),
                  Ptr(pFileMask), Ptr(pLangTableID));
    call.Check(pLangPath && *pLangPath && FLR_IsDir(pLangPath) == 1, VN_ERR_INVALID_PARAMETERS);
    call.Check(pFileMask && *pFileMask, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("pLangPath=%s", pLangPath);
    call.Info("pFileMask=%s", pFileMask);
    const int32_t family = MSG_AddStringFamily(0, pLangPath, pFileMask);
    if (family < 0) return call.Finish(VN_ERR_FAILURE);
    call.Out(pLangTableID, family, "*pLangTableID=%ld");
    return 0;
}

int32_t IMPL_UnregisterLanguageTable(int32_t langTableID) {
    VN_IMPL_FRAME("UnregisterLanguageTable", "langTableID=%ld", long(langTableID));
    return call.Finish(MSG_RemoveStringFamily(langTableID) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_GetLanguageString(int32_t langTableID, int32_t stringID, int16_t cbBuffer, char* szString) {
    VN_IMPL_FRAME("GetLanguageString", "langTableID=%ld, stringID=%ld, cbBuffer=%d, szString=%#lX", long(langTableID),
                  long(stringID), int(cbBuffer), Ptr(szString));
    if (!szString || cbBuffer < 1) return call.Finish(VN_ERR_FAILURE);
    MSG_LoadStringEx(langTableID, MSGID(stringID), szString, cbBuffer);
    API_TraceReturnValues(call.Label(), VX_HERE, "szString=%s", szString);
    return call.Finish(szString[0] ? 0 : VN_ERR_FAILURE);
}
