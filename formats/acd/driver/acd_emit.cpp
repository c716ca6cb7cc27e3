// Element emission: the contexts an entity goes to, hidden layers, colours, line styles and
// attribute numbers, putting elements into their targets, element sets, tag elements and
// the small text tests the converters share.
#include "acd_driver.h"
#include "entities/acd_annotations.h"
#include "os/text.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/isl.h"
#include "vx/sel_clor.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// Indexed directly by colour number, 0 to 255. An entry holds red in bits 16 to 23, green in bits
// 8 to 15 and blue in the low byte.
const uint32_t kPalette[256] = {
#include "acd_palette.inc"
};

struct EmitState {
    // Null until acd_PenColour first needs it, then 256 colours that stay until
    // acd_FreePenColours. Pen settings changed in between are not picked up.
    uint32_t* penColours;  // from the pen settings, on first use
};
EmitState g_emit;

// One entry for each byte from 128 to 255, so the index is the byte less 128. No entry is zero, so
// a mapped string keeps its length.
const uint8_t kHighChars[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x50, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x5F, 0x3F, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x5F, 0x5F, 0x5F, 0x3F, 0x3F, 0x3F, 0x3F, 0x1F, 0x1F, 0x3F, 0x3F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,
    0x1F, 0x21, 0x21, 0x1F, 0x21, 0x1F, 0x3F, 0x3F, 0x1F, 0x1F, 0x21, 0x21, 0x3F, 0x21, 0x1F, 0x21,
    0x21, 0x21, 0x21, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x5F, 0x5F, 0x3F, 0x5F, 0x5F,
    0x5F, 0xDF, 0x5F, 0x3F, 0x5F, 0x5F, 0xB5, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,
    0x5F, 0xB1, 0x5F, 0x5F, 0x5F, 0x5F, 0xF7, 0x3F, 0xB0, 0x3F, 0x3F, 0x5F, 0x6E, 0x3F, 0x5F, 0x5F,
};

CFG_FileSettings* fileSettings() { return static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }

// A null layer is not layer zero, so callers must handle null themselves.
bool isLayerZero(const AcdLayerSlot* l) { return l && strcmp(l->record.name, "0") == 0; }

// Colours that differ only in the two low bits of each channel share a palette entry.
void addToPalette(OBJ_Object* layer, uint32_t colour) {
    auto* map = layer ? reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE)) : nullptr;
    if (!map || !map->entries) return;
    // Keeps the loop within 0 to 256 entries whatever count the map carries.
    const int32_t used = map->coloursUsed < 0 ? 0 : (map->coloursUsed > 256 ? 256 : map->coloursUsed);
    for (int32_t i = 0; i < used; ++i) {
        const SEL_CLOR_Entry& e = map->entries[i];
        const uint32_t c = (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue;
        // The mask drops two bits per channel: 0x102030 and 0x112133 match. Closeness alone is not
        // enough, since channel values 3 and 4 differ in a higher bit and stay apart.
        if (((c ^ colour) & 0xFCFCFC) == 0) return;
    }
    SEL_CLOR_AddUniqueColour(map, colour);
}

// Line type numbers that mean "take it from the layer". 32766 is left out on purpose:
// acd_ResolveLineStyle treats it, like 257, as "take it from the block".
bool byLayer(uint32_t t) { return t == 256 || t == 32767 || (t >= 32513 && t <= 32765); }

// Style 0 is the answer for a missing context, a missing table or an index past its end, so
// callers need no range check of their own.
uint32_t styleAt(const AcdViewContext* c, uint32_t index) {
    if (!c || !c->lineStyles || index >= uint32_t(c->lineStyleCount)) return 0;
    return c->lineStyles[index].styleId;
}

int32_t drawingLineStyleCount() {
    EEL_EDTDESC* d = acd::EditData();
    return d ? int32_t(d->open3) : 0;
}

bool isWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

} // namespace

