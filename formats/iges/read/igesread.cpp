// The IGES read entry: the page count, the two passes over the directory, the load
// information and the line-font dash records.
#include "igesread.h"

#include "drawctx.h"
#include "drawlib.h"
#include "getlib.h"
#include "igs3d.h"
#include "instrec.h"
#include "utillib.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/en3d.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// Turns an IGES file into the elements of one layer. iIGES_DrawingCount tells the caller how many
// pages there are, and iIGES_ReadFile then binds the layer and the point buffers to the shared
// context and runs Pass twice. The first pass measures the extents and finds out whether the model
// has depth; the dash records, the load information and, for depth, the 3D interface are prepared
// before the second pass draws. The context, the section reader and the directory are shared
// state, so reads must not overlap and each one has to clear them at its end.
constexpr int32_t kFormatIges = 0x24080000;
constexpr int32_t kFormatEdit = 0x08050000;
constexpr int32_t kNotIges = -6401;
constexpr int32_t kNoVectorData = -6402;
constexpr int32_t kNoMemory = -6403;
constexpr MSGID kMsgNoDestination = 33969;
constexpr MSGID kMsgPassFault = 2708;
constexpr uint16_t kMsgProgress = 301;

// iIGES_DrawingCount sets it and igs_RunPasses reads it, so a read follows the last count taken. A
// value of 1 means the page number chooses one of eight preset views.
int32_t g_presetMode = 0;

// The message number serves twice: its text names the dash record, and the number itself finds a
// record whose name does not match. Only the first count lengths are used.
struct DashTemplate {
    int32_t message, count;
    double lengths[6];
};
const DashTemplate kDashes[IGS_LINE_FONTS] = {
    {1077, 0, {}},
    {983, 2, {1.85, -3.7}},
    {1030, 2, {0.43, -0.43}},
    {984, 4, {2.84, -0.43, 0.43, -0.43}},
    {985, 6, {2.47, -0.43, 0.43, -0.43, 0.43, -0.43}},
    {1060, 2, {2.47, -2.47}},
    {968, 4, {2.84, -0.43, 0.85, -0.43}},
    {969, 6, {2.47, -0.43, 0.43, -0.43, 0.43, -0.43}},
    {1070, 6, {2.84, -0.43, 0.14, -0.43, 0.14, -0.43}},
};

// Returns 0 at the end of the file or on a failed seek, which is what ends the scanning loops of
// iIGES_DrawingCount.
int32_t ByteAt(OBJ_Object* h, int64_t pos, int32_t* out) {
    // The seek takes a 64-bit position as two halves, the high one by address.
    int32_t high = int32_t(pos >> 32);
    if (FLR_Seek(h, int32_t(pos & 0xFFFFFFFF), &high, FLR_SEEK_SET) < 0) return 0;
    unsigned char b = 0;
    if (FLR_Read(h, &b, 1) != 1) return 0;
    *out = b;
    return 1;
}

// Returns the number of bytes read and adds no terminator; the caller supplies a zeroed buffer
// with a spare byte.
int32_t ReadAt(OBJ_Object* h, int64_t pos, char* out, int32_t n) {
    int32_t high = int32_t(pos >> 32);
    if (FLR_Seek(h, int32_t(pos & 0xFFFFFFFF), &high, FLR_SEEK_SET) < 0) return 0;
    return FLR_Read(h, out, n);
}

