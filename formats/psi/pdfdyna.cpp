// The PDF document entry and its page callback.
#include "pdfdyna.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "pdfrun.h"
#include "pstype1.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/doc_dyna.h"
#include "vx/stubs.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/fmt.h"

namespace {
constexpr MSGID kMsgCorrupted = 33995;
constexpr MSGID kMsgOperationFailed = 2708;
constexpr uint32_t kFormatPdf = FMT_PDF;
constexpr uint32_t kFormatVectorHub = FMT_ILLUSTRATOR9;
constexpr int32_t kStatusOutOfMemory = -6403;
constexpr int32_t kMessageLogOnly = 4;
constexpr int32_t kPageMax = 32766;
constexpr char kPasswordAttribute[] = "*** PDF User Password ***";
// Work units per point, 400 * 4096 / 72 held at single precision. It falls just under the exact
// quotient, so a truncated product can be one unit short: 612 points give 13926399, not 13926400.
constexpr double kPointsToXwork = 22755.5546875;

// Both bounds are shared by the whole process, not kept per document. pdf_LoadPage compares them
// with the context after each run.
int64_t g_boundBytes = PDF_CONTEXT_BYTES;
int32_t g_boundFonts = PDF_CONTEXT_FONTS;

// The length of the page list, which grows on demand and may be shorter than pageCount. A slot
// inside it is null while its page is not loaded.
int32_t slots(const PdfDocument* d) { return d->pages ? LST_Count(d->pages) : 0; }

// Opens through a copy of the spec, so the document's own spec stays as it was given. The share
// flag is read from that copy, and only after the open has succeeded.
OBJ_Object* openFile(const PdfDocument* d, int32_t* shareWrite) {
    OBJ_Object* h = nullptr;
    FLR_FileSpec spec = d->spec;
    if (FLR_OpenFile(&spec, 1, &h) != 0 || !h) return nullptr;
    FLR_Buffer(h);
    if (shareWrite) *shareWrite = spec.shareWrite == 1 ? 1 : 0;
    return h;
}

void clearPassword(PdfDocument* d) {
    // Writing through a volatile pointer keeps the compiler from dropping the stores as dead,
    // since the memory is freed soon after.
    volatile char* p = d->password;
    for (size_t i = 0; i < sizeof d->password; ++i) p[i] = 0;
    d->passwordLength = 0;
}

// The context pages run in: the document's, else one made over the file opened again.
PsContext* pageContext(PdfDocument* d) {
    if (d->context) return d->context;
    OBJ_Object* storage = openFile(d, nullptr);
    PsContext* c = storage ? psdrv_CreatePdfContext(storage, d->state, d->passwordLength ? d->password : nullptr,
                                                    d->passwordLength, 0)
                           : nullptr;
    if (!c) {
        // The document's fields are set only on success, so a file opened for a context that could
        // not be made has to be closed here.
        if (storage) FLR_Close(storage);
        return nullptr;
    }
    d->context = c;
    d->storage = storage;
    return c;
}

// The context goes before the storage it reads. Clearing both pointers lets this run twice without
// harm and makes pageContext build a new pair for the next page.
void dropContext(PdfDocument* d) {
    if (d->context) psdrv_DestroyPdfContext(d->context, d->state);
    if (d->storage) FLR_Close(d->storage);
    d->context = nullptr;
    d->storage = nullptr;
}

void freeState(PdfDocument* d) {
    if (d->state) RMM_Free(d->state->objects);
    RMM_Free(d->state);
    d->state = nullptr;
}

// The rectangle of the page's crop box as drawn: turned as the page's elements were (a
// clockwise turn of the page, work y growing downwards).
EEL_MER pageBox(const PdfPageGeometry& g, bool rotate) {
    auto X = [](double v) { return int32_t(v * kPointsToXwork); };
    // PDF y grows upwards and work y downwards, so the top edge crop[3] becomes the smaller y. A
    // crop box of 0 0 612 792 gives x 0 to 13926399 and y -18022399 to 0.
    EEL_MER box{X(g.crop[0]), X(g.crop[2]), -X(g.crop[3]), -X(g.crop[1])};
    if (!rotate) return box;
    // With a rotation of 90, ca is about 0 and sa is -1, so (x, y) goes to (-y, x). The 612 by 792
    // box then covers x 0 to 18022399 and y 0 to 13926399.
    const double a = -double(g.rotate) * 3.14159265358979323846 / 180.0, ca = std::cos(a), sa = std::sin(a);
    double x1 = 1e300, x2 = -1e300, y1 = 1e300, y2 = -1e300;
    for (const double x : {double(box.x1), double(box.x2)})
        for (const double y : {double(box.y1), double(box.y2)}) {
            const double rx = x * ca + y * sa, ry = -x * sa + y * ca;
            x1 = std::min(x1, rx), x2 = std::max(x2, rx), y1 = std::min(y1, ry), y2 = std::max(y2, ry);
        }
    // Rounded rather than truncated, because the cosine of a right angle is not exactly 0 in
    // floating point and could move an edge by a unit.
    return EEL_MER{int32_t(std::lround(x1)), int32_t(std::lround(x2)), int32_t(std::lround(y1)), int32_t(std::lround(y2))};
}
}  // namespace

