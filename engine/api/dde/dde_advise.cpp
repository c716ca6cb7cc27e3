// The DDE advise items: one row per notification code a DDE client can hold an advise loop
// on, the text last posted on each, and the link counting that turns advise loops into
// registrations.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "vx/api_notify.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "notify/notify_internal.h"
#include "dde/dde_internal.h"

namespace vx::api::dde {
namespace {

// Holds the last text posted on each advise item and passes changes in advise links on by
// notification code. Starting or stopping an advise loop finds the row by item name and gives
// ChangeDDELinks +1 or -1 for the row's code. Posting finds the row by code, stores the text,
// calls the hook if one is set and then names the item to PostAdviseItem. Item names are loaded by
// their string ids when first needed, and all entry points work on the same table.
struct Row {
    uint16_t nameID;
    uint16_t code;
    std::string item;  // empty until the items are made
    std::string data;
    bool hasData = false;
};

// No code and no name id occurs twice, so a lookup by either column meets one row at most.
Row g_rows[] = {
    {0x801B, 6},  {0x8018, 4},  {0x801A, 18}, {0x801C, 17}, {0x8019, 20}, {0x8013, 1},  {0x8012, 12}, {0x8014, 2},
    {0x8010, 13}, {0x8011, 14}, {0x8026, 16}, {0x8023, 15}, {0x8022, 8},  {0x801F, 11}, {0x8021, 9},  {0x800F, 10},
    {0x801E, 19}, {0x800E, 7},  {0x8029, 28}, {0x8027, 21}, {0x8028, 3},  {0x8024, 22}, {0x800D, 5},  {0x8025, 23},
    {0x8017, 24}, {0x801D, 25}, {0x8016, 26}, {0x8015, 27}, {0x8020, 29}, {0x802A, 30}, {0x802B, 31}, {0x802C, 32},
    {0x802D, 33}, {0x802E, 34}, {0x802F, 35}, {0x8030, 36},
};
static_assert(sizeof g_rows / sizeof g_rows[0] == 36, "36 advise items");

constexpr MSGID kInvalidAdviseTopic = 0x807E;
constexpr uint16_t kOperationIntercept = 0x8024;
constexpr size_t kItemSize = 35;

DSVR_PostHook g_hook = nullptr;
void* g_hookUser = nullptr;

// String handles compare without case (CP_WINANSI).
Row* RowOf(const char* item) {
    if (!item) return nullptr;
    DSVR_CreateAdviseItems();
    // The comparison covers 35 characters, so the length test is needed as well: a 40-character
    // item that agrees in its first 35 is refused.
    for (Row& r : g_rows)
        if (strncasecmp(r.item.c_str(), item, kItemSize) == 0 && strlen(item) <= kItemSize) return &r;
    return nullptr;
}

int32_t Post(Row& r, const char* text) {
    // Null text is stored as empty and still counts as posted, so DSVR_AdviseItemData then answers
    // an empty text instead of null.
    r.data = text ? text : "";
    r.hasData = true;
    if (g_hook) g_hook(r.item.c_str(), r.data.c_str(), g_hookUser);
    PostAdviseItem(r.item.c_str());
    return 1;
}

int32_t Advise(const char* item, int32_t delta) {
    Row* r = RowOf(item);
    if (!r) {
        char name[kItemSize + 1] = {};
        snprintf(name, sizeof name, "%s", item ? item : "");
        MSG_LogMsgLine(kInvalidAdviseTopic, VXLPARAM(name), 0);
        return 0;
    }
    vx::api::notify::ChangeDDELinks(r->code, delta);
    return 1;
}

} // namespace

} // namespace vx::api::dde

using namespace vx::api::dde;

void DSVR_SetPostHook(DSVR_PostHook hook, void* user) { g_hook = hook, g_hookUser = user; }

int32_t DSVR_CreateAdviseItems(void) {
    for (Row& r : g_rows) {
        // Rows that already have a name are left alone, so repeated calls cost little; a row whose
        // load gave nothing is tried again.
        if (!r.item.empty()) continue;
        char name[kItemSize + 1] = {};
        MSG_LoadStringEx(0, r.nameID, name, int32_t(sizeof name));
        r.item = name;
    }
    return 1;
}

int32_t DSVR_FreeAdviseItems(void) {
    for (Row& r : g_rows) {
        r.item.clear();
        r.data.clear();
        r.hasData = false;
    }
    return 1;
}

int32_t DSVR_AdviseStart(const char* item) { return Advise(item, +1); }
int32_t DSVR_AdviseStop(const char* item) { return Advise(item, -1); }

// The pointer looks into the row's own string; the next post on the item or DSVR_FreeAdviseItems
// ends its use.
const char* DSVR_AdviseItemData(const char* item) {
    Row* r = RowOf(item);
    return r && r->hasData ? r->data.c_str() : nullptr;
}

int32_t DSVR_PostAdvise(int32_t code, const char* text) {
    DSVR_CreateAdviseItems();
    int32_t result = 0;
    for (Row& r : g_rows)
        if (r.code == code) result = Post(r, text);
    return result;
}

int32_t DSVR_PostOperationIntercept(OBJ_Object* docwin, OBJ_Object* page) {
    DSVR_CreateAdviseItems();
    char text[100];
    snprintf(text, sizeof text, "(HWND:%lu) (OP:%u) (PAGEID:%lu)",
             (unsigned long)(docwin ? OBJ_GetObjectIDTrace(docwin, __FILE__, __LINE__) : 0), 1u,
             (unsigned long)(page ? OBJ_GetObjectIDTrace(page, __FILE__, __LINE__) : 0));
    int32_t result = 0;
    for (Row& r : g_rows)
        if (r.nameID == kOperationIntercept) result = Post(r, text);
    return result;
}

int32_t DSVR_GetAdviseItemText(int32_t nameID, int32_t size, char* buffer) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    for (const Row& r : g_rows)
        if (r.nameID == nameID && r.hasData) {
            // One byte is kept for the NUL: with size 10, a 20-character text is cut to 9.
            const size_t n = std::min(r.data.size(), size_t(size - 1));
            memcpy(buffer, r.data.data(), n);
            buffer[n] = 0;
            break;
        }
    return 0;
}

int32_t DSVR_NotifyCodeOfItem(int32_t nameID) {
    for (const Row& r : g_rows)
        if (r.nameID == nameID) return r.code;
    // Codes start at 1, so 0 can stand for an unknown name id.
    return 0;
}