// Centimetres per file unit, by the units flag (and by the units name for flag 3).
double UnitFactor(int32_t flag, const char* name) {
    // Only flag 3 goes on to the name. An unknown flag, like an unknown or empty name, counts as
    // one centimetre a unit.
    switch (flag) {
    case 0: case 1: return 2.54;
    case 2: return 0.1;
    case 4: return 30.48;
    case 5: return 160934.4;
    case 6: return 100.0;
    case 7: return 100000.0;
    case 8: return 0.00254;
    case 9: return 0.0001;
    case 10: return 1.0;
    case 11: return 2.54e-06;
    case 3: break;
    default: return 1.0;
    }
    // The name matches in either case. The cast to unsigned char is needed because toupper is
    // undefined for negative values.
    auto at = [&](int i) { return name ? char(std::toupper(static_cast<unsigned char>(name[i]))) : '\0'; };
    if (!name || !name[0]) return 1.0;
    switch (at(0)) {
    case 'C': return 1.0;
    case 'F': return 30.48;
    case 'K': return 100000.0;
    // A lone M is the metre and MM the millimetre. MI is the mile, but with a further letter, as
    // in MIL, it is a thousandth of an inch.
    case 'M':
        if (!name[1]) return 100.0;
        if (at(1) == 'M') return 0.1;
        if (at(1) == 'I') return name[2] ? 0.00254 : 160934.4;
        return 1.0;
    case 'U': return at(1) == 'I' ? 2.54e-06 : 0.0001;
    default: return 1.0;
    }
}

// Finds a record by name, then by string number, and makes one only when both fail. Its id goes
// into LineFonts, which ties each font slot to a record of the layer's table.
void MakeDashRecords(IgsContext& c) {
    EEL_EDTDESC* d = c.Edit;
    for (int32_t slot = 0; slot < IGS_LINE_FONTS; slot++) {
        const DashTemplate& t = kDashes[slot];
        char text[64] = {};
        MSG_LoadStringEx(0, MSGID(t.message), text, sizeof text);
        char name[21] = {};
        std::snprintf(name, sizeof name, "%s", text);
        auto* table = d ? static_cast<CFG_DashRecord*>(d->dashTable) : nullptr;
        // Without its text every font would answer to the same placeholder name, and each
        // template would overwrite the pattern of the record the first one made.
        const bool named = text[0] && std::strcmp(text, "[string not available]") != 0;
        CFG_DashRecord* rec = named ? EGF_GetDashRecordByName(table, name) : nullptr;
        if (!rec) rec = EGF_GetDashRecordByStringID(table, t.message);
        if (!rec) {
            rec = EGF_CreateDashRecord();
            if (!rec) return;
            std::snprintf(rec->name, sizeof rec->name, "%s", name);
            rec->stringId = t.message;
            // Without an edit description there is no table to own the new record, so it is
            // destroyed at once.
            if (!d) {
                EGF_DestroyDashTable(rec);
                continue;
            }
            if (table) {
                EGF_AppendDashRecord(table, rec);
            } else {
                // The first record becomes the head of the table and is given id 1 here.
                d->dashTable = rec;
                rec->id = 1;
            }
        }
        // This runs for records that were found as well as for new ones, so an existing pattern of
        // that name takes the template's lengths.
        rec->unit = 2;
        rec->count = uint8_t(t.count);
        for (int32_t i = 0; i < t.count; i++) rec->lengths[i] = t.lengths[i];
        c.LineFonts[slot] = rec->id;
    }
}

struct Progress {
    SEL_UPDATE_Box* box = nullptr;
    SEL_UPDATE_Level* level = nullptr;
    int32_t step = 0;
    // The step only grows and stops at 100, so a smaller target does nothing. Going from 10 to 13
    // makes three hits.
    void Advance(int32_t to) {
        for (; step < to && step < 100; step++)
            if (level) SEL_UPDATE_Hit(level);
    }
    ~Progress() {
        // The level ends before the box that holds it. SEL_UPDATE_BUSY is a marker and not a box,
        // so it must not be ended.
        if (level) SEL_UPDATE_End(level);
        if (box && box != SEL_UPDATE_BUSY) SEL_UPDATE_End(box);
    }
};

