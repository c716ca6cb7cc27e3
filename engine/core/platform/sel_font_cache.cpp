// The font cache: fonts made from equal descriptions share one font object; up to ten idle
// fonts stay for the next redraw.
#include "sel_font_cache.h"

#include <cstring>

#include "os/font.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

namespace {

struct SEL_FontCacheEntry {
    int32_t refs;
    SEL_LOGFONT font;
    VXHANDLE object;
    SEL_FontCacheEntry* prev;
    SEL_FontCacheEntry* next;
};

static struct FontCacheState {
    SEL_FontCacheEntry* head;
} g_fnt;

constexpr int kIdleKept = 10;

// The font objects of the drawing layer, made from the same 60-byte record.
VXHANDLE MakeFontObject(const SEL_LOGFONT& f) {
    os::font::LogFontA lf;
    lf.height = f.height;
    lf.width = f.width;
    lf.escapement = f.escapement;
    lf.orientation = f.orientation;
    lf.weight = f.weight;
    lf.italic = f.italic;
    lf.underline = f.underline;
    lf.strikeOut = f.strikeOut;
    lf.charSet = f.charSet;
    lf.outPrecision = f.outPrecision;
    lf.clipPrecision = f.clipPrecision;
    lf.quality = f.quality;
    lf.pitchAndFamily = f.pitchAndFamily;
    memcpy(lf.faceName, f.faceName, sizeof lf.faceName);
    lf.faceName[sizeof lf.faceName - 1] = 0;
    return os::font::CreateFontIndirectA(&lf);
}
void DeleteFontObject(VXHANDLE font) { os::gdi::DeleteObject(font); }

void Unlink(SEL_FontCacheEntry* e) {
    if (e->prev) e->prev->next = e->next;
    else g_fnt.head = e->next;
    if (e->next) e->next->prev = e->prev;
}

void Trim() {
    int idle = 0;
    for (SEL_FontCacheEntry* e = g_fnt.head; e;) {
        SEL_FontCacheEntry* next = e->next;
        if (e->refs == 0 && ++idle > kIdleKept) {
            Unlink(e);
            if (e->object) DeleteFontObject(e->object);
            RMM_Free(e);
        }
        e = next;
    }
}

} // namespace

namespace vx::fnt {

void EmptyCache() {
    while (SEL_FontCacheEntry* e = g_fnt.head) {
        Unlink(e);
        if (e->object) DeleteFontObject(e->object);
        RMM_Free(e);
    }
}

} // namespace vx::fnt

extern "C" {

VXHANDLE SEL_CreateFontIndirect(const SEL_LOGFONT* font, int32_t limit) {
    if (!font) return 0;
    if (limit < 2) limit = 2;
    SEL_LOGFONT f = *font;
    f.faceName[sizeof f.faceName - 1] = 0;
    if (f.height >= -limit && f.height <= limit) {
        if (f.height >= -2 && f.height <= 2) {
            f.height = 2;
            f.width = 0;
        }
        memset(f.faceName, 0, sizeof f.faceName);
        strcpy(f.faceName, "Roman");
        f.quality = 2;
        f.outPrecision = 0;
        f.charSet = 1;
        f.pitchAndFamily = 0;
    }
    size_t used = strlen(f.faceName);
    memset(f.faceName + used, 0, sizeof f.faceName - used);
    for (SEL_FontCacheEntry* e = g_fnt.head; e; e = e->next)
        if (!memcmp(&e->font, &f, sizeof f)) {
            ++e->refs;
            return e->object;
        }
    auto* e = static_cast<SEL_FontCacheEntry*>(RMM_Calloc(1, sizeof(SEL_FontCacheEntry)));
    if (!e) return 0;
    e->font = f;
    e->object = MakeFontObject(f);
    e->refs = 1;
    e->next = g_fnt.head;
    if (g_fnt.head) g_fnt.head->prev = e;
    g_fnt.head = e;
    Trim();
    return e->object;
}

VXHANDLE SEL_CreateFont(int32_t height, int32_t width, int32_t escapement, int32_t orientation,
                        int32_t weight, uint32_t italic, uint32_t underline, uint32_t strikeOut,
                        uint32_t charSet, uint32_t outPrecision, uint32_t clipPrecision,
                        uint32_t quality, uint32_t pitchAndFamily, const char* faceName,
                        int32_t limit) {
    SEL_LOGFONT f{};
    f.height = height;
    f.width = width;
    f.escapement = escapement;
    f.orientation = orientation;
    f.weight = weight;
    f.italic = static_cast<uint8_t>(italic);
    f.underline = static_cast<uint8_t>(underline);
    f.strikeOut = static_cast<uint8_t>(strikeOut);
    f.charSet = static_cast<uint8_t>(charSet);
    f.outPrecision = static_cast<uint8_t>(outPrecision);
    f.clipPrecision = static_cast<uint8_t>(clipPrecision);
    f.quality = static_cast<uint8_t>(quality);
    f.pitchAndFamily = static_cast<uint8_t>(pitchAndFamily);
    if (faceName) strncpy(f.faceName, faceName, sizeof f.faceName - 1);
    return SEL_CreateFontIndirect(&f, limit);
}

int32_t SEL_DeleteFont(VXHANDLE font) {
    for (SEL_FontCacheEntry* e = g_fnt.head; e; e = e->next)
        if (e->object == font && font) {
            if (e->refs > 0 && --e->refs == 0) Trim();
            break;
        }
    return 1;
}

} // extern "C"