extern "C" {

// The memset overwrites pointers without freeing anything, so whatever the state owns must be
// released first. Block colour and line type cannot stay at 0; they start at 256, which makes
// by-block entities fall back to the layer of their insert.
void acd_ResetDriverState(AcdDriverState* s) {
    memset(s, 0, sizeof *s);
    s->blockColour = 256;
    s->blockLinetype = 256;
    s->colourPair[0] = s->colourPair[1] = 256;
}

// Numbers outside 0 to 255 come back as white, so callers may pass unresolved values such as 256.
uint32_t acd_PenColour(int32_t aci) {
    if (aci < 0 || aci > 255) return 0xFFFFFF;
    CFG_FileSettings* f = fileSettings();
    if (f && f->dxfUseHpglPenMapping) {
        if (!g_emit.penColours) {
            g_emit.penColours = static_cast<uint32_t*>(acd_Alloc(256, sizeof(uint32_t)));
            // Without memory the fixed palette serves this call, and the next call tries the
            // allocation again.
            if (!g_emit.penColours) return kPalette[aci];
            for (int32_t i = 0; i < 256; ++i) {
                CFG_PenEntry pen{};
                // A pen that cannot be read takes the palette colour of the same number, so the
                // table has no gaps. The mask keeps only the three colour bytes.
                g_emit.penColours[i] = CFG_GetPenSettings(i, &pen) == 0 ? pen.colour & 0xFFFFFF : kPalette[i];
            }
        }
        return g_emit.penColours[aci];
    }
    return kPalette[aci];
}

void acd_FreePenColours(void) {
    acd_Free(g_emit.penColours);
    // The null makes the next acd_PenColour call read the pen settings afresh.
    g_emit.penColours = nullptr;
}

// Turns an entity's colour into RGB. 0 and 256 take the layer's colour, 257 takes the block's, and
// other numbers stand for themselves. Only colours that reach the end are added to the palette of
// layerObject; the early returns skip that step.
uint32_t acd_ResolveColour(int32_t c, const AcdLayerSlot* layer, const AcdLayerSlot* insert, int32_t blockColour,
                           OBJ_Object* layerObject) {
    // With the top bit set the value is a packed colour, not a plain number. 0xC3000005 carries
    // colour number 5 in its low bytes, while 0xC2FF8000 is the RGB value 0xFF8000.
    if (uint32_t(c) & 0x80000000u) {
        if ((uint32_t(c) & 0xC3000000u) == 0xC3000000u) return acd_PenColour(int32_t(uint32_t(c) & 0xFFFFFF));
        return uint32_t(c) & 0xFFFFFF;
    }
    int32_t n = abs(c);
    int32_t taken = n;
    if (n == 0 || n == 256) {
        if (!insert) {
            if (!layer) return 0xFFFFFF;
            taken = layer->record.colour;
        } else if (layer && !isLayerZero(layer)) {
            taken = layer->record.colour;
        } else {
            taken = insert->record.colour;
        }
    } else if (n == 257) {
        if (!insert) return 0xFFFFFF;
        const int32_t m = abs(blockColour);
        if (m == 257) return 0xFFFFFF;
        // The block's own colour may defer as well. With blockColour 256 the insert's layer
        // decides; with blockColour 3 the entity gets colour 3.
        taken = (m == 0 || m == 256) ? insert->record.colour : m;
    }
    const uint32_t colour = acd_PenColour(abs(taken));
    addToPalette(layerObject, colour);
    return colour;
}

// Settles a colour without leaving the number form: the result is not turned into RGB, and a layer
// or block value is passed on as it stands, sign included.
int32_t acd_ResolveColourNumber(int32_t c, const AcdLayerSlot* layer, int32_t blockColour) {
    if (c == 0 || c == 256) return layer ? layer->record.colour : c;
    if (c == 257) return blockColour;
    return c;
}

int32_t acd_NearestColourIndex(uint32_t colour) {
    const int32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    // 195075 is 3 * 255 * 255, the largest squared distance two RGB colours can have. The search
    // starts at 1, so entry 0 is never compared, and on a tie the lower number wins.
    int32_t best = 195075, index = 0;
    for (int32_t i = 1; i < 256; ++i) {
        const int32_t dr = r - int32_t((kPalette[i] >> 16) & 0xFF), dg = g - int32_t((kPalette[i] >> 8) & 0xFF),
                      db = b - int32_t(kPalette[i] & 0xFF);
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, index = i;
    }
    // Number 255 is never returned; a colour that lies nearest to it is given as 7.
    return index == 255 ? 7 : index;
}

// Gives 256 (by layer) when flag is set and 257 (by block) for 0. Other values are spread by
// eights and wrapped: 10 gives 80, and 40 gives 320 % 255 = 65.
int32_t acd_MapByteColour(int32_t value, int32_t flag) {
    if (flag) return 256;
    if (value == 0) return 257;
    // The formula below would turn 255 into 0. Values 1 to 254 never reach 0, since 8 and 255 have
    // no common factor.
    if (value == 255) return 255;
    return (value * 8) % 255;
}

// Works in two steps: first the by-block and by-layer numbers are replaced by a real index, then
// that index is looked up in the line styles of a context. Style 0 is the fallback throughout.
uint32_t acd_ResolveLineStyle(uint16_t t, const AcdLayerSlot* layer, const AcdLayerSlot* insert,
                              const AcdViewContext* context, int32_t blockLinetype, int32_t nested,
                              int32_t linetypeBase) {
    uint32_t index = t;
    if (t == 257 || t == 32766) {
        if (!insert || blockLinetype == 257 || blockLinetype == 32766) return 0;
        // Returns before the nested shift below, so the index of the insert's layer is used
        // unshifted.
        if (byLayer(uint32_t(blockLinetype))) return styleAt(context, uint16_t(insert->record.linetypeIndex));
        index = uint32_t(blockLinetype);
    } else if (byLayer(t)) {
        index = layer ? uint16_t(layer->record.linetypeIndex) : (insert ? uint16_t(insert->record.linetypeIndex) : 0);
    }
    const AcdViewContext* c = context;
    if (nested) {
        // Line types of a nested drawing sit behind linetypeBase: index 3 with base 10 becomes 13,
        // provided the drawing has at least 13 styles. Otherwise the index stays as it is. The
        // 64-bit sum cannot wrap.
        if (int64_t(index) + linetypeBase <= drawingLineStyleCount()) index += uint32_t(linetypeBase);
        AcdDriverState& s = acd::State();
        // A context with no line styles, or whose first one has no name, borrows the table of the
        // model context.
        if (c && c != s.modelContext && (!c->lineStyles || c->lineStyles[0].linetype.name[0] == 0)) c = s.modelContext;
    }
    return styleAt(c, index);
}

double acd_ScaleDashLength(const AcdViewContext* c, const EflImportInfo* map, double length) {
    // The record's line-style length factor ($LTSCALE) leads its UCS block.
    const double f = map ? map->transform[0] : 1.0;
    const double m00 = c ? c->transform.m[0][0] : 1.0, m01 = c ? c->transform.m[0][1] : 0.0;
    // When the transform turns the x axis by a quarter, m00 is about zero and would collapse the
    // dashes, so m01 gives the scale. With length 0.5, factor 2 and m00 3 the result is 3. Signs
    // pass through, as fabs serves only the test.
    return fabs(m00) >= 1e-10 ? length * f * m00 : length * f * m01;
}

int32_t acd_BuildDashTable(AcdLineStyle* model, AcdLineStyle* styles, AcdViewContext* scaling, AcdDriverState* s) {
    EEL_EDTDESC* d = acd::EditData();
    if (!d || !s->fileInfo || !model || !styles) return 0;
    auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
    for (int32_t i = 0; i < s->fileInfo->linetypeCount; ++i) {
        const AcdLinetype& lt = model[i].linetype;
        if (strcmp(lt.name, "CONTINUOUS") == 0) {
            model[i].styleId = 0;
            continue;
        }
        CFG_DashRecord* r = EGF_CreateDashRecord();
        if (!r) return ACD_ERR_NO_MEMORY;
        // The size leaves room for 20 characters and the terminator; longer names are cut.
        snprintf(r->name, 21, "%s", lt.name);
        int32_t count = lt.elementCount < 0 ? 0 : lt.elementCount;
        // The clamp keeps the loop inside the dash arrays and is done before the count is narrowed
        // to a byte.
        if (count > ACD_LINETYPE_ELEMENTS) count = ACD_LINETYPE_ELEMENTS;
        r->count = uint8_t(count);
        for (int32_t k = 0; k < count; ++k) r->lengths[k] = acd_ScaleDashLength(scaling, &s->importMap, lt.dashLengths[k]);
        r->stringId = 0;
        r->pattern = 1;
        if (table) EGF_AppendDashRecord(table, r);
        styles[i].styleId = uint32_t(r->id);
    }
    return 0;
}

// Picks the attribute number that ties an element to its layer. Layer "0" content takes the
// insert's number; with no layer and no usable insert the element keeps the number it has.
void acd_SetElementAttribute(EEL_OBJECT* e, const AcdLayerSlot* layer, const AcdLayerSlot* insert) {
    if (!e) return;
    if (insert && isLayerZero(layer)) {
        e->attribute = insert->attribute;
    } else if (!layer) {
        return;
    } else if (acd::State().nested) {
        // Layer numbers of a nested drawing count from 1 and are moved up to layerBase: base 100
        // and attribute 3 give 102. acd_IsLayerHidden repeats this sum, and the two must stay
        // alike for frozen layers to match.
        e->attribute = uint16_t(acd::State().layerBase + layer->attribute - 1);
    } else {
        e->attribute = layer->attribute;
    }
}

// A layer is hidden either by bit 0 of its flags, which counts in any context, or by its number
// being in the frozen list of context c. With a null c only the flag is tested, and without
// hideFrozen nothing is hidden.
int32_t acd_IsLayerHidden(const AcdViewContext* c, const AcdLayerSlot* layer, const AcdLayerSlot* insert) {
    const AcdDriverState& s = acd::State();
    if (!s.hideFrozen || !layer) return 0;
    uint16_t number = 0;
    if (!s.nested) {
        if (layer->record.layerFlags & 1) return 1;
        number = layer->attribute;
    } else if (!isLayerZero(layer)) {
        if (layer->record.layerFlags & 1) return 1;
        number = uint16_t(s.layerBase + layer->attribute - 1);
    } else {
        // Outside a block there is no insert to stand in: layer 0 of the reference counts.
        const AcdLayerSlot* standIn = insert ? insert : layer;
        if (standIn->record.layerFlags & 1) return 1;
        number = standIn->attribute;
    }
    if (!c) return 0;
    for (int32_t i = 0; i < c->viewportBody.frozenCount && c->viewportBody.frozenLayers; ++i)
        if (uint16_t(c->viewportBody.frozenLayers[i]) == number) return 1;
    return 0;
}

// Changes templ itself, as the attribute is set before the element is put. A null result has
// already been logged, so callers need not report it again.
EEL_OBJECT* acd_PutElement(EEL_OBJECT* target, EEL_OBJECT* templ, const AcdLayerSlot* layer,
                           const AcdLayerSlot* insert) {
    acd_SetElementAttribute(templ, layer, insert);
    EEL_OBJECT* e = EEL_PutObject(target, templ, acd::TargetMap());
    if (!e) EFL_LogError(ACD_MSG_REFUSED, "");
    return e;
}

// On 0 the element belongs to the target. On any other result it was not attached and the caller
// must dispose of it, as acd_EmitTagElement does.
int32_t acd_AppendElement(EEL_OBJECT* target, EEL_OBJECT* element, const MPL_Map* map) {
    if (!map) return -1;
    EEL_MER mer;
    // Measured before the append, so a failure leaves the target untouched.
    const int32_t r = EEL_GetObjectMer(element, &mer, map);
    if (r != 0) return r;
    EEL_AppendObject(target, element);
    // A group keeps its own bounding rectangle, which has to grow with each member.
    if (target && EGF_GetObjectClass(target) == EEL_CLASS_GROUP) EEL_ExpandMer(&target->u.group.mer, &mer);
    return 0;
}

// Fills out with the contexts an entity must be drawn into and returns how many. Contexts with
// status 0 are passed over, and those beyond max are dropped silently.
int32_t acd_EntityContexts(int32_t space, AcdViewContext** out, int32_t max) {
    AcdDriverState& s = acd::State();
    int32_t n = 0;
    auto add = [&](AcdViewContext* c) {
        if (c && c->viewportBody.status != 0 && n < max) out[n++] = c;
    };
    // Without a context list only model space has a target; paper space entities then get none.
    if (s.contextCount == 0) {
        if (space == 0) add(s.modelContext);
        return n;
    }
    if (space != 0) {
        for (AcdViewContext* c = s.paperContext; c; c = c->next) add(c);
    } else {
        for (AcdViewContext* c = s.viewportContexts; c; c = c->next) add(c);
    }
    return n;
}

int32_t acd_EmitTagElement(uint32_t kind, const char* text, double x, double y, double z, double* normal,
                           int32_t space, const AcdLayerSlot* layer) {
    AcdDriverState& s = acd::State();
    AcdViewContext* contexts[64];
    const int32_t n = acd_EntityContexts(space, contexts, 64);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        EEL_OBJECT* e = EEL_AllocObject(31);
        if (!e) continue;
        // The model context is asked too, so a layer frozen there hides the tag in every viewport.
        if (acd_IsLayerHidden(s.modelContext, layer, s.currentInsert) || acd_IsLayerHidden(c, layer, s.currentInsert)) {
            EEL_DestroyObject(e);
            continue;
        }
        e->u.highlight.open[0] = kind;
        const size_t len = text ? strlen(text) : 0;
        // A null text still yields a one-byte empty string.
        e->u.highlight.text = static_cast<char*>(RMM_Alloc(len + 1, 1));
        if (e->u.highlight.text) memcpy(e->u.highlight.text, text ? text : "", len + 1);
        AcdTransform scratch;
        double nz[3] = {0, 0, 1};
        double* nn = normal ? normal : nz;
        acd_ApplyExtrusion(&c->transform, &scratch, nn);
        MPL_Point p{};
        const bool placed = acd_PointToWorkChecked(c, x, y, z, &p) != 0;
        // Undoes acd_ApplyExtrusion on the shared context and must run even if the point could not
        // be placed, which is why the result is kept in placed and tested afterwards.
        acd_RestoreTransform(&c->transform, &scratch, nn);
        if (!placed) {
            EEL_DestroyObject(e);
            continue;
        }
        e->u.highlight.anchor = p;
        acd_SetElementAttribute(e, layer, s.currentInsert);
        if (acd_AppendElement(c->targetList, e, acd::TargetMap()) != 0) EEL_DestroyObject(e);
    }
    return 0;
}