// After the measuring pass: the load information for a read that was given none.
void SetLoadInformation(IgsContext& c, const CFG_FileSettings* settings, double minX, double minY, double maxX,
                        double maxY, bool given) {
    if (given) return;
    auto* rec = static_cast<EflImportInfo*>(EFL_CreateInfo(c.Layer, kFormatIges));
    if (!rec) return;
    // A flat drawing gets its own resolution, set before the map and the factor are worked out
    // from the record.
    if (c.Flat) rec->xResolution = rec->yResolution = 1200;
    rec->xMin = minX, rec->yMin = minY, rec->xMax = maxX, rec->yMax = maxY;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, c.Layer, DOC_VIEW_MAP));
    if (map) MPL_SetElemMap(rec->xResolution, rec->yResolution, map->rotation, 0, map);
    EFL_SetMapFactor(c.Layer, rec, kFormatIges);
    c.Info = rec;
    // With automatic scaling, or without settings, the scale stays as the map factor left it and
    // the file's units are not consulted.
    if (!settings || settings->igsInputAutoScale) return;
    double f = UnitFactor(utl_Global().UnitsFlag, utl_Global().UnitsName);
    switch (settings->igsInputUnits) {
    // The factor becomes inches a unit and is also divided by the source resolution. A millimetre
    // file has f = 0.1, which becomes 0.03937. A missing or zero resolution counts as 1 to avoid
    // dividing by zero.
    case 0: {
        f *= 0.39370078740157477;
        const double xr = map && map->sourceXRes > 0 ? map->sourceXRes : 1, yr = map && map->sourceYRes > 0 ? map->sourceYRes : 1;
        rec->xScale = rec->xScale / xr * f;
        rec->yScale = rec->yScale / yr * f;
        break;
    }
    case 1:
        f *= 0.39370078740157477;
        rec->xScale *= f;
        rec->yScale *= f;
        break;
    case 2:
        rec->xScale *= f;
        rec->yScale *= f;
        break;
    default: break;
    }
}

// One pass over the directory.
void Pass(IgsContext& c, int32_t pass, int32_t last, Progress& progress, const CFG_FileSettings* settings,
          bool given) {
    c.Pass = pass;
    c.MinX = c.MinY = 999;
    c.MaxX = c.MaxY = -999;
    const IgesGlobal& g = utl_Global();
    // A file that gives no gradations gets 1, so the divisor is never zero.
    c.WeightDivisor = g.LineWeightGradations > 0 ? g.LineWeightGradations : 1;
    c.HatchScale = g.UnitsFlag == 2 ? 0.03937 : 1.0;
    c.Model3D = 0;
    mtx_Identity(c.Current);
    mtx_Identity(c.View);
    // Drawings are gathered in directory order, so page index 2 means the third one.
    std::vector<int32_t> drawings;
    for (const IgesDirBlock* b = gtl_Head(); b; b = b->Next)
        for (const IgesEntity* e : b->Entries)
            if (e && e->Type == 404) drawings.push_back(e->Sequence);
    bool drawAll = true;
    if (!drawings.empty()) {
        const size_t index = c.PageIndex >= 0 ? size_t(c.PageIndex) : 0;
        IgesEntity d{};
        gtl_FetchEntry(index < drawings.size() ? drawings[index] : -1, &d);
        // A page whose entry is neither a drawing nor a view draws nothing at all, rather than
        // falling back to the whole model.
        if (d.Type != 404 && d.Type != 410) drawAll = false;
        else drw_BuildViewInstances(d.Sequence);
    }
    // This is set only after the view instances are built, and cleared again once the entities are
    // drawn. In the first pass Flat starts at 1, so it stays off there.
    if (!c.Flat) c.Model3D = 1;
    // The product with 100 could overflow 32 bits for a large directory. With n = 200, entry 101
    // of the second pass gives (200 + 101) * 100 / 400 = 75.
    const int64_t n = last;
    // A directory entry takes two lines, so entries are known by odd sequence numbers.
    for (int32_t seq = 1; drawAll && seq <= last; seq += 2) {
        progress.Advance(int32_t(((int64_t(pass) - 1) * n + seq) * 100 / (2 * n)));
        IgesEntity e{};
        gtl_FetchEntry(seq, &e);
        if (e.ParamPointer <= 0) continue;
        // Entities that depend on another are drawn by the one that refers to them, and drawing
        // them here too would double them. Definitions are left out for the same reason, except a
        // 308 at level 0.
        const bool independent = (e.Subordinate == 0 || e.Subordinate == 2) && e.Type != 308 && e.Type != 320 &&
                                 e.Type != 404;
        if (!independent && !(e.Type == 308 && e.Level == 0)) continue;
        drw_ReadEntity(seq, &e);
        drw_DrawEntity(&e);
    }
    c.Model3D = 0;
    drw_MoveTo(0, DBL_MIN, DBL_MIN, DBL_MIN);
    if (pass == 1) {
        double x0 = c.MinX, y0 = c.MinY, z0 = 0, x1 = c.MaxX, y1 = c.MaxY, z1 = 0;
        // A preset view turned every point as it was drawn and stays current to the end:
        // turning the extents by it again would place them away from the drawing.
        if (!c.PresetChosen) {
            drw_TransformPoint(&x0, &y0, &z0);
            drw_TransformPoint(&x1, &y1, &z1);
        }
        SetLoadInformation(c, settings, x0, y0, x1, y1, given);
    }
    drw_FreeViewInstances();
    // Each pass ends its half of the bar here, even when it drew nothing.
    progress.Advance(pass * 50);
}

