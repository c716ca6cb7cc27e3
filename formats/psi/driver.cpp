// The driver's context, its page run and the device table.
#include "driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "FFs.h"
#include "exec.h"
#include "pdfimage.h"
#include "pdfrun.h"
#include "os/clock.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/style.h"

namespace {
constexpr MSGID kMsgOffPage = 3751;
// This is 22755.5555… rounded to single precision. 612 points therefore truncate to 13926399, one
// below the 3400 × 4096 = 13926400 that the twips path in psdrv_RunPage gives.
constexpr double kPointsToXwork = 22755.5546875;  // 4096 × 400 / 72
// 4096 / 1440: a length in twentieths of a point times the resolution per inch times this gives a
// 20.12 device value.
constexpr double kTwipsToDevice = 2.8444444444444446;
constexpr int32_t kOffPageMargin = 200;

// One budget serves all documents. The page runs read it when they start, so a change takes effect
// from the next page.
int64_t g_budgetSteps = PSDRV_PAGE_STEPS;
int64_t g_budgetMs = PSDRV_PAGE_MILLISECONDS;

void noProgress() {}

// Finds the driver of whichever context is loaded at the moment. The device callback depends on
// this, because its requests carry no driver of their own.
PsDriver* currentDriver() { return g_ps ? static_cast<PsDriver*>(g_ps->driverPage) : nullptr; }

// A setting's page size in points; letter when it holds none.
void pageSizePoints(const CFG_PageSize& s, double* w, double* h) {
    // The factor turns one stored unit into points. With code 3, for example, 210 × 72 / 25.4
    // gives about 595.3.
    double f = 1;
    switch (s.unit) {
    case 1: f = 72; break;
    case 2: f = 72 / 2.54; break;
    case 3: f = 72 / 25.4; break;
    case 4: f = 72 / 0.0254; break;
    case 5: f = 864; break;
    case 6: f = 1; break;
    case 7: f = 1.0 / 20; break;
    default: f = 72.0 / 400; break;
    }
    // Orientation codes 1 and 2 keep the stored dimensions; any other exchanges them.
    const bool keep = s.id == 1 || s.id == 2;
    *w = (keep ? s.width : s.height) * f;
    *h = (keep ? s.height : s.width) * f;
    // The negated comparisons also catch NaN. One bad dimension replaces both, so the result is
    // never a mix of a stored and a default size.
    if (!(*w > 0) || !(*h > 0) || *w > 1e6 || *h > 1e6) *w = 612, *h = 792;
}

// Converts with saturation, since casting an out-of-range double to an integer is undefined. The
// lower bound is -2147483647 rather than the true minimum, so callers can negate any result
// without overflow.
int32_t fit32(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::fmax(-2147483647.0, std::fmin(2147483647.0, v)));
}

// The display rectangle of the drawn elements: polylines with a width, polygons that do not
// clip, text and pastes.
void drawingDisplayMer(EEL_OBJECT* group, const MPL_Map* map, MPL_Rect* u, bool* any) {
    EEL_OBJECT* cursor = nullptr;
    // Each level of nesting walks with its own cursor. A group adds only what its members add; its
    // own stored box is not consulted.
    for (OBJTYPE t; (t = EEL_GetNextObject(group, &cursor, EEL_FILTER_LIVE)) != 0;) {
        bool counts = false;
        if (t == EEL_TYPE_GROUP) {
            drawingDisplayMer(cursor, map, u, any);
        } else if (t == EEL_TYPE_POLYLINE) {
            counts = cursor->u.polyline.line.width.value != 0;
        } else if (t == EEL_TYPE_POLYGON) {
            counts = EEL_FLAG_MSK(cursor->flags) == 0;
        } else if (t == EEL_TYPE_TEXT || t == EEL_TYPE_PASTE) {
            counts = true;
        }
        MPL_Rect r;
        if (!counts) continue;
        if (map) {
            // A non-zero return means there is no usable box, so the element is left out of the
            // union.
            if (EEL_GetObjectMerInDSP(cursor, &r, map) != 0) continue;
        } else {
            // Without a page map the display is the device at its own resolution.
            EEL_MER m;
            if (EEL_GetObjectMer(cursor, &m, nullptr) != 0 || m.x1 == EEL_MER_EMPTY) continue;
            r = {m.x1 / 4096, m.x2 / 4096, m.y1 / 4096, m.y2 / 4096};
        }
        // The first box is copied, not merged: merging with the caller's zeroed rectangle would
        // always pull the origin into the result.
        if (!*any) {
            *u = r;
            *any = true;
        } else {
            u->x1 = std::min(u->x1, r.x1);
            u->x2 = std::max(u->x2, r.x2);
            u->y1 = std::min(u->y1, r.y1);
            u->y2 = std::max(u->y2, r.y2);
        }
    }
}