// Frees the holder and its layout array only. The elements it points to are left alone, so use it
// once they belong to someone else.
void acd_FreeRecordBuffer(AcdElementSet* set) {
    if (!set) return;
    acd_Free(set->layouts);
    acd_Free(set);
}

// Type 0 gives an empty holder for acd_SwapElementSet to fill; any other type also creates one
// group per target. The layout array has contextCount - 1 slots, so a count of 3 gives 2.
AcdElementSet* acd_AllocElementSet(uint32_t type, AcdDriverState* s) {
    auto* set = static_cast<AcdElementSet*>(acd_Calloc(1, sizeof(AcdElementSet)));
    if (!set) return nullptr;
    const int32_t layouts = s->contextCount > 1 ? s->contextCount - 1 : 0;
    if (layouts > 0) {
        set->layouts = static_cast<EEL_OBJECT**>(acd_Calloc(size_t(layouts), sizeof(EEL_OBJECT*)));
        if (!set->layouts) {
            acd_Free(set);
            return nullptr;
        }
    }
    if (type == 0) return set;
    auto group = [&]() {
        EEL_OBJECT* g = EEL_AllocObject(type);
        if (g) EEL_SetGroupFlags(g, 15);
        return g;
    };
    bool ok = true;
    if (s->modelContext) ok = ok && (set->model = group()) != nullptr;
    if (s->contextCount != 0 && s->paperContext) ok = ok && (set->paper = group()) != nullptr;
    for (int32_t i = 0; i < layouts && ok; ++i) ok = (set->layouts[i] = group()) != nullptr;
    if (!ok) {
        // Slots not reached yet are null, so a half-built set can be released this way.
        acd_FreeElementSet(set, s);
        return nullptr;
    }
    return set;
}