void pdf_SetContextBound(int64_t bytes, int32_t fonts) {
    g_boundBytes = bytes > 0 ? bytes : PDF_CONTEXT_BYTES;
    g_boundFonts = fonts > 0 ? fonts : int32_t(PDF_CONTEXT_FONTS);
}

void pdf_MakeFontPrefix(const char* fileName, char out[8]) {
    uint32_t h = 0;
    // Turns the hash left by eight bits and mixes the next character into the low byte, stopping
    // at the first dot. Four characters simply fill it: "abcd.pdf" gives 61626364, and so the
    // prefix "626364+".
    for (const char* p = fileName; p && *p && *p != '.'; ++p) h = ((h >> 24) ^ uint8_t(*p)) | (h << 8);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%8x", h);
    // The width of 8 in the format makes the text eight characters long even for a small hash, so
    // stepping back six from its end stays inside the buffer.
    std::memcpy(out, hex + std::strlen(hex) - 6, 6);
    out[6] = '+';
    out[7] = 0;
}

int pdf_PrefixFontName(const PdfDocument* doc, const char* name, char* out, size_t room) {
    if (!name || !out || room == 0) return 0;
    // Only the plus sign at index 6 is tested, not the six characters before it: "ABCDEF+Times" is
    // copied unchanged. The length test comes first so that index 6 lies within the name.
    if (std::strlen(name) > 6 && name[6] == '+') {
        std::snprintf(out, room, "%s", name);
        return 0;
    }
    std::snprintf(out, room, "%s%s", doc ? doc->fontPrefix : "", name);
    return 1;
}

int pdf_ResetGlyphCache(PsFontRecord* record) {
    if (!record || !record->glyphDict) return 1;
    PS_Free(record->glyphCache);
    // 256 records of a points and a kinds pointer, all cleared.
    record->glyphCache = PS_Calloc(256 * 2 * sizeof(void*));
    return 0;
}

