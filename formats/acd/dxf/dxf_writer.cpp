// The DXF export of a vector layer: the writer context, the mapping from work coordinates
// back to drawing units, the pre-scan of groups and text styles, the layer names and the
// small group writers every section uses.
#include "dxf_writer.h"

#include "driver/acd_entries.h"
#include "driver/acd_fonts.h"
#include "driver/acd_import_map.h"
#include "os/text.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

using namespace acd::importmap;
using os::text::CharNextA;
using os::text::IsCharAlphaNumericA;
using os::text::IsDBCSLeadByte;

namespace {

// Exports a vector layer as DXF, from the checks on the arguments to the closing EOF group.
// iACD_WriteDXFFile fills one DxfWriter, which the other functions share: first the import map and
// the transforms, then the lists of groups and text styles, then the layer names. Only after that
// is the output opened and the sections written, since they rely on all of these. The put
// functions go through a single group record in the writer and remember the last line type and
// colour looked up. Status values are bit sets, and those outside EFL_WRITE_FAILURE_MASK do not
// stop the section loop.
constexpr double kInch = 0.39370078740157477;

// A page whose import record has one of these format ids passes its scale, offsets, axes and
// viewport on to the export. With another format the page's record is ignored and fromImport stays
// 0.
const uint32_t kImportFormats[] = {0x28180000, 0x08080000, 0x08090000, 0x080B0000,
                                   0x24080000, 0x281E0000, 0x28220000, 0x28250000};

// Returns null if the layer or its edit data is missing, so callers can test the result alone.
EEL_EDTDESC* editOf(OBJ_Object* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

// Measures the page in work units, preferring the raster's extent to the layer's. The rectangle
// has to be converted with the map of the object it came from. The result is not negative
// whichever way y runs, and it is 0 without an extent.
int32_t pageHeight(OBJ_Object* raster, const MPL_Map* rasterMap, OBJ_Object* layer, const MPL_Map* map) {
    OBJ_Object* holder = raster ? raster : layer;
    const auto* rect = holder ? reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(holder, DOC_PROP_EXTENT)) : nullptr;
    if (!rect) return 0;
    MPL_Rect work{};
    MPL_PAGEtoWORK(rect, &work, raster ? rasterMap : map);
    return work.y2 > work.y1 ? work.y2 - work.y1 : work.y1 - work.y2;
}

// Works on a partly filled writer too, because the writer starts zeroed and the lists then end at
// once. The output must be closed beforehand, as it is not touched here.
void freeWriter(DxfWriter* w) {
    for (DxfGroupNode* n = w->groups; n;) {
        DxfGroupNode* next = n->next;
        acd_Free(n);
        n = next;
    }
    for (DxfStyle* st = w->styles; st;) {
        DxfStyle* next = st->next;
        acd_Free(st);
        st = next;
    }
    if (w->layerNames) {
        // The array has one slot for each CAD layer, so cadLayerCount must not change between
        // dxfw_BuildLayerNames and this loop.
        for (uint32_t i = 0; w->edit && i < w->edit->cadLayerCount; ++i) acd_Free(w->layerNames[i]);
        acd_Free(w->layerNames);
    }
    acd_Free(w->toWork);
    acd_Free(w->toDrawing);
    // The import map goes back through RMM_Free, to match the RMM_Alloc of the fallback record;
    // the rest comes from acd_Calloc.
    if (w->importMap) RMM_Free(w->importMap);
    acd_Free(w);
}

// Drawing units to work coordinates and back.
int32_t buildMapping(DxfWriter* w, const CFG_FileSettings* f, OBJ_Object* raster, const MPL_Map* rasterMap) {
    EflImportInfo& m = *w->importMap;
    const double rx = w->map ? MPL_GetXres(w->map) : 200, ry = w->map ? MPL_GetYres(w->map) : 200;
    const int32_t units = f ? f->dxfOutputUnits : 1;
    const double factor = f ? f->dxfOutputScaleFactor : 1.0;
    double sx, sy, ox, oy;
    // An imported drawing keeps its scale, adjusted for a change of resolution: imported at 150
    // and now at 300, a scale of 10 becomes 20 and an offset of 4 becomes 8. The import map itself
    // is not changed in this branch.
    if (w->autoScale != 0 && w->fromImport) {
        const double qx = m.xResolution > 0 ? rx / m.xResolution : 1.0;
        const double qy = m.yResolution > 0 ? ry / m.yResolution : 1.0;
        sx = qx * m.xScale, sy = qy * m.yScale, ox = qx * m.xOffset, oy = qy * m.yOffset;
    } else {
        // At a resolution of 200 with factor 1, the units 0, 1 and 2 give scales of 1, 200 and
        // about 78.74. Another unit leaves the scale in the import map as it was.
        switch (units) {
        case 0: m.xScale = m.yScale = factor; break;
        case 1: m.xScale = rx * factor, m.yScale = ry * factor; break;
        case 2: m.xScale = rx * factor * kInch, m.yScale = ry * factor * kInch; break;
        default: break;
        }
        if (!w->fromImport) {
            m.xOffset = 0;
            // The page's bottom edge is the drawing's x axis (work y grows downwards).
            m.yOffset = -pageHeight(raster, rasterMap, w->layer, w->map);
        }
        sx = m.xScale, sy = m.yScale, ox = m.xOffset, oy = m.yOffset;
    }
    w->toWork = static_cast<AcdTransform*>(acd_Calloc(1, sizeof(AcdTransform)));
    w->toDrawing = static_cast<AcdTransform*>(acd_Calloc(1, sizeof(AcdTransform)));
    if (!w->toWork || !w->toDrawing) return EFL_WRITE_NO_BUFFER;
    // The axes of the coordinate system go into the transform only for the UCS setting 4.4;
    // otherwise the parent is passed as null.
    const bool axes = strcmp(w->ucsSupport, "4.4") == 0;
    const bool paper = TileMode(m) == 0;
    AcdTransform parent;
    acd_IdentityTransform(&parent);
    // Tile mode 0 means paper space, which has its own pair of axes and also passes the lower left
    // corner of the extents to the transform.
    const int xv = paper ? kPaperUcsXDir : kUcsXDir, yv = paper ? kPaperUcsYDir : kUcsYDir;
    parent.m[0][0] = Ucs(m, xv, 0), parent.m[0][1] = Ucs(m, xv, 1);
    parent.m[1][0] = Ucs(m, yv, 0), parent.m[1][1] = Ucs(m, yv, 1);
    acd_BuildWriterTransform(w->toWork, axes ? &parent : nullptr, ox, oy, sx, sy, paper ? m.xMin : 0,
                             paper ? m.yMin : 0, 0);
    double shear = 0, dx = 1, dy = 1, rot = 0;
    // The scales are stored with the matrix because dxfw_LengthToDrawing reads sx from there
    // instead of working it out for each length.
    acd_DecomposeTransform(w->toWork, &shear, &dx, &dy, &rot);
    w->toWork->sx = dx, w->toWork->sy = dy;
    const int32_t inverted = acd_InvertTransform(w->toDrawing, w->toWork);
    acd_DecomposeTransform(w->toDrawing, &shear, &dx, &dy, &rot);
    w->toDrawing->sx = dx, w->toDrawing->sy = dy;
    return inverted;
}

// Declared ahead because scanning is recursive both ways: a group scans its members, and a member
// may be a group.
int32_t scanElement(EEL_OBJECT* e, DxfWriter* w);

// Counts the members for the progress total and passes them on to scanElement. A failure in one
// member does not stop the scan; its status is kept in the result.
int32_t scanMembers(EEL_OBJECT* group, DxfWriter* w) {
    int32_t r = 0;
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(group, &cursor, EEL_FILTER_OWN_LIVE) && cursor) {
        ++w->nestedCount;
        r |= scanElement(cursor, w);
    }
    return r;
}

