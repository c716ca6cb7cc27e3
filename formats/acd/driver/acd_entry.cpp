// The plug-in's load entries: prepare the target layer, run one reader guarded, fit the
// drawing to the page, write the reports and release everything.
#include "acd_acis.h"
#include "acd_driver.h"
#include "acd_dwg_readers.h"
#include "acd_entries.h"
#include "../dxf/dxf_reader.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <exception>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>


namespace {

// Indexed by the same report number as s.reports in writeReports, so the order here must follow
// the ACD_REPORT numbering.
const char* const kReportNames[ACD_REPORTS] = {
    "*** External File Dependencies ***",
    "*** Font File Dependencies ***",
    "*** Unresolved External File Dependencies ***",
    "*** DWG Block Attribute Data ***",
};

// Picks the reader function in runReader. In load it also decides palette handling, the stored
// format ids and which error code comes back.
enum class Reader { R12, DXF, R13, R2000, R2004 };

// May yield null; callers test the result and fall back to a default of their own.
CFG_FileSettings* fileSettings() { return static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }

// The R12 and DXF readers get no formatId and leave it as the caller set it. The other three may
// change it, which is why load looks at it again after the read.
int32_t runReader(Reader kind, OBJ_Object* file, int32_t* formatId) {
    const AcdDwgReaders& r = acd::DwgReaders();
    switch (kind) {
    case Reader::R12: return r.dwg12_ReadDrawing(file);
    case Reader::DXF: return dxf_ReadDrawing(file);
    case Reader::R13: return r.dwg13_ReadDrawing(file, formatId);
    case Reader::R2000: return r.dwg15_ReadDrawing(file, formatId);
    case Reader::R2004: return r.dwg2004_ReadDrawing(file, formatId);
    }
    return ACD_ERR_FAILED;
}

// A reader's C++ exception ends its read as a failure; processor faults are kept out by
// readers that check every length, offset and count.
int32_t guardedRead(Reader kind, OBJ_Object* file, int32_t* formatId) {
    // Stopping the exception here lets the caller go on to acd_ReleaseDrawing and endLoad. If it
    // passed through, the work buffer and drawing records would stay allocated and the shared
    // state would keep pointing at the layer.
    try {
        return runReader(kind, file, formatId);
    } catch (...) {
        MSG_DispError_Named(-1, 0, ACD_MSG_READER_FAULT, 0, 0, __FILE__, __LINE__);
        return ACD_ERR_FAILED;
    }
}

// Sets an attribute under each report name, with a single blank for a report that has no text, so
// a layer shows the same set of names whatever the drawing held.
void writeReports(AcdDriverState& s) {
    if (!s.targetLayer) return;
    for (int32_t i = 0; i < ACD_REPORTS; ++i) {
        const AcdReport& r = s.reports[i];
        if (r.text && r.length > 0) {
            // The block attribute report is passed with one byte more than its stored length, the
            // others with exactly that length: a length of 10 gives 11 there and 10 elsewhere.
            const int32_t size = i == ACD_REPORT_BLOCK_ATTRIBUTES ? r.length + 1 : r.length;
            ISL_SetUserAttribute(s.targetLayer, kReportNames[i], size, r.text);
        } else {
            static const char kEmpty[2] = {' ', 0};
            ISL_SetUserAttribute(s.targetLayer, kReportNames[i], 2, kEmpty);
        }
    }
}

// Joins folder and name with a slash, or gives the bare name when the folder is empty. A null spec
// gives an empty string, and a result longer than the buffer is cut but still terminated.
void fileNameOf(const FLR_FileSpec* spec, char* out, size_t size) {
    out[0] = 0;
    if (!spec) return;
    if (spec->folder[0])
        snprintf(out, size, "%s/%s", spec->folder, spec->name);
    else
        snprintf(out, size, "%s", spec->name);
}

// The page's mapping record, or a new one when the page has none (true then).
bool takePageMapping(AcdDriverState& s, OBJ_Object* layer, const EflImportInfo* pageMap, MPL_Map* viewMap) {
    // A page record smaller than EflImportInfo counts as missing, because copying the whole
    // structure out of it would read past its end.
    bool fresh = false;
    if (pageMap && RMM_Size(pageMap) >= sizeof(EflImportInfo)) {
        s.importMap = *pageMap;
    } else {
        fresh = true;
        // The created record is copied into the state and freed at once. If none can be made, the
        // cleared record below takes its place, so the load goes on either way.
        if (auto* made = static_cast<EflImportInfo*>(EFL_CreateInfo(layer, ACD_FMT_R12))) {
            s.importMap = *made;
            RMM_Free(made);
        } else {
            memset(&s.importMap, 0, sizeof s.importMap);
            s.importMap.format = ACD_FMT_R12;
            s.importMap.transform[0] = 1.0;
        }
        // Starting scale and offsets for a page without a mapping, overriding whatever the created
        // record carried.
        s.importMap.xScale = s.importMap.yScale = 10000.0;
        s.importMap.xOffset = s.importMap.yOffset = 0;
        if (viewMap) MPL_SetElemMap(1200, 1200, 0, 0, viewMap);
    }
    // Worked out for kept and new records alike, so it is not the same thing as fresh. With
    // factorSet 0 the flag is 1, and the load may then compute a mapping of its own and fit the
    // page; otherwise the page's mapping stands.
    s.mapFactorFree = s.importMap.factorSet == 0 ? 1 : 0;
    return fresh;
}

// The start of every load: the error log emptied, the driver state cleared, the layer marked,
// the file's name, the work buffer and the two drawing records (false when one is missing).
bool beginLoad(AcdDriverState& s, OBJ_Object* layer, const FLR_FileSpec* spec, char* name, size_t size) {
    // The state is reset before the three allocations because their pointers are stored in it. On
    // false some of them may already exist, so the caller must still run endLoad.
    EFL_InitializeErrorLog();
    acd_ResetDriverState(&s);
    if (layer) ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, 8);
    fileNameOf(spec, name, size);
    s.workBuffer = static_cast<uint8_t*>(acd_Alloc(655360, 1));
    s.fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
    s.headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
    return s.workBuffer && s.fileInfo && s.headerVars;
}