// The arrays are parallel and share one capacity and count, so they go together. Clearing the
// pointers and counts leaves the record describing an empty table.
void freeFontTable(PsDriver* d) {
    RMM_Free(d->fontNames);
    RMM_Free(d->baseNames);
    RMM_Free(d->fontFloats[0]);
    RMM_Free(d->fontFloats[1]);
    RMM_Free(d->heightRatios);
    d->fontNames = d->baseNames = nullptr;
    d->fontFloats[0] = d->fontFloats[1] = nullptr;
    d->heightRatios = nullptr;
    d->fontCapacity = d->fontCount = 0;
}
}  // namespace

// A value of zero or below selects the built-in default for that limit, independently of the other
// one.
void psdrv_SetPageBudget(int64_t steps, int64_t milliseconds) {
    g_budgetSteps = steps > 0 ? steps : PSDRV_PAGE_STEPS;
    g_budgetMs = milliseconds > 0 ? milliseconds : PSDRV_PAGE_MILLISECONDS;
}

// Brings a document's words into the module variables the interpreter works on;
// psdrv_SaveInterpState is its counterpart. With a null state the module words stay as they are,
// so a caller without a document entry works directly on them.
void psdrv_LoadInterpState(PsDocState* s) {
    if (!s) return;
    g_psDevice = s->device;
    g_psGState = s->gstate;
    g_ps = s->context;
    if (s->objects) g_psState = *s->objects;
    if (s->keepsPdfLayer) {
        g_pdf = s->pdfLayer;
        g_pdfReader = s->pdfReader;
        // The record has to be attached after g_pdfReader is replaced, because it is taken from
        // the words just loaded.
        pdf_AttachReader(g_pdfReader.record);
    }
    // A PDF context's run state travels with it.
    if (g_ps && g_ps->driverFields[15]) g_pdfRun = static_cast<PdfRunState*>(g_ps->driverFields[15]);
}

// Copies the module words back to the document. The PDF words are also emptied here, so code that
// needs them must load again first; g_ps and the device and graphics state pointers keep their
// values.
void psdrv_SaveInterpState(PsDocState* s) {
    if (!s) return;
    s->device = g_psDevice;
    s->gstate = g_psGState;
    s->context = g_ps;
    if (s->objects) *s->objects = g_psState;
    if (s->keepsPdfLayer) {
        s->pdfLayer = g_pdf;
        s->pdfReader = g_pdfReader;
        pdf_AttachReader(nullptr);
        g_pdf = PdfLayerState{};
        g_pdfReader = PdfReaderState{};
    }
}

// Clamps each component to 0..255 and packs them as red, green, blue: {300, -5, 0} gives 0xFF0000.
// White and black then change places, so white becomes 0 and black 0xFFFFFF.
uint32_t psdrv_ColourWord(const int16_t rgb[3]) {
    auto c8 = [](int16_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    const uint32_t c = (c8(rgb[0]) * 256 + c8(rgb[1])) * 256 + c8(rgb[2]);
    if (c == 0xFFFFFF) return 0;
    if (c == 0) return 0xFFFFFF;
    return c;
}

uint32_t psdrv_SelColour(uint32_t colour) {
    uint32_t out = 0;
    SEL_CLOR_EGFtoSEL2(colour, &out);
    return out;
}

void psdrv_AddViewColour(PsDriver* d, uint32_t colour) {
    if (!d || !d->page.page) return;
    PsPageTarget& t = d->page;
    // The flag is separate from the pointer so that a layer without a colour map is asked only
    // once per run. prepareTarget clears both with the rest of the target.
    if (!t.viewColoursFound) {
        t.viewColours = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, t.page, DOC_VIEW_PALETTE));
        t.viewColoursFound = 1;
    }
    // Adding a colour twice adds nothing (a full map refuses it again).
    if (!t.viewColours || (t.colourAdded && t.lastColour == colour)) return;
    SEL_CLOR_AddColour(t.viewColours, psdrv_SelColour(colour));
    t.colourAdded = 1;
    t.lastColour = colour;
}

void psdrv_PagePoints(float requestedWidth, float requestedHeight, double* w, double* h) {
    // Both dimensions must be given. A request with one of them zero is ignored as a whole and the
    // setting decides.
    if (requestedWidth != 0 && requestedHeight != 0) {
        *w = requestedWidth;
        *h = requestedHeight;
        return;
    }
    const auto* fs = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (fs) pageSizePoints(fs->postScriptPageSize, w, h);
    else *w = 612, *h = 792;
}