// Finds or adds the style for this font and direction. Texts that share both share one style, so
// the font key has to come from dxfw_StyleKey.
int32_t scanText(EEL_OBJECT* e, DxfWriter* w) {
    char key[84];
    dxfw_StyleKey(key, sizeof key, e->u.text.parms.fontName);
    // A charAngle of exactly 900 makes the style vertical, which gives it a list entry and a name
    // of its own.
    const int32_t vertical = e->u.text.parms.charAngle == 900 ? 1 : 0;
    DxfStyle* st = w->styles;
    while (st && !(st->vertical == vertical && strcmp(st->font, key) == 0)) st = st->next;
    if (!st) {
        st = static_cast<DxfStyle*>(acd_Calloc(1, sizeof(DxfStyle)));
        if (!st) return EFL_WRITE_NO_BUFFER;
        snprintf(st->font, sizeof st->font, "%s", key);
        st->vertical = vertical;
        st->next = w->styles;
        w->styles = st;
        ++w->styleCount;
    }
    double width = 0, height = dxfw_MeasureToWork(&e->u.text.parms.height, w);
    dxfw_ScaleTextSize(&width, &height, dxfw_AngleToDrawing(e->u.text.parms.angle, w->toDrawing), w->toWork);
    // Set for a found style as well as for a new one, so the last text scanned decides the height
    // in the style table.
    st->height = height;
    return 0;
}

