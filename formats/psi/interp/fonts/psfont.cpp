// The current font: what font selection copies out of a font dictionary into the graphics
// state, the device's part in it (fonts it renders itself), and the charstring interpreters'
// view of the state's font.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "exec.h"
#include "gfx.h"
#include "ops.h"
#include "psfont.h"
#include "pstype1.h"

namespace {
bool get(const PsObject* dict, const char* key, PsObject* out) {
    return dict->type == PS_TDICT && PS_DictGetStr(PS_DictOf(dict), key, out) == 0;
}

bool isNumber(const PsObject& o) { return o.type == PS_TINT || o.type == PS_TREAL; }
float numberOf(const PsObject& o) { return o.type == PS_TINT ? float(o.v.i) : o.v.r; }

bool matrixOf(const PsObject& a, float out[6]) {
    if (a.type != PS_TARRAY || a.length != 6) return false;
    for (int32_t i = 0; i < 6; ++i) {
        PsObject v;
        if (PS_ArrayGet(&a, i, &v) != 0 || !isNumber(v)) return false;
        out[i] = numberOf(v);
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// The @name text, cut to room − 1 bytes.
void registeredName(const PsObject* font, char* out, size_t room) {
    out[0] = 0;
    PsObject n;
    if (!get(font, "@name", &n)) return;
    const char* t = n.type == PS_TNAME ? n.v.text : n.type == PS_TSTRING ? static_cast<const char*>(PS_Ptr(&n)) : nullptr;
    if (!t) return;
    size_t len = n.length < 0 ? 0 : size_t(n.length);
    if (len > room - 1) len = room - 1;
    std::memcpy(out, t, len);
    out[len] = 0;
}

int askDevice(PsFontRequest* r) { return g_ps->deviceCall ? g_ps->deviceCall(7, r) : 1; }

// What the current state's glyph names were last loaded from. A PDF TJ array shows its
// strings one after another inside one step, each show loading the names again: while no
// step ran, no VM was freed and no state was saved, restored or copied since, the same state
// and font load the same names, so the load is skipped.
struct LoadedEncoding {
    const PsContext* context = nullptr;
    const PsGState* state = nullptr;
    const PsDict* font = nullptr;
    int32_t typeCode = 0;
    int64_t steps = -1;
    uint64_t frees = 0;
    int result = 0;
};
thread_local LoadedEncoding t_loaded;

void selectFromState(PsGState* g) {
    if (g->font.font.type == PS_TDICT) {
        const PsObject font = g->font.font;
        PS_SetFont(&font);
    }
}
}  // namespace

namespace {
int loadEncoding(PsGState* g, const PsObject* font) {
    char name[PS_NAME_MAX + 1];
    registeredName(font, name, sizeof name);
    PsObject enc;
    bool found = false;
    if (name[0]) {
        char key[PS_NAME_MAX + 1 + 9];
        const size_t n = std::strlen(name);
        std::memcpy(key, name, n);
        std::memcpy(key + n, "_Encoding", 10);
        found = PS_LoadStr(key, &enc) == 0;
    }
    if (!found) found = get(font, "Encoding", &enc);
    if (!found) return 0;
    if (enc.type == PS_TNAME) {
        PsObject resolved;
        if (PS_Load(&enc, &resolved) != 0) return 1;
        enc = resolved;
    }
    if (enc.type != PS_TARRAY) return 0;
    const int32_t code = g->font.typeCode;
    if (code != 1 && code != 42 && code != 3 && code < 101) return 0;
    // Every show loads the slots again: kept to one pass over the cells and no tests per slot
    // beyond the cell's type.
    const PsObject* cells = PS_ArrayOf(&enc);
    const int32_t n = cells ? std::clamp<int32_t>(enc.length, 0, 256) : 0;
    const char** names = g->font.glyphNames;
    int16_t* lengths = g->font.glyphNameLengths;
    for (int32_t i = 0; i < n; ++i) {
        const PsObject& c = cells[i];
        if (c.type == PS_TNAME) {
            names[i] = c.v.text;
            lengths[i] = int16_t(c.length);
        } else if (c.type == PS_TSTRING) {
            names[i] = static_cast<const char*>(PS_Ptr(&c));
            lengths[i] = int16_t(c.length > PS_NAME_MAX ? PS_NAME_MAX : c.length);
        } else {
            names[i] = nullptr;
            lengths[i] = 0;
        }
    }
    for (int32_t i = n; i < 256; ++i) {
        names[i] = nullptr;
        lengths[i] = 0;
    }
    return 0;
}
}  // namespace

void PS_ForgetLoadedEncoding() { t_loaded = LoadedEncoding{}; }

int PS_LoadFontEncoding(const PsObject* font) {
    PsGState* g = PS_GS();
    if (!g || font->type != PS_TDICT) return 0;
    LoadedEncoding now{g_ps, g, PS_DictOf(font), g->font.typeCode, g_ps ? g_ps->totalSteps : -1, PS_VMFreeCount()};
    const LoadedEncoding& was = t_loaded;
    if (g_ps && now.context == was.context && now.state == was.state && now.font == was.font &&
        now.typeCode == was.typeCode && now.steps == was.steps && now.frees == was.frees)
        return was.result;
    now.result = loadEncoding(g, font);
    t_loaded = now;
    return now.result;
}

int PS_SetFont(const PsObject* font) {
    if (!font || font->type == PS_TNULL) return 0;
    PsGState* g = PS_GS();
    if (!g || font->type != PS_TDICT) return 1;
    // Built on a copy: a failure leaves the previous font as it was.
    const PsFontState before = g->font;
    PsFontState& f = g->font;
    PsObject v;
    int32_t code = get(font, "FontType", &v) && v.type == PS_TINT ? v.v.i : 1;
    char name[PS_NAME_MAX + 1];
    registeredName(font, name, sizeof name);
    const bool device = get(font, "Device", &v);
    if (device) {
        code += 100;
    } else if ((g_ps->device.flags & (PS_DEV_FONTS | PS_DEV_TEXT)) == (PS_DEV_FONTS | PS_DEV_TEXT)) {
        PsFontRequest r{};
        r.kind = 3;
        r.name = name;
        if (g_ps->deviceCall && askDevice(&r) != 0) {
            code += 200;
            const float id[6] = {1, 0, 0, 1, 0, 0};
            std::memcpy(f.fontMatrix, id, sizeof id);
            std::memset(f.widths, 0, sizeof f.widths);
        }
    }
    f.typeCode = code;
    PS_LoadFontEncoding(font);
    PsObject m;
    float matrix[6];
    if (!get(font, "FontMatrix", &m) || !matrixOf(m, matrix)) {
        g->font = before;
        PS_ForgetLoadedEncoding();
        return 1;
    }
    std::memcpy(f.fontMatrix, matrix, sizeof matrix);
    if (code == 1) {
        PsObject priv;
        f.lenIV = 4;
        PS_MakeNull(&f.subrs);
        PS_MakeNull(&f.otherSubrs);
        if (get(font, "Private", &priv)) {
            if (get(&priv, "lenIV", &v) && v.type == PS_TINT) f.lenIV = v.v.i;
            if (!get(&priv, "Subrs", &f.subrs)) PS_MakeNull(&f.subrs);
            if (!get(&priv, "OtherSubrs", &f.otherSubrs)) PS_MakeNull(&f.otherSubrs);
        }
    }
    if (code == 3) {
        if (get(font, "BuildGlyph", &f.glyphProc)) {
            f.procKind = 1;
        } else if (get(font, "BuildChar", &f.glyphProc)) {
            f.procKind = 0;
        } else {
            g->font = before;
            PS_ForgetLoadedEncoding();
            return 1;
        }
    }
    if (code >= 101 && (code < 200 || code > 200)) {
        PsFontRequest r{};
        r.kind = 2;
        r.slot = get(font, "UniqID", &v) && v.type == PS_TINT ? v.v.i : 0;
        r.name = name;
        // The text matrix: FontMatrix with the CTM, without the translation.
        const float* c = g->ctm;
        r.matrix[0] = matrix[0] * c[0] + matrix[1] * c[2];
        r.matrix[1] = matrix[0] * c[1] + matrix[1] * c[3];
        r.matrix[2] = matrix[2] * c[0] + matrix[3] * c[2];
        r.matrix[3] = matrix[2] * c[1] + matrix[3] * c[3];
        r.glyphNames = f.glyphNames;
        if (code > 200) r.widths = reinterpret_cast<const int32_t*>(f.widths);
        if (askDevice(&r) != 0) {
            g->font = before;
            PS_ForgetLoadedEncoding();
            PS_SetError(PSE_UNREGISTERED);
            return 1;
        }
    }
    f.font = *font;
    return 0;
}

void PS_MatrixAngle(const PsMatrix* m, float* angle) {
    auto at = [](double x, double y) { return std::fabs(x) < 1e-6 && std::fabs(y) < 1e-6 ? 0.0 : std::atan2(y, x); };
    if (angle) *angle = float(at(m->m[2], m->m[3]) - at(m->m[0], m->m[1]));
}

void PS_UseStateFontForGlyphs(const PsGState* g) {
    PsCharFont& c = g_psCharStr.font;
    c.subrs = g->font.subrs;
    c.otherSubrs = g->font.otherSubrs;
    c.fontDict = g->font.font;
    c.lenIV = g->font.typeCode == 1 || g->font.typeCode == 101 || g->font.typeCode == 201 ? g->font.lenIV : 4;
}

void PS_InstallFontSelection() { PS_SelectGStateFontHook = selectFromState; }