// The end of every load: the per-load lists and records freed, the error log written.
void endLoad(AcdDriverState& s, const char* name) {
    // Runs after a failed beginLoad too, when some of the pointers may be null. They are cleared
    // after the release because the state outlives the load.
    acd_FreeXrecordData();
    acd_FreePenColours();
    acd_Free(s.workBuffer);
    acd_Free(s.fileInfo);
    acd_Free(s.headerVars);
    s.workBuffer = nullptr;
    s.fileInfo = nullptr;
    s.headerVars = nullptr;
    // The layer may go once the load returns; a reader called outside a load must not reach it.
    s.targetLayer = nullptr;
    EFL_TerminateErrorLog(name);
}

// Runs one complete load. A null layer is tolerated by testing it before each use, and a failure
// in beginLoad skips straight to endLoad. Steps after the read that change the page or layer
// mapping depend on ok, while reports and release happen for failed reads as well.
int32_t load(OBJ_Object* layer, const FLR_FileSpec* spec, OBJ_Object* file, Reader kind, int32_t format) {
    const bool r12Family = kind == Reader::R12 || kind == Reader::DXF;
    // Step 1: what the layer and its page hold.
    OBJ_Object* page = layer ? OBJ_GetParentTrace(layer, __FILE__, __LINE__) : nullptr;
    auto* pageMap = page ? reinterpret_cast<const EflImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS)) : nullptr;
    auto* viewMap = layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP)) : nullptr;
    auto* view = layer ? reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0)) : nullptr;

    // Steps 2 and 3.
    AcdDriverState& s = acd::State();
    // Sized like s.fileName, so the later copy into the state cannot shorten it. The local copy
    // also serves endLoad when beginLoad has failed.
    char name[sizeof s.fileName];
    int32_t result = 0;
    if (!beginLoad(s, layer, spec, name, sizeof name)) {
        result = ACD_ERR_NO_MEMORY;
    } else {
        // Steps 4 to 11.
        s.targetLayer = layer;
        s.xrefSeen = 0;
        s.insertExtentsSet = 0;
        // Finds the page through s.targetLayer, so it has to follow that assignment.
        acd_ReadClippingRectangle();
        const bool fresh = takePageMapping(s, layer, pageMap, viewMap);
        // -1 (a trailer that cannot be reached) counts as an overlay for the page mapping.
        s.overlayPending = acd_FindRasterOverlay();
        snprintf(s.fileName, sizeof s.fileName, "%s", name);
        // 101 lies outside 0 to 100 and so equals no real percentage.
        s.lastPercent = 101;
        char base[260] = {};
        if (auto* source = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE)) : nullptr)
            FLR_GetBaseFilename(source, base);
        s.progressBox = SEL_UPDATE_Start(ACD_MSG_PROGRESS, base, 0, 1, 0);
        // The level hangs on the box, so without a box there is none. Both are tested again before
        // they are ended.
        s.progressLevel = s.progressBox ? SEL_UPDATE_StartLevel(s.progressBox, 100, 1) : nullptr;
        // R12 and DXF loads need a colour map with room for 256 entries. A smaller one is removed
        // and the property is read again; a new map is made if nothing comes back.
        if (r12Family && layer) {
            auto* palette = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
            if (palette && palette->capacity < 256) {
                ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, 0);
                palette = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
            }
            // The layer takes the new map over.
            if (!palette)
                if (SEL_CLOR* made = SEL_CLOR_Alloc(256)) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(made));
        }
        EEL_EDTDESC* d = acd::EditData();
        s.targetList = d ? d->root : nullptr;
        // The R13, R2000 and R2004 readers share family 5 here, whereas acisLoad passes a family
        // per reader.
        if (!r12Family) s.readerFamily = 5;

        // Step 12.
        int32_t formatId = format;
        // Zero and above is success, below zero failure. formatId starts as the entry's own format
        // and may come back changed.
        const int32_t read = guardedRead(kind, file, &formatId);
        const bool ok = read >= 0;

        // Steps 13 to 16.
        CFG_FileSettings* f = fileSettings();
        // A page that keeps an earlier load's mapping keeps its extents too.
        if (ok && s.mapFactorFree) acd_ApplyInsertExtents(&s.importMap);
        // Comes after the insert extents have widened the map, so the fit sees the enlarged box.
        // Missing settings count as auto-scale on; with settings present, the value must be
        // exactly 1.
        if (ok && s.mapFactorFree && (!f || f->dxfInputAutoScale == 1)) acd_FitDrawingToPage(layer, &s.importMap, view);
        writeReports(s);
        if (ok) {
            // Written after the fit because both attributes are taken from the import map, which
            // the fit may have changed.
            acd_WriteOriginalExtents(&s.importMap);
            acd_WriteApiExtents();
        }
        // When paper and model space were drawn into different groups, the model group takes over
        // the paper group's box. This needs both contexts, so it stands before acd_ReleaseDrawing.
        if (s.paperContext && s.modelContext && s.paperContext->targetList != s.modelContext->targetList &&
            s.paperContext->targetList && s.modelContext->targetList)
            s.modelContext->targetList->u.group.mer = s.paperContext->targetList->u.group.mer;
        // Also reached after a failed read. The fit, the extents and the box copy above use the
        // contexts, so they must stay ahead of it.
        acd_ReleaseDrawing();
        // The level ends before the box it was started on.
        if (s.progressLevel) SEL_UPDATE_End(s.progressLevel);
        if (s.progressBox) SEL_UPDATE_End(s.progressBox);
        s.progressLevel = nullptr;
        s.progressBox = nullptr;
        if (ok) {
            // The mapping is stored only when the page had no usable one and the read succeeded,
            // so a failed load leaves the page without a half-made record.
            if (fresh && page)
                if (auto* copy = static_cast<EflImportInfo*>(acd_Alloc(1, sizeof(EflImportInfo)))) {
                    *copy = s.importMap;
                    // Unlike the palette above, this block stays owned here and is freed right
                    // after the call.
                    ISL_SetProperty(page, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(copy));
                    acd_Free(copy);
                }
            // R12 and DXF report fixed ids. For the other readers the id is the one left in
            // formatId by the read.
            const int32_t id = kind == Reader::DXF ? ACD_FMT_DXF : (kind == Reader::R12 ? ACD_FMT_R12 : formatId);
            if (d) d->formatId = uint32_t(id);
            if (layer) {
                ISL_SetProperty(layer, DOC_PROP_FORMAT, id);
                // A DXF load records a different id for saving than for the format it was read
                // from; other loads use the same id twice.
                ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, kind == Reader::DXF ? ACD_FMT_DXF_TARGET : id);
                MPL_Rect extent{};
                if (view && EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
            }
            result = 0;
        } else {
            // Reader errors are narrowed to two: a DXF read keeps its bad-file code, and other
            // failures become ACD_ERR_READ.
            result = kind == Reader::DXF && read == ACD_ERR_BAD_FILE ? ACD_ERR_BAD_FILE : ACD_ERR_READ;
        }
    }
    // Steps 17 to 19 (an R12 or DXF load made no extended-record list).
    endLoad(s, name);
    return result;
}

