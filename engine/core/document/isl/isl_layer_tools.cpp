// Whole-layer tools: attribute tables, one edit layer merged into another, the default
// output formats of new layers, and the text of a layer's elements written to an open
// storage as plain strings or laid out in lines with style escapes.
#include "vx/isl_edit_data.h"
#include "platform/imh_internal.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/isl_layer_tools.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kLiveFilter = 0x713C;
constexpr uint32_t kEveryElement = 0x713F;
constexpr uint16_t kNoAttribute = 0xFFFF;

// Every element naming the old index names the new one instead.
struct Remap {
    uint16_t oldIndex, newIndex;
};

int32_t RemapProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    auto* r = reinterpret_cast<const Remap*>(user);
    if (e && e->attribute == r->oldIndex) e->attribute = r->newIndex;
    return 0;
}

void RemapLayer(EEL_EDTDESC* d, uint16_t from, uint16_t to) {
    Remap r{from, to};
    vx::later::Get().elements.enumerateObject(nullptr, d->root, kEveryElement, RemapProc, VXLPARAM(&r));
}
constexpr uint32_t kTypeFormattedText = 26;

struct Extract {
    OBJ_Object* storage;
    uint32_t options;
    int32_t items;
};

void WriteString(Extract& x, const char* s, size_t n) {
    // Each string goes out with its terminator.
    if (FLR_Write(x.storage, s, int32_t(n + 1)) == int32_t(n + 1)) x.items++;
}

int32_t PlainProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*);

void FormattedText(Extract& x, EEL_OBJECT* e) {
    void* object = e->u.ftext.textObject;
    if (!object) return;
    int32_t length = 0, set = 0;
    auto* text = static_cast<const char*>(ETX_ObjQueryText(object, &length, &set));
    if (text && length > 0) {
        WriteString(x, text, strnlen(text, size_t(length)));
        return;
    }
    // Without a text of its own, its standard objects are written as elements.
    for (auto* std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(object, 1, nullptr)); std;
         std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(object, 1, std)))
        vx::later::Get().elements.enumerateObject(nullptr, std, kLiveFilter, PlainProc, VXLPARAM(&x));
}

int32_t PlainProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e) return 0;
    auto& x = *reinterpret_cast<Extract*>(user);
    switch (e->type) {
    case EEL_TYPE_TEXT:
        if (!(x.options & ISL_EXTRACT_NO_TEXT) && e->u.text.text) WriteString(x, e->u.text.text, strlen(e->u.text.text));
        break;
    case EEL_TYPE_ANNOTATION:
        if ((x.options & ISL_EXTRACT_NOTES) && e->u.annotation.text)
            WriteString(x, e->u.annotation.text, strlen(e->u.annotation.text));
        break;
    case kTypeFormattedText: FormattedText(x, e); break;
    default: break;
    }
    return 0;
}

// ---- the layout writer ----------------------------------------------------------------

struct Layout {
    OBJ_Object* storage;
    uint32_t options;
    const MPL_Map* map;
    double xres;
    const EEL_OBJECT* previous = nullptr;  // the text the line goes on from
    uint32_t style = 0;
    bool lastWasText = false, lastWasImage = false;
    int32_t graphics = 0;
    int32_t items = 0;
};

void Put(Layout& l, const char* s, size_t n) {
    if (n) FLR_Write(l.storage, s, int32_t(n));
}
void Put(Layout& l, const char* s) { Put(l, s, strlen(s)); }

bool Escapes(const Layout& l) { return (l.options & ISL_EXTRACT_STYLES) != 0; }

// The text with its style's escapes first when the style changes; backslashes doubled.
void PutText(Layout& l, const char* text, uint32_t style) {
    if (Escapes(l)) {
        if (style != l.style) {
            std::string e;
            if (l.style != 0) e += "\\p";
            if (style & 0x01) e += "\\b";
            else if (style & 0x02) e += "\\f";
            if (style & 0x80) e += "\\i";
            if (style & 0x40) e += "\\u";
            if (style & 0x20) e += "\\s";
            e += ' ';
            Put(l, e.c_str());
            l.style = style;
        }
        std::string doubled;
        for (const char* c = text; *c; ++c) {
            doubled += *c;
            if (*c == '\\') doubled += '\\';
        }
        Put(l, doubled.c_str());
    } else {
        Put(l, text);
    }
    ++l.items;
}

void NewLineAfterText(Layout& l) {
    if (l.previous || l.lastWasText) Put(l, "\r\n");
}

const EEL_MER& MerOf(const EEL_OBJECT* e) { return e->u.text.mer; }

