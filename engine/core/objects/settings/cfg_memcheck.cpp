// Free-memory checks before large operations, document ids of native files, display titles.
#include <cstring>
#include <string>

#include "objects/settings/cfg_internal.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sdf.h"
#include "vx/tfl.h"
#include "vx/cfg.h"
#include "vx/later.h"
#include "vx/alloc_guard.h"


namespace {

// Decides whether enough memory is free for an operation, reads the id stored in a native file,
// builds display titles from file names and links records in name order. The memory checks take
// their thresholds and logging level from the System settings and return 0 to go on or -1 to stop.
// COM_GetID opens and closes the file around ReadId, which picks the way to read from the file's
// type and version.
constexpr uint16_t kMsgAvailRam = 34159;     // "\r\nAvail RAM check at %ldKb."
constexpr uint16_t kMsgAvailVirtual = 34160; // "\r\nAvail Virtual check at %ldKb."
constexpr int32_t kBoxRefused = 8;
constexpr uint32_t kWarnBox = 129; // error icon, Yes and No

int32_t LogLevel() {
    auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s ? s->logErrors : 0;
}

// Returns -1 in every case, so a check can show the error and fail in one statement.
int32_t ShowError(uint16_t errorId, int32_t freeKB) {
    MSG_DispError_Named(-1, errorId, errorId, freeKB, 0, "memchk", __LINE__);
    return -1;
}

} // namespace

int32_t COM_GetPhysicalMemoryKB(void) {
    int32_t kb = RMM_AvailRAM() / 1024;
    if (LogLevel() > 3) MSG_LogMsg_Named(-1, kMsgAvailRam, kb, 0, "memchk", __LINE__);
    return kb;
}

int32_t COM_MemoryCheckKB(uint16_t errorId, uint16_t warnId, int32_t neededKB) {
    int32_t freeKB = RMM_AvailVirtual() / 1024;
    auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (s && s->logErrors > 3)
        MSG_LogMsg_Named(-1, kMsgAvailVirtual, freeKB, 0, "memchk", __LINE__);
    if (RMM_IsAllocLimit() == 1) {
        // With an allocation limit the configured thresholds play no part: free memory is compared
        // with the request alone, and a request of 0 is taken as 1024 KB.
        int32_t need = neededKB ? neededKB : 1024;
        return freeKB >= need ? 0 : ShowError(errorId, freeKB);
    }
    if (!s) return -1;
    // A threshold of 0 turns its test off, even when neededKB is not 0. Otherwise the request is
    // added on top: a threshold of 2000 and a need of 500 stop below 2500 KB. The 64-bit sum
    // cannot overflow.
    int64_t stop = s->lowMemoryStopThr ? int64_t{s->lowMemoryStopThr} + neededKB : 0;
    int64_t warn = s->lowMemoryWarningThr ? int64_t{s->lowMemoryWarningThr} + neededKB : 0;
    // The stop test comes before the warning, so the user is not asked about an operation that
    // would be refused anyway. An id of 0 skips its test.
    if (errorId && stop && freeKB < stop) return ShowError(errorId, freeKB);
    if (warnId && warn && freeKB < warn)
        return MSG_DispInfo(warnId, kWarnBox, freeKB, static_cast<VXLPARAM>(warn)) == kBoxRefused
                   ? -1
                   : 0;
    return 0;
}

int32_t COM_MemoryCheckBytes(uint16_t errorId, uint16_t warnId, int32_t bytes) {
    int32_t kb = bytes / 1024;
    // Rounds 1 to 1023 bytes up to 1 KB, because 0 would be read as no stated need and become 1024
    // KB under an allocation limit. Larger sizes round down: 1536 gives 1.
    if (bytes > 0 && bytes < 1024) kb = 1;
    return COM_MemoryCheckKB(errorId, warnId, kb);
}

