// The two entity dispatchers: filters by visibility, read mode and space, the work pending
// from earlier entities, group targets, the kind's converter and the colour pair's reset.
#include "acd_acis.h"
#include "acd_converters.h"
#include "acd_driver.h"
#include "entities/acd_bodies.h"
#include "entities/acd_annotations.h"
#include "entities/acd_hatches.h"
#include "entities/acd_images.h"
#include "entities/acd_layouts.h"
#include "entities/acd_simple.h"
#include "entities/acd_splines.h"
#include "entities/acd_text.h"
#include "vx/isl.h"
#include "os/sysinfo.h"
#include "vx/sel_os.h"

#include <math.h>
#include <string.h>

namespace {

// Takes one entity at a time to the converter for its kind. acd_ConvertEntity hands version codes
// 7 and 8 to acd_ConvertEntity2000, and both run dispatch, where a flag picks the filter rules.
// Dispatch drops filtered entities, settles an overlay or insert left pending by earlier ones,
// sets up group targets, looks up the converter by version and kind, runs it and puts the targets
// back. What passes between entities, such as the colour pair and the pending insert, is in the
// shared driver state, so entities have to arrive in file order.
struct KindRow {
    uint16_t kind;
    AcdConverterId converter;
    bool reset;
};

// Serves version codes up to 4. The last column says whether the colour pair goes back to 256
// after the entity; a kind with no row has no converter and leaves the pair alone.
const KindRow kR12[] = {
    {1, ACD_CV_LINE, true},      {2, ACD_CV_POINT, true},     {3, ACD_CV_CIRCLE, true},   {4, ACD_CV_SHAPE, false},
    {7, ACD_CV_TEXT, true},      {8, ACD_CV_ARC, true},       {9, ACD_CV_TRACE, true},    {11, ACD_CV_SOLID, true},
    {14, ACD_CV_INSERT, false},  {15, ACD_CV_ATTDEF, true},   {16, ACD_CV_ATTRIB, true},  {17, ACD_CV_SEQEND, true},
    {19, ACD_CV_POLYLINE, false}, {20, ACD_CV_VERTEX, false}, {22, ACD_CV_FACE3D, false}, {23, ACD_CV_DIMENSION, true},
    {24, ACD_CV_VIEWPORT, false}, {0xFFFF, ACD_CV_PROXY, false},
};

// The R13 numbering; the R2000 numbering differs in the rows of kindR2000 below.
const KindRow kR13[] = {
    {1, ACD_CV_TEXT, true},        {44, ACD_CV_TEXT, true},       {2, ACD_CV_ATTRIB, true},
    {3, ACD_CV_ATTDEF, true},      {6, ACD_CV_SEQEND, true},      {7, ACD_CV_INSERT, false},
    {8, ACD_CV_INSERT, false},     {10, ACD_CV_VERTEX, false},    {11, ACD_CV_VERTEX, false},
    {12, ACD_CV_VERTEX, false},    {13, ACD_CV_VERTEX, false},    {14, ACD_CV_VERTEX, false},
    {15, ACD_CV_POLYLINE, false},  {16, ACD_CV_POLYLINE, false},  {29, ACD_CV_POLYLINE, false},
    {30, ACD_CV_POLYLINE, false},  {17, ACD_CV_ARC, true},        {18, ACD_CV_CIRCLE, true},
    {19, ACD_CV_LINE, true},       {20, ACD_CV_DIMENSION, true},  {21, ACD_CV_DIMENSION, true},
    {22, ACD_CV_DIMENSION, true},  {23, ACD_CV_DIMENSION, true},  {24, ACD_CV_DIMENSION, true},
    {25, ACD_CV_DIMENSION, true},  {26, ACD_CV_DIMENSION, true},  {27, ACD_CV_POINT, true},
    {28, ACD_CV_FACE3D, false},    {31, ACD_CV_SOLID, true},      {32, ACD_CV_TRACE, true},
    {33, ACD_CV_SHAPE, false},     {34, ACD_CV_VIEWPORT, false},  {35, ACD_CV_ELLIPSE, true},
    {36, ACD_CV_SPLINE, true},     {37, ACD_CV_ACIS, true},       {38, ACD_CV_ACIS, true},
    {39, ACD_CV_ACIS, true},       {45, ACD_CV_LEADER, true},     {46, ACD_CV_TOLERANCE, true},
    {47, ACD_CV_MLINE, true},      {0xFFF5, ACD_CV_WIPEOUT, true}, {0xFFF8, ACD_CV_OLE, true},
    {0xFFF9, ACD_CV_IMAGE, true},  {0xFFFD, ACD_CV_HATCH, true},  {0xFFFE, ACD_CV_LWPOLYLINE, false},
    {0xFFFF, ACD_CV_PROXY, false},
};

// From version code 7 the kinds 77, 78 and 74 replace 0xFFFE, 0xFFFD and 0xFFF8. The replaced
// numbers are still in kR13, so they must be turned away here before the search reaches that
// table.
AcdConverterId kindR2000(uint16_t kind, bool* reset) {
    switch (kind) {
    case 77: *reset = false; return ACD_CV_LWPOLYLINE;
    case 78: *reset = true; return ACD_CV_HATCH;
    case 74: *reset = true; return ACD_CV_OLE;
    case 0xFFF0: *reset = true; return ACD_CV_TABLE;
    case 0xFFFD: case 0xFFFE: case 0xFFF8: *reset = false; return ACD_CV_NONE;
    default: break;
    }
    for (const KindRow& r : kR13)
        if (r.kind == kind) {
            // INSERT, vertices, polylines, 3DFACE, SHAPE and VIEWPORT keep the pair.
            *reset = r.reset;
            return r.converter;
        }
    *reset = false;
    return ACD_CV_NONE;
}

// The converters that have landed; tests replace members and ResetConverters puts these back.
struct Converters {
    // Starts out all NULL, so a member that no install function fills makes dispatch pass over its
    // kinds.
    AcdConverter table[ACD_CV_COUNT] = {};
    Converters() {
        acd::InstallSimpleConverters(table);
        acd::InstallPolylineConverters(table);
        acd::InstallSplineConverter(table);
        acd::InstallInsertConverters(table);
        acd::InstallTextConverters(table);
        acd::InstallHatchConverter(table);
        acd::InstallLayoutConverters(table);
        acd::InstallImageConverters(table);
        acd::InstallAcisConverter(table);
        acd::InstallAnnotationConverters(table);
    }
};
Converters g_installed;
// A reference to the whole array and not a pointer, so that sizeof in ResetConverters covers all
// the members.
AcdConverter (&g_converters)[ACD_CV_COUNT] = g_installed.table;

// SEQEND and VERTEX records have to get through even when invisible, as they belong to a sequence
// begun by an earlier entity. They are kinds 6 and 10 to 14 under version codes 5 and 6, and 17
// and 20 in the older numbering.
bool keptWhenInvisible(uint16_t version, uint16_t kind) {
    if (kind == 34 || kind == 24 || kind == 6) return true;
    if (version >= 5 && version <= 6) return kind >= 10 && kind <= 14;
    return kind == 17 || kind == 20 || kind == 22;
}

// The mode is a set of bits, and bit 2 is tested first, so mode 3 filters like mode 2. Mode 1
// keeps kinds 7 and 49; mode 2 adds 34 and 37 to 39; with neither bit set everything passes.
bool keptByReadMode(int32_t mode, uint16_t kind) {
    if (mode & 2) return kind == 7 || kind == 34 || kind == 37 || kind == 38 || kind == 39 || kind == 49;
    if (mode & 1) return kind == 7 || kind == 49;
    return true;
}

int32_t dispatch(AcdEntityHeader* h, AcdEntityBody* body, bool r2000) {
    AcdDriverState& s = acd::State();
    const uint16_t version = s.fileInfo ? s.fileInfo->versionCode : 0;
    if (!r2000) {
        if (h->invisible == 1 && !keptWhenInvisible(version, h->kind)) return 0;
        if (!keptByReadMode(s.readMode, h->kind)) return 0;
        if (s.nested && h->paperSpace) return 0;
    } else {
        // Here any non-zero value hides the entity, while the older path above reacts to 1 only.
        if (h->invisible != 0 && !(h->kind == 34 || h->kind == 6 || (h->kind >= 10 && h->kind <= 14))) return 0;
        if (s.nested && h->paperSpace) return 0;
        if (!keptByReadMode(s.readMode, h->kind)) return 0;
    }
    // While a block is being expanded its entities take the space of the expansion and not their
    // own. Otherwise the value is read as a signed byte, so 0xFF becomes -1.
    const int32_t space = s.expanding ? s.expandingSpace : int32_t(int8_t(h->paperSpace));
    int32_t result = 0;
    // The overlay is placed before the current entity and uses the colour pair left by the earlier
    // ones; the pair is then reset so that it doesn't carry over.
    if (s.overlayPending == 1) {
        result = acd_ConvertRasterOverlay(s.colourPair, space);
        s.overlayPending = 0;
        s.colourPair[0] = s.colourPair[1] = 256;
    }
    // An insert stays open while its attributes and SEQEND follow: kinds 2 and 6, or 16 and 17 in
    // the older numbering. Any other kind closes it, before its own converter runs, so the
    // insert's elements are finished first.
    if (s.insertPending) {
        const bool keeps = r2000 ? (h->kind == 2 || h->kind == 6)
                                 : (h->kind == 2 || h->kind == 6 || h->kind == 16 || h->kind == 17);
        if (!keeps) {
            s.insertPending = 0;
            if (s.pendingElements) acd_FlushPendingInsert(s.pendingEed);
            // The extended data is freed whether or not there were elements to flush, and the
            // pointer is cleared so that it can't be freed again.
            acd_FreeEed(s.pendingEed);
            s.pendingEed = nullptr;
            s.pendingElements = 0;
        }
    }
    // Without header variables the tile mode counts as 1, so the groups needn't wait for the
    // layouts.
    const int16_t tileMode = s.headerVars ? s.headerVars->tileMode : 1;
    if (!s.groupsPrepared && (s.layoutsReady == 1 || tileMode == 1)) {
        // Set before the call, so preparation is tried once only. If it fails, the current entity
        // returns the error unconverted, and later ones carry on without another try.
        s.groupsPrepared = 1;
        const int32_t r = acd_PrepareGroupElements();
        if (r != 0) return r;
    }
    // Until the layout viewports land, a model-space drawing has its contexts from the start.
    if (!s.expanding && (s.layoutsReady == 1 || tileMode == 1) && !s.insertPending) acd_InstallGroupTargets(&h->handle);
    bool reset = false;
    const AcdConverterId id = acd::ConverterOf(version, h->kind, &reset);
    AcdConverter convert = id != ACD_CV_NONE ? g_converters[id] : nullptr;
    const bool takesPair = id != ACD_CV_INSERT && id != ACD_CV_VERTEX;
    bool ran = false;
    if (id == ACD_CV_ACIS) {
        // Windows 95, 98 and Me (platforms 1 to 3) skip the bodies.
        if (!os::sysinfo::GetVersion().nt) convert = nullptr, reset = false;
    }
    if (convert) {
        ran = true;
        result = convert(h, body, takesPair ? s.colourPair : nullptr, space);
        // An LWPOLYLINE holds all its vertices in one record and has no SEQEND after it in the
        // file, so the SEQEND converter is run here with the same header and body, provided that
        // the first step succeeded.
        if (id == ACD_CV_LWPOLYLINE && result == 0 && g_converters[ACD_CV_SEQEND])
            result = g_converters[ACD_CV_SEQEND](h, body, s.colourPair, space);
    }
    (void)ran;
    // Depends on the kind's row alone: the pair is reset even when the converter is missing or has
    // failed.
    if (reset) s.colourPair[0] = s.colourPair[1] = 256;
    // If an insert is pending at this point, the targets stay in place for the attributes that
    // follow, which install none of their own meanwhile.
    if (!s.expanding && s.groupTargets && !s.insertPending) acd_RestoreGroupTargets();
    return result;
}

} // namespace

