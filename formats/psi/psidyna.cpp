// The PostScript and EPS document entry and its page callback.
#include "psidyna.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstring>

#include "vx/cfg.h"
#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/fmt.h"

namespace {
// Logged with the driver's file name both when a page runs out of time and when its run never got
// into the document.
constexpr MSGID kMsgCorrupted = 33995;
constexpr uint32_t kFormatPostScript = FMT_PS;
constexpr uint32_t kFormatTarget = 0x01130000;
// Highest page index a load accepts, so the slot list grows to at most 32767 entries.
constexpr int32_t kPageMax = 32766;

// The list pointer stays null until the first load inserts slots, so null counts as zero pages
// loaded.
int32_t slots(const PsiDocument* d) { return d->pages ? LST_Count(d->pages) : 0; }

// Opens a copy of the spec, because the call takes a mutable pointer and d->spec is needed again
// when a later load reopens the file. A zero result with no handle counts as failure too.
OBJ_Object* openFile(PsiDocument* d) {
    OBJ_Object* h = nullptr;
    FLR_FileSpec spec = d->spec;
    if (FLR_OpenFile(&spec, 1, &h) != 0 || !h) return nullptr;
    FLR_Buffer(h);
    return h;
}

// Clears the handle after closing, so a second call does nothing; the load and destroy paths rely
// on that.
void closeFile(PsiDocument* d) {
    if (d->storage) FLR_Close(d->storage);
    d->storage = nullptr;
}

// Frees the memory blocks alone: the file, context, pages and colour objects must be gone before
// this runs. The words in state->objects go first, since they are reached through state.
void freeDocument(PsiDocument* d) {
    if (d->state) RMM_Free(d->state->objects);
    RMM_Free(d->state);
    RMM_Free(d);
}

// Keeps the page size and its source across contexts. An indexed document destroys its context
// after a load, so the values are read back before that and written into the next context before
// its page runs.
void copyCarried(PsiDocument* d, bool toContext) {
    PsContext* c = d->context;
    if (!c) return;
    if (toContext) {
        c->pageWidth = d->carried[0];
        c->pageHeight = d->carried[1];
        c->pageSizeSource = d->carried[2];
    } else {
        d->carried[0] = c->pageWidth;
        d->carried[1] = c->pageHeight;
        d->carried[2] = c->pageSizeSource;
    }
}

// Runs page n into a fresh descriptor; NULL when none can be made.
OBJ_Object* runPage(PsiDocument* d, OBJ_Object* layer, int32_t n) {
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, "psidyna", __LINE__);
    if (!data) return nullptr;
    RMM_ChownName(data, "psidyna", __LINE__);
    // Applied before each page because the context may be new and because this also clears the Lab
    // state of the page before.
    pdf_ApplyColourManagement(d->context, &d->colour);
    psdrv_RunPage(d->context, layer, data, n, d->state);
    PsDriver* drv = psdrv_Driver(d->context);
    // A timeout is recorded and logged, but the descriptor is still returned with whatever was
    // drawn by then.
    if (drv && drv->timedOut) {
        d->lastStatus = PSE_TIMEOUT;
        MSG_LogMsg_Named(-1, kMsgCorrupted, VXLPARAM(drv->fileName), 0, "psidyna", __LINE__);
    }
    // A job that never got into the document (its run refused or could not open it) made
    // no page: an empty one would pass for the document's.
    if (!d->context->documentRun) {
        if (drv) MSG_LogMsg_Named(-1, kMsgCorrupted, VXLPARAM(drv->fileName), 0, "psidyna", __LINE__);
        OBJ_DestroyObjectTrace(data, "psidyna", __LINE__);
        return nullptr;
    }
    return data;
}

}  // namespace