// A load that only probes for solids (mode 0) or reads them into the 3D model.
int32_t acisLoad(OBJ_Object* layer, const FLR_FileSpec* spec, OBJ_Object* file, Reader kind, int32_t family,
                 int32_t mode, int32_t* found) {
    OBJ_Object* page = layer ? OBJ_GetParentTrace(layer, __FILE__, __LINE__) : nullptr;
    auto* pageMap = page ? reinterpret_cast<const EflImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS)) : nullptr;
    auto* viewMap = layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP)) : nullptr;
    AcdDriverState& s = acd::State();
    char name[sizeof s.fileName];
    // Stands as the answer when beginLoad fails; otherwise the reader's own result replaces it,
    // without the narrowing that load does.
    int32_t result = ACD_ERR_NO_MEMORY;
    if (beginLoad(s, layer, spec, name, sizeof name)) {
        s.targetLayer = layer;
        acd_ReadClippingRectangle();
        if (layer) {
            // The returned flag is dropped, so a mapping made here serves this read and is not
            // stored on the page.
            takePageMapping(s, layer, pageMap, viewMap);
            EEL_EDTDESC* d = acd::EditData();
            s.targetList = d ? d->root : nullptr;
        }
        s.overlayPending = acd_FindRasterOverlay();
        snprintf(s.fileName, sizeof s.fileName, "%s", name);
        s.lastPercent = 101;
        s.readerFamily = family;
        // A mode of 0 becomes read mode 1, and other values become 2.
        s.readMode = mode == 0 ? 1 : 2;
        int32_t formatId = 0;
        result = guardedRead(kind, file, &formatId);
        // Depends on acisFound alone, not on the result or the mode. It must run before endLoad,
        // which clears the target layer used below.
        if (s.acisFound == 1) {
            // The final request: no file, the bodies sent so far go to the model.
            uint8_t request[ACD_SAT_REQUEST] = {};
            request[ACD_SAT_ADD] = 1;
            SAT_ReadFile(s.targetLayer, ACD_SAT_FORMAT_ID, 1, request);
        }
        acd_ReleaseDrawing();
    }
    endLoad(s, name);
    // acisFound is reported whatever the result was, and the caller may pass null if it does not
    // need it.
    if (found) *found = s.acisFound;
    return result;
}

} // namespace