PdfDocument* pdf_CreateDocument(const FLR_FileSpec* spec, int16_t resolution) {
    if (!spec) return nullptr;
    const auto* fs = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    auto* d = static_cast<PdfDocument*>(RMM_CallocName(1, sizeof(PdfDocument), "pdfdyna", __LINE__));
    auto* st = static_cast<PsDocState*>(RMM_CallocName(1, sizeof(PsDocState), "pdfdyna", __LINE__));
    auto* words = static_cast<PsInterpState*>(RMM_CallocName(1, sizeof(PsInterpState), "pdfdyna", __LINE__));
    // Nothing is linked together yet, so each block is freed on its own. Once d->state is set,
    // pdf_DestroyDocument releases them all.
    if (!d || !st || !words) {
        RMM_Free(d);
        RMM_Free(st);
        RMM_Free(words);
        return nullptr;
    }
    // Zeroed memory is not a constructed vector. This must come before any path that reaches
    // pdf_DestroyDocument, which calls the matching destructor by hand.
    new (&d->pageBoxes) std::vector<EEL_MER>();
    st->objects = words;
    st->keepsPdfLayer = 1;
    d->state = st;
    // One before the first page, so the first operation 2 moves to page 0.
    d->currentPage = -1;
    d->spec = *spec;
    d->resolution = resolution;
    d->savedMessageMode = MSG_GetCurMode();
    SEL_TIME_Start(1, d->spec.name);
    int32_t shareWrite = 0;
    OBJ_Object* storage = openFile(d, &shareWrite);
    // The password: the user attribute, else the setting; at most 32 bytes, never logged.
    int32_t size = 0;
    const char* attr = static_cast<const char*>(ISL_GetUserAttribute(nullptr, kPasswordAttribute, &size));
    if (attr && size > 0) {
        // The buffer has one byte more than the maximum and starts zeroed, so even a password of
        // 32 bytes stays terminated.
        d->passwordLength = size > PDF_PASSWORD_MAX ? PDF_PASSWORD_MAX : size;
        std::memcpy(d->password, attr, size_t(d->passwordLength));
        // A value stored with its terminator ends there.
        d->passwordLength = int32_t(strnlen(d->password, size_t(d->passwordLength)));
    } else if (fs && fs->pdfUserPassword[0]) {
        d->passwordLength = int32_t(strnlen(fs->pdfUserPassword, PDF_PASSWORD_MAX));
        std::memcpy(d->password, fs->pdfUserPassword, size_t(d->passwordLength));
    }
    PsContext* c = storage ? psdrv_CreatePdfContext(storage, d->state, d->passwordLength ? d->password : nullptr,
                                                    d->passwordLength, shareWrite)
                           : nullptr;
    // d->storage is not set yet, so pdf_DestroyDocument below would not close this file.
    if (!c && storage) FLR_Close(storage);
    if (!c) {
        MSG_LogMsg_Named(-1, kMsgCorrupted, VXLPARAM(d->spec.name), 0, "pdfdyna", __LINE__);
        SEL_TIME_Stop(1);
        pdf_DestroyDocument(d);
        return nullptr;
    }
    d->options = shareWrite ? 1u : 0u;
    // The pre-scan table passes from the driver to the document here. It has to outlive this
    // context, because later contexts borrow it, and pdf_DestroyDocument frees it.
    if (PsDriver* drv = psdrv_Driver(c)) {
        d->prescanned = drv->prescanned;
        d->prescanCount = drv->prescanCount;
        drv->ownsPrescan = 0;
    }
    d->pageCount = d->state->pdfLayer.pageCount > 0 ? d->state->pdfLayer.pageCount : 1;
    pdf_MakeFontPrefix(d->spec.name, d->fontPrefix);
    pdf_InitColourManagement(&d->colour, fs);
    // The pages run in this context.
    d->context = c;
    d->storage = storage;
    SEL_TIME_Stop(1);
    return d;
}

