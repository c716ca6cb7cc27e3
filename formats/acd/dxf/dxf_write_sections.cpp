// The HEADER, TABLES and BLOCKS sections of a DXF export.
#include "dxf_writer.h"

#include "driver/acd_import_map.h"
#include "vx/com.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/mpl.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

using namespace acd::importmap;

namespace {

// Writes the opening sections of a DXF file as a stream of group codes and values through the
// dxfw_Put functions. The header runs first because it works out the drawing extents and stores
// them in the writer's import map, where the tables section reads them again. The tables declare
// line types, layers and text styles under the names that the elements refer to later, so both
// sides have to clean and choose names in the same way. The blocks section then turns the group
// list from the pre-scan into numbered blocks. Results are ORed together, and a bit from
// EFL_WRITE_FAILURE_MASK ends the blocks section early.
struct IntVar {
    const char* name;
    int16_t value;
};
struct RealVar {
    const char* name;
    double value;
};

// Written in this order with group 70, the same in each export. A variable that depends on the
// drawing, such as $TILEMODE, is written by dxfw_WriteHeader itself, so adding it here would put
// it in the header twice.
const IntVar kIntVars[] = {
    {"$ORTHOMODE", 0}, {"$REGENMODE", 1}, {"$FILLMODE", 1},  {"$QTEXTMODE", 0},    {"$MIRRTEXT", 1},   {"$DRAGMODE", 2},
    {"$OSMODE", 0},    {"$ATTMODE", 1},   {"$DIMTOL", 0},    {"$DIMLIM", 0},       {"$DIMTIH", 1},     {"$DIMTOH", 1},
    {"$DIMSE1", 0},    {"$DIMSE2", 0},    {"$DIMTAD", 0},    {"$DIMZIN", 0},       {"$DIMASO", 1},     {"$DIMSHO", 1},
    {"$DIMALT", 0},    {"$DIMALTD", 2},   {"$DIMTOFL", 0},   {"$DIMTIX", 0},       {"$DIMSOXD", 0},    {"$DIMSAH", 0},
    {"$DIMCLRD", 0},   {"$DIMCLRE", 0},   {"$DIMCLRT", 0},   {"$LUNITS", 2},       {"$LUPREC", 4},     {"$AUNITS", 0},
    {"$AUPREC", 0},    {"$LIMCHECK", 0},  {"$BLIPMODE", 1},  {"$SKPOLY", 0},       {"$USRTIMER", 1},   {"$ANGDIR", 0},
    {"$PDMODE", 0},    {"$COORDS", 1},    {"$SPLFRAME", 0},  {"$SPLINETYPE", 6},   {"$SPLINESEGS", 8}, {"$ATTDIA", 0},
    {"$ATTREQ", 1},    {"$HANDLING", 0},  {"$SURFTAB1", 6},  {"$SURFTAB2", 6},     {"$SURFTYPE", 6},   {"$SURFU", 6},
    {"$SURFV", 6},     {"$USERI1", 0},    {"$USERI2", 0},    {"$USERI3", 0},       {"$USERI4", 0},     {"$USERI5", 0},
    {"$WORLDVIEW", 1}, {"$SHADEDGE", 3},  {"$SHADEDIF", 70}, {"$MAXACTVP", 16},    {"$PLIMCHECK", 0},  {"$UNITMODE", 0},
    {"$VISRETAIN", 0}, {"$PLINEGEN", 0},  {"$PSLTSCALE", 1}, {"$TREEDEPTH", 3020},
};

// Written with group 40. These are plain numbers that do not pass through the drawing transform,
// so they do not follow the output scale. $LTSCALE is missing because its value comes from the
// import map.
const RealVar kRealVars[] = {
    {"$TEXTSIZE", 0.2},
    {"$TRACEWID", 0.05},
    {"$DIMSCALE", 1},
    {"$DIMASZ", 0.18},
    {"$DIMEXO", 0.0625},
    {"$DIMDLI", 0.38},
    {"$DIMRND", 0},
    {"$DIMDLE", 0},
    {"$DIMEXE", 0.18},
    {"$DIMTP", 0},
    {"$DIMTM", 0},
    {"$DIMTXT", 0.18},
    {"$DIMCEN", 0.09},
    {"$DIMTSZ", 0},
    {"$DIMALTF", 25.4},
    {"$DIMLFAC", 1},
    {"$DIMTVP", 0},
    {"$DIMTFAC", 1},
    {"$DIMGAP", 0.09},
    {"$SKETCHINC", 0.1},
    {"$FILLETRAD", 0},
    {"$ELEVATION", 0},
    {"$PELEVATION", 0},
    {"$THICKNESS", 0},
    {"$CHAMFERA", 0},
    {"$CHAMFERB", 0},
    {"$TDCREATE", 2448940},
    {"$TDUPDATE", 2448940},
    {"$TDINDWG", 0.00658981},
    {"$TDUSRTIMER", 0.00658981},
    {"$PDSIZE", 0},
    {"$PLINEWID", 0},
    {"$USERR1", 0},
    {"$USERR2", 0},
    {"$USERR3", 0},
    {"$USERR4", 0},
    {"$USERR5", 0},
};

// Indexed by the writer's version, which is the export mode from 0 to 5, so the order of the
// strings matters. Mode 4 selects AC1009, for example.
const char* const kVersions[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009", "AC1012"};

// Group 9 announces a header variable and its value has to follow at once, so callers pair this
// with the put call for the value.
int32_t var(const char* name, DxfWriter* w) { return dxfw_PutString(9, name, w); }

// The index v selects one vector of the import map, such as kUcsOrigin, and its three parts go out
// as groups 10, 20 and 30.
int32_t ucsVar(const char* name, EflImportInfo& m, int v, DxfWriter* w) {
    return dxfw_All({var(name, w), dxfw_PutPoint3(10, Ucs(m, v, 0), Ucs(m, v, 1), Ucs(m, v, 2), w)});
}

// Finds the box around the drawing in work coordinates, converts two opposite corners to drawing
// units and stores the result in both sets of extents of the import map. It must run before the
// header or the viewport reads those fields.
void headerExtents(DxfWriter* w) {
    EflImportInfo& m = *w->importMap;
    OBJ_Object* raster = COM_GetActiveRasterElement();
    bool have = false;
    MPL_Rect x{};
    // With auto scaling and an active raster the raster's page box is the extent. If that box
    // can't be read, the element boxes below are not tried as a substitute and the stored extents
    // stay as they are.
    if (w->autoScale != 0 && raster) {
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_MAP));
        MPL_Rect page{}, work{};
        if (map && MPL_GetMER(&page, map) == 0) {
            MPL_PAGEtoWORK(&page, &work, map);
            MPL_WORKtoXWORK(&work, &x);
            have = true;
        }
    } else if (!w->fromImport && w->edit && w->edit->root) {
        EEL_OBJECT* root = w->edit->root;
        x = root->u.group.mer;
        // A root whose MER was never worked out still covers its members.
        for (EEL_OBJECT* e = x.x1 == EEL_MER_EMPTY ? root->u.group.first : nullptr; e; e = e->next) {
            EEL_MER one{};
            if (EEL_GetObjectMer(e, &one, w->map) != 0 || one.x1 == EEL_MER_EMPTY) continue;
            // The first member with a box seeds the result. Expanding from the empty marker
            // instead would treat the marker as a real coordinate.
            if (x.x1 == EEL_MER_EMPTY) x = one;
            else EEL_ExpandMer(&x, &one);
        }
        have = x.x1 != EEL_MER_EMPTY;
    }
    // Without a box the import map keeps what it had: the imported page's extents, or the 0 to 1
    // square set by iACD_WriteDXFFile.
    if (!have) return;
    double ax, ay, bx, by;
    dxfw_ToDrawing(w->toDrawing, x.x1, x.y1, &ax, &ay);
    dxfw_ToDrawing(w->toDrawing, x.x2, x.y2, &bx, &by);
    // dxfw_ToDrawing negates y, and the transform can turn or mirror as well, so the corner that
    // was smaller in work coordinates may be the larger one now. Sorting again keeps the minimum
    // below the maximum.
    m.xMin = m.secondExtents[0] = fmin(ax, bx);
    m.yMin = m.secondExtents[1] = fmin(ay, by);
    m.xMax = m.secondExtents[2] = fmax(ax, bx);
    m.yMax = m.secondExtents[3] = fmax(ay, by);
}

