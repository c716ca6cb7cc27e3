// The page resource of a plot file: pages are found by scan passes, each leaving the reader
// state at the start of the next page, and read into edit data when the core asks.
#include "hpgl_dyna.h"

#include "hpgl_groups.h"
#include "hpgl_parse.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

namespace {

int32_t flrRead(void* file, void* buffer, int32_t count) {
    return FLR_Read(static_cast<OBJ_Object*>(file), buffer, count);
}
int32_t flrSeek(void* file, int64_t position) {
    // A negative position is refused here; the split below would turn it into a huge one.
    if (position < 0) return -1;
    // The position goes over in two halves: 0x100000010 becomes high 1 and low 16.
    int32_t high = int32_t(uint64_t(position) >> 32);
    FLR_Seek(static_cast<OBJ_Object*>(file), int32_t(uint32_t(position)), &high, FLR_SEEK_SET);
    return 0;
}
int64_t flrTell(void* file) {
    int32_t high = 0;
    // A seek by zero from the current place reports the position without moving. The low half
    // passes through uint32_t so that its top bit is not sign-extended over the high half.
    const uint32_t low = uint32_t(FLR_Seek(static_cast<OBJ_Object*>(file), 0, &high, FLR_SEEK_CUR));
    return int64_t((uint64_t(uint32_t(high)) << 32) | low);
}
int64_t flrSize(void* file) {
    FLR_StatusRecord st{};
    // A failed query and a size beyond int64_t both give -1, which HpglReaderRun turns into
    // kHpglTooLarge.
    if (FLR_Stat(static_cast<OBJ_Object*>(file), &st) != 0 || st.size > uint64_t(INT64_MAX)) return -1;
    return int64_t(st.size);
}
const HpglInputOps kFlrInput{flrRead, flrSeek, flrTell, flrSize};

void engineLogError(uint32_t id, const char* text) { EFL_LogError(id, text); }
void engineLogMessage(int32_t id, intptr_t argument) { MSG_LogMsgLine(MSGID(id), VXLPARAM(argument), 0); }

const CFG_HpglSettings* hpglSettings() {
    return static_cast<const CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
}

void takeSettings(HpglReaderSettings& out) {
    const CFG_HpglSettings* hp = hpglSettings();
    // Without settings the record keeps what it held before.
    if (!hp) return;
    out.PortX1 = hp->portX1;
    out.PortY1 = hp->portY1;
    out.PortX2 = hp->portX2;
    out.PortY2 = hp->portY2;
    out.InputScale = hp->inputScale;
    out.PageBreakOnEmbeddedIn = hp->pageBreakOnIN;
    out.PenStyle = hp->penStyle;
    out.UseEmbeddedPens = hp->useEmbeddedPens;
    out.PeCorrection = hp->peCorrection;
    for (int i = 0; i < 256; i++) {
        out.Pens[i].Colour = hp->pens[i].colour;
        out.Pens[i].Weight = HpglMeasure{hp->pens[i].width.unit, 0, hp->pens[i].width.value};
    }
}

// What one plot file's resource keeps between calls. It owns a reference to the file, the cached
// edit data and the states, all given up in destroyContext.
struct HpglDynaContext {
    // Bit 0 is the busy bit, which makes HpglDynaCallback refuse every operation.
    uint32_t ContextFlags = 0;
    OBJ_Object* PlotFile = nullptr;
    // The last page nextPage scanned; -1 before the first, so that the first step gives page 0.
    int16_t CurrentPage = -1;
    // Edit data handed out by loadPage, by page index; null where a page is not loaded or was
    // dropped by operation 4.
    std::vector<OBJ_Object*> PageLayers;
    // Entry i is the reader state at the start of page i, so after page 0 is read there are two
    // entries. Null means not reached yet, EndOfPage 1 that there is no such page to read.
    std::vector<HpglPageState*> PageStates;
};

// Each state owns its two palettes, so a state copied byte by byte needs duplicates before both
// copies may come here. The edit data and the file are not released.
void freeState(HpglPageState* s) {
    if (!s) return;
    SEL_CLOR_Free(static_cast<SEL_CLOR*>(s->PenPalette));
    SEL_CLOR_Free(static_cast<SEL_CLOR*>(s->RasterPalette));
    std::free(s);
}

void destroyContext(HpglDynaContext* c) {
    if (c->PlotFile) OBJ_DestroyObjectTrace(c->PlotFile, VX_HERE);
    for (OBJ_Object* o : c->PageLayers)
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    for (HpglPageState* s : c->PageStates) freeState(s);
    delete c;
}

// The base name of a storage object, for timing lines and progress.
std::string baseName(OBJ_Object* storage) {
    char name[260] = {};
    if (storage) FLR_GetBaseFilename(storage, name);
    name[sizeof name - 1] = 0;
    return name;
}

// Page 0's flags by the format table.
uint32_t formatOf(uint32_t flags) {
    // The tests go in order of precedence: flags 12 give 0x38340000 although bit 4 is set too.
    // Flags 1 give 0x18150000, while 3 and 0 both fall through to 0x18160000.
    if (flags & 8) return 0x38340000;
    if (flags & 4) return 0x38330000;
    if ((flags & 1) && !(flags & 2)) return 0x18150000;
    return 0x18160000;
}

}  // namespace