// Collects what the tables and blocks need to know before the first element is written. Classes
// other than group, text and formatted text need no preparation.
int32_t scanElement(EEL_OBJECT* e, DxfWriter* w) {
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_GROUP: {
        // The two extra steps stand for the start and the end of the block, for which
        // dxfw_WriteBlock reports progress separately from the members.
        w->nestedCount += 2;
        int32_t r = 0;
        auto* node = static_cast<DxfGroupNode*>(acd_Calloc(1, sizeof(DxfGroupNode)));
        if (node) {
            node->element = e;
            // Adding at the front before the members are scanned puts inner groups ahead of outer
            // ones: for A holding B the list is B, A. dxfw_WriteBlocks therefore defines B before
            // A.
            node->next = w->groups;
            w->groups = node;
        } else {
            r = EFL_WRITE_NO_BUFFER;
        }
        return r | scanMembers(e, w);
    }
    case EEL_CLASS_TEXT: return scanText(e, w);
    case EEL_CLASS_FTEXT: {
        // Formatted text is scanned through its standard object, so the styles and groups in there
        // are collected as well. Without such an object there is nothing to collect.
        auto* standard = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(e->u.ftext.textObject, 1, nullptr));
        return standard ? scanElement(standard, w) : 0;
    }
    default: return 0;
    }
}

} // namespace