// Places the component at the bounding rectangle of what was drawn, converted to work units
// through the layer's map. A missing map, an empty drawing or a failed conversion leaves the
// location as it was.
void psi_SetComponentLocation(OBJ_Object* layer, OBJ_Object* data) {
    if (!layer || !data) return;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    EEL_EDTDESC* desc = EEL_GetEdtDesc(data);
    EEL_MER mer;
    if (!map || !desc || !desc->root || EEL_GetObjectMer(desc->root, &mer, map) != 0) return;
    if (mer.x1 == EEL_MER_EMPTY) return;
    MPL_Rect m{mer.x1, mer.x2, mer.y1, mer.y2}, w{};
    if (MPL_XWORKtoWORK(&m, &w) != 0) return;
    // A drawing spanning the whole coordinate range has a size past it: the range's end.
    auto extent = [](int32_t a, int32_t b) { return int32_t(std::min<int64_t>(int64_t(b) - a + 1, INT32_MAX)); };
    // Both ends are inclusive, so 10 to 19 gives a size of 10. The full 32-bit range would give
    // 4294967296 and is capped at 2147483647.
    MPL_SetCOMPloc(w.x1, w.y1, extent(w.x1, w.x2), extent(w.y1, w.y2), map);
    if (auto* extent = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(layer, DOC_PROP_EXTENT))) MPL_GetMER(extent, map);
}
void psi_PrepareLayer(OBJ_Object* layer, uint32_t format) {
    if (!layer) return;
    ISL_SetProperty(layer, DOC_PROP_FORMAT, VXLPARAM(format));
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, VXLPARAM(kFormatTarget));
    auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    // A palette with fewer than 256 entries is detached and replaced below; a larger one is kept.
    // If the allocation then fails, the layer is left without a palette.
    if (map && map->capacity < 256) {
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, 0);
        map = nullptr;
    }
    if (!map) {
        if (SEL_CLOR* fresh = SEL_CLOR_Alloc(256))
            ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(RMM_ChownName(fresh, "psidyna", __LINE__)));
    }
}

// Settings outside 0..3, such as -1 or 7, give 4, the same as setting 0.
int32_t pdf_RenderingIntent(int32_t setting) {
    switch (setting) {
    case 0: return 4;
    case 1: return 1;
    case 2: return 2;
    case 3: return 8;
    default: return 4;
    }
}

// Compares the bare file name without regard to case. Both slash kinds may occur in one path, so
// the later of the two ends the folder part: "a\b/c.icm" gives "c.icm".
int pdf_IsStandardRgbProfile(const char* fileName) {
    if (!fileName) return 0;
    const char* base = std::strrchr(fileName, '/');
    const char* back = std::strrchr(fileName, '\\');
    if (back && (!base || back > base)) base = back;
    base = base ? base + 1 : fileName;
    char upper[300];
    size_t i = 0;
    // The cast keeps bytes above 127 from reaching toupper as negative values, and the bound
    // leaves room for the terminator.
    for (; base[i] && i + 1 < sizeof upper; ++i) upper[i] = char(std::toupper(uint8_t(base[i])));
    upper[i] = 0;
    return std::strcmp(upper, "SRGB COLOR CPACE PROFILE.ICM") == 0;
}

void pdf_InitColourManagement(ColourManagementBlock* b, const void* settings) {
    if (!b) return;
    std::memset(b, 0, sizeof *b);
    // Set before the early return, because the intent is handed to the context even when colour
    // management is off.
    b->intent = 4;
    const auto* fs = static_cast<const CFG_FileSettings*>(settings);
    // The settings pointer is tested first, and availability is asked for only when the setting is
    // on.
    b->on = fs && fs->pdfColorManagement && PIL_IsColorMgtAvailable() == 1 ? 1 : 0;
    if (!b->on) return;
    b->value = fs->pdfUseEmbeddedProfile;
    b->intent = pdf_RenderingIntent(fs->pdfRenderingIntent);
    if (fs->pdfSelectedRgbProfile[0]) {
        b->outputProfile = PIL_OpenColorProfileFromFile(fs->pdfSelectedRgbProfile);
        // The standard profile gets no RGB transform, but it stays open as the output profile,
        // which the CMYK transform below needs.
        if (b->outputProfile && !pdf_IsStandardRgbProfile(fs->pdfSelectedRgbProfile)) {
            if (void* in = PIL_GetInputColorSpace(0, nullptr, nullptr, 0, nullptr, nullptr, b->intent, nullptr)) {
                b->rgbTransform = PIL_CreateColorTransform(in, b->outputProfile, 0);
                RMM_Free(in);
            }
        }
    }
    if (fs->pdfSelectedCmykProfile[0]) {
        void* in = PIL_GetInputColorSpace(2, const_cast<char*>(fs->pdfSelectedCmykProfile), nullptr, 0, nullptr, nullptr,
                                          b->intent, nullptr);
        // Without an open output profile there is no target, so cmykTransform stays null while the
        // input space is still released.
        if (in && b->outputProfile) b->cmykTransform = PIL_CreateColorTransform(in, b->outputProfile, 0);
        RMM_Free(in);
    }
}