static int32_t ReadId(OBJ_Object* h, char* buffer, int32_t size) {
    int32_t type = 0;
    int32_t version = TFL_ReadFileType(h, &type);
    if (version == TFL_ERR_EOF) return -1;
    // The return value carries both versions and errors, so versions from -128 upwards are
    // accepted and lower values mean no id.
    if (version < -128) return COM_ERR_NO_ID;
    switch (type) {
    case 21:
    case 22:
        return COM_ERR_NO_ID;
    case 6:
        // Versions 2 to 31 of this type fall through to the no-id result.
        if (version == 1) return SDF_GetSmurfId(h, buffer, size) == 0 ? 0 : COM_ERR_NO_ID;
        if (version >= 32) return SDF_GetId(h, buffer, size) == 0 ? 0 : COM_ERR_NO_ID;
        return COM_ERR_NO_ID;
    case 12:
    case 14:
    case 16:
    case 17:
    case 18:
    case 20:
    case 35:
        if (!buffer || size <= 0) return COM_ERR_NO_ID;
        // The id is taken as raw bytes from the current position. A read shorter than the buffer
        // fails, so the caller's size matters, and a leading zero byte means no id.
        return FLR_Read(h, buffer, size) == size && buffer[0] ? 0 : COM_ERR_NO_ID;
    default: {
        int32_t tag = 0, dataType = 0, length = 0;
        if (TFL_ReadTagType(h, &tag, &dataType, &length) != 0) return COM_ERR_NO_ID;
        return TFL_ReadInfo(h, buffer, size, length, 1) == 0 ? 0 : COM_ERR_NO_ID;
    }
    }
}

int32_t COM_GetID(FLR_FileSpec* spec, char* buffer, int32_t size) {
    OBJ_Object* h = nullptr;
    if (!spec || FLR_OpenFile(spec, FLR_READ, &h) != 0 || !h) return -1;
    int32_t rc = ReadId(h, buffer, size);
    FLR_Close(h);
    // Callers print the id with %s: an id that fills the buffer loses its last byte rather
    // than its terminator, and a failed read leaves no partial text behind.
    if (buffer && size > 0) {
        if (rc == 0) buffer[size - 1] = 0;
        else buffer[0] = 0;
    }
    return rc;
}

void COM_MakeID(const char* fileName, char* title) try {
    if (!title) return;
    // Cleared before any string is built, so a null name or a failed allocation leaves an empty
    // title.
    title[0] = 0;
    if (!fileName) return;
    std::string name = fileName;
    size_t sep = name.find_last_of("\\/");
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a folder: in "C:\v1.2\plan" the dot is at 5 and
    // the name starts at 8, so the title is "plan".
    if (dot == std::string::npos || dot < start) {
        std::string t = name.substr(0, 80);
        memcpy(title, t.c_str(), t.size() + 1);
        return;
    }
    std::string base = name.substr(start, dot - start), ext = name.substr(dot + 1);
    // "dir/plan.dwg" becomes "plan  (dwg)" or "plan.dwg". The base limits of 72 and 75 leave room
    // for an extension of up to four characters within 80.
    std::string t = CFG_UIconfigured(CFG_UISW_ID_TITLE_EXTENSION)
                        ? base.substr(0, 72) + "  (" + ext + ")"
                        : base.substr(0, 75) + "." + ext;
    // A long extension must not run past the 81-byte title.
    if (t.size() > 80) t.resize(80);
    memcpy(title, t.c_str(), t.size() + 1);
} VX_ON_ALLOC_FAILURE()

void COM_LinSort(COM_LinRecord* records, int32_t count, COM_LinRecord** first) {
    if (!records || count <= 0) {
        if (first) *first = nullptr;
        return;
    }
    // An insertion sort that relinks the records and never moves them in the array, so the array
    // must outlive the list.
    COM_LinRecord* head = &records[0];
    head->prev = head->next = nullptr;
    COM_LinRecord* tail = head;
    for (int32_t i = 1; i < count; ++i) {
        COM_LinRecord* r = &records[i];
        COM_LinRecord* at = head;
        // Passing over equal names keeps them in array order: b, a, b links as records 1, 0, 2.
        // The bounded compare copes with a name that fills its field.
        while (at && strncmp(at->name, r->name, sizeof r->name) <= 0)
            at = at->next;
        if (!at) {
            r->prev = tail;
            r->next = nullptr;
            tail->next = r;
            tail = r;
        } else {
            r->next = at;
            r->prev = at->prev;
            if (at->prev)
                at->prev->next = r;
            else
                head = r;
            // Changed last, because the lines above still need the old predecessor. The tail stays
            // valid, since this branch inserts before an existing record.
            at->prev = r;
        }
    }
    if (first) *first = head;
}