extern "C" {

// ---- Group writers ----

int32_t dxfw_PutString(int16_t code, const char* text, DxfWriter* w) {
    w->group.code = code;
    w->group.text = text;
    return dxf_WriteGroup(w->out, &w->group);
}

int32_t dxfw_PutReal(int16_t code, double value, DxfWriter* w) {
    w->group.code = code;
    w->group.real = value;
    return dxf_WriteGroup(w->out, &w->group);
}

// Fills both integer fields of the record. The 16-bit one wraps, so 70000 becomes 4464 there while
// i32 keeps the full value.
int32_t dxfw_PutInt(int16_t code, int32_t value, DxfWriter* w) {
    w->group.code = code;
    w->group.i16 = int16_t(value);
    w->group.i32 = value;
    return dxf_WriteGroup(w->out, &w->group);
}

// Turns a layer number into a name that dxfw_WriteLayerTable declares. Negative numbers go to
// layer 0. The number 0xFFFF, one beyond the count or one without a name goes to the layer's own
// name, or to defaultLayer if that is empty.
int32_t dxfw_PutLayer(int32_t a, DxfWriter* w) {
    if (a < 0) return dxfw_PutString(8, "0", w);
    const EEL_EDTDESC* d = w->edit;
    if (!d || !d->cadLayerCount || a == 0xFFFF || uint32_t(a) >= d->cadLayerCount || !w->layerNames ||
        !w->layerNames[a])
        return dxfw_PutString(8, w->ownLayer[0] ? w->ownLayer : w->defaultLayer, w);
    return dxfw_PutString(8, w->layerNames[a], w);
}

// Style 0 is always CONTINUOUS and leaves the remembered style alone. As the remembered style
// starts at 0, the first other style is sure to be looked up.
int32_t dxfw_PutLinetype(uint32_t s, DxfWriter* w) {
    if (s == 0) return dxfw_PutString(6, "CONTINUOUS", w);
    if (s != w->lastStyle) {
        CFG_DashRecord* r = w->edit && w->edit->dashTable
                                ? EGF_GetDashRecordByStyle(static_cast<CFG_DashRecord*>(w->edit->dashTable), int32_t(s))
                                : nullptr;
        // A style without a dash record is written as CONTINUOUS, and that answer is remembered
        // too.
        if (r) dxfw_CleanName(w->lastStyleName, r->name);
        else snprintf(w->lastStyleName, sizeof w->lastStyleName, "%s", "CONTINUOUS");
        w->lastStyle = s;
    }
    return dxfw_PutString(6, w->lastStyleName, w);
}

int32_t dxfw_PutColour(uint32_t c, DxfWriter* w) {
    // The index starts at -1, which forces a lookup the first time. Without that test a first
    // colour of 0 would match the zeroed lastColour and write an index that was never worked out.
    if (c != w->lastColour || w->lastIndex <= 0) w->lastColour = c, w->lastIndex = acd_NearestColourIndex(c);
    return dxfw_PutInt(62, w->lastIndex, w);
}

// Group 67 is 1 for paper space, which is tile mode 0, and 0 for model space.
int32_t dxfw_PutSpace(DxfWriter* w) { return dxfw_PutInt(67, TileMode(*w->importMap) == 0 ? 1 : 0, w); }

// The y and z codes lie 10 and 20 above the x code, so code 11 writes groups 11, 21 and 31.
int32_t dxfw_PutPoint3(int16_t c, double x, double y, double z, DxfWriter* w) {
    return dxfw_All({dxfw_PutReal(c, x, w), dxfw_PutReal(int16_t(c + 10), y, w), dxfw_PutReal(int16_t(c + 20), z, w)});
}

int32_t dxfw_PutPoint2(int16_t c, double x, double y, DxfWriter* w) {
    return dxfw_All({dxfw_PutReal(c, x, w), dxfw_PutReal(int16_t(c + 10), y, w)});
}

// Start width and end width get the same value, so the line does not taper.
int32_t dxfw_PutWidths(const EEL_MEAS* width, DxfWriter* w) {
    const double v = dxfw_LengthToDrawing(w->toWork, dxfw_MeasureToWork(width, w));
    return dxfw_All({dxfw_PutReal(40, v, w), dxfw_PutReal(41, v, w)});
}

// ---- Conversions ----

void dxfw_ToDrawing(const AcdTransform* t, double x, double y, double* X, double* Y) {
    // The factor is 1/4096, and the sign of y turns because work y grows downwards while drawing y
    // grows upwards. The work point (8192, 4096) enters the matrix as (2, -1).
    const double u = x * 0.000244140625, v = y * -0.000244140625;
    *X = t->m[0][0] * u + t->m[0][1] * v + t->m[0][3];
    *Y = t->m[1][0] * u + t->m[1][1] * v + t->m[1][3];
}

// Divides by the scale, so it needs the transform to work coordinates and not its inverse. With a
// scale of -200 a length of 50 becomes 0.25, as the sign is dropped. A scale of 0 returns the
// length unchanged.
double dxfw_LengthToDrawing(const AcdTransform* t, double length) {
    const double s = fabs(t->sx);
    return s != 0 ? length / s : length;
}

double dxfw_MeasureToWork(const EEL_MEAS* m, const DxfWriter* w) {
    if (!m) return 0;
    MPL_Meas in{int32_t(m->unit), m->value}, out{0, 0};
    MPL_XlatMEAStoMEAS(&in, &out, w->map);
    return out.value;
}

// Takes out the line type scale that the header writes as $LTSCALE: 6 drawing units at a scale of
// 2 are written as 3. The dash sign survives, because the steps only convert and divide. A scale
// of 0 is skipped to avoid dividing by it.
double dxfw_LinetypeLength(const AcdTransform* t, uint32_t unit, double length, DxfWriter* w) {
    const EEL_MEAS m{unit, 0, length};
    const double d = dxfw_LengthToDrawing(t, dxfw_MeasureToWork(&m, w));
    const double lt = LtScale(*w->importMap);
    return lt != 0 ? d / lt : d;
}

// Keeps letters, digits, '_', '-' and '$' and replaces other characters by '_', so "Wall A/1"
// becomes "Wall_A_1". The buffer must hold 32 bytes. A null text gives an empty name, and
// different texts can give the same one, which dxfw_BuildLayerNames has to sort out for layers.
void dxfw_CleanName(char* out, const char* text) {
    out[0] = 0;
    if (!text) return;
    int32_t k = 0;
    for (const char* p = text; *p && k < 31;) {
        const char* next = CharNextA(p);
        const char c = *p;
        // A double-byte character becomes a single '_', since its second byte must not be judged
        // as a character of its own.
        if (next - p > 1 || IsDBCSLeadByte(uint8_t(c)))
            out[k++] = '_';
        else if (IsCharAlphaNumericA(c) || c == '_' || c == '-' || c == '$')
            out[k++] = c;
        else
            out[k++] = '_';
        // Moves on by at least one byte, so the loop ends even if CharNextA does not advance.
        p = next > p ? next : p + 1;
    }
    out[k] = 0;
}

// Builds the name that the style table declares, at most 31 characters long. The suffix marks
// direction, so "txt" gives "txt_VX", or "txt_VERT_VX" if vertical.
void dxfw_StyleName(char* out, const char* font, int32_t vertical) {
    char name[64];
    dxfw_CleanName(name, font);
    size_t n = strlen(name);
    if (vertical) {
        // The vertical suffix takes 8 characters, so up to 23 fit in front of it. A longer name is
        // cut to 19 and ends up 27 long.
        if (n + 8 <= 31)
            strcat(name, "_VERT");
        else
            snprintf(name + 19, sizeof name - 19, "%s", "_VERT");
        strcat(name, "_VX");
    } else if (n + 3 <= 31) {
        strcat(name, "_VX");
    } else {
        // A name of more than 28 characters is cut to 26 before the suffix, which makes 29.
        snprintf(name + 26, sizeof name - 26, "%s", "_VX");
    }
    snprintf(out, 32, "%s", name);
}

void dxfw_BlockName(char* out, int32_t index) { snprintf(out, 32, "BLOCK_%d_VX", int(index)); }

// Reduces a font name to the key that styles are compared by. It cuts at '<' and drops the
// character before it as well, so "Arial <x>" becomes "Arial". A null name or one that starts with
// '<' gives an empty key.
void dxfw_StyleKey(char* out, size_t size, const char* font) {
    snprintf(out, size, "%s", font ? font : "");
    if (char* lt = strchr(out, '<')) lt[lt > out ? -1 : 0] = 0;
}

// Called once per written step, but it updates the display only at multiples of 50. With 400 steps
// in all, step 50 stands at 12 percent and step 100 at 25, which sends 13 hits. A total of 0
// returns before the division.
void dxfw_ProgressTo(DxfWriter* w) {
    ++w->writtenCount;
    if (w->writtenCount % 50 != 0 || w->totalCount == 0) return;
    const uint32_t p = uint32_t(double(w->writtenCount) / double(w->totalCount) * 100.0);
    if (p > w->progressPos && w->progressLevel)
        for (uint32_t i = w->progressPos; i < p; ++i) SEL_UPDATE_Hit(w->progressLevel);
    w->progressPos = p;
}

// ---- Pre-scan and layer names ----

int32_t dxfw_ScanElements(DxfWriter* w) {
    w->groups = nullptr, w->styles = nullptr, w->styleCount = 0, w->topCount = 0, w->nestedCount = 0;
    int32_t r = 0;
    if (w->edit && w->edit->root) {
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(w->edit->root, &cursor, EEL_FILTER_OWN_LIVE) && cursor) {
            ++w->topCount;
            r |= scanElement(cursor, w);
        }
    }
    w->totalCount = w->topCount + w->nestedCount;
    return r;
}