// Writes CONTINUOUS, which dxfw_PutLinetype falls back on, and then the records of the layer's
// dash table. The names go through dxfw_CleanName just as they do there, so a reference from an
// element matches its entry here.
int32_t linetypeTable(DxfWriter* w) {
    int32_t r = dxfw_All({dxfw_PutString(0, "TABLE", w), dxfw_PutString(2, "LTYPE", w), dxfw_PutInt(70, 3, w)});
    r |= dxfw_All({dxfw_PutString(0, "LTYPE", w), dxfw_PutString(2, "CONTINUOUS", w), dxfw_PutInt(70, 0, w),
                   dxfw_PutString(3, "Solid line", w), dxfw_PutInt(72, 65, w), dxfw_PutInt(73, 0, w),
                   dxfw_PutReal(40, 0, w)});
    // The walk starts at the record after the head, so the head itself gets no table entry. A
    // missing dash table leaves CONTINUOUS alone in the table.
    auto* head = w->edit ? static_cast<CFG_DashRecord*>(w->edit->dashTable) : nullptr;
    for (CFG_DashRecord* d = head ? head->next : nullptr; d; d = d->next) {
        char name[32];
        dxfw_CleanName(name, d->name);
        // The local array holds 40 lengths, so a longer pattern is cut there. The cut count is
        // also what group 73 announces, which keeps it equal to the number of 49 groups that
        // follow.
        const int32_t count = d->count > 40 ? 40 : d->count;
        double lengths[40], sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            lengths[i] = dxfw_LinetypeLength(w->toWork, uint32_t(d->unit), d->lengths[i], w);
            // Group 40 carries the total pattern length, to which gaps stored as negative lengths
            // add as well: 0.5 and -0.25 give 0.75. The 49 groups keep the sign.
            sum += fabs(lengths[i]);
        }
        r |= dxfw_All({dxfw_PutString(0, "LTYPE", w), dxfw_PutString(2, name, w), dxfw_PutInt(70, 0, w),
                       dxfw_PutString(3, d->name, w), dxfw_PutInt(72, 65, w), dxfw_PutInt(73, count, w),
                       dxfw_PutReal(40, sum, w)});
        for (int32_t i = 0; i < count; ++i) r |= dxfw_PutReal(49, lengths[i], w);
    }
    return r | dxfw_PutString(0, "ENDTAB", w);
}

} // namespace