// The same line: the point as far from the first text's centre as the second's, in the
// first text's direction, lies near the second.
bool OnSameLine(const EEL_OBJECT* a, const EEL_OBJECT* b) {
    const EEL_MER &ma = MerOf(a), &mb = MerOf(b);
    const double x1 = ma.x1 / 2 + ma.x2 / 2, y1 = ma.y1 / 2 + ma.y2 / 2;
    const double x2 = mb.x1 / 2 + mb.x2 / 2, y2 = mb.y1 / 2 + mb.y2 / 2;
    const double d = std::hypot(x2 - x1, y2 - y1);
    if (d == 0) return true;
    const double angle = a->u.text.parms.angle / 10.0 * 3.1415926534 / 180.0;
    const double qx = x1 + d * std::cos(angle), qy = y1 - d * std::sin(angle);
    return std::hypot(x2 - qx, y2 - qy) / d < 0.15;
}

// The text's height in inches.
double HeightInches(const Layout& l, const EEL_OBJECT* e) {
    const EEL_MEAS& h = e->u.text.parms.height;
    MPL_Meas from{int32_t(h.unit), h.value}, to{MPL_UNIT_INCH, 0.0};
    MPL_XlatMEAStoMEAS(&from, &to, l.map);
    return to.value;
}

void LayoutText(Layout& l, const EEL_OBJECT* e) {
    if (l.previous) {
        if (!OnSameLine(l.previous, e)) {
            Put(l, "\r\n");
        } else {
            const double gap = double(MerOf(e).x1) - MerOf(l.previous).x2;
            const double height = HeightInches(l, e);
            if (l.xres > 0 && height > 0 && gap / (4096.0 * l.xres) / height >= 0.2) Put(l, " ");
        }
    } else if (l.lastWasText || l.lastWasImage) {
        Put(l, "\r\n");
    }
    PutText(l, e->u.text.text, e->u.text.parms.faceFlags);
    l.previous = e;
    l.lastWasText = true;
    l.lastWasImage = false;
}

int32_t LayoutProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*);

void LayoutFormatted(Layout& l, EEL_OBJECT* e) {
    void* object = e->u.ftext.textObject;
    if (!object) return;
    int32_t length = 0, set = 0;
    auto* text = static_cast<const char*>(ETX_ObjQueryText(object, &length, &set));
    if (text && length > 0) {
        NewLineAfterText(l);
        auto* first = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(object, 1, nullptr));
        const uint32_t style = first && first->type == EEL_TYPE_TEXT ? first->u.text.parms.faceFlags : l.style;
        PutText(l, std::string(text, strnlen(text, size_t(length))).c_str(), style);
        l.previous = nullptr;
        l.lastWasText = true;
        l.lastWasImage = false;
        return;
    }
    for (auto* std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(object, 1, nullptr)); std;
         std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(object, 1, std)))
        vx::later::Get().elements.enumerateObject(nullptr, std, kLiveFilter, LayoutProc, VXLPARAM(&l));
}

int32_t LayoutProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e) return 0;
    auto& l = *reinterpret_cast<Layout*>(user);
    switch (e->type) {
    case EEL_TYPE_TEXT:
        if (!(l.options & ISL_EXTRACT_NO_TEXT) && e->u.text.text) LayoutText(l, e);
        break;
    case EEL_TYPE_ANNOTATION:
        if ((l.options & ISL_EXTRACT_NOTES) && e->u.annotation.text) {
            NewLineAfterText(l);
            PutText(l, e->u.annotation.text, e->u.annotation.parms.faceFlags);
            Put(l, "\r\n");
            l.previous = nullptr;
            l.lastWasText = l.lastWasImage = false;
        }
        break;
    case EEL_TYPE_PASTE:
        if ((l.options & ISL_EXTRACT_IMAGES) && !l.lastWasImage) {
            NewLineAfterText(l);
            Put(l, "<embedded image>\r\n");
            ++l.items;
            l.previous = nullptr;
            l.lastWasText = false;
            l.lastWasImage = true;
        }
        break;
    case kTypeFormattedText: LayoutFormatted(l, e); break;
    case 0:
    case EEL_TYPE_GROUP:
    case EEL_TYPE_SYMBOL: break;
    case EEL_TYPE_POLYGON:
        if (EEL_FLAG_MSK(e->flags) == 0) ++l.graphics;
        break;
    default: ++l.graphics; break;
    }
    return 0;
}

// ---- consolidation ----------------------------------------------------------------------

constexpr uint32_t kSpareCap = 16381, kMergeLimit = 65522;
constexpr uint32_t kNoColourWord = 0x8000000;