// Lends the block's handles to the context; the document keeps ownership and closes them after the
// context is destroyed. With on = 1 and value = 0, outputProfile is null while calOutputProfile is
// still set.
void pdf_ApplyColourManagement(PsContext* c, const ColourManagementBlock* b) {
    if (!c || !b) return;
    c->colorManaged = b->on;
    c->cmykTransform = b->on ? b->cmykTransform : nullptr;
    // Embedded profiles are used only when the settings say so.
    c->outputProfile = b->on && b->value ? b->outputProfile : nullptr;
    // CalRGB colours go to it as CalRGB images do, whichever way embedded profiles are set.
    c->calOutputProfile = b->on ? b->outputProfile : nullptr;
    c->renderingIntent = b->intent;
    // A page starts without the Lab state an earlier page's last Lab space left.
    c->labSet = 0;
}

// Opens the file and a context at once, because the page count comes from the driver's index. The
// context is left open, so the first load can use it directly.
PsiDocument* psi_CreateDocument(const FLR_FileSpec* spec, int16_t resolution) {
    if (!spec) return nullptr;
    const void* fs = CFG_GetDefaults(CFG_FILE, 0);
    auto* d = static_cast<PsiDocument*>(RMM_CallocName(1, sizeof(PsiDocument), "psidyna", __LINE__));
    auto* st = static_cast<PsDocState*>(RMM_CallocName(1, sizeof(PsDocState), "psidyna", __LINE__));
    auto* words = static_cast<PsInterpState*>(RMM_CallocName(1, sizeof(PsInterpState), "psidyna", __LINE__));
    // The three blocks are checked together, and those that were obtained are released if one is
    // missing.
    if (!d || !st || !words) {
        RMM_Free(d);
        RMM_Free(st);
        RMM_Free(words);
        return nullptr;
    }
    st->objects = words;
    d->state = st;
    // One before the first page, so the first psi_NextPage gives 0.
    d->currentPage = -1;
    d->spec = *spec;
    d->resolution = resolution;
    SEL_TIME_Start(1, d->spec.name);
    d->storage = openFile(d);
    if (!d->storage) {
        freeDocument(d);
        return nullptr;
    }
    d->context = psdrv_CreateContext(d->storage, d->state);
    if (!d->context) {
        closeFile(d);
        freeDocument(d);
        return nullptr;
    }
    PsDriver* drv = psdrv_Driver(d->context);
    d->pageIndexed = drv->pageIndexed;
    int32_t count = drv->index ? PS_PageCount(drv->index) : 1;
    // A negative count gives the number of pages but rules out indexed access: -5 becomes five
    // pages read in sequence.
    if (count < 0) {
        d->pageIndexed = 0;
        drv->pageIndexed = 0;
        count = -count;
        // The index is freed between loading and saving the document's interpreter words, so
        // changes made to them meanwhile go back into d->state.
        psdrv_LoadInterpState(d->state);
        PS_FreePageIndex(drv->index);
        psdrv_SaveInterpState(d->state);
        drv->index = nullptr;
        d->context->pageSource = nullptr;
    }
    if (count < 1) count = 1;
    // Without an index, several pages mean sequential reading; a single page keeps the driver's
    // flag.
    if (!drv->index) d->pageIndexed = drv->pageIndexed = count > 1 ? 0 : drv->pageIndexed;
    d->pageCount = count;
    pdf_InitColourManagement(&d->colour, fs);
    copyCarried(d, false);
    SEL_TIME_Stop(1);
    return d;
}

// Steps through page indexes: three pages give 0, 1, 2, then -1 with 2 still written to out.
int32_t psi_NextPage(PsiDocument* d, intptr_t* out) {
    if (!out) return -1;
    if (d->currentPage < d->pageCount - 1) {
        ++d->currentPage;
        *out = d->currentPage;
        return 0;
    }
    *out = d->pageCount - 1;
    return -1;
}