void psdrv_PageBudget(int64_t* steps, int64_t* milliseconds) {
    *steps = g_budgetSteps;
    *milliseconds = g_budgetMs;
}

PsDriver* psdrv_Driver(PsContext* c) { return c ? static_cast<PsDriver*>(c->driverPage) : nullptr; }

// Puts back the per-page words that a previous page may have left changed. The driver is reached
// through the context, so driverPage must already be set for the outline flag to be reset.
void psdrv_ResetPageState(PsContext* c) {
    if (!c) return;
    c->patternCell = 0;
    c->patternName[0] = 0;
    c->fillAndStroke = 0;
    c->pdfObjState[0] = c->pdfObjState[1] = 0;
    c->fontFlags = 0;
    if (PsDriver* d = psdrv_Driver(c)) d->polygonOutline = 1;
}

namespace {
// A zeroed context with its driver record, limits, folders and device; the interpreter is
// not started yet. NULL when out of memory.
PsContext* newContext(OBJ_Object* storage, PsDocState* state) {
    // On success the document's state stays loaded and the caller has to save it; only the failure
    // path saves it here.
    psdrv_LoadInterpState(state);
    auto* c = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
    auto* d = static_cast<PsDriver*>(RMM_CallocName(1, sizeof(PsDriver), "driver", __LINE__));
    if (!c || !d) {
        // Either allocation may have failed alone, so both are released.
        PS_Free(c);
        RMM_Free(d);
        psdrv_SaveInterpState(state);
        return nullptr;
    }
    c->driverPage = d;
    psdrv_ResetPageState(c);
    c->pageWidth = c->pageHeight = 0;
    c->pageSizeSource = 0;
    d->storage = storage;
    if (!FLR_GetFullFilename(storage, d->fileName)) d->fileName[0] = 0;
    c->limits[0] = 600;
    c->limits[1] = 250;
    c->limits[2] = 20;
    c->limits[3] = 500;
    std::snprintf(c->fontsFolder, sizeof c->fontsFolder, "%s/fonts", SEL_GetSystemPath());
    std::snprintf(c->documentPath, sizeof c->documentPath, "%s", d->fileName);
    c->pageNumber = 0;
    // From here the interpreter's painting requests reach psdrv_DeviceCallback. The two hooks
    // below are global rather than per context, which is why the page runs set them again.
    c->deviceCall = psdrv_DeviceCallback;
    ::psdrv_SetPageBox = psdrv_ApplyPageBox;
    ::psdrv_WidenImageColours = psdrv_WidenPasteColours;
    return c;
}

// The page target of a run: the layer, its map (400 by 400 per inch), its document, the
// descriptor's root group.
void prepareTarget(PsDriver* d, OBJ_Object* page, OBJ_Object* editData) {
    PsPageTarget& t = d->page;
    // Wipes everything remembered from the previous page, including the colour map lookup, the
    // text attributes and the current clip group.
    std::memset(&t, 0, sizeof t);
    t.page = page;
    if (page) {
        t.map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_MAP));
        if (t.map) MPL_SetElemMap(400, 400, 0, 0, t.map);
        t.document = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, 0, 0));
        ISL_SetProperty(page, DOC_PROP_LAYER_KIND, 8);
    }
    // Without edit data the root and target stay null, and the run has no descriptor to draw into.
    t.data = editData ? EEL_GetEdtDesc(editData) : nullptr;
    t.root = t.target = t.data ? t.data->root : nullptr;
    // The stop bit may still be set from the previous page's end; left set, the loop in
    // psdrv_RunPage would not run at all.
    d->flags &= ~1u;
    // Dash records live in the page's descriptor: a record of an earlier page is not this one's.
    d->dashId = d->dashCount = 0;
    d->timedOut = 0;
    d->outOfPage = 0;
}
}  // namespace