// Destroys the elements as well as the holder. contextCount must be the same as when the set was
// allocated, because the layout array does not record its length.
void acd_FreeElementSet(AcdElementSet* set, AcdDriverState* s) {
    if (!set) return;
    if (set->model) EEL_DestroyObject(set->model);
    if (set->paper) EEL_DestroyObject(set->paper);
    const int32_t layouts = s->contextCount > 1 ? s->contextCount - 1 : 0;
    for (int32_t i = 0; i < layouts && set->layouts; ++i)
        if (set->layouts[i]) EEL_DestroyObject(set->layouts[i]);
    acd_FreeRecordBuffer(set);
}

// Puts the elements of install into the contexts and stores the old targets in receive. The
// pointers in install are not cleared, so afterwards both it and the contexts name the same
// elements. receive must come from acd_AllocElementSet under the current contextCount, since its
// layout slots are written unchecked.
void acd_SwapElementSet(AcdDriverState* s, AcdElementSet* install, AcdElementSet* receive) {
    auto swap = [](AcdViewContext* c, EEL_OBJECT* in, EEL_OBJECT** out) {
        if (!c) return;
        *out = c->targetList;
        c->targetList = in;
    };
    swap(s->modelContext, install->model, &receive->model);
    if (s->contextCount != 0) swap(s->paperContext, install->paper, &receive->paper);
    int32_t i = 0;
    const int32_t layouts = s->contextCount > 1 ? s->contextCount - 1 : 0;
    for (AcdViewContext* c = s->viewportContexts; c && i < layouts; c = c->next, ++i)
        swap(c, install->layouts ? install->layouts[i] : nullptr, &receive->layouts[i]);
}