extern "C" {

// Refreshes the extents, then writes variables from three sources: the import map, the two
// constant tables and literals. It also changes the import map, since missing paper axes are
// filled in there.
int32_t dxfw_WriteHeader(DxfWriter* w) {
    EflImportInfo& m = *w->importMap;
    int32_t r = dxfw_PutString(0, "SECTION", w);
    // If even the section start can't be written, nothing else is tried.
    if (r) return r;
    r |= dxfw_PutString(2, "HEADER", w);
    // An index beyond the table falls back on entry 4, AC1009, rather than reading past the end.
    r |= dxfw_All({var("$ACADVER", w), dxfw_PutString(1, kVersions[w->version < 6 ? w->version : 4], w)});
    headerExtents(w);
    double e[4] = {m.xMin, m.yMin, m.xMax, m.yMax};
    // Model space extents are taken from the user coordinate system to world coordinates unless
    // the UCS setting is 4.3 or 4.4. The limits and paper extents below still use the
    // untransformed values.
    if (TileMode(m) != 0 && strcmp(w->ucsSupport, "4.3") != 0 && strcmp(w->ucsSupport, "4.4") != 0) {
        for (int i = 0; i < 2; ++i) {
            // Both inputs are copied first because the next line overwrites e[2 * i], which the y
            // formula still needs. With origin (10, 5), x axis (0, 1) and y axis (-1, 0), the
            // point (2, 1) becomes (9, 7).
            const double x = e[2 * i], y = e[2 * i + 1];
            e[2 * i] = Ucs(m, kUcsXDir, 0) * x + Ucs(m, kUcsYDir, 0) * y + Ucs(m, kUcsOrigin, 0);
            e[2 * i + 1] = Ucs(m, kUcsXDir, 1) * x + Ucs(m, kUcsYDir, 1) * y + Ucs(m, kUcsOrigin, 1);
        }
    }
    r |= dxfw_All({var("$EXTMIN", w), dxfw_PutPoint3(10, e[0], e[1], 0, w)});
    r |= dxfw_All({var("$EXTMAX", w), dxfw_PutPoint3(10, e[2], e[3], 0, w)});
    r |= dxfw_All({var("$LIMMIN", w), dxfw_PutPoint2(10, m.xMin, m.yMin, w)});
    r |= dxfw_All({var("$LIMMAX", w), dxfw_PutPoint2(10, m.xMax, m.yMax, w)});
    r |= dxfw_All({var("$PEXTMIN", w), dxfw_PutPoint3(10, m.secondExtents[0], m.secondExtents[1], 0, w)});
    r |= dxfw_All({var("$PEXTMAX", w), dxfw_PutPoint3(10, m.secondExtents[2], m.secondExtents[3], 0, w)});
    r |= dxfw_All({var("$CLAYER", w), dxfw_PutString(8, "0", w)});
    r |= dxfw_All({var("$CELTYPE", w), dxfw_PutString(6, "BYLAYER", w)});
    // Colour number 256 means BYLAYER in DXF, in line with the line type written just before.
    r |= dxfw_All({var("$CECOLOR", w), dxfw_PutInt(62, 256, w)});
    r |= dxfw_All({var("$TILEMODE", w), dxfw_PutInt(70, TileMode(m), w)});
    r |= dxfw_All({var("$UCSNAME", w), dxfw_PutString(2, "", w)});
    r |= dxfw_All(
        {ucsVar("$UCSORG", m, kUcsOrigin, w), ucsVar("$UCSXDIR", m, kUcsXDir, w), ucsVar("$UCSYDIR", m, kUcsYDir, w)});
    r |= dxfw_All({var("$PUCSNAME", w), dxfw_PutString(2, "", w)});
    r |= ucsVar("$PUCSORG", m, kPaperUcsOrigin, w);
    const double defaults[2][3] = {{1, 0, 0}, {0, 1, 0}};
    for (int a = 0; a < 2; ++a) {
        const int v = a == 0 ? kPaperUcsXDir : kPaperUcsYDir;
        // An axis of length zero gives no direction, so it is replaced by the unit x or y axis.
        // The replacement is stored in the import map and not just written out.
        if (Ucs(m, v, 0) == 0.0 && Ucs(m, v, 1) == 0.0 && Ucs(m, v, 2) == 0.0)
            for (int k = 0; k < 3; ++k) Ucs(m, v, k) = defaults[a][k];
        r |= ucsVar(a == 0 ? "$PUCSXDIR" : "$PUCSYDIR", m, v, w);
    }
    for (const IntVar& v : kIntVars) r |= dxfw_All({var(v.name, w), dxfw_PutInt(70, v.value, w)});
    // dxfw_LinetypeLength divides dash lengths by this same factor, so a reader that multiplies by
    // $LTSCALE gets the real lengths back. The two have to change together.
    r |= dxfw_All({var("$LTSCALE", w), dxfw_PutReal(40, LtScale(m), w)});
    for (const RealVar& v : kRealVars) r |= dxfw_All({var(v.name, w), dxfw_PutReal(40, v.value, w)});
    r |= dxfw_All({var("$TEXTSTYLE", w), dxfw_PutString(7, "STANDARD", w)});
    for (const char* name : {"$DIMBLK", "$DIMPOST", "$DIMAPOST", "$DIMBLK1", "$DIMBLK2"})
        r |= dxfw_All({var(name, w), dxfw_PutString(1, "", w)});
    r |= dxfw_All({var("$MENU", w), dxfw_PutString(1, "acad", w)});
    r |= dxfw_All({var("$DIMSTYLE", w), dxfw_PutString(2, "STANDARD", w)});
    r |= dxfw_All({var("$DWGCODEPAGE", w), dxfw_PutString(3, "ascii", w)});
    r |= dxfw_All({var("$HANDSEED", w), dxfw_PutString(5, "100000000", w)});
    r |= dxfw_All({var("$ANGBASE", w), dxfw_PutReal(50, 0, w)});
    r |= dxfw_All({var("$INSBASE", w), dxfw_PutPoint3(10, 0, 0, 0, w)});
    r |= dxfw_All({var("$PINSBASE", w), dxfw_PutPoint3(10, 0, 0, 0, w)});
    r |= dxfw_All({var("$PLIMMIN", w), dxfw_PutPoint2(10, 0, 0, w)});
    r |= dxfw_All({var("$PLIMMAX", w), dxfw_PutPoint2(10, 12, 9, w)});
    return r | dxfw_PutString(0, "ENDSEC", w);
}

// Writes the CAD layers under the names from dxfw_BuildLayerNames, then adds layer 0 and the
// default layer if no CAD layer has those names. dxfw_PutLayer can refer to either of them, so
// both need an entry.
int32_t dxfw_WriteLayerTable(DxfWriter* w) {
    const EEL_EDTDESC* d = w->edit;
    const uint32_t n = d && d->cadLayers ? d->cadLayerCount : 0;
    char fallback[32];
    // This is the same choice as in dxfw_PutLayer: the cleaned save name of the layer, or
    // defaultLayer if cleaning leaves nothing. A difference would leave elements on a layer that
    // the table does not declare.
    dxfw_CleanName(fallback, reinterpret_cast<const char*>(ISL_GetProperty(w->layer, DOC_PROP_SAVE_NAME)));
    const char* defaultName = fallback[0] ? fallback : w->defaultLayer;
    // The count allows for the two extra layers, so three CAD layers give 5. It is an upper bound,
    // since skipped layers and names already present lower the real number.
    int32_t r =
        dxfw_All({dxfw_PutString(0, "TABLE", w), dxfw_PutString(2, "LAYER", w), dxfw_PutInt(70, int32_t(n) + 2, w)});
    bool zero = false, named = false;
    for (uint32_t i = 0; i < n; ++i) {
        // dxfw_BuildLayerNames leaves a null name where the layer has no object or no private
        // data, so this test also guards the use of cad below.
        if (!w->layerNames || !w->layerNames[i] || !d->cadLayers[i]) continue;
        const auto* cad = static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__));
        const char* name = w->layerNames[i];
        const int32_t aci = acd_NearestColourIndex(cad->layerColour);
        // DXF marks a hidden layer by a negative colour number, so colour 5 is written as -5 when
        // the layer is not visible. Bit 1 of group 70 stands for a frozen layer.
        r |= dxfw_All({dxfw_PutString(0, "LAYER", w), dxfw_PutString(2, name, w),
                       dxfw_PutInt(70, cad->property50 ? 1 : 0, w), dxfw_PutInt(62, cad->visible ? aci : -aci, w),
                       dxfw_PutString(6, "CONTINUOUS", w)});
        zero = zero || strcmp(name, "0") == 0;
        named = named || strcmp(name, defaultName) == 0;
    }
    if (!zero)
        r |= dxfw_All({dxfw_PutString(0, "LAYER", w), dxfw_PutString(2, "0", w), dxfw_PutInt(70, 0, w),
                       dxfw_PutInt(62, acd_NearestColourIndex(0xFFFFFF), w), dxfw_PutString(6, "CONTINUOUS", w)});
    if (!named)
        r |= dxfw_All({dxfw_PutString(0, "LAYER", w), dxfw_PutString(2, defaultName, w), dxfw_PutInt(70, 0, w),
                       dxfw_PutInt(62, acd_NearestColourIndex(0xFF0000), w), dxfw_PutString(6, "CONTINUOUS", w)});
    return r | dxfw_PutString(0, "ENDTAB", w);
}