namespace {
// The context words the page index's scan sets.
struct DscWords {
    // These words serve both as part of a kept index's key and as the result to replay. A new
    // member has to be added to dscWordsOf and setDscWords as well, or a reused index would
    // restore an incomplete context.
    int32_t dscConforming, boundingBoxPresent;
    float boundingBox[4];
    float mediaWidth, mediaHeight;
    int32_t specialPageOrder, printerDriver;
    bool operator==(const DscWords&) const = default;
};
DscWords dscWordsOf(const PsContext* c) {
    DscWords w{c->dscConforming, c->boundingBoxPresent, {}, c->mediaWidth, c->mediaHeight, c->specialPageOrder,
               c->printerDriver};
    std::memcpy(w.boundingBox, c->boundingBox, sizeof w.boundingBox);
    return w;
}
void setDscWords(PsContext* c, const DscWords& w) {
    c->dscConforming = w.dscConforming;
    c->boundingBoxPresent = w.boundingBoxPresent;
    std::memcpy(c->boundingBox, w.boundingBox, sizeof w.boundingBox);
    c->mediaWidth = w.mediaWidth;
    c->mediaHeight = w.mediaHeight;
    c->specialPageOrder = w.specialPageOrder;
    c->printerDriver = w.printerDriver;
}

// A file's page index as its last scan left it, with what the scan set in its context: every
// page load of an indexed document starts a fresh context over the same file.
struct KeptIndex {
    std::string path;
    // Device, inode, size and both times together identify one state of the file, so a rewritten
    // or replaced file under the same path does not match.
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified, changed;
    // What the context held before the scan is part of the key; what it held afterwards is put
    // back when the entry is reused.
    DscWords before, after;
    // False records that the scan produced no index, so that a repeated load does not scan again
    // just to find nothing.
    bool indexed;
    PsPageIndexImage image;
};

// Gives the page index of the stream, from the kept entries if the file and the starting words are
// unchanged, else by a scan. Either way the context ends with the words the scan sets. Null means
// there is no index.
PsPageIndex* openPageIndex(PsContext* c, const char* path, PsStream* s) {
    struct stat st {};
    // Without file details there is nothing to key an entry on, so the scan runs and its result is
    // not kept.
    if (::stat(path, &st) != 0) return PS_OpenPageIndex(s);
    auto same = [](const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    constexpr size_t kKept = 4;
    // Each thread has its own list, so no lock is needed.
    thread_local std::vector<KeptIndex> kept;
    // Must be taken before the scan, which changes these words.
    const DscWords before = dscWordsOf(c);
    for (size_t k = 0; k < kept.size(); ++k) {
        const KeptIndex& e = kept[k];
        if (e.path != path || e.device != st.st_dev || e.inode != st.st_ino || e.size != st.st_size ||
            !same(e.modified, st.st_mtim) || !same(e.changed, st.st_ctim) || !(e.before == before) || e.image.fileSize != s->size(s))
            continue;
        PsPageIndex* x = e.indexed ? PS_PageIndexFromImage(e.image, s) : nullptr;
        if (e.indexed && !x) break;  // no memory: the scan says what it can
        setDscWords(c, e.after);
        return x;
    }
    PsPageIndex* x = PS_OpenPageIndex(s);
    KeptIndex e{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, before, dscWordsOf(c), x != nullptr, {}};
    // Set even when there is no index, because the lookup compares this size for entries of both
    // kinds.
    e.image.fileSize = s->size(s);
    if (x) PS_KeepPageIndex(x, &e.image);
    // A path has at most one entry. When four others remain the oldest insertion goes; a hit does
    // not move an entry up.
    std::erase_if(kept, [&](const KeptIndex& old) { return old.path == e.path; });
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.push_back(std::move(e));
    return x;
}
}  // namespace

// Builds the context, starts the interpreter and decides how pages will run. On success the caller
// owns the context and ends it with psdrv_DestroyContext.
PsContext* psdrv_CreateContext(OBJ_Object* storage, PsDocState* state) {
    if (!storage) return nullptr;
    PsContext* c = newContext(storage, state);
    if (!c) return nullptr;
    PsDriver* d = psdrv_Driver(c);
    const char* argv[] = {"startup.ps", d->fileName};
    if (PS_InitInterpreter(c, 2, argv) != 0) {
        // psdrv_DestroyContext begins by loading the state, so the current words must be saved
        // first or stale ones would replace them.
        psdrv_SaveInterpState(state);
        psdrv_DestroyContext(c, state);
        return nullptr;
    }
    c->dscConforming = 0;
    c->latched = 0;
    // The page index over the document: pages run one by one when it serves single pages.
    PsStream* s = PS_OpenFileStream(d->fileName, 1);
    PsPageIndex* x = s ? openPageIndex(c, d->fileName, s) : nullptr;
    d->pageIndexed = x ? 1 : 0;
    // An index of one page is dropped, but pageIndexed stays 1: the run then starts without an
    // index, and psdrv_PageEnd still does not stop it at the page's end.
    if (x && PS_PageCount(x) == 1) {
        PS_FreePageIndex(x);
        x = nullptr;
    } else if (x && c->specialPageOrder && PS_PageCount(x) > 1) {
        // With a special page order the index is kept but pageIndexed is 0, so psdrv_PageEnd may
        // set the stop bit.
        d->pageIndexed = 0;
    }
    d->index = x;
    // The context only borrows the index; psdrv_DestroyContext frees it through the driver.
    c->pageSource = x;
    if (s) PS_ReleaseStream(s);
    PS_SetCurrentFile(d->fileName, noProgress);
    psdrv_SaveInterpState(state);
    return c;
}

PsContext* psdrv_CreatePdfContext(OBJ_Object* storage, PsDocState* state, const char* password, int32_t length,
                                  int32_t prescan) {
    if (!storage) return nullptr;
    PsContext* c = newContext(storage, state);
    if (!c) return nullptr;
    PsDriver* d = psdrv_Driver(c);
    c->documentStorage = storage;
    bool ok = pdf_StartInterpreter(c, 1) == 0;
    if (ok) {
        d->pdfStream = PS_OpenFileStream(d->fileName, 1);
        if (prescan && d->pdfStream && g_ps == c) {
            // Every image object of the file, found by its text, before the file is parsed.
            const int32_t operands = PS_StackCount(&c->ostack);
            while (psdrv_ScanPdfImage(d->pdfStream, d->pdfStream) == 0) {
            }
            // The scan may leave objects on the operand stack. Only the surplus is popped, so
            // operands that were there before survive.
            if (PS_StackCount(&c->ostack) > operands) PS_Pop(PS_StackCount(&c->ostack) - operands);
            // The scan has moved the stream, and the errors it met do not count against the
            // document, so position and error are both reset before the real parse.
            d->pdfStream->seek(d->pdfStream, 0, 0);
            c->error = 0;
        }
        auto* record = d->pdfStream ? pdf_OpenFileRecord(d->pdfStream) : nullptr;
        d->pdfRecord = record;
        ok = record != nullptr;
        if (ok) {
            // The reader must have its record before the trailer and the page tree are read
            // through it.
            pdf_AttachReader(record);
            ok = pdf_RunTrailerExtent(record) == 0 && pdf_ReadTrailer(c, d->pdfStream, password, length) == 0;
            // A page tree that says it has no pages opens with one page; any other unreadable
            // tree does not open.
            if (ok && pdf_ReadPageTree(c) != 0) ok = g_pdf.pageCount == 0;
        }
    }
    c->error = 0;
    // Saved on both paths: the failure path's destroy call loads the state again and needs the
    // record and layer words made here.
    psdrv_SaveInterpState(state);
    if (!ok) {
        psdrv_DestroyPdfContext(c, state);
        return nullptr;
    }
    return c;
}

int psdrv_RunPdfPage(PsContext* c, OBJ_Object* layer, OBJ_Object* editData, int32_t page, PsDocState* state) {
    if (!c) return 1;
    PsDriver* d = psdrv_Driver(c);
    psdrv_LoadInterpState(state);
    g_ps = c;
    // The built-in procedures a PDF start left pending run before the page has a target:
    // what they draw at their start belongs to no page.
    PS_EnsureBuiltins();
    prepareTarget(d, layer, editData);
    ::psdrv_SetPageBox = psdrv_ApplyPageBox;
    ::psdrv_WidenImageColours = psdrv_WidenPasteColours;
    c->pageNumber = page + 1;
    psdrv_ResetPageState(c);
    // A context runs the pages of its document one after another: each starts from the
    // graphics and run state the context started with.
    pdf_ResetPageRun(c);
    // The matching restore runs only if this save succeeded; otherwise it would pop a level that
    // belongs to someone else.
    const bool saved = PS_GSave() == 0;
    c->error = 0;
    // A page that never ends stops at the budget with what it drew.
    c->stepLimit = c->totalSteps + g_budgetSteps;
    c->deadlineMs = PS_ClockMs() + g_budgetMs;
    const int result = pdf_RunPage(c, page);
    psdrv_ForgetLoadedRasters(d);
    if (saved) PS_GRestore();
    c->error = 0;
    d->timedOut = g_pdfRun && g_pdfRun->timedOut ? 1 : 0;
    // Both are cleared so that a deadline already past does not linger in the context between
    // runs.
    c->stepLimit = 0;
    c->deadlineMs = 0;
    psdrv_SaveInterpState(state);
    return result;
}

void psdrv_DestroyPdfContext(PsContext* c, PsDocState* state) {
    if (c) {
        psdrv_LoadInterpState(state);
        g_ps = c;
        PsDriver* d = psdrv_Driver(c);
        pdf_FreeLayer();
        // The reader lets go of the record before the record is freed, and the record is freed
        // before the stream it was opened on is released.
        pdf_AttachReader(nullptr);
        if (d && d->pdfRecord) pdf_FreeFileRecord(static_cast<PdfFileRecord*>(d->pdfRecord));
        if (d && d->pdfStream) PS_ReleaseStream(d->pdfStream);
        if (d) d->pdfRecord = nullptr, d->pdfStream = nullptr;
        psdrv_SaveInterpState(state);
    }
    psdrv_DestroyContext(c, state);
}

void psdrv_DestroyContext(PsContext* c, PsDocState* state) {
    psdrv_LoadInterpState(state);
    if (c) {
        g_ps = c;
        PsDriver* d = psdrv_Driver(c);
        if (d) psdrv_ForgetLoadedRasters(d);
        if (d && d->page.pasteBuilder) {
            // Closing an unfinished paste can still hand back an object. Nothing has taken it, so
            // it is destroyed here.
            if (OBJ_Object* r = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(d->page.pasteBuilder)))
                OBJ_DestroyObjectTrace(r, "driver", __LINE__);
            d->page.pasteBuilder = nullptr;
        }
        if (d && d->page.pasteColours) SEL_CLOR_Free(d->page.pasteColours);
        if (d && d->page.cellGroup) EEL_DestroyObject(d->page.cellGroup);
        if (d && d->index) {
            PS_FreePageIndex(d->index);
            d->index = nullptr;
        }
        // A borrowed table belongs to the document, so it is merely forgotten.
        if (d && d->ownsPrescan) psdrv_FreePrescanTable(d->prescanned, d->prescanCount);
        if (d) d->prescanned = nullptr, d->prescanCount = 0;
        c->pageSource = nullptr;
        // The driver record outlives this call, so a device request made while the job ends can
        // still find it. Once driverPage is null, psdrv_DeviceCallback answers 0.
        PS_EndJob();
        if (d) {
            freeFontTable(d);
            RMM_Free(d);
        }
        c->driverPage = nullptr;
        PS_EndContext(c);
        // The save below then stores a null context instead of the freed one.
        g_ps = nullptr;
        if (state) state->context = nullptr;
    }
    psdrv_SaveInterpState(state);
    if (state && state->context == c) state->context = nullptr;
}