void HpglUseInput(const HpglInputOps* ops, HpglLogSink log) {
    // The choice stays in the module for all later reads. HpglReaderRun puts in the engine's own
    // input where this is null, and its own logs where both sinks are.
    HpglState().Input = ops;
    HpglState().Log = log;
}

// The id of a dash table's first record.
constexpr int32_t kFirstDashId = 1;

void HpglBuildPenDashes(void* editData) {
    HpglPageState& s = HpglState().S;
    // Every pen starts without a record, before the early returns, so PenDash is valid even when
    // no table can be built.
    std::memset(s.PenDash, 255, sizeof s.PenDash);
    const CFG_HpglSettings* hp = hpglSettings();
    EEL_EDTDESC* desc = EEL_GetEdtDesc(static_cast<OBJ_Object*>(editData));
    if (!hp || !desc) return;
    for (int i = 0; i < 256; i++) {
        const CFG_PenEntry& pen = hp->pens[i];
        // The count is held to the size of the pattern array; a pen with no entries keeps 255.
        const int32_t n = std::min<int32_t>(pen.patternCount, int32_t(sizeof pen.pattern / sizeof pen.pattern[0]));
        if (n <= 0) continue;
        CFG_DashRecord* r = EGF_CreateDashRecord();
        if (!r) continue;
        r->count = uint8_t(n);
        r->unit = pen.width.unit;
        // Dashes are drawn, gaps negative.
        for (int32_t k = 0; k < n; k++) r->lengths[k] = (k & 1) ? -double(pen.pattern[k]) : double(pen.pattern[k]);
        // The first record becomes the table itself and gets its id here; later ones are appended
        // to it, and their id is read after that.
        auto* table = static_cast<CFG_DashRecord*>(desc->dashTable);
        if (table) {
            EGF_AppendDashRecord(table, r);
        } else {
            r->id = kFirstDashId;
            desc->dashTable = r;
        }
        // The id is held to 254 at most, so that it cannot be taken for the 255 that means none.
        s.PenDash[i] = uint8_t(std::clamp(r->id, 0, 254));
    }
}