// Redirects output into fresh groups and returns the former targets, to be handed to
// acd_EndElementSet. On null nothing was redirected.
AcdElementSet* acd_BeginElementSet(AcdDriverState* s) {
    AcdElementSet* saved = acd_AllocElementSet(0, s);
    if (!saved) return nullptr;
    AcdElementSet* groups = acd_AllocElementSet(1, s);
    if (!groups) {
        acd_FreeRecordBuffer(saved);
        return nullptr;
    }
    acd_SwapElementSet(s, groups, saved);
    // The groups are the targets now; only their holder goes.
    acd_FreeRecordBuffer(groups);
    return saved;
}

// Takes over the group on every path: it is either appended or destroyed. An empty group, or one
// that cannot take its extended data, is dropped and counts as success.
int32_t acd_AppendSetMember(EEL_OBJECT* target, EEL_OBJECT* group, EedList* eed, AcdDriverState*) {
    if (!group) return 0;
    if (!group->u.group.first) {
        EEL_DestroyObject(group);
        return 0;
    }
    if (eed && !acd_AttachEed(group, eed)) {
        EEL_DestroyObject(group);
        return 0;
    }
    const int32_t r = acd_AppendElement(target, group, acd::TargetMap());
    if (r != 0) EEL_DestroyObject(group);
    return r;
}