// Takes the box as two corners in 20.12 values: an x2 of 13926400 becomes 3400.0 device units.
int psdrv_ApplyPageBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!g_ps) return 0;
    const float k = 1.0f / 4096;
    g_ps->device.pageBox[0] = float(x1) * k;
    g_ps->device.pageBox[1] = float(y1) * k;
    // The interpreter keeps the box as origin and size.
    g_ps->device.pageBox[2] = float(int64_t(x2) - x1) * k;
    g_ps->device.pageBox[3] = float(int64_t(y2) - y1) * k;
    PS_InitClip(PS_GS());
    // The elements' y axis runs the other way from the interpreter's, so y is negated for the
    // device. Code 17 leads to psdrv_PageFrame.
    int32_t box[4] = {x1, -y1, x2, -y2};
    if (g_ps->deviceCall) g_ps->deviceCall(17, box);
    return 0;
}

// Decides whether the run goes on after a page. Request kind 1 and indexed documents continue;
// otherwise the stop bit ends the loop in psdrv_RunPage. g_ps must be set, which holds when the
// call comes through psdrv_DeviceCallback.
void psdrv_PageEnd(PsDriver* d, const PsPageRequest* r) {
    if (!d || !r) return;
    g_ps->stepCounter = g_ps->limits[3];
    if (r->kind == 1 || d->pageIndexed == 1) d->flags &= ~1u;
    else d->flags |= 1u;
}