// The read works on the module's single state: the caller's is copied in, parsed on, and copied
// back at the end. An early return or a parser error leaves the caller's copy as it was. Two reads
// cannot overlap, as the second would overwrite the first's state.
int32_t HpglReaderRun(HpglPageState* state) {
    HpglModule& m = HpglState();
    // This must be taken before the copy below, which overwrites the ratio the previous read left
    // in the module.
    const double keptRatio = m.S.OverflowRatio > 0 ? m.S.OverflowRatio : 1.0;
    m.ExtentMer = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    std::memcpy(&m.S, state, sizeof m.S);
    m.R = HpglReadRecord{};
    if (!m.Input) m.Input = &kFlrInput;
    if (!m.Log.error && !m.Log.message) m.Log = {engineLogError, engineLogMessage};
    HpglPageState& s = m.S;
    {
        auto* page = static_cast<OBJ_Object*>(s.TargetPage);
        auto* source = page ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE)) : nullptr;
        HpglStartProgress(baseName(source).c_str());
    }
    // A scan needs edit data as well, which is why HpglReadPage makes some for every read and its
    // scanning callers throw it away.
    if (!s.EditData) {
        HpglEndProgress();
        m.Log.message(kHpglMsgNoDescriptor, 0);
        return kHpglNoEditData;
    }
    const int64_t p = m.Input->tell(s.InFile);
    const int64_t e = m.Input->size(s.InFile);
    // What counts is the rest of the file from the current position: at 100 of 250 bytes the
    // length is 150. A failed tell or size gives -1 and is refused with the oversized files.
    const int64_t length = p >= 0 && e >= p ? e - p : -1;
    if (length < 0 || length > INT32_MAX) {
        HpglEndProgress();
        return kHpglTooLarge;
    }
    {
        // A refusal shows no box, and leaves the caller's mode as it was.
        const int32_t mode = MSG_GetCurMode();
        MSG_ChangeMode(mode & ~0x02);
        const int32_t ok = COM_MemoryCheckBytes(1271, 1262, int32_t(length));
        MSG_ChangeMode(mode);
        if (ok != 0) {
            HpglEndProgress();
            return kHpglTooLarge;
        }
    }
    s.ReadActive = 1;
    takeSettings(m.Settings);
    const CFG_HpglSettings* hp = hpglSettings();
    // A target page makes this a load, which draws with the page's map; without one it is a scan
    // that finds where the page ends.
    if (s.TargetPage) {
        s.LoadingPage = 1;
        // A load goes on with the ratio of the read before it, which is normally the scan of the
        // page.
        s.OverflowRatio = keptRatio;
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, static_cast<OBJ_Object*>(s.TargetPage), DOC_VIEW_MAP));
        s.ElementMap = map;
        const int32_t resolution = hp && hp->resolution > 0 ? hp->resolution : 1016;
        if (map) MPL_SetElemMap(resolution, resolution, 0, 0, map);
        HpglBuildPenDashes(s.EditData);
        // From here on each way out of a load has to close this log again: the exception, the
        // parser error and the normal end.
        EFL_InitializeErrorLog();
    } else {
        s.LoadingPage = 0;
        s.ElementMap = nullptr;
        // A state without content starts again at 1.0; otherwise the earlier ratio carries on.
        if (s.PageHasContent == 0) s.OverflowRatio = 1.0;
        else s.OverflowRatio = keptRatio;
    }
    EEL_EDTDESC* desc = EEL_GetEdtDesc(static_cast<OBJ_Object*>(s.EditData));
    EEL_OBJECT* root = desc ? desc->root : nullptr;
    // The read's extent becomes the root group's when any group was put.
    const auto takeExtent = [&] {
        const MPL_Rect& e = m.ExtentMer;
        if (root && !(e.x1 == EEL_MER_EMPTY && e.x2 == EEL_MER_EMPTY && e.y1 == EEL_MER_EMPTY && e.y2 == EEL_MER_EMPTY))
            root->u.group.mer = e;
    };
    int32_t r;
    try {
        r = HpglParse(root, s.InFile, length, s.ElementMap);
    } catch (...) {
        // An exception ends the page early but counts as a success: the message is shown, and the
        // extent and state reached so far are handed back with 0.
        if (s.LoadingPage) EFL_TerminateErrorLog(nullptr);
        HpglEndProgress();
        MSG_DispError_Named(-1, 0, MSGID(2708), 0, 0, VX_HERE);
        takeExtent();
        std::memcpy(state, &s, sizeof s);
        return 0;
    }
    // Here the state is not copied back, so the caller keeps its starting values and learns of the
    // failure from the code alone.
    if (r != 0) {
        m.Log.message(kHpglMsgErrorCount, 0);
        if (s.LoadingPage) EFL_TerminateErrorLog(nullptr);
        HpglEndProgress();
        return r;
    }
    if (s.LoadingPage) EFL_TerminateErrorLog(nullptr);
    HpglEndProgress();
    takeExtent();
    std::memcpy(state, &s, sizeof s);
    return 0;
}