namespace acd {

AcdConverter* Converters() { return g_converters; }

// Clears the table first, so that a member replaced by a test doesn't survive. The list of install
// calls must stay the same as in the constructor above.
void ResetConverters() {
    memset(g_converters, 0, sizeof g_converters);
    InstallSimpleConverters(g_converters);
    InstallPolylineConverters(g_converters);
    InstallSplineConverter(g_converters);
    InstallInsertConverters(g_converters);
    InstallTextConverters(g_converters);
    InstallHatchConverter(g_converters);
    InstallLayoutConverters(g_converters);
    InstallImageConverters(g_converters);
    InstallAcisConverter(g_converters);
    InstallAnnotationConverters(g_converters);
}

// Version codes up to 4 use kR12, 5 and 6 use kR13, and 7 upwards go through kindR2000. Kind 19 is
// thus a POLYLINE under code 4 and a LINE under code 5. An unlisted kind gives ACD_CV_NONE with no
// reset, and the reset pointer may be NULL.
AcdConverterId ConverterOf(uint16_t version, uint16_t kind, bool* reset) {
    bool r = false;
    AcdConverterId id = ACD_CV_NONE;
    if (version >= 7) {
        id = kindR2000(kind, &r);
    } else {
        const KindRow* rows = version <= 4 ? kR12 : kR13;
        const size_t n = version <= 4 ? sizeof kR12 / sizeof *kR12 : sizeof kR13 / sizeof *kR13;
        for (size_t i = 0; i < n; ++i)
            if (rows[i].kind == kind) {
                id = rows[i].converter;
                r = rows[i].reset;
                break;
            }
    }
    if (reset) *reset = r;
    return id;
}

} // namespace acd