void psdrv_AddBoundingBoxFrame(PsDriver* d, const EEL_MER& b) {
    EEL_EDTDESC* data = d->page.data;
    if (!data || !d->page.root) return;
    CFG_DashRecord* rec = EGF_CreateDashRecord();
    if (!rec) return;
    // The record joins the table before it is named, since the name contains its id. The first
    // record of a descriptor starts the table with id 1.
    if (data->dashTable) EGF_AppendDashRecord(static_cast<CFG_DashRecord*>(data->dashTable), rec);
    else data->dashTable = rec, rec->id = 1;
    std::snprintf(rec->name, sizeof rec->name, "PS_LINEDASH_TYPE%d", rec->id);
    rec->unit = 6;
    rec->count = 2;
    rec->lengths[0] = 3.0;
    rec->lengths[1] = -3.0;
    d->dashId = rec->id;
    d->dashCount = 2;
    d->dashValues[0] = d->dashValues[1] = 2.0f;
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!p) return;
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(4, sizeof(EEL_POINT), "driver", __LINE__));
    if (!pts) {
        EEL_DestroyObject(p);
        return;
    }
    pts[0] = {b.x1, -b.y1};
    pts[1] = {b.x1, -b.y2};
    pts[2] = {b.x2, -b.y2};
    pts[3] = {b.x2, -b.y1};
    EEL_POLYGON& g = p->u.polygon;
    // The polygon takes over the point block here; until then this function has to free what it
    // allocated.
    g.points = static_cast<EEL_POINT*>(RMM_ChownName(pts, "driver", __LINE__));
    g.pointCount = 4;
    g.area.lineStyle = uint32_t(rec->id);
    // 0xFFFFFF is the word psdrv_ColourWord gives for black.
    g.area.lineColour = g.area.fillColour = 0xFFFFFF;
    g.area.areaFlags = (g.area.areaFlags & ~0xFu) | 0x5u;
    EGF_CalcPolygonMer(p, d->page.map);
    // Goes straight to the root, not to the current clip group, so a clip left open by the page
    // does not hold the frame. The root's box is therefore widened by hand.
    EEL_AppendObject(d->page.root, p);
    EEL_ExpandMer(&d->page.root->u.group.mer, &g.mer);
}