namespace {

// The root's box as the model view drew it, in drawing units: its corners taken back through
// the view's plane part. Only a plan view of model space drew the root that way.
bool drawnExtents(double* out) {
    // Needs the contexts and header variables of the running load, so it works only before they
    // are released. A false result leaves the caller with the extents the fit produced.
    const AcdDriverState& s = acd::State();
    EEL_EDTDESC* d = acd::EditData();
    EEL_OBJECT* root = d ? d->root : nullptr;
    if (!root || !root->u.group.first || root->u.group.mer.x1 == EEL_MER_EMPTY || !s.modelContext) return false;
    // With a paper context present, tile mode 0 or missing header variables mean the root may hold
    // paper space, which this transform did not draw.
    if (!s.modelContext->planView || (s.paperContext && (!s.headerVars || s.headerVars->tileMode == 0))) return false;
    const double(*m)[4] = s.modelContext->transform.m;
    // Determinant of the transform's 2x2 plane part. Written as a negated comparison, the test
    // below turns away NaN as well as a value too close to zero to divide by.
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    if (!(fabs(det) > 1e-300) || !isfinite(det)) return false;
    const EEL_MER& mer = root->u.group.mer;
    const double xs[2] = {double(mer.x1), double(mer.x2)}, ys[2] = {double(mer.y1), double(mer.y2)};
    // Order is xmin, ymin, xmax, ymax, started inside out so that the first corner sets both ends.
    out[0] = out[1] = HUGE_VAL, out[2] = out[3] = -HUGE_VAL;
    // A rotated or mirrored view can turn a different corner into the smallest one, so the four
    // corners are taken back separately.
    for (double X : xs)
        for (double Y : ys) {
            // Undoes the 4096 units per step, the downward y axis and the translation. With an
            // identity matrix, X = 8192 and Y = -4096 give a = 2 and b = 1, hence the point (2,
            // 1).
            const double a = X / 4096.0 - m[0][3], b = -Y / 4096.0 - m[1][3];
            const double x = (a * m[1][1] - b * m[0][1]) / det, y = (b * m[0][0] - a * m[1][0]) / det;
            out[0] = fmin(out[0], x), out[1] = fmin(out[1], y);
            out[2] = fmax(out[2], x), out[3] = fmax(out[3], y);
        }
    return isfinite(out[0]) && isfinite(out[1]) && isfinite(out[2]) && isfinite(out[3]);
}

// Mode 2 first moves the drawing so that its box starts at zero, then both modes go through the
// same scale fit. An empty root skips the move.
int32_t fitToPage(OBJ_Object* layer, EflImportInfo* map, OBJ_Object* view, int32_t mode) {
    if (mode == 2) {
        EEL_EDTDESC* d = acd::EditData();
        EEL_OBJECT* root = d ? d->root : nullptr;
        if (root && root->u.group.first && root->u.group.mer.x1 != EEL_MER_EMPTY) {
            const int32_t xmin = root->u.group.mer.x1, ymin = root->u.group.mer.y1;
            // The offsets follow the move in whole steps of 4096: xmin = 8192 lowers xOffset by 2
            // while the elements move by -8192. The y offset changes with the opposite sign.
            map->xOffset -= xmin >> 12;
            map->yOffset += ymin >> 12;
            if (map->xScale != 0) map->readerBlock[0] -= xmin / (4096.0 * map->xScale);
            if (map->xScale != 0) map->readerBlock[2] -= xmin / (4096.0 * map->xScale);
            if (map->yScale != 0) map->readerBlock[1] -= ymin / (4096.0 * map->yScale);
            if (map->yScale != 0) map->readerBlock[3] -= ymin / (4096.0 * map->yScale);
            // A drawing reaching the edge of the coordinate range moves as far as it can.
            const int32_t dx = xmin == INT32_MIN ? INT32_MAX : -xmin, dy = ymin == INT32_MIN ? INT32_MAX : -ymin;
            // Moves the root's direct members, each by the same distance.
            for (EEL_OBJECT* e = root->u.group.first; e; e = e->next) EEL_MoveObject(view, e, dx, dy);
        }
    }
    return EFL_ForceScaleFit(layer, map, view);
}

} // namespace