// Gives each CAD layer that has data a cleaned name of up to 31 characters, then makes equal names
// distinct. The array keeps the numbering of the CAD layers, with null where there is no data.
// After an error the names made so far stay in the writer for freeWriter.
int32_t dxfw_BuildLayerNames(DxfWriter* w) {
    const EEL_EDTDESC* d = w->edit;
    w->layerNames = nullptr;
    if (!d || d->cadLayerCount == 0 || !d->cadLayers) return 0;
    const uint32_t n = d->cadLayerCount;
    w->layerNames = static_cast<char**>(acd_Calloc(n, sizeof(char*)));
    if (!w->layerNames) return ACD_ERR_NO_MEMORY;
    for (uint32_t i = 0; i < n; ++i) {
        if (!d->cadLayers[i]) continue;
        const auto* cad = static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__));
        if (!cad) continue;
        w->layerNames[i] = static_cast<char*>(acd_Calloc(32, 1));
        if (!w->layerNames[i]) return ACD_ERR_NO_MEMORY;
        char name[sizeof cad->name + 1];
        // The precision limits the read to the field itself, so a name that fills it without a
        // terminating zero is handled as well.
        snprintf(name, sizeof name, "%.*s", int(sizeof cad->name), cad->name);
        dxfw_CleanName(w->layerNames[i], name);
        if (!w->layerNames[i][0]) snprintf(w->layerNames[i], 32, "%s", "LAYER");
    }
    auto first = [&](const char* key) -> int32_t {
        for (uint32_t j = 0; j < n; ++j)
            if (w->layerNames[j] && strcmp(w->layerNames[j], key) == 0) return int32_t(j);
        return -1;
    };
    for (uint32_t i = 0; i < n; ++i) {
        if (!w->layerNames[i]) continue;
        // The key is a copy because the loop below changes the very names it is compared with.
        char key[32];
        snprintf(key, sizeof key, "%s", w->layerNames[i]);
        const size_t len = strlen(key);
        int32_t j = first(key);
        // Every name equal to the key gets its own number, the first one included.
        for (int32_t k = 0; j != -1 && (j != int32_t(i) || k != 0); ++k) {
            char s[12];
            const int d2 = snprintf(s, sizeof s, "%d", int(k));
            char* name = w->layerNames[j];
            // If the number does not fit behind the name it replaces the last characters, so a
            // 31-character name loses its last two to the number 12.
            if (len + size_t(d2) <= 31)
                snprintf(name + len, size_t(32 - len), "%s", s);
            else
                snprintf(name + 31 - d2, size_t(d2 + 1), "%s", s);
            j = first(key);
        }
    }
    return 0;
}

} // extern "C"

