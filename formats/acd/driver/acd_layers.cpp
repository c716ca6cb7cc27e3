// Drawing layers become CAD layers of the target edit layer, drawing line types its dash
// records; the readers also ask here for table names and which extended data to keep.
#include "acd_driver.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/sel_clor.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace {

// Turns the drawing's layer and line type records into CAD layers and dash records of the target's
// edit data, working on the shared driver state. Each layer is copied to its slot first, which the
// name lookup reads, and may then become a CAD layer. In a nested read, layer and line type
// numbers are shifted by a base and layer names get the reference's name in front. Line types are
// gathered in an array and converted together. Records that cannot be used are skipped with 0; a
// frozen-layer list that cannot grow gives ACD_ERR_FAILED.
CFG_FileSettings* fileSettings() { return static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }

// Keeps a dependent layer of the outer drawing, so that a nested read can find it by its full
// name.
bool retain(AcdDriverState& s, const AcdLayerRecord& r) {
    if (s.retainedCount >= s.retainedCapacity) {
        // The array is sized by the host's layer count; a reader giving more layers than it
        // counted only loses the surplus.
        return false;
    }
    s.retainedLayers[s.retainedCount++] = r;
    return true;
}

// The model context's frozen-layer list grows by one entry.
bool appendFrozen(AcdDriverState& s, int16_t number) {
    AcdViewContext* m = s.modelContext;
    // Without a model context there is no list to extend, and true lets the layer still be made.
    if (!m) return true;
    AcdViewportBody& b = m->viewportBody;
    auto* grown = static_cast<int16_t*>(acd_ReAlloc(b.frozenLayers, size_t(b.frozenCount) + 1, sizeof(int16_t)));
    if (!grown) return false;
    b.frozenLayers = grown;
    b.frozenLayers[b.frozenCount++] = number;
    return true;
}

EEL_OBJECT** dashMembers(CFG_DashRecord* r) {
    // The table is made on first need, so a pattern of plain dashes has none. The result is NULL
    // when memory runs out.
    if (!r->members) r->members = RMM_Calloc(EGF_DASH_ENTRIES, sizeof(EEL_OBJECT*));
    return static_cast<EEL_OBJECT**>(r->members);
}

// Index 0 stands for no handle and for an unknown one, so both lead to the first text style.
int32_t styleOfHandle(const AcdDriverState& s, Handle h) {
    if (h.high == 0 && h.low == 0) return 0;
    for (int32_t i = 0; i < s.textStyleCount; ++i)
        if (s.textStyles[i].handle.high == h.high && s.textStyles[i].handle.low == h.low) return i;
    return 0;
}

} // namespace