// Puts the former targets back and appends the collected groups to them. A null saved is accepted,
// so a failed begin needs no special case. The saved holder is not freed here and stays with the
// caller.
int32_t acd_EndElementSet(AcdElementSet* saved, EedList* eed, AcdDriverState* s) {
    if (!saved) return 0;
    AcdElementSet* holder = acd_AllocElementSet(0, s);
    if (!holder) {
        // No room to hold the groups: the targets are put back and the groups dropped, so that
        // neither is lost.
        auto restore = [](AcdViewContext* c, EEL_OBJECT* target) {
            if (!c) return;
            if (c->targetList) EEL_DestroyObject(c->targetList);
            c->targetList = target;
        };
        restore(s->modelContext, saved->model);
        if (s->contextCount != 0) restore(s->paperContext, saved->paper);
        int32_t i = 0;
        const int32_t layouts = s->contextCount > 1 ? s->contextCount - 1 : 0;
        for (AcdViewContext* c = s->viewportContexts; c && i < layouts; c = c->next, ++i)
            restore(c, saved->layouts ? saved->layouts[i] : nullptr);
        return ACD_ERR_NO_MEMORY;
    }
    acd_SwapElementSet(s, saved, holder);
    int32_t result = 0;
    auto append = [&](EEL_OBJECT* target, EEL_OBJECT*& group) {
        EEL_OBJECT* g = group;
        // Clearing the slot shows that the group has left the holder. After the first error the
        // remaining groups are destroyed, not appended, and that error is returned.
        group = nullptr;
        if (result != 0) {
            if (g) EEL_DestroyObject(g);
            return;
        }
        result = acd_AppendSetMember(target, g, eed, s);
    };
    if (s->modelContext) append(saved->model, holder->model);
    if (s->contextCount != 0 && s->paperContext) append(saved->paper, holder->paper);
    int32_t i = 0;
    const int32_t layouts = s->contextCount > 1 ? s->contextCount - 1 : 0;
    for (AcdViewContext* c = s->viewportContexts; c && i < layouts; c = c->next, ++i)
        append(saved->layouts[i], holder->layouts[i]);
    acd_FreeRecordBuffer(holder);
    return result;
}