extern "C" int32_t acd_FitDrawingToPage(OBJ_Object* layer, EflImportInfo* map, OBJ_Object* view) {
    CFG_FileSettings* f = fileSettings();
    // Missing settings or a value outside 0 to 2 act as mode 2. Mode 0 returns before the map is
    // touched.
    int32_t mode = f ? f->dxfAutoScaleMode : 2;
    if (mode < 0 || mode > 2) mode = 2;
    if (mode == 0) return 0;
    // The fit may measure the drawn elements back into drawing units, as if no view had moved
    // them; the view that drew them measures them instead, so a view looking elsewhere keeps
    // the drawing's own extents.
    double drawn[4] = {0, 0, 0, 0};
    // Must precede fitToPage: mode 2 moves the elements, after which the root's box no longer
    // matches the view transform used to measure it.
    const bool measured = drawnExtents(drawn);
    const double before[4] = {map->xMin, map->yMin, map->xMax, map->yMax};
    const int32_t fitted = fitToPage(layer, map, view, mode);
    // The measured box replaces the map's extents only if the fit changed at least one of them.
    // Extents the fit left alone are kept exactly as they were.
    if (measured && (map->xMin != before[0] || map->yMin != before[1] || map->xMax != before[2] ||
                     map->yMax != before[3]))
        map->xMin = drawn[0], map->yMin = drawn[1], map->xMax = drawn[2], map->yMax = drawn[3];
    return fitted;
}