int32_t pdf_LoadPage(PdfDocument* d, PsiPageRequest* r) {
    if (!r || r->page < 0 || r->page > kPageMax) return -1;
    const int32_t page = int32_t(r->page);
    const int32_t n = slots(d);
    // Grows the list just far enough: with 2 slots and page 5 it inserts 4 at index 2, making 6.
    // The test for a loaded page below relies on new slots being null.
    if (page >= n && LST_InsertItems(reinterpret_cast<void**>(&d->pages), int32_t(sizeof(OBJ_Object*)), n, page - n + 1) != 0)
        return -1;
    if (page >= slots(d)) return -1;
    // A page already loaded is handed out again without another run, and lastStatus keeps its
    // value.
    if (d->pages[page]) {
        r->descriptor = d->pages[page];
        return 0;
    }
    OBJ_Object* layer = r->layer;
    d->lastStatus = 0;
    if (layer) {
        const uint32_t was = uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT));
        psi_PrepareLayer(layer, was == kFormatVectorHub ? kFormatVectorHub : kFormatPdf);
    }
    SEL_TIME_Start(2, d->spec.name);
    PsContext* c = pageContext(d);
    if (!c) {
        SEL_TIME_Stop(2);
        return -1;
    }
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, "pdfdyna", __LINE__);
    if (data) RMM_ChownName(data, "pdfdyna", __LINE__);
    int result = 0;
    bool keep = true;
    PdfPageGeometry geo{};
    // Set before every run, since pageContext may just have made a new context that knows nothing
    // of the document's colour block or pre-scan table.
    if (PsDriver* drv = psdrv_Driver(c)) {
        // Images take the document's colour management: their own profiles, its output profile.
        drv->colour = &d->colour;
        c->colorManaged = d->colour.on;
        drv->prescan = d->options & 1u ? 1 : 0;
        drv->prescanned = d->prescanned;
        drv->prescanCount = d->prescanCount;
        drv->ownsPrescan = 0;
        c->imagesPrescanned = drv->prescan;
    }
    if (data) {
        pdf_ApplyColourManagement(c, &d->colour);
        // Result 1 discards the descriptor below. Result 32 does not: what was drawn before memory
        // ran out is kept and the call returns 0, so only lastStatus, read through operation 8,
        // tells of it.
        result = psdrv_RunPdfPage(c, layer, data, page, d->state);
        if (result == 32) d->lastStatus = kStatusOutOfMemory;
        PsDriver* drv = psdrv_Driver(c);
        if (drv && drv->timedOut) MSG_LogMsg_Named(-1, kMsgCorrupted, VXLPARAM(d->spec.name), 0, "pdfdyna", __LINE__);
        // The geometry and size queries stay between this load of the interpreter state and the
        // save that follows them.
        psdrv_LoadInterpState(d->state);
        pdf_PageGeometry(c, page, &geo);
        // A page cut short may have left the context anywhere; a full one is made afresh.
        keep = result != 32 && !(drv && drv->timedOut) && pdf_ContextBytes(c) <= g_boundBytes &&
               pdf_ContextFonts(c) <= g_boundFonts;
        psdrv_SaveInterpState(d->state);
    }
    if (data && result == 1) {
        OBJ_DestroyObjectTrace(data, "pdfdyna", __LINE__);
        data = nullptr;
    }
    if (data) {
        d->pages[page] = data;
        OBJ_Object* document = layer ? reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0)) : nullptr;
        EEL_EDTDESC* desc = EEL_GetEdtDesc(data);
        if (geo.hasRotate && geo.rotate % 360 != 0 && desc && desc->root) {
            const EEL_POINT origin{0, 0};
            // The same negated angle as in pageBox, here in tenths of a degree: 90 becomes -900.
            // Change both together, or the stored box no longer fits the turned elements.
            EEL_RotateObject(document, desc->root, &origin, geo.rotate * -10, 0);
        }
        if (int32_t(d->pageBoxes.size()) <= page) d->pageBoxes.resize(size_t(page) + 1);
        d->pageBoxes[size_t(page)] = pageBox(geo, geo.hasRotate && geo.rotate % 360 != 0);
        psi_SetComponentLocation(layer, data);
    }
    // Dropped only now, after the geometry and sizes have been read from it. The page's descriptor
    // stays in the list, and the next page to be run gets a new context.
    if (!keep) dropContext(d);
    SEL_TIME_Stop(2);
    SEL_TIME_Write(2);
    r->descriptor = data;
    return data ? 0 : -1;
}