namespace {

// The page's edit data, or NULL when it cannot be read or does not exist.
OBJ_Object* HpglReadPage(HpglDynaContext* c, int32_t index, OBJ_Object* target) {
    // Page numbers are handed out as int16_t by nextPage, hence the upper limit.
    if (index < 0 || index > INT16_MAX) return nullptr;
    if (size_t(index) >= c->PageStates.size()) c->PageStates.resize(size_t(index) + 1, nullptr);
    // This refers into PageStates, so it must not be used once the push_back at the end may have
    // moved the array.
    HpglPageState*& start = c->PageStates[size_t(index)];
    // A later page is read only from the state its predecessor left; the callers reach it
    // through the pages before it, so that pages come in file order.
    if (index > 0 && (!start || start->EndOfPage == 1)) return nullptr;
    // Only page 0 gets here without a state. It begins zeroed, with two empty palettes, the pen
    // palette then receiving colour 0 as its first entry.
    if (!start) {
        auto* fresh = static_cast<HpglPageState*>(std::calloc(1, sizeof(HpglPageState)));
        if (!fresh) return nullptr;
        auto* pens = SEL_CLOR_Alloc(256);
        auto* raster = SEL_CLOR_Alloc(256);
        if (!pens || !raster) {
            SEL_CLOR_Free(pens);
            SEL_CLOR_Free(raster);
            std::free(fresh);
            return nullptr;
        }
        pens->coloursUsed = raster->coloursUsed = 0;
        SEL_CLOR_AddUniqueColour(pens, SEL_CLOR_EGFtoSEL(0));
        fresh->PenPalette = pens;
        fresh->RasterPalette = raster;
        start = fresh;
    }
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
    if (!data) return nullptr;
    if (EEL_EDTDESC* d = EEL_GetEdtDesc(data)) d->formatId = 0x18150000;
    start->EditData = data;
    start->TargetPage = target;
    // The read runs on a copy, so start keeps describing the beginning of the page and the page
    // can be read again.
    auto* work = static_cast<HpglPageState*>(std::malloc(sizeof(HpglPageState)));
    if (!work) {
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    std::memcpy(work, start, sizeof *work);
    // The working copy has palettes of its own.
    work->PenPalette = SEL_CLOR_Duplicate(static_cast<SEL_CLOR*>(start->PenPalette));
    // With shared palettes, freeing one of the two states would leave the other with freed memory.
    work->RasterPalette = SEL_CLOR_Duplicate(static_cast<SEL_CLOR*>(start->RasterPalette));
    OBJ_Object* file = nullptr;
    const bool opened = FLR_Open(c->PlotFile, FLR_READ | FLR_RANDOM, &file) == 0 && file;
    if (opened) {
        work->InFile = file;
        // A failed read marks the end in the copy. That copy may become the next page's start, so
        // reading stops there, while this page's partial data can still be returned.
        if (HpglReaderRun(work) != 0) work->EndOfPage = 1;
        // The mode and the format flags are only known after the read, yet belong to this page;
        // loadPage looks for page 0's flags in its start state.
        std::memcpy(&start->Mode, &work->Mode, sizeof start->Mode);
        start->FormatFlags = work->FormatFlags;
        FLR_Close(file);
        work->InFile = nullptr;
    }
    // A later page on which nothing was drawn does not count as a page, and its start is marked so
    // that it is not tried again. Page 0 is returned even when blank.
    if (!opened || (index > 0 && work->PageHasContent == 0)) {
        freeState(work);
        start->EndOfPage = 1;
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    // The page gets a palette of its own, freed here if the property is refused.
    if (target)
        if (SEL_CLOR* pens = SEL_CLOR_Duplicate(static_cast<SEL_CLOR*>(work->PenPalette)))
            if (ISL_SetViewProperty(nullptr, target, DOC_VIEW_PALETTE, VXLPARAM(pens)) != 0) SEL_CLOR_Free(pens);
    // The edit data now belongs to the caller, so the state kept for the next page must not point
    // to it or to the target.
    work->EditData = nullptr;
    work->TargetPage = nullptr;
    // The finished state becomes the start of the next page if the list ends here: after page 2
    // with three entries it becomes entry 3. When page 2 is read again the entry exists, and the
    // copy is freed.
    if (size_t(index) + 1 == c->PageStates.size()) c->PageStates.push_back(work);
    else freeState(work);
    return data;
}

int32_t nextPage(HpglDynaContext* c, int16_t* out) {
    const int32_t n = c->CurrentPage + 1;
    // Page 0 needs no predecessor; any other exists only if the page before it left a state that
    // is not ended.
    if (n > 0) {
        if (size_t(n) >= c->PageStates.size() || !c->PageStates[size_t(n)] || c->PageStates[size_t(n)]->EndOfPage == 1)
            return -1;
    }
    OBJ_Object* o = HpglReadPage(c, n, nullptr);
    if (!o) return -1;
    // A scan is done for the state it leaves behind, so the edit data goes at once.
    OBJ_DestroyObjectTrace(o, VX_HERE);
    // The position moves after a successful scan, so a failed one does not skip a page.
    c->CurrentPage = int16_t(n);
    if (out) *out = int16_t(n);
    return 0;
}

// Load record {i32 index; page; out edit data}.
struct LoadRecord {
    int32_t index;
    OBJ_Object* page;
    // This is the pointer PageLayers holds as well, valid until operation 4 or the end of the
    // context destroys it.
    OBJ_Object* out;
};

int32_t loadPage(HpglDynaContext* c, LoadRecord* rec) {
    if (!rec || rec->index < 0 || rec->index > INT16_MAX) return -1;
    const size_t i = size_t(rec->index);
    // A page already loaded is handed out again without a read.
    if (i < c->PageLayers.size() && c->PageLayers[i]) {
        rec->out = c->PageLayers[i];
        return 0;
    }
    if (i >= c->PageLayers.size()) c->PageLayers.resize(i + 1, nullptr);
    // A later page is reached through the pages before it, so that it is read from its own start.
    for (int32_t k = 0; k < rec->index; k++) {
        // For page 3 this scans pages 0, 1 and 2, leaving out each whose successor already has a
        // state.
        if (size_t(k) + 1 < c->PageStates.size() && c->PageStates[size_t(k) + 1]) continue;
        OBJ_Object* o = HpglReadPage(c, k, nullptr);
        // After a failed scan the wanted page has no start state, and the read below refuses it.
        if (!o) break;
        OBJ_DestroyObjectTrace(o, VX_HERE);
    }
    MPL_Map* map = rec->page ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, rec->page, DOC_VIEW_MAP)) : nullptr;
    {
        auto* source = rec->page ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(rec->page, DOC_PROP_SOURCE)) : nullptr;
        SEL_TIME_Start(2, baseName(source).c_str());
    }
    OBJ_Object* o = HpglReadPage(c, rec->index, rec->page);
    SEL_TIME_Stop(2);
    SEL_TIME_Write(2);
    if (rec->page) {
        // The format is that of the file, so page 0's flags decide it for every page.
        const uint32_t flags = !c->PageStates.empty() && c->PageStates[0] ? c->PageStates[0]->FormatFlags : 0;
        ISL_SetProperty(rec->page, DOC_PROP_FORMAT, VXLPARAM(formatOf(flags)));
        // The save format is filled in when none is set, so an earlier choice stays.
        if (int32_t(ISL_GetProperty(rec->page, DOC_PROP_SAVE_FORMAT)) <= 0) ISL_SetProperty(rec->page, DOC_PROP_SAVE_FORMAT, VXLPARAM(0x8050000));
    }
    // A null is stored too, so a failed load is tried again next time.
    c->PageLayers[i] = o;
    // The page's component location and extent follow its elements.
    EEL_EDTDESC* desc = o ? EEL_GetEdtDesc(o) : nullptr;
    EEL_MER mer{};
    MPL_Rect work{};
    if (desc && desc->root && map && EEL_GetObjectMer(desc->root, &mer, map) == 0 && MPL_XWORKtoWORK(&mer, &work) == 0) {
        // Both bounds are inclusive, hence the 1: x1 = 10 and x2 = 19 make a width of 10.
        MPL_SetCOMPloc(work.x1, work.y1, work.x2 - work.x1 + 1, work.y2 - work.y1 + 1, map);
        if (auto* extent = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(rec->page, DOC_PROP_EXTENT))) MPL_GetMER(extent, map);
    }
    rec->out = o;
    return o ? 0 : -1;
}