// Writes STANDARD, which $TEXTSTYLE names in the header, followed by the styles that the pre-scan
// collected. dxfw_ScanElements must have run, because the list, the count and the heights come
// from it.
int32_t dxfw_WriteStyleTable(DxfWriter* w) {
    int32_t r =
        dxfw_All({dxfw_PutString(0, "TABLE", w), dxfw_PutString(2, "STYLE", w), dxfw_PutInt(70, w->styleCount, w)});
    r |= dxfw_All({dxfw_PutString(0, "STYLE", w), dxfw_PutString(2, "STANDARD", w), dxfw_PutInt(70, 0, w),
                   dxfw_PutReal(40, 0, w), dxfw_PutReal(41, 1, w), dxfw_PutReal(50, 0, w), dxfw_PutInt(71, 0, w),
                   dxfw_PutReal(42, 0.2, w), dxfw_PutString(3, "txt", w), dxfw_PutString(4, "", w)});
    for (const DxfStyle* st = w->styles; st; st = st->next) {
        char name[32], primary[84] = {}, big[84] = {};
        dxfw_StyleName(name, st->font, st->vertical);
        // A font key with a semicolon names two fonts: "romans;extra" puts "romans" in group 3 and
        // "extra" in group 4, the big font.
        if (const char* semi = strchr(st->font, ';')) {
            snprintf(primary, sizeof primary, "%.*s", int(semi - st->font), st->font);
            snprintf(big, sizeof big, "%s", semi + 1);
        } else {
            // A single font goes into group 4 alone if its charset is '%', and into group 3
            // otherwise. If the font data can't be read it counts as an ordinary font.
            FontData data{};
            if (FNT_GetFontData(st->font, &data) == 0 && data.charset == '%')
                snprintf(big, sizeof big, "%s", st->font);
            else
                snprintf(primary, sizeof primary, "%s", st->font);
        }
        r |= dxfw_All({dxfw_PutString(0, "STYLE", w), dxfw_PutString(2, name, w),
                       dxfw_PutInt(70, st->vertical ? 4 : 0, w), dxfw_PutReal(40, 0, w), dxfw_PutReal(41, 1, w),
                       dxfw_PutReal(50, 0, w), dxfw_PutInt(71, 0, w), dxfw_PutReal(42, st->height, w),
                       dxfw_PutString(3, primary, w), dxfw_PutString(4, big, w)});
    }
    return r | dxfw_PutString(0, "ENDTAB", w);
}