// Opens the medium 3D interface and readies its scene: an object made the current group,
// the default part colour current and the two lights. False when no interface came back.
bool OpenScene(IgsContext& c) {
    void* medium = nullptr;
    EEL3D_GetView(c.Layer, 7, &medium, nullptr);
    auto* t = static_cast<E3D_Medium*>(medium);
    if (!t) return false;
    // It is stored before anything else is called, so that igs_RunPasses gives the interface back
    // even if a later step throws.
    c.Medium = t;
    // The interface's entries are each tested before use; one that is absent skips its step
    // without failing the scene.
    if (t->makeObject && t->setGroup)
        if (E3D_Object* object = t->makeObject(t, nullptr)) t->setGroup(t, object);
    const auto* view = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    // Mid grey stands in when there are no view settings. The top byte of the colour is filled in
    // when it is passed on.
    const uint32_t part = view ? view->defaultPartColor3D : 0x808080;
    if (t->colour && t->setCurrent)
        if (E3D_AttrValue* v = t->colour(t, int32_t(0xFF000000u | part))) t->setCurrent(t, v);
    // The first light adds no ambient part; the second supplies a weak grey one, so faces turned
    // away from the first are not black.
    E3D_Light lights[2] = {};
    lights[0].kind = 0;
    const float source[4][4] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {-0.25f, 0.25f, 0.75f, 0}};
    std::memcpy(lights[0].ambient, source[0], sizeof source[0]);
    std::memcpy(lights[0].diffuse, source[1], sizeof source[1]);
    std::memcpy(lights[0].specular, source[2], sizeof source[2]);
    std::memcpy(lights[0].position, source[3], sizeof source[3]);
    lights[1].kind = 1;
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    std::memcpy(lights[1].ambient, ambient, sizeof ambient);
    if (t->lights) t->lights(t, lights, 2);
    return true;
}

}  // namespace