// Returns 0 when the file has a second page with something on it. CurrentPage is not moved, so
// nextPage still begins at page 0.
int32_t firstPage(HpglDynaContext* c) {
    if (c->CurrentPage > 0) return 0;
    // Page 0 is read first, so page 1 starts where it ended.
    if (c->PageStates.size() < 2 || !c->PageStates[1]) {
        OBJ_Object* o = HpglReadPage(c, 0, nullptr);
        if (!o) return -1;
        OBJ_DestroyObjectTrace(o, VX_HERE);
    }
    if (c->PageStates.size() < 2 || !c->PageStates[1] || c->PageStates[1]->EndOfPage == 1) return -1;
    // That page 1 has a start state does not prove that it has content; HpglReadPage gives null
    // when nothing was drawn.
    OBJ_Object* o = HpglReadPage(c, 1, nullptr);
    if (!o) return -1;
    OBJ_DestroyObjectTrace(o, VX_HERE);
    return 0;
}

}  // namespace

int32_t HpglDynaCallback(int32_t operation, void* context, intptr_t argument) {
    auto* c = static_cast<HpglDynaContext*>(context);
    if (!c) return -1;
    // A call made while another is running is turned away, because it would overwrite the module's
    // state and could move PageStates under the running read.
    if (c->ContextFlags & 1) return -1;
    c->ContextFlags |= 1;
    int32_t r = -1;
    try {
        switch (operation) {
        case 1:
            destroyContext(c);
            // The context is gone, so this must return without reaching the line that clears the
            // busy bit.
            return 0;
        case 2: r = nextPage(c, reinterpret_cast<int16_t*>(argument)); break;
        case 3: r = loadPage(c, reinterpret_cast<LoadRecord*>(argument)); break;
        case 4: {
            const size_t i = size_t(argument);
            // Only the cached edit data goes. The page's start state stays, so a later load reads
            // it again without scanning the pages before.
            if (argument >= 0 && i < c->PageLayers.size() && c->PageLayers[i]) {
                OBJ_DestroyObjectTrace(c->PageLayers[i], VX_HERE);
                c->PageLayers[i] = nullptr;
                r = 0;
            }
            break;
        }
        case 5: r = firstPage(c); break;
        default: break;
        }
    } catch (...) {
        // Ending the exception here keeps it from the caller and lets the busy bit be cleared as
        // after a normal call.
        r = -1;
    }
    c->ContextFlags &= ~1u;
    return r;
}