int32_t psi_LoadPage(PsiDocument* d, PsiPageRequest* r) {
    // Checked at pointer width, before the value is narrowed to 32 bits.
    if (!r || r->page < 0 || r->page > kPageMax) return -1;
    const int32_t page = int32_t(r->page);
    int32_t n = slots(d);
    // Grows the list just far enough: with 2 slots and page 5 requested, 4 are inserted at index
    // 2. The code below takes a null slot as not loaded.
    if (page >= n && LST_InsertItems(reinterpret_cast<void**>(&d->pages), int32_t(sizeof(OBJ_Object*)), n, page - n + 1) != 0)
        return -1;
    if (page >= slots(d)) return -1;
    // A page already loaded is handed out again without a run, and the layer is not touched.
    if (d->pages[page]) {
        r->descriptor = d->pages[page];
        return 0;
    }
    OBJ_Object* layer = r->layer;
    psi_PrepareLayer(layer, kFormatPostScript);
    SEL_TIME_Start(2, d->spec.name);
    // An earlier load of an indexed document closed both file and context, so they are opened
    // again here.
    if (!d->context) {
        d->storage = openFile(d);
        d->context = d->storage ? psdrv_CreateContext(d->storage, d->state) : nullptr;
        if (!d->context) {
            closeFile(d);
            SEL_TIME_Stop(2);
            return -1;
        }
    }
    d->lastStatus = 0;
    copyCarried(d, true);
    OBJ_Object* data = runPage(d, layer, page);
    n = 0;
    while (n < slots(d) && d->pages[n]) ++n;
    if (d->pageIndexed == 0 && page > 0 && n < page) {
        // A sequential file cannot jump: the run made the first page not loaded yet.
        d->pages[n] = data;
        // With pages 0 and 1 loaded and page 4 requested, the first run fills slot 2 and this loop
        // fills 3 and 4. The pages passed on the way are kept for later requests.
        for (int32_t p = n + 1; p <= page; ++p) d->pages[p] = runPage(d, layer, p);
    } else {
        d->pages[page] = data;
    }
    copyCarried(d, false);
    // Indexed pages can be run in any order from a new context, so nothing is held open between
    // loads. A sequential document keeps its context, which holds its place in the file.
    if (d->pageIndexed) {
        psdrv_DestroyContext(d->context, d->state);
        d->context = nullptr;
        closeFile(d);
    }
    psi_SetComponentLocation(layer, d->pages[page]);
    SEL_TIME_Stop(2);
    SEL_TIME_Write(2);
    r->descriptor = d->pages[page];
    return r->descriptor ? 0 : -1;
}

int32_t psi_UnloadPage(PsiDocument* d, int32_t page) {
    if (page < 0 || page >= slots(d) || !d->pages[page]) return -1;
    // A sequential page could not be run again, so its descriptor is kept and the unload still
    // reports success.
    if (d->pageIndexed) {
        OBJ_DestroyObjectTrace(d->pages[page], "psidyna", __LINE__);
        d->pages[page] = nullptr;
    }
    return 0;
}

int32_t psi_DestroyDocument(PsiDocument* d) {
    if (!d) return -1;
    closeFile(d);
    for (int32_t i = 0; i < slots(d); ++i)
        if (d->pages[i]) OBJ_DestroyObjectTrace(d->pages[i], "psidyna", __LINE__);
    if (d->pages) LST_DeleteItems(reinterpret_cast<void**>(&d->pages), int32_t(sizeof(OBJ_Object*)), 0, slots(d));
    if (d->context) psdrv_DestroyContext(d->context, d->state);
    // With the switch off, initialisation returned before opening anything, so there is nothing to
    // close.
    if (d->colour.on) {
        if (d->colour.outputProfile) PIL_CloseColorProfile(d->colour.outputProfile);
        if (d->colour.cmykTransform) PIL_DestroyColorTransform(d->colour.cmykTransform);
        if (d->colour.rgbTransform) PIL_DestroyColorTransform(d->colour.rgbTransform);
    }
    freeDocument(d);
    return 0;
}

// The meaning of argument depends on the operation: an output word for 2, a request block for 3,
// the page number itself for 4, and unused for 1 and 5.
int32_t psi_PageCallback(int32_t operation, void* instance, intptr_t argument) {
    auto* d = static_cast<PsiDocument*>(instance);
    if (!d) return -1;
    auto* block = reinterpret_cast<intptr_t*>(argument);
    switch (operation) {
    case 1: return psi_DestroyDocument(d);
    case 2: return psi_NextPage(d, block);
    case 3: return psi_LoadPage(d, reinterpret_cast<PsiPageRequest*>(argument));
    case 4: return psi_UnloadPage(d, int32_t(argument));
    // Answers -1 just for a single page that is indexed; several pages or a sequential file give
    // 0.
    case 5: return d->pageCount > 1 || d->pageIndexed == 0 ? 0 : -1;
    default: return -1;
    }
}

OBJ_Object* iPSI_CreateDynaLoadResource(FLR_FileSpec* spec, int32_t resolution) {
    PsiDocument* d = psi_CreateDocument(spec, int16_t(resolution));
    if (!d) return nullptr;
    OBJ_Object* resource = DOC_CreateDynaResource(psi_PageCallback, d);
    // No resource took the document over, so it is destroyed here; otherwise the resource ends it
    // through operation 1.
    if (!resource) psi_DestroyDocument(d);
    return resource;
}