// Both passes over an open file into the context's root group: 0, or the read's status.
// The layer's properties are the caller's to set.
int32_t igs_RunPasses(OBJ_Object* storage, const CFG_FileSettings* settings, bool given, int32_t* lastOut) {
    IgsContext& c = igs_Context();
    Progress progress;
    char base[FLR_NAME_SIZE + 2] = {};
    auto* source = c.Layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(c.Layer, DOC_PROP_SOURCE)) : nullptr;
    // The progress box shows the name of the layer's source when it has one, otherwise that of the
    // file being read.
    FLR_GetBaseFilename(source ? source : storage, base);
    progress.box = SEL_UPDATE_Start(kMsgProgress, base, 0, 1, 0);
    if (progress.box && progress.box != SEL_UPDATE_BUSY) progress.level = SEL_UPDATE_StartLevel(progress.box, 100, 1);
    // The result is also the directory's last sequence number. It is handed out before the checks
    // because the caller needs it to free the directory on failure as well.
    const int32_t last = utl_ReadSections(storage);
    *lastOut = last;
    if (last < 0) {
        utl_EndRead();
        return kNotIges;
    }
    if (gtl_BuildDirectory(last) != 0) {
        utl_EndRead();
        return kNoMemory;
    }
    c.PresetChosen = g_presetMode;
    c.Preset = c.PageIndex & 7;
    int32_t status = 0;
    try {
        // Flat starts at 1 and a converter that meets depth clears it during the first pass, so it
        // can be trusted as an answer only after that pass.
        c.Flat = 1;
        Pass(c, 1, last, progress, settings, given);
        // The drawing state left by the first pass is put back, so the second starts as if nothing
        // had been drawn.
        c.FirstMove = 1;
        c.Colour = 0x808080;
        c.Dash = 0;
        MakeDashRecords(c);
        if (c.Flat) {
            c.Model3D = 0;
            if (c.Layer) {
                ISL_SetProperty(c.Layer, DOC_PROP_3DMODEL, 0);
                ISL_SetProperty(c.Layer, DOC_PROP_LAYER_KIND, 3);
            }
        } else if (!OpenScene(c)) {
            // Depth goes to the medium 3D interface of the 3D library; without one the read
            // cannot show the model.
            status = -1;
        }
        if (status == 0) {
            // The first pass may have failed to make load information; the second then draws at a
            // scale of 1.
            if (!c.Info) c.Info = &c.Fallback, c.Fallback.xScale = c.Fallback.yScale = 1.0;
            Pass(c, 2, last, progress, settings, given);
        }
    } catch (const std::exception&) {
        MSG_DispError_Named(-1, 0, kMsgPassFault, 0, 0, __FILE__, __LINE__);
        status = -1;
    }
    // The interface is given back on every path, a faulted pass's too.
    if (c.Medium) {
        // This must come while the interface is still held; the next call gives it back.
        igs_SendStroke3D();
        EEL3D_GetView(c.Layer, 8, VXLPARAM(c.Medium), VXLPARAM(0));
        c.Medium = nullptr;
    }
    return status;
}

namespace {

int32_t ReadFile(OBJ_Object* layer, void** slot, OBJ_Object* storage) {
    igs_ResetContext();
    IgsContext& c = igs_Context();
    // A filled slot means the caller owns the load information and keeps it. Otherwise the record
    // is made during the first pass and is either handed over or freed below.
    const bool given = slot && *slot;
    c.Info = given ? static_cast<EflImportInfo*>(*slot) : nullptr;
    c.Layer = layer;
    c.PageIndex = int16_t(ISL_GetProperty(layer, DOC_PROP_PAGE_INDEX) & 0xFFFF);
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    c.Edit = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!c.Edit || !c.Edit->root) {
        MSG_LogMsg_Named(-1, kMsgNoDestination, 0, 0, __FILE__, __LINE__);
        return kNoVectorData;
    }
    c.Root = c.Edit->root;
    c.Map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    auto* settings = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    std::vector<EEL_POINT> points2D;
    std::vector<double> points3D;
    // The buffers are allocated before the file is read, so running out of memory here leaves no
    // directory to free.
    try {
        points2D.resize(IGS_POINTS_2D);
        points3D.resize(size_t(IGS_POINTS_3D) * 3);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    c.Points2D = points2D.data();
    c.Points3D = reinterpret_cast<double(*)[3]>(points3D.data());
    int32_t last = 0;
    // Many of the passes' allocations only drop what they would have made: any refusal beneath
    // the read makes it fail as a whole rather than hand back a drawing with holes.
    const uint32_t refused = RMM_GetFailureCount();
    int32_t status = igs_RunPasses(storage, settings, given, &last);
    // Comparing with the count taken before the passes catches an allocation failure that a pass
    // passed over in silence.
    if (RMM_GetFailureCount() != refused) status = kNoMemory;
    if (status == 0) {
        // The record passes to the caller, and clearing c.Info keeps the release below from
        // freeing it.
        if (slot && !given && c.Info != &c.Fallback) {
            *slot = c.Info;
            c.Info = nullptr;
        }
        MPL_Rect extent{};
        if (view && EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
        if (!c.Flat) {
            const auto* view3D = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
            // A layer with 3D objects opens in the mode set for this format; one without them
            // follows the general view setting.
            const int32_t mode = EEL_ObjectsPresent(layer) ? (settings ? settings->igsViewMode : 0)
                                                            : (view3D ? view3D->view3DMode : 0);
            OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
            if (page) ISL_SetViewProperty(nullptr, page, DOC_VIEW_3D_MODE, mode);
        }
        c.Edit->formatId = uint32_t(kFormatIges);
        ISL_SetProperty(layer, DOC_PROP_FORMAT, kFormatIges);
        ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, kFormatEdit);
    }
    // Reached with a record still here when the read failed or the caller gave no slot. Fallback
    // is part of the context and must not be freed.
    if (!given && c.Info && c.Info != &c.Fallback) RMM_Free(c.Info);
    gtl_FreeDirectory(last);
    utl_EndRead();
    // The context is reset while the point buffers are still alive, so it never refers to freed
    // memory.
    igs_ResetContext();
    return status;
}

}  // namespace