// Runs the interpreter until a page end sets the stop bit, the execution stack ends the job, or
// the budget is spent. The result is 1 as soon as one pass returned 0, even if the run later timed
// out.
int psdrv_RunPage(PsContext* c, OBJ_Object* page, OBJ_Object* editData, int32_t pageNumber, PsDocState* state) {
    if (!c) return 0;
    PsDriver* d = psdrv_Driver(c);
    const auto* fs = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    const int32_t showBox = fs ? fs->displayPsBoundingBox : 0;
    const int32_t usePageSize = fs ? fs->postScriptUsePageSize : 1;
    double wPt, hPt;
    psdrv_PagePoints(c->pageWidth, c->pageHeight, &wPt, &hPt);
    // Page size in whole twentieths of a point: 612 by 792 points gives 12240 by 15840.
    const double W = std::trunc(wPt * 20), H = std::trunc(hPt * 20);
    c->pageNumber = pageNumber + 1;
    c->startOffset = d->index ? 1 : 0;
    prepareTarget(d, page, editData);
    PsPageTarget& t = d->page;
    psdrv_LoadInterpState(state);
    g_ps = c;
    ::psdrv_SetPageBox = psdrv_ApplyPageBox;
    ::psdrv_WidenImageColours = psdrv_WidenPasteColours;
    const double R = c->device.xResolution > 0 ? c->device.xResolution : 400;
    // At 400 per inch, 12240 twentieths give 400 × 12240 × 4096 / 1440 = 13926400, which is 3400
    // device units.
    auto S = [&](double v) { return fit32(std::trunc(R * v * kTwipsToDevice)); };
    const bool boxed = t.root && c->boundingBoxPresent && c->dscConforming;
    EEL_MER bbox{};
    if (boxed) {
        // The context holds the box as left, bottom, right, top, while EEL_MER wants both x values
        // first; hence the indexes 0, 2, 1, 3.
        bbox = {fit32(c->boundingBox[0] * kPointsToXwork), fit32(c->boundingBox[2] * kPointsToXwork),
                fit32(c->boundingBox[1] * kPointsToXwork), fit32(c->boundingBox[3] * kPointsToXwork)};
        int32_t x1 = 0, y1 = 0, x2 = S(W), y2 = S(H);
        // The starting box is the page, or the bounding box if the page size is not to be used.
        // Setting 2 then narrows it to the overlap with the bounding box and gives the root that
        // extent, with y negated and its ends exchanged.
        if (usePageSize != 1) x1 = bbox.x1, y1 = bbox.y1, x2 = bbox.x2, y2 = bbox.y2;
        if (showBox == 2) {
            x1 = std::max(x1, bbox.x1);
            y1 = std::max(y1, bbox.y1);
            x2 = std::min(x2, bbox.x2);
            y2 = std::min(y2, bbox.y2);
            psdrv_ApplyPageBox(x1, y1, x2, y2);
            t.root->u.group.mer = {x1, x2, -y2, -y1};
        } else if (usePageSize == 1) {
            psdrv_ApplyPageBox(0, 0, S(W), S(H));
        }
    } else if (usePageSize == 1) {
        psdrv_ApplyPageBox(0, 0, S(W), S(H));
    }
    psdrv_ResetPageState(c);
    int result = 0;
    const int64_t firstStep = c->totalSteps;
    const uint64_t started = os::clock::GetTickCount64();
    // The budget holds inside every procedure an operator runs (image data, glyph and
    // pattern procedures, transfers, tint transforms) as it does between the runs.
    c->stepLimit = firstStep + g_budgetSteps;
    c->deadlineMs = PS_ClockMs() + g_budgetMs;
    while (!(d->flags & 1u)) {
        const int ran = PS_RunExecStack();
        const bool spent = c->totalSteps > c->stepLimit || PS_ClockMs() > c->deadlineMs;
        // A non-zero return normally ends the job, but one that comes with a spent budget falls
        // through to be recorded as a timeout.
        if (ran != 0 && !spent) break;
        if (ran == 0) result = 1;
        if (spent || c->totalSteps - firstStep > g_budgetSteps ||
            os::clock::GetTickCount64() - started > uint64_t(g_budgetMs)) {
            // A page that never ends: what it drew stays, the rest of the job goes.
            d->timedOut = 1;
            c->error = PSE_TIMEOUT;
            PsExecStack* es = c->psExec;
            // Emptying the execution stack keeps a later run of the same context from resuming the
            // abandoned job.
            if (es) PS_ExecStackDrop(&es->stack, PS_StackCount(&es->stack));
            break;
        }
    }
    c->stepLimit = 0;
    c->deadlineMs = 0;
    psdrv_SaveInterpState(state);
    // Appended before the off-page test, whose walk over the root therefore includes the frame.
    if (boxed && showBox != 0) psdrv_AddBoundingBoxFrame(d, bbox);
    const bool sizeGiven = c->pageWidth != 0 && c->pageHeight != 0;
    // The test is skipped when the context has a full page size from source 2.
    if (usePageSize == 1 && t.target && !(sizeGiven && c->pageSizeSource == 2.0f)) {
        MPL_Rect u{};
        bool any = false;
        drawingDisplayMer(t.root, t.map, &u, &any);
        if (any) {
            // Negated y puts the page between -S(H) and 0, so y1 is its top edge and y2 its
            // bottom.
            MPL_Rect pageX{0, S(W), -S(H), 0}, p{};
            if (t.map) MPL_XWORKtoDISP(&pageX, &p, t.map);
            else p = {0, pageX.x2 / 4096, pageX.y1 / 4096, 0};
            // Drawing may pass each edge by 200 display units before it is reported. Without a map
            // a page 3400 wide accepts elements up to 3600.
            if (u.x1 < -kOffPageMargin || u.x2 > p.x2 + kOffPageMargin || u.y2 > kOffPageMargin ||
                u.y1 < p.y1 - kOffPageMargin) {
                MSG_DispError_Named(-1, 0, kMsgOffPage, 0, 0, "driver", __LINE__);
                d->outOfPage = 1;
            }
        }
    }
    return result;
}