int32_t HpglDynaBusy(void* context, int32_t busy) {
    auto* c = static_cast<HpglDynaContext*>(context);
    if (!c) return -1;
    // While the bit is set operation 1 is refused as well, so it has to be cleared before the
    // context can be freed.
    if (busy) c->ContextFlags |= 1;
    else c->ContextFlags &= ~1u;
    return 0;
}

void* HpglNewDynaContext(OBJ_Object* storage) {
    if (!storage) return nullptr;
    auto* c = new (std::nothrow) HpglDynaContext;
    if (!c) return nullptr;
    // The context holds its own reference to the storage, which destroyContext gives back.
    OBJ_AddReferenceTrace(storage, VX_HERE);
    c->PlotFile = storage;
    return c;
}

extern "C" VX_EXPORT void* iHPGL_CreateDynaLoadResource(void* file) {
    SEL_TIME_Start(1, baseName(static_cast<OBJ_Object*>(file)).c_str());
    auto* c = static_cast<HpglDynaContext*>(HpglNewDynaContext(static_cast<OBJ_Object*>(file)));
    if (!c) return nullptr;
    OBJ_Object* resource = DOC_CreateDynaResource(HpglDynaCallback, c);
    // Without a resource nobody would send operation 1, so the context is freed here; otherwise it
    // lives until that call.
    if (!resource) {
        destroyContext(c);
        return nullptr;
    }
    return resource;
}