// Moves bits 1 and 2 down one place and ignores the others: 2 gives 1, 4 gives 2 and 6 gives 3.
int32_t acd_TextMirrorFlags(uint8_t g) {
    if (!(g & 4)) return (g & 2) ? 1 : 0;
    return (g & 2) ? 3 : 2;
}

// Results are a column plus a row base: 0, 8, 16 or 24. In mode 1, h alone is a position from 1 to
// 9, read in rows of three, and v is ignored. So h 5 gives 17, the same as h 1 with v 2 in the
// other modes.
int32_t acd_MapTextJustification(int32_t h, int32_t v, int32_t mode) {
    if (mode == 1) {
        switch (h) {
        case 2: return 1;
        case 3: return 2;
        case 4: return 16;
        case 5: return 17;
        case 6: return 18;
        case 7: return 8;
        case 8: return 9;
        case 9: return 10;
        default: return 0;
        }
    }
    // Tested before v is looked at, so h 4 gives 20 with any v.
    if (h == 4) return 20;
    if (h < 0 || h > 5) h = 0;
    switch (v) {
    case 0: return h + 24;
    case 1: return h + 8;
    case 2: return h + 16;
    default: return h;
    }
}

// The first telling character decides: a letter or digit gives 1, a control character other than
// newline gives 0. "A" followed by a tab passes, a tab followed by "A" does not. Empty text and
// plain punctuation pass.
int32_t acd_IsPrintableText(const char* text) {
    if (!text) return 1;
    for (const char* p = text; *p; p = os::text::CharNextA(p)) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (os::text::IsCharAlphaNumericA(*p)) return 1;
        if (c < 32 && c != 10) return 0;
    }
    return 1;
}

int32_t acd_IsBlankText(const char* text, int32_t isMtext) {
    if (!text) return 1;
    if (isMtext) return acd_MTextIsBlank(text);
    for (const char* p = text; *p; p = os::text::CharNextA(p))
        if (!isWhite(static_cast<unsigned char>(*p))) return 0;
    return 1;
}

// Works in place and must run once per string, since mapped bytes may still be 128 or above and
// would be mapped again.
void acd_MapHighChars(char* text) {
    if (!text) return;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
        if (*p >= 128) *p = kHighChars[*p - 128];
}

} // extern "C"