int32_t pdf_DestroyDocument(PdfDocument* d) {
    if (!d) return -1;
    for (int32_t i = 0; i < slots(d); ++i)
        if (d->pages[i]) OBJ_DestroyObjectTrace(d->pages[i], "pdfdyna", __LINE__);
    if (d->pages) LST_DeleteItems(reinterpret_cast<void**>(&d->pages), int32_t(sizeof(OBJ_Object*)), 0, slots(d));
    // Destroying the context needs d->state, so this precedes freeState. The pre-scan table, which
    // the driver only borrows, is freed later still.
    dropContext(d);
    freeState(d);
    if (d->colour.on) {
        if (d->colour.outputProfile) PIL_CloseColorProfile(d->colour.outputProfile);
        if (d->colour.cmykTransform) PIL_DestroyColorTransform(d->colour.cmykTransform);
        if (d->colour.rgbTransform) PIL_DestroyColorTransform(d->colour.rgbTransform);
    }
    psdrv_FreePrescanTable(d->prescanned, d->prescanCount);
    d->prescanned = nullptr;
    clearPassword(d);
    // RMM_Free runs no destructors, so the vector's own memory has to be released first.
    d->pageBoxes.~vector();
    RMM_Free(d);
    return 0;
}

namespace {
int32_t operation(PdfDocument* d, int32_t op, intptr_t argument) {
    switch (op) {
    case 1: return pdf_DestroyDocument(d);
    case 2: {
        auto* out = reinterpret_cast<int16_t*>(argument);
        if (!out) return -1;
        // With 3 pages, successive calls give 0, 1 and 2. The next one returns -1 and leaves the
        // last page number, 2, in the output.
        if (d->currentPage < d->pageCount - 1) {
            d->lastStatus = 0;
            *out = ++d->currentPage;
            return 0;
        }
        *out = int16_t(d->pageCount - 1);
        return -1;
    }
    case 3: return pdf_LoadPage(d, reinterpret_cast<PsiPageRequest*>(argument));
    // Unloading empties the slot but leaves the context and the stored page box alone, so a later
    // operation 3 runs the page again.
    case 4: {
        const int32_t page = int32_t(argument);
        if (page < 0 || page >= slots(d) || !d->pages[page]) return -1;
        OBJ_DestroyObjectTrace(d->pages[page], "pdfdyna", __LINE__);
        d->pages[page] = nullptr;
        return 0;
    }
    case 5: return d->pageCount > 1 ? 0 : -1;
    case 7:
        MSG_ChangeMode(d->savedMessageMode);
        return -1;
    case 8: {
        auto* out = reinterpret_cast<int32_t*>(argument);
        if (!out) return -1;
        // After a page that ran out of memory, messages go to the log only, until operation 7 puts
        // back the mode saved here.
        if (d->lastStatus == kStatusOutOfMemory) {
            d->savedMessageMode = MSG_GetCurMode();
            MSG_ChangeMode(kMessageLogOnly);
        }
        *out = d->lastStatus;
        return 0;
    }
    default: return -1;
    }
}
}  // namespace

int32_t pdf_PageCallback(int32_t op, void* instance, intptr_t argument) {
    auto* d = static_cast<PdfDocument*>(instance);
    if (!d) return -1;
    // An operation that leads back into this callback for the same document is refused, so the
    // page list and context are not changed under a running load.
    if (d->busy & 1u) return -1;
    d->busy |= 1u;
    int32_t r = -1;
    try {
        r = operation(d, op, argument);
    } catch (...) {
        MSG_DispError_Named(-1, 0, kMsgOperationFailed, 0, 0, "pdfdyna", __LINE__);
        // A context left in the middle of a run serves no further page.
        if (op == 3 && d->context) {
            d->context = nullptr;
            if (d->storage) FLR_Close(d->storage);
            d->storage = nullptr;
        }
        r = -1;
    }
    // Operation 1 has freed the document, so its busy bit must not be touched afterwards.
    if (op != 1) d->busy &= ~1u;
    return r;
}

OBJ_Object* iPDF_CreateDynaLoadResource(FLR_FileSpec* spec, int32_t resolution) {
    PdfDocument* d = pdf_CreateDocument(spec, int16_t(resolution));
    if (!d) return nullptr;
    OBJ_Object* resource = DOC_CreateDynaResource(pdf_PageCallback, d);
    // Without a resource, nothing would ever send operation 1, so the document is destroyed here.
    if (!resource) pdf_DestroyDocument(d);
    return resource;
}