// Returns 0 or a set of status bits. The early checks return before anything is allocated; from
// then on each exit has to release the buffer and the writer, if there is one.
ACD_EXPORT int32_t iACD_WriteDXFFile(OBJ_Object* layer, OBJ_Object* file, int32_t mode) {
    // A mode without a DXF version, a layer without edit data or no file writes nothing.
    if (mode < 0 || mode > 5) return EFL_WRITE_NO_BUFFER;
    if (!editOf(layer)) return EFL_WRITE_NO_EDIT_DATA;
    if (!file) return EFL_WRITE_SHORT;
    OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
    auto* pageMap = page ? reinterpret_cast<EflImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS)) : nullptr;
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    OBJ_Object* raster = COM_GetActiveRasterElement();
    auto* rasterMap = raster ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_MAP)) : nullptr;
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));

    if (dxf_AllocBuffer() != 0) return EFL_WRITE_NO_BUFFER;
    // Zeroed memory matters here: freeWriter relies on null lists and pointers, and
    // dxfw_PutLinetype on a last style of 0.
    auto* w = static_cast<DxfWriter*>(acd_Calloc(1, sizeof(DxfWriter)));
    if (!w) {
        dxf_FreeBuffer();
        return EFL_WRITE_NO_BUFFER;
    }
    w->map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    w->edit = editOf(layer);
    w->layer = layer;
    w->version = uint16_t(mode);
    w->importMap = static_cast<EflImportInfo*>(EFL_CreateInfo(layer, int32_t(ACD_FMT_R12)));
    w->fromImport = 0;
    snprintf(w->defaultLayer, sizeof w->defaultLayer, "%s", "__Quorel_muLayer__");
    dxfw_CleanName(w->ownLayer, reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_SAVE_NAME)));
    // Marks the remembered colour as not yet valid, for dxfw_PutColour.
    w->lastIndex = -1;
    w->autoScale = f ? f->dxfInputAutoScale : 1;
    snprintf(w->ucsSupport, sizeof w->ucsSupport, "%s", f ? f->dxfUcsSupport : "0");
    int32_t status = 0;
    if (!w->importMap) {
        // Without the hub the writer keeps a record of its own with the hub's defaults.
        w->importMap = static_cast<EflImportInfo*>(RMM_Alloc(1, sizeof(EflImportInfo)));
        if (!w->importMap)
            status = EFL_WRITE_NO_BUFFER;
        else
            memset(w->importMap, 0, sizeof(EflImportInfo)), TileMode(*w->importMap) = 1, LtScale(*w->importMap) = 1;
    }
    if (status == 0) {
        // These are placeholder extents, which the header uses if no box is found. They have to be
        // set before the page's record is copied, or they would overwrite the imported extents.
        w->importMap->xMin = 0, w->importMap->yMin = 0, w->importMap->xMax = 1.0, w->importMap->yMax = 1.0;
        if (pageMap)
            for (uint32_t id : kImportFormats)
                if (uint32_t(pageMap->format) == id) {
                    *w->importMap = *pageMap;
                    w->fromImport = 1;
                    break;
                }
        // The scan keeps pointers to elements in its group nodes, so the list has to be compacted
        // before that and left alone afterwards.
        if (view) EEL_CompactList(view);
        status = buildMapping(w, f, raster, rasterMap);
    }
    // The later steps run only if the status is still 0, as they build on the edit data and the
    // transforms prepared before.
    if (status == 0) status |= dxfw_ScanElements(w);
    if (status == 0) status |= dxfw_BuildLayerNames(w);
    if ((status & EFL_WRITE_FAILURE_MASK) != 0) {
        freeWriter(w);
        dxf_FreeBuffer();
        FLR_AbandonWrite(file);
        return status;
    }
    w->out = dxf_OpenOutput(file, 16);
    if (!w->out) {
        freeWriter(w);
        dxf_FreeBuffer();
        FLR_AbandonWrite(file);
        return EFL_WRITE_NO_BUFFER;
    }
    char base[FLR_NAME_SIZE] = {};
    if (auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE))) FLR_GetBaseFilename(source, base);
    w->progressBox = SEL_UPDATE_Start(306, base, 0, 1, 0);
    w->progressLevel = w->progressBox ? SEL_UPDATE_StartLevel(w->progressBox, 100, 1) : nullptr;
    w->progressPos = 0;

    struct Section {
        int32_t (*write)(DxfWriter*);
        MSGID message;
    };
    // The order is that of the file and also one of need: the tables read the extents that the
    // header stored.
    const Section sections[] = {{dxfw_WriteHeader, DXF_MSG_HEADER},
                                {dxfw_WriteTables, DXF_MSG_TABLES},
                                {dxfw_WriteBlocks, DXF_MSG_BLOCKS},
                                {dxfw_WriteEntities, DXF_MSG_ENTITIES}};
    for (const Section& s : sections) {
        if ((status & EFL_WRITE_FAILURE_MASK) != 0) break;
        const int32_t r = s.write(w);
        // A section that reports a problem is logged under its own message. The next one is still
        // written unless a failure bit is set.
        if (r != 0) {
            status |= r;
            MSG_LogMsg_Named(-1, s.message, 0, 0, __FILE__, __LINE__);
        }
    }
    // EOF marks the file as complete, so it is left out after a failure.
    if ((status & EFL_WRITE_FAILURE_MASK) == 0) status |= dxfw_PutString(0, "EOF", w);

    // The level belongs to the progress box and is ended before it.
    if (w->progressLevel) SEL_UPDATE_End(w->progressLevel);
    if (w->progressBox) SEL_UPDATE_End(w->progressBox);
    if (w->edit) w->edit->formatId = ACD_FMT_DXF;
    // The output is closed before the flush, and the writer can go because flushing needs just the
    // file. A flush that fails is added to the status, so this must come before the last check for
    // failure.
    dxf_CloseOutput(w->out);
    w->out = nullptr;
    freeWriter(w);
    if (dxf_FlushBuffer(file) != 0) status |= EFL_WRITE_SHORT;
    dxf_FreeBuffer();
    // A failed export leaves the file it was to replace as it was.
    if ((status & EFL_WRITE_FAILURE_MASK) != 0) FLR_AbandonWrite(file);
    return status;
}