// Writes one active viewport, the application id and the line type, layer and style tables, then
// three tables without entries.
int32_t dxfw_WriteTables(DxfWriter* w) {
    EflImportInfo& m = *w->importMap;
    int32_t r = dxfw_PutString(0, "SECTION", w);
    if (r) return r;
    r |= dxfw_PutString(2, "TABLES", w);
    auto vp = [&](int at) { return Viewport(m, at); };
    r |= dxfw_All({dxfw_PutString(0, "TABLE", w), dxfw_PutString(2, "VPORT", w), dxfw_PutInt(70, 1, w)});
    r |= dxfw_All(
        {dxfw_PutString(0, "VPORT", w), dxfw_PutString(2, "*ACTIVE", w), dxfw_PutInt(70, int32_t(vp(kVpFlags)), w)});
    r |= dxfw_PutPoint2(10, vp(kVpLowerLeft), vp(kVpLowerLeft + 1), w);
    r |= dxfw_PutPoint2(11, vp(kVpUpperRight), vp(kVpUpperRight + 1), w);
    // An imported page keeps its own view centre. The other case uses the extents that
    // headerExtents stored, so this section has to follow the header.
    if (w->fromImport)
        r |= dxfw_PutPoint2(12, vp(kVpCentre), vp(kVpCentre + 1), w);
    else
        r |= dxfw_PutPoint2(12, (m.xMax - m.xMin) * 0.5, (m.yMax - m.yMin) * 0.5, w);
    r |= dxfw_PutPoint2(13, vp(kVpSnapBase), vp(kVpSnapBase + 1), w);
    r |= dxfw_PutPoint2(14, vp(kVpSnapSpacing), vp(kVpSnapSpacing + 1), w);
    r |= dxfw_PutPoint2(15, vp(kVpGridSpacing), vp(kVpGridSpacing + 1), w);
    r |= dxfw_PutPoint3(16, vp(kVpDirection), vp(kVpDirection + 1), vp(kVpDirection + 2), w);
    r |= dxfw_PutPoint3(17, vp(kVpTarget), vp(kVpTarget + 1), vp(kVpTarget + 2), w);
    // Five consecutive values starting at kVpHeight fill groups 40 to 44, so their order in the
    // import map must match the order of the group codes.
    for (int i = 0; i < 5; ++i) r |= dxfw_PutReal(int16_t(40 + i), vp(kVpHeight + i), w);
    r |= dxfw_All({dxfw_PutReal(50, vp(kVpSnapRotation), w), dxfw_PutReal(51, vp(kVpTwist), w)});
    // The eight viewport modes go to groups 71 to 78 in index order.
    for (int i = 0; i < 8; ++i) r |= dxfw_PutInt(int16_t(71 + i), ViewportMode(m, i), w);
    r |= dxfw_PutString(0, "ENDTAB", w);
    r |= dxfw_All({dxfw_PutString(0, "TABLE", w), dxfw_PutString(2, "APPID", w), dxfw_PutInt(70, 1, w),
                   dxfw_PutString(0, "APPID", w), dxfw_PutString(2, "ACAD", w), dxfw_PutInt(70, 0, w),
                   dxfw_PutString(0, "ENDTAB", w)});
    r |= linetypeTable(w);
    r |= dxfw_WriteLayerTable(w);
    r |= dxfw_WriteStyleTable(w);
    for (const char* t : {"VIEW", "UCS", "DIMSTYLE"})
        r |= dxfw_All({dxfw_PutString(0, "TABLE", w), dxfw_PutString(2, t, w), dxfw_PutInt(70, 0, w),
                       dxfw_PutString(0, "ENDTAB", w)});
    return r | dxfw_PutString(0, "ENDSEC", w);
}