extern "C" {

int32_t acd_AddLayer(int16_t index, AcdLayerRecord* record) {
    AcdDriverState& s = acd::State();
    if (!record) return 0;
    if (index < 0 || index >= s.layerSlotCount || !s.layerSlots) return 0;
    record->name[sizeof record->name - 1] = 0;
    AcdLayerSlot& slot = s.layerSlots[index];
    // The slot is filled before the tests below, so acd_GetLayerName also knows layers that get no
    // CAD layer.
    slot.record = *record;
    slot.attribute = uint16_t(index);
    // A bar in the name marks a layer that belongs to an external reference, as in "PLAN|WALLS".
    const bool dependent = strchr(record->name, '|') != nullptr;
    const bool skipNested =
        s.nested && (strcmp(record->name, "0") == 0 || strcasecmp(record->name, "defpoints") == 0);
    if (!s.targetLayer || dependent || skipNested) {
        if (s.retainedLayers && !s.nested && dependent) retain(s, *record);
        return 0;
    }
    int32_t cadIndex = index;
    if (s.nested) {
        // With a layerBase of 10, index 3 becomes CAD layer 12.
        cadIndex = int32_t(s.layerBase) - 1 + index;
        // The name is built in a buffer of its own because record->name is both source and
        // destination. Results over 35 characters are cut.
        char name[sizeof record->name];
        snprintf(name, sizeof name, "%s|%s", s.xrefName, record->name);
        memcpy(record->name, name, sizeof name);
        slot.record = *record;
        // If the outer drawing listed this layer, its record replaces the reference's own, so the
        // colour and flags set there win.
        for (int32_t i = 0; i < s.retainedCount; ++i)
            if (strcmp(s.retainedLayers[i].name, record->name) == 0) {
                *record = s.retainedLayers[i];
                slot.record = s.retainedLayers[i];
                break;
            }
    }
    EEL_EDTDESC* d = acd::EditData();
    if (!d || !d->cadLayers || cadIndex < 0 || uint32_t(cadIndex) >= d->cadLayerCount) return 0;
    // A number already taken keeps its first layer.
    if (d->cadLayers[cadIndex]) return 0;
    OBJ_Object* cad = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, sizeof(EEL_CADLAYER), nullptr,
                                            __FILE__, __LINE__);
    if (!cad) return 0;
    auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(cad, __FILE__, __LINE__));
    c->visible = record->colour < 0 ? 0 : 1;
    c->property51 = (record->layerFlags & 0x10) ? 1 : 0;
    c->property50 = 0;
    if ((record->layerFlags & 0x01) && s.hideFrozen) {
        c->property50 = 1;
        if (!appendFrozen(s, int16_t(cadIndex))) {
            // The object is not in the layer table yet, so nothing else would release it.
            OBJ_DestroyObjectTrace(cad, __FILE__, __LINE__);
            return ACD_ERR_FAILED;
        }
    }
    d->cadLayers[cadIndex] = cad;
    // The sign only carries the off state: -7 gives an invisible layer with colour 7. Widening
    // first lets -32768 be negated.
    const int32_t aci = record->colour < 0 ? -int32_t(record->colour) : record->colour;
    c->layerColour = acd_PenColour(aci);
    if (auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, s.targetLayer, DOC_VIEW_PALETTE)))
        SEL_CLOR_AddColour(map, c->layerColour);
    snprintf(c->name, sizeof c->name, "%s", record->name);
    c->colour = 0x8000000;
    if (s.readerFamily < 5) ++s.cadLayersMade;
    return 0;
}

int32_t acd_IsEedAppSelected(const char* application) {
    CFG_FileSettings* f = fileSettings();
    if (!f || !application || !*application) return 0;
    // strtok_r writes into its text, so the settings are searched in a copy.
    char list[sizeof f->dxfEedProgramList];
    snprintf(list, sizeof list, "%s", f->dxfEedProgramList);
    if (list[0] == '*') return 1;
    for (char* save = nullptr, *w = strtok_r(list, " ", &save); w; w = strtok_r(nullptr, " ", &save))
        if (strcasecmp(w, application) == 0) return 1;
    return 0;
}

// The caller's buffer must hold as many characters as the record's name field; an index out of
// range leaves an empty name.
void acd_GetLayerName(int32_t index, char* out) {
    const AcdDriverState& s = acd::State();
    if (!out) return;
    out[0] = 0;
    if (s.layerSlots && s.fileInfo && index >= 0 && index < s.fileInfo->layerCount && index < s.layerSlotCount)
        snprintf(out, sizeof s.layerSlots[index].record.name, "%s", s.layerSlots[index].record.name);
}

void acd_GetAppIdName(int32_t index, char* out) {
    const AcdDriverState& s = acd::State();
    if (!out) return;
    out[0] = 0;
    if (s.appIds && index >= 0 && index < s.appIdCount)
        snprintf(out, sizeof s.appIds[index].name, "%s", s.appIds[index].name);
}