// The code alone determines what request points to, so a cast here must match what the interpreter
// sends under that code. Handlers called without return answer 0 whatever their own result.
int psdrv_DeviceCallback(int32_t code, void* request) {
    PsDriver* d = currentDriver();
    if (!d) return 0;
    switch (code) {
    case 1:
        psdrv_PageEnd(d, static_cast<const PsPageRequest*>(request));
        return 0;
    case 4: return psdrv_Clip(d, static_cast<const PsClipMessage*>(request));
    case 5:
        psdrv_Stroke(d, static_cast<const PsPolyline*>(request));
        return 0;
    case 6:
        psdrv_Fill(d, static_cast<const PsPolygon*>(request));
        return 0;
    case 7: return psdrv_Font(d, static_cast<PsFontRequest*>(request));
    case 8:
        psdrv_ShowText(d, static_cast<PsTextRequest*>(request));
        return 0;
    case 9:
        psdrv_GlyphInfo(d, static_cast<PsGlyphRequest*>(request));
        return 0;
    case 11: return psdrv_ImageBegin(d, static_cast<const PsImageBegin*>(request));
    case 12: return psdrv_ImageEnd(d);
    case 13: return psdrv_ImageRow(d, static_cast<const PsImageRow*>(request));
    case 14: return psdrv_BeginPaste(d, static_cast<const PsImageBegin*>(request));
    case 15: return psdrv_FinishPaste(d, static_cast<EEL_OBJECT*>(request));
    case 16: return psdrv_LoadPdfRaster(d, static_cast<const PdfRasterLoad*>(request));
    // The handler gets a plain array of four numbers, so a null request is stopped here; code 19
    // is guarded likewise because its pointer is dereferenced on the spot.
    case 17: return request ? psdrv_PageFrame(d, static_cast<const int32_t*>(request)) : 0;
    case 23: return psdrv_PlaceCachedImage(d, static_cast<const PdfCachedImage*>(request));
    case 18: return psdrv_DefinePdfFont(d, static_cast<PdfFontSpec*>(request));
    case 19: return request ? FNT_FontDestroy(*static_cast<FontObject**>(request)) : 0;
    case 21: return psdrv_Annotation(d, static_cast<PdfAnnotRecord*>(request));
    case 22:
        psdrv_ShadingFill(d, static_cast<const PsShading*>(request));
        return 0;
    default:
        // 0, 2, 3, 10, 20; the PDF codes until the PDF reader handles them; anything above 23.
        return 0;
    }
}