extern "C" int32_t iIGES_DrawingCount(OBJ_Object* storage) {
    if (!storage) return 1;
    int32_t high = 0;
    // The position is remembered because this count must leave the file where it found it. The
    // cast below stops a low half with its top bit set from spreading its sign into the high half.
    const int32_t start = FLR_Seek(storage, 0, &high, FLR_SEEK_CUR);
    const int64_t base = start < 0 ? 0 : (int64_t(high) << 32 | uint32_t(start));
    int32_t letter = 0;
    int32_t drawings = 0;
    // Column 73 of a fixed 80-column line holds the section letter, so no full parse is needed to
    // count.
    if (ByteAt(storage, base + 72, &letter)) {
        // Measures the line with its ending, up to four end characters: 80 with none, 81 with a
        // line feed, 82 with a carriage return as well. All lines are taken to be alike.
        int32_t length = 80, b = 0;
        while (length < 84 && ByteAt(storage, base + length, &b) && (b == '\r' || b == '\n')) length++;
        int64_t at = base;
        while (ByteAt(storage, at + 72, &letter) && (letter == 'S' || letter == 'G')) at += length;
        char type[9] = {};
        // The type number is in the first eight columns of an entry's first line, and the step
        // passes over its second. With 82-byte lines that is 164 bytes.
        while (ByteAt(storage, at + 72, &letter) && letter == 'D') {
            if (ReadAt(storage, at, type, 8) == 8 && std::atoi(type) == 404) drawings++;
            at += 2 * int64_t(length);
        }
    }
    int32_t back = high;
    FLR_Seek(storage, start < 0 ? 0 : start, &back, FLR_SEEK_SET);
    if (drawings > 0) {
        g_presetMode = 0;
        return drawings;
    }
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // A file without drawings can still be shown as eight pages, one for each preset view.
    g_presetMode = f && f->igsInputMultiplePages ? 1 : 0;
    return g_presetMode ? 8 : 1;
}

extern "C" int32_t iIGES_ReadFile(OBJ_Object* layer, void** slot, OBJ_Object* storage) {
    if (!layer || !storage) return -1;
    // No exception may leave through the C interface. The clean-up repeats that of ReadFile; the
    // last sequence number is local to it and not known here, so 0 is passed.
    try {
        return ReadFile(layer, slot, storage);
    } catch (...) {
        gtl_FreeDirectory(0);
        utl_EndRead();
        igs_ResetContext();
        return -1;
    }
}