extern "C" {

int32_t acd_ConvertEntity(AcdEntityHeader* h, AcdEntityBody* body) {
    if (!h) return 0;
    const AcdDriverState& s = acd::State();
    if (s.fileInfo && s.fileInfo->versionCode >= 7 && s.fileInfo->versionCode <= 8) return acd_ConvertEntity2000(h, body);
    return dispatch(h, body, false);
}

int32_t acd_ConvertEntity2000(AcdEntityHeader* h, AcdEntityBody* body) {
    if (!h) return 0;
    return dispatch(h, body, true);
}

void acd_SetAcisFound(void) { acd::State().acisFound = 1; }
int32_t acd_HasAcis(void) { return acd::State().acisFound ? 1 : 0; }
int32_t acd_GetReadMode(void) { return acd::State().readMode; }

// Gives -1 when there is no target layer. The property is cut to a signed 16-bit value, so a
// stored 0xFFFF comes out as -1 as well.
int32_t acd_GetRequestedLayout(void) {
    OBJ_Object* layer = acd::State().targetLayer;
    if (!layer) return -1;
    return int32_t(int16_t(ISL_GetProperty(layer, DOC_PROP_PAGE_INDEX)));
}

// Counts one step for each percent passed, so going from 10 to 13 makes three. A lower value only
// moves the mark back, and the percents above it are counted again later. Nested reads don't
// report, which leaves the outer read's progress undisturbed.
void acd_SetProgress(uint16_t percentage) {
    AcdDriverState& s = acd::State();
    if (s.nested || percentage > 100 || percentage == s.lastPercent) return;
    // With a last value above 100 no steps are made; the new percentage just becomes the starting
    // point.
    if (percentage > s.lastPercent && s.lastPercent <= 100)
        for (int32_t i = s.lastPercent; i < percentage; ++i) {
            ++s.progressSteps;
            if (s.progressLevel) SEL_UPDATE_Hit(s.progressLevel);
        }
    s.lastPercent = percentage;
}

// The multiline caps land with their converter.
int32_t acd_ConvertArcBetween(AcdEntityHeader* h, int32_t* pair, int32_t space, const double* a, const double* b) {
    if (!h || !a || !b) return 0;
    auto* record = static_cast<AcdEntityHeader*>(acd_Alloc(1, sizeof(AcdEntityHeader)));
    auto* arc = static_cast<AcdArcBody*>(acd_Calloc(1, sizeof(AcdArcBody)));
    if (!record || !arc) {
        acd_Free(record);
        acd_Free(arc);
        return ACD_ERR_NO_MEMORY;
    }
    *record = *h;
    // The converter is called directly, so this number isn't looked up in the version's table,
    // where 17 may mean SEQEND. The record is a flat copy that shares the caller's pointers, so
    // only the record itself is freed below.
    record->kind = 17;
    // The two points are the ends of a diameter, which makes the arc a half circle. For a = (0, 0)
    // and b = (4, 0) the centre is (2, 0), the radius 2, the start angle pi and the end angle 0.
    // Fields not set here stay zero from acd_Calloc.
    arc->centre[0] = (a[0] + b[0]) / 2;
    arc->centre[1] = (a[1] + b[1]) / 2;
    arc->radius = hypot(b[0] - a[0], b[1] - a[1]) / 2;
    arc->startAngle = atan2(a[1] - arc->centre[1], a[0] - arc->centre[0]);
    arc->endAngle = atan2(b[1] - arc->centre[1], b[0] - arc->centre[0]);
    const int32_t result = acd_ConvertArc(record, arc, pair, space);
    acd_Free(record);
    acd_Free(arc);
    return result;
}

// A raster overlay is only pending once the overlay search lands; until then nothing is placed.
int32_t acd_ConvertRasterOverlay(int32_t*, int32_t) { return 0; }

} // extern "C"