AcdLinetypeArray* acd_NewLinetypeArray(int32_t capacity) {
    if (capacity < 0) capacity = 0;
    auto* a = static_cast<AcdLinetypeArray*>(acd_Calloc(1, sizeof(AcdLinetypeArray)));
    if (!a) return nullptr;
    a->capacity = capacity;
    a->last = -1;
    if (capacity > 0) {
        a->records = static_cast<AcdLinetype*>(acd_Calloc(size_t(capacity), sizeof(AcdLinetype)));
        if (!a->records) {
            acd_Free(a);
            return nullptr;
        }
    }
    return a;
}

int32_t acd_AppendLinetype(AcdLinetypeArray* a, uint16_t tableIndex, const AcdLinetype* record) {
    // last is an index, so last + 1 is the count. With capacity 2, the third record is ignored and
    // the result is still 0.
    if (!a || !record || a->last + 1 >= a->capacity) return 0;
    AcdLinetype& r = a->records[++a->last];
    r = *record;
    r.tableIndex = tableIndex;
    return 0;
}

void acd_FreeLinetypeArray(AcdLinetypeArray* a) {
    if (!a) return;
    acd_Free(a->records);
    acd_Free(a);
}

int32_t acd_ConvertLinetypes(AcdLinetypeArray* a) {
    if (!a) return 0;
    for (int32_t i = 0; i <= a->last && i < a->capacity; ++i)
        if (acd_AddLinetype(uint8_t(a->records[i].tableIndex), &a->records[i]) != 0) return ACD_ERR_FAILED;
    return 0;
}