struct Shift {
    uint16_t to;     // the spare index, or 0 with a delta
    int32_t delta;   // added to every attribute; 0: set to `to`
    bool all;        // elements without an attribute too
};

int32_t ShiftProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    const auto* s = reinterpret_cast<const Shift*>(user);
    if (!e) return 0;
    if (e->attribute == kNoAttribute && !s->all) return 0;
    e->attribute = s->delta ? uint16_t(e->attribute + s->delta) : s->to;
    return 0;
}

OBJ_Object* NewAttribute(const char* name, const EEL_CADLAYER* from) {
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, int32_t(sizeof(EEL_CADLAYER)), &priv,
                                          VX_HERE);
    if (!o || !priv) return nullptr;
    auto* c = static_cast<EEL_CADLAYER*>(priv);
    if (from) {
        *c = *from;
    } else {
        *c = EEL_CADLAYER{};
        c->visible = 1;
        c->layerColour = c->colour = kNoColourWord;
    }
    snprintf(c->name, sizeof c->name, "%s", name ? name : "");
    return o;
}

const EEL_CADLAYER* Attribute(OBJ_Object* o) {
    return o ? static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(o, VX_HERE)) : nullptr;
}

bool Grow(EEL_EDTDESC* d, uint32_t count) {
    if (count <= d->cadLayerCount) return true;
    void* grown = d->cadLayers ? RMM_ReAlloc(d->cadLayers, count, sizeof(OBJ_Object*))
                               : RMM_Calloc(count, sizeof(OBJ_Object*));
    if (!grown) return false;
    d->cadLayers = static_cast<OBJ_Object**>(grown);
    std::fill(d->cadLayers + d->cadLayerCount, d->cadLayers + count, nullptr);
    return true;
}

// The source's attributes follow into the target's table, or all of them become one
// attribute named after the source when the table would overflow.
int32_t MergeAttributes(OBJ_Object* target, EEL_EDTDESC* t, OBJ_Object* source, EEL_EDTDESC* s) {
    const uint32_t n = t->cadLayerCount;
    const char* sourceName = reinterpret_cast<const char*>(ISL_GetProperty(source, DOC_PROP_NAME));
    if (!sourceName) sourceName = "";
    auto& eel = vx::later::Get().elements;
    if (s->cadLayerCount == 0 || uint64_t(n) + s->cadLayerCount > kMergeLimit) {
        const uint32_t spare = std::min(n, kSpareCap);
        Shift shift{uint16_t(spare), 0, s->cadLayerCount == 0};
        if (s->root) eel.enumerateObject(nullptr, s->root, kEveryElement, ShiftProc, VXLPARAM(&shift));
        const uint32_t at = n < kSpareCap ? spare : kSpareCap;
        if (!Grow(t, std::max(t->cadLayerCount, at + 1))) return -1;
        if (!t->cadLayers[at]) {
            t->cadLayers[at] = NewAttribute(sourceName, nullptr);
            if (!t->cadLayers[at]) return -1;
        }
        t->cadLayerCount = std::max(t->cadLayerCount, at + 1);
        return 0;
    }
    const uint32_t count = s->cadLayerCount;
    if (!Grow(t, n + count)) return -1;
    Shift shift{0, int32_t(n), false};
    if (s->root) eel.enumerateObject(nullptr, s->root, kEveryElement, ShiftProc, VXLPARAM(&shift));
    for (uint32_t i = 0; i < count; ++i) {
        const EEL_CADLAYER* a = Attribute(s->cadLayers[i]);
        if (!a) continue;
        const std::string own(a->name, strnlen(a->name, sizeof a->name));
        const std::string joined = std::string(sourceName) + " | " + own;
        t->cadLayers[n + i] = NewAttribute(joined.size() < 81 ? joined.c_str() : own.c_str(), a);
    }
    t->cadLayerCount = n + count;
    (void)target;
    return 0;
}

const MPL_Map* DefaultMap(OBJ_Object* layer) {
    return reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
}

bool PageHoldsKind12(OBJ_Object* layer) {
    OBJ_Object* page = OBJ_GetParentTrace(layer, VX_HERE);
    for (OBJ_Object* l = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (OBJ_GetTypeTrace(l, VX_HERE) == OBJ_TYPE_LAYER && ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == 12) return true;
    return false;
}

} // namespace

