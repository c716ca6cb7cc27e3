// Whole-layer tools: the default output formats of new layers and the plain text of a
// layer's elements written to an open storage.
#include "isl_edit_data.h"
#include "platform/imh_later_modules.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/isl_layer_tools.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstring>

namespace {

// Walks a layer's element tree through the element library's enumerateObject hook, handing a small
// struct to the callback as its user value. The attribute tools keep two things in step: the
// layer's cadLayers table and the index that each element holds into it. Simplifying compacts that
// table first and then empties it. Text extraction runs PlainProc over the live elements and
// counts the strings written, while the format functions work on the CFG_FILE settings alone.
constexpr uint32_t kLiveFilter = 0x713C;
constexpr uint32_t kEveryElement = 0x713F;
// The index given to elements once the table entry they named is gone.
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

// The Remap lives in this frame, so the walk has to end before the return. Both callers check
// d->root first.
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

// A string counts only when written in full: "Hi" must put out 3 bytes. After a short write the
// walk still goes on, with the count unchanged.
void WriteString(Extract& x, const char* s, size_t n) {
    // Each string goes out with its terminator.
    if (FLR_Write(x.storage, s, int32_t(n + 1)) == int32_t(n + 1)) x.items++;
}

// Declared ahead because formatted text walks its standard objects with this same callback.
int32_t PlainProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*);

void FormattedText(Extract& x, EEL_OBJECT* e) {
    void* object = e->u.ftext.textObject;
    if (!object) return;
    int32_t length = 0, set = 0;
    auto* text = static_cast<const char*>(ETX_ObjQueryText(object, &length, &set));
    if (text && length > 0) {
        // The string ends at its first zero byte or at the reported length, whichever comes first.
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
        // Text is written unless switched off, annotations only when asked for. A string that is
        // empty but not null still goes out as one zero byte and counts.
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

} // namespace

// Closes the gaps in the table, keeping the order of its entries. With A, null, B the entry B
// moves from slot 2 to slot 1, the elements naming 2 then name 1, and the count becomes 2. Returns
// -1 only when the layer has no edit data.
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
        // The write position never passes i, so a moved entry lands in a slot already dealt with.
        if (i != used) {
            d->cadLayers[used] = d->cadLayers[i];
            d->cadLayers[i] = nullptr;
            if (d->root) RemapLayer(d, uint16_t(i), uint16_t(used));
        }
        ++used;
    }
    d->cadLayerCount = used;
    // An empty table is freed and its pointer cleared. Otherwise the block is shrunk, and if that
    // gives null the old pointer stays in use with the smaller count.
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
        // The elements let go of the index before the object behind it is destroyed, so none is
        // left naming a destroyed entry.
        if (d->root) RemapLayer(d, uint16_t(i), kNoAttribute);
        if (d->cadLayers[i]) OBJ_DestroyObjectTrace(d->cadLayers[i], VX_HERE);
    }
    if (d->cadLayers) RMM_Free(d->cadLayers);
    d->cadLayers = nullptr;
    d->cadLayerCount = 0;
    return 0;
}

// A class that is neither vector nor raster changes no format, yet the settings are still stored
// and that call's result returned.
int32_t ISL_SetDefaultLayerFormat(int32_t layerClass, int32_t format) {
    auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!f) return -1;
    if (layerClass == ISL_LAYER_CLASS_VECTOR) f->outputVectorFormat = format;
    else if (layerClass == ISL_LAYER_CLASS_RASTER) f->outputRasterFormat = format;
    return CFG_SetDefaults(CFG_FILE, f, 1);
}

// Gives 0 both for missing settings and for an unknown class, so a caller cannot tell these apart
// from a stored 0.
int32_t ISL_GetDefaultLayerFormat(int32_t layerClass) {
    auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!f) return 0;
    if (layerClass == ISL_LAYER_CLASS_VECTOR) return f->outputVectorFormat;
    if (layerClass == ISL_LAYER_CLASS_RASTER) return f->outputRasterFormat;
    return 0;
}

// Returns the number of strings written in full; a refused layer, storage or option gives 0, just
// as a layer without text does.
int32_t ISL_ExtractText(OBJ_Object* layer, OBJ_Object* storage, uint32_t options) {
    if (!layer || !storage || OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) return 0;
    if (ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return 0;
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    if (!d || !d->root) return 0;
    // The layout writer is not part of this engine yet: a layout request writes nothing
    // rather than strings in the wrong form.
    if (options & (ISL_EXTRACT_LAYOUT | ISL_EXTRACT_STYLES)) return 0;
    Extract x{storage, options, 0};
    vx::later::Get().elements.enumerateObject(layer, d->root, kLiveFilter, PlainProc, VXLPARAM(&x));
    return x.items;
}