int32_t acd_AddLinetype(uint8_t indexIn, const AcdLinetype* record) {
    AcdDriverState& s = acd::State();
    if (!record) return 0;
    uint32_t index = indexIn;
    if (s.nested) index = uint8_t(index + s.linetypeBase);
    AcdViewContext* m = s.modelContext;
    if (!m || !m->lineStyles || index >= uint32_t(m->lineStyleCount)) return 0;
    AcdLineStyle& style = m->lineStyles[index];
    // Works on the style's own copy, so the limits applied below do not change the reader's
    // record.
    style.linetype = *record;
    AcdLinetype& lt = style.linetype;
    lt.name[sizeof lt.name - 1] = 0;
    // Element texts are read from offsets inside this area up to a zero byte, so the last byte has
    // to be one.
    lt.textArea[sizeof lt.textArea - 1] = 0;
    // The record holds 15 elements; a larger count would read past them.
    if (lt.elementCount > ACD_LINETYPE_ELEMENTS) lt.elementCount = ACD_LINETYPE_ELEMENTS;
    if (lt.elementCount < 0) lt.elementCount = 0;
    // A continuous line needs no dash record and takes style 0.
    if (strcmp(lt.name, "CONTINUOUS") == 0) {
        style.styleId = 0;
        return 0;
    }
    EEL_EDTDESC* d = acd::EditData();
    if (!d || !d->dashTable) return 0;
    auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
    // Dash records are matched by name, so a line type of the same name overwrites the existing
    // record instead of adding one.
    CFG_DashRecord* dash = EGF_GetDashRecordByName(table, lt.name);
    const bool reused = dash != nullptr;
    if (dash) {
        if (dash->id != 0 && dash->id != 1 && dash->id != 2) EFL_LogError(ACD_MSG_LINETYPE_CLASH, lt.name);
    } else {
        dash = EGF_CreateDashRecord();
        if (!dash) return 0;
        EGF_AppendDashRecord(table, dash);
    }
    memset(dash->name, 0, sizeof dash->name);
    snprintf(dash->name, 21, "%s", lt.name);
    dash->count = uint8_t(lt.elementCount);
    dash->stringId = 0;
    dash->pattern = 1;
    style.styleId = uint32_t(dash->id);
    for (int32_t i = 0; i < lt.elementCount; ++i) dash->lengths[i] = acd_ScaleDashLength(m, &s.importMap, lt.dashLengths[i]);
    if (reused && dash->members) {
        auto** old = static_cast<EEL_OBJECT**>(dash->members);
        for (int32_t i = 0; i < 40; ++i)
            if (old[i]) {
                EEL_DestroyObject(old[i]);
                old[i] = nullptr;
            }
    }
    for (int32_t i = 0; i < lt.elementCount; ++i) {
        const AcdLinetypeElement& el = lt.elements[i];
        // A plain dash is fully described by its length, set above, and gets no text object.
        if (el.flags == 0) continue;
        const int32_t styleIndex = styleOfHandle(s, lt.styleHandles[i]);
        const AcdTextStyle* ts = s.textStyles && styleIndex < s.textStyleCount ? &s.textStyles[styleIndex] : nullptr;
        EEL_OBJECT* t = EEL_AllocObject(10);
        if (!t) continue;
        const char* font = ts ? ts->primaryFont : "";
        snprintf(t->u.text.parms.fontName, sizeof t->u.text.parms.fontName, "%s", font);
        const bool shapes = strncmp(font, "LTYPESHP", 8) == 0;
        // The factor is the ratio of height to width. A scale of 0.3 with a fixed height of 3
        // gives size 0.9, so width 0.9 and height 1.2 before scaling; a shape ignores the fixed
        // height.
        const double factor = shapes ? 2.0 : 4.0 / 3.0;
        double size = el.scale;
        if (ts && ts->fixedHeight != 0 && !shapes) size *= ts->fixedHeight;
        t->u.text.parms.height.value = fabs(acd_ScaleDashLength(m, &s.importMap, size * factor));
        t->u.text.parms.width.value = fabs(acd_ScaleDashLength(m, &s.importMap, size));
        // Radians become tenths of a degree: a quarter turn comes to 900.
        t->u.text.parms.angle = int32_t(el.rotation * 1800.0 / ACD_PI);
        // Shifts the anchor by one size along the text's rotated upward direction, (-sin, cos). At
        // rotation 0 only y changes, and its negative factor turns the axis over.
        const double px = acd_ScaleDashLength(m, &s.importMap, el.xOffset - sin(el.rotation) * size) * 4096.0;
        const double py = acd_ScaleDashLength(m, &s.importMap, el.yOffset + cos(el.rotation) * size) * -4096.0;
        // Converting a NaN or an oversized double to int32_t is undefined, so such a coordinate
        // becomes 0. The limit lies just below 2147483647.
        t->u.text.anchor = MPL_Point{isfinite(px) && fabs(px) < 2.1e9 ? int32_t(px) : 0,
                                     isfinite(py) && fabs(py) < 2.1e9 ? int32_t(py) : 0};
        char text[ACD_LINETYPE_TEXT];
        if (el.flags & 0x02) {
            const int32_t at = el.shapeOrOffset;
            snprintf(text, sizeof text, "%s", at >= 0 && at < ACD_LINETYPE_TEXT ? lt.textArea + at : "");
        } else {
            // A shape number becomes a string, low byte first: 0x0141 gives bytes 0x41 and 0x01.
            // Below 256 the high byte is zero and ends the string after one character.
            text[0] = char(el.shapeOrOffset & 0xFF);
            text[1] = char((el.shapeOrOffset >> 8) & 0xFF);
            text[2] = 0;
        }
        const size_t len = strlen(text);
        t->u.text.text = static_cast<char*>(RMM_Alloc(len + 1, 1));
        if (t->u.text.text) memcpy(t->u.text.text, text, len + 1);
        EEL_OBJECT** members = dashMembers(dash);
        if (!members) {
            // The object has no owner until it is in the member table, so it is destroyed here.
            EEL_DestroyObject(t);
            continue;
        }
        if (members[i]) EEL_DestroyObject(members[i]);
        // Member i belongs to dash i, so entries of plain dashes stay empty.
        members[i] = t;
    }
    return 0;
}

} // extern "C"