// Returns 2 if b lies inside a, 0 if they are apart and 1 if they overlap in part. A missing box
// gives 1, so that nothing is dropped for lack of information.
int32_t dxfw_MerRelation(const EEL_MER* a, const EEL_MER* b) {
    if (!a || !b) return 1;
    if (b->x1 >= a->x1 && b->x2 <= a->x2 && b->y1 >= a->y1 && b->y2 <= a->y2) return 2;
    // The comparisons are strict, so boxes that just touch are not apart. With a from 0 to 10 in
    // x, b from 10 to 15 gives 1, while b from 11 to 15 gives 0, if they overlap in y.
    if (b->x2 < a->x1 || b->x1 > a->x2 || b->y2 < a->y1 || b->y1 > a->y2) return 0;
    return 1;
}

// Writes one group as a block with its base point at the origin. In a masked group the first
// member serves as the mask: it is not written itself, and members wholly outside its box are left
// out.
int32_t dxfw_WriteBlock(EEL_OBJECT* g, int32_t index, DxfWriter* w) {
    char name[32];
    dxfw_BlockName(name, index);
    int32_t r = dxfw_All({dxfw_PutString(0, "BLOCK", w), dxfw_PutString(2, name, w), dxfw_PutLayer(g->attribute, w),
                          dxfw_PutColour(0xFFFFFF, w), dxfw_PutSpace(w), dxfw_PutPoint3(10, 0, 0, 0, w),
                          dxfw_PutString(3, name, w), dxfw_PutInt(70, 0, w)});
    // Counts the block start. With the call after ENDBLK this makes the two extra steps that
    // scanElement adds for a group.
    dxfw_ProgressTo(w);
    EEL_OBJECT* cursor = nullptr;
    EEL_MER mask{};
    bool masked = false;
    if (EEL_GROUP_MSK(g->u.group.groupFlags) != 0) {
        EEL_OBJECT* first = nullptr;
        // A first member of type 89 is not used as a mask. The cursor then stays null, and the
        // loop below writes all live members from the first on.
        if (EEL_GetNextObject(g, &first, EEL_FILTER_OWN_LIVE) && first && first->type != 89) {
            // The cursor moves past the mask even if its box can't be read. In that case masked
            // stays false and the remaining members are written without a test.
            masked = EEL_GetObjectMer(first, &mask, w->map) == 0;
            cursor = first;
        }
    }
    while (EEL_GetNextObject(g, &cursor, EEL_FILTER_OWN_LIVE) && cursor) {
        if (masked) {
            EEL_MER m{};
            // A member that overlaps the mask in part is written whole, as nothing is clipped
            // here. One whose box can't be read is written too.
            if (EEL_GetObjectMer(cursor, &m, w->map) == 0 && dxfw_MerRelation(&mask, &m) == 0) continue;
        }
        r |= dxfw_WriteElement(cursor, w);
        // Other status bits are collected and the block goes on, but a failure bit leaves at once,
        // without ENDBLK.
        if (r & EFL_WRITE_FAILURE_MASK) return r;
        dxfw_ProgressTo(w);
    }
    r |= dxfw_PutString(0, "ENDBLK", w);
    dxfw_ProgressTo(w);
    return r;
}

// The number of a block is its position in w->groups, so the list must not be reordered once names
// have been given out. scanElement puts new nodes at the front, which places inner groups before
// the group that holds them.
int32_t dxfw_WriteBlocks(DxfWriter* w) {
    int32_t r = dxfw_All({dxfw_PutString(0, "SECTION", w), dxfw_PutString(2, "BLOCKS", w)});
    int32_t index = 0;
    for (DxfGroupNode* n = w->groups; n; n = n->next) {
        r |= dxfw_WriteBlock(n->element, index++, w);
        if (r & EFL_WRITE_FAILURE_MASK) return r;
    }
    return r | dxfw_PutString(0, "ENDSEC", w);
}

} // extern "C"