ACD_EXPORT int32_t iACD_ReadDWGFile(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file) {
    return load(layer, spec, file, Reader::R12, ACD_FMT_R12);
}

ACD_EXPORT int32_t iACD_ReadDXFFile(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file) {
    return load(layer, spec, file, Reader::DXF, ACD_FMT_DXF);
}

ACD_EXPORT int32_t iACD_ReadDWG13File(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file) {
    return load(layer, spec, file, Reader::R13, ACD_FMT_R13);
}

ACD_EXPORT int32_t iACD_ReadDWG15File(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file) {
    return load(layer, spec, file, Reader::R2000, ACD_FMT_R2000);
}

ACD_EXPORT int32_t iACD_ReadDWG2004File(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file) {
    return load(layer, spec, file, Reader::R2004, ACD_FMT_R2004);
}

// Same reader as the plain R13 entry, but through acisLoad: no palette, page fit, reports or
// format properties. Mode 0 probes, and found receives the state's acisFound.
ACD_EXPORT int32_t iACD_ReadDWG13File_ForACIS(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file, int32_t mode,
                                              int32_t* found) {
    return acisLoad(layer, spec, file, Reader::R13, 5, mode, found);
}

ACD_EXPORT int32_t iACD_ReadDWG15File_ForACIS(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file, int32_t mode,
                                              int32_t* found) {
    return acisLoad(layer, spec, file, Reader::R2000, 7, mode, found);
}

ACD_EXPORT int32_t iACD_ReadDWG2004File_ForACIS(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file,
                                                int32_t mode, int32_t* found) {
    return acisLoad(layer, spec, file, Reader::R2004, 8, mode, found);
}

// Runs outside a load, with no begin or end step, so the target layer is cleared first to keep the
// reader from working on one.
ACD_EXPORT int32_t iACD_ReadDWG15LayoutNames(OBJ_Object* file, int32_t* count, char*** names, int32_t* saved) {
    acd::State().targetLayer = nullptr;
    return acd::DwgReaders().dwg15_ReadLayoutNames(file, count, names, saved);
}

ACD_EXPORT int32_t iACD_ReadDWG2004LayoutNames(OBJ_Object* file, int32_t* count, char*** names, int32_t* saved) {
    acd::State().targetLayer = nullptr;
    return acd::DwgReaders().dwg2004_ReadLayoutNames(file, count, names, saved);
}

// R13 and R14 share one reader function. Formats without a case, including R2000 and R2004, answer
// 0 without the file being read.
ACD_EXPORT int32_t iACD_GetDWGTileMode(OBJ_Object* file, int32_t format) {
    acd::State().targetLayer = nullptr;
    switch (uint32_t(format)) {
    case ACD_FMT_R12: return acd::DwgReaders().dwg12_GetTileMode(file);
    case ACD_FMT_R13:
    case ACD_FMT_R14: return acd::DwgReaders().dwg13_GetTileMode(file);
    default: return 0;
    }
}