int32_t ISL_CompactAttributeTable(OBJ_Object* layer) {
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    if (!d) return -1;
    if (!d->cadLayers) {
        d->cadLayerCount = 0;
        return 0;
    }
    uint32_t used = 0;
    for (uint32_t i = 0; i < d->cadLayerCount; ++i) {
        if (!d->cadLayers[i]) continue;
        if (i != used) {
            d->cadLayers[used] = d->cadLayers[i];
            d->cadLayers[i] = nullptr;
            if (d->root) RemapLayer(d, uint16_t(i), uint16_t(used));
        }
        ++used;
    }
    d->cadLayerCount = used;
    if (!used) {
        RMM_Free(d->cadLayers);
        d->cadLayers = nullptr;
    } else if (void* shrunk = RMM_ReAlloc(d->cadLayers, used, sizeof(OBJ_Object*))) {
        d->cadLayers = static_cast<OBJ_Object**>(shrunk);
    }
    return 0;
}

int32_t ISL_LayerSimplify(OBJ_Object* layer) {
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    if (!d) return -1;
    ISL_CompactAttributeTable(layer);
    for (uint32_t i = 0; i < d->cadLayerCount; ++i) {
        if (d->root) RemapLayer(d, uint16_t(i), kNoAttribute);
        if (d->cadLayers[i]) OBJ_DestroyObjectTrace(d->cadLayers[i], VX_HERE);
    }
    if (d->cadLayers) RMM_Free(d->cadLayers);
    d->cadLayers = nullptr;
    d->cadLayerCount = 0;
    return 0;
}

int32_t ISL_LayerConsolidate(OBJ_Object* target, OBJ_Object* source) {
    EEL_EDTDESC* t = vx::isl::LayerEditData(target);
    EEL_EDTDESC* s = vx::isl::LayerEditData(source);
    if (!target || !source || !t || !s || target == source) return -1;
    ISL_CompactAttributeTable(target);
    ISL_CompactAttributeTable(source);
    if (MergeAttributes(target, t, source, s) != 0) return -1;
    auto& eel = vx::later::Get().elements;
    const MPL_Map* tm = DefaultMap(target);
    const MPL_Map* sm = DefaultMap(source);
    if (s->root && tm && sm) {
        const int32_t sx = MPL_GetXres(sm), sy = MPL_GetYres(sm);
        if (sx > 0 && sy > 0) {
            const EEL_POINT origin{s->root->u.group.mer.x1, s->root->u.group.mer.y1};
            eel.scaleObjectPels(source, s->root, &origin, double(MPL_GetXres(tm)) / sx, double(MPL_GetYres(tm)) / sy);
            eel.calcObjectMer(sm, s->root);
        }
    }
    if (PageHoldsKind12(target) && PdfExH_ConsolidateLayers(target, source) == 0) return 0;
    if (!s->root || !t->root) return -1;
    EEL_OBJECT* moved = s->root;
    s->root = nullptr;
    eel.appendObject(t->root, moved);
    if (tm) eel.calcObjectMer(tm, t->root);
    if (OBJ_GetParentTrace(source, VX_HERE)) OBJ_RemoveObjectTrace(source, VX_HERE);
    OBJ_DestroyObjectTrace(source, VX_HERE);
    return 0;
}

int32_t ISL_SetDefaultLayerFormat(int32_t layerClass, int32_t format) {
    auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!f) return -1;
    if (layerClass == ISL_LAYER_CLASS_VECTOR) f->outputVectorFormat = format;
    else if (layerClass == ISL_LAYER_CLASS_RASTER) f->outputRasterFormat = format;
    return CFG_SetDefaults(CFG_FILE, f, 1);
}

int32_t ISL_GetDefaultLayerFormat(int32_t layerClass) {
    auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!f) return 0;
    if (layerClass == ISL_LAYER_CLASS_VECTOR) return f->outputVectorFormat;
    if (layerClass == ISL_LAYER_CLASS_RASTER) return f->outputRasterFormat;
    return 0;
}

int32_t ISL_ExtractText(OBJ_Object* layer, OBJ_Object* storage, uint32_t options) {
    if (!layer || !storage || OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) return 0;
    if (ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return 0;
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    if (!d || !d->root) return 0;
    if (options & (ISL_EXTRACT_LAYOUT | ISL_EXTRACT_STYLES)) {
        Layout l{storage, options, DefaultMap(layer), 0.0};
        if (l.map) l.xres = MPL_GetXres(l.map);
        vx::later::Get().elements.enumerateObject(layer, d->root, kLiveFilter, LayoutProc, VXLPARAM(&l));
        if (l.graphics > 0) {
            if (l.lastWasText) Put(l, "\r\n");
            char line[64];
            snprintf(line, sizeof line, "<%d graphic objects on this page>\r\n", l.graphics);
            Put(l, line);
            ++l.items;
        }
        return l.items;
    }
    Extract x{storage, options, 0};
    vx::later::Get().elements.enumerateObject(layer, d->root, kLiveFilter, PlainProc, VXLPARAM(&x));
    return x.items;
}
