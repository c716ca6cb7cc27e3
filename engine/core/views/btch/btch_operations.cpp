// A job ticket's line of operation text run on the page a window shows: each operation
// becomes stages of one batch pipe, and the pipe's raster is committed to the page only when
// an operation needs the result so far, and at the end. The WATERMARK settings are borrowed
// for the run and come back as they were, texts included, on every way out.
#include <cmath>
#include <cstring>
#include <string>

#include "document/isl/isl_pageutil.h"
#include "vx/alloc_guard.h"
#include "views/btch/btch_internal.h"
#include "views/csl/csl_merge_commands.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csl_rasterize.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/isl_print.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/prn_state.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/sel_num.h"
#include "vx/stubs.h"
#include "vx/services.h"

using vx::pageutil::InfoOf;
using vx::pageutil::ToInt;

namespace vx::views {
namespace {

// The closing zero counts in both sizes, so a token holds at most 511 characters and a banner font
// name at most 83. A longer one fails its operation rather than being cut short.
constexpr size_t kTokenSize = 512;
constexpr size_t kFontSize = 84;
constexpr int32_t kRepaint = 1034;
constexpr int32_t kUtilUndo = 1332;
constexpr MSGID kMsgUndoCopyFailed = 2553, kMsgOverwriteFailed = 2278, kMsgRevisionFailed = 2543,
                kMsgWorkspaceFailed = 34207;
constexpr uint16_t kMsgCommit = 304;
constexpr double kCm = 0.39370078740157477;
// The two skip sets differ only by the comma. With kS1 the commas left over from earlier fields
// are passed over; with kS2 a comma stays in place, so an empty field reads as an empty token.
const char kS1[] = " ,;\n\r()";
const char kS2[] = " ;\n\r()";

BatchServices g_hooks{};

const Header* HeaderOf(OBJ_Object* layer) {
    return layer ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER))) : nullptr;
}
OBJ_Object* Displayed(OBJ_Object* window, OBJ_Object* page) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
}
// Starts from a zero rectangle, so an extent that was not filled in reads as empty, which the
// entry point turns away.
MPL_Rect ExtentOf(OBJ_Object* o) {
    MPL_Rect r{};
    DOC_Get(o, DOC_GET_EXTENT, 0, VXLPARAM(&r));
    return r;
}

// The leading run of skip-set characters, counted with a 16-bit index as the reader does.
[[gnu::used]] uint16_t jtobj_SpanChars(const char* s, const char* set) {
    uint16_t n = 0;
    // The test for the closing zero has to come first: strchr also finds the zero that ends the
    // set, so without it the scan would run past the end of the text.
    while (s[n] && strchr(set, s[n])) {
        // Stops at 65535 before the index can wrap to 0 and count the same characters for ever.
        if (n == UINT16_MAX) break;
        n++;
    }
    return n;
}

// The run's state: one pipe at a time and its work record, what the text asked for, and
// where the view was.
struct Run;
bool jtobj_ReadToken(Run& r, const char* term, const char* skip);

// Owns its pipe, colours, work record and banner; the window, page, text and settings are
// borrowed. There is no destructor, so whoever fills a Run must call ClosePipe, SetColours with
// null and FreeWork, as the entry point and the thumbnail code do.
struct Run {
    OBJ_Object* window = nullptr;  // the window commits go to (the result window)
    OBJ_Object* page = nullptr;
    const char* cursor = nullptr;
    char token[kTokenSize] = {};
    // Tells a token that was too long from the plain end of the text, since a read returns false
    // for both.
    bool overflow = false;
    PipeLine* pipe = nullptr;
    // Size of the raster as it leaves the last stage added so far. Each stage that changes the
    // size must update it, because the next stage and the final write are given these values.
    int32_t length = 0, width = 0;
    SEL_CLOR* colours = nullptr;
    double xres = 0, yres = 0;
    OBJ_Object* work = nullptr;
    int32_t mode = 0;  // 0 revision, else in place
    // Notes for later steps: cropped picks how the view is set at the end, mirrored turns the sign
    // of a deskew angle, inverted is passed to the deskew measure, and thumbnail asks for the
    // extra document after the main commit.
    bool cropped = false, mirrored = false, inverted = false, thumbnail = false;
    // Centre of the view as a fraction of the page extent, so it survives a change of page size;
    // mirroring and turning move it along with the content.
    double cx = 0.5, cy = 0.5;
    // Half the view's size in page units, kept from the start so that the final view is as large
    // as the first one.
    int32_t halfW = 0, halfH = 0;
    struct {
        int32_t length = 0, width = 0;
        double xres = 0, yres = 0;
        int32_t colourMode = 0, option = 0;
    } thumb;
    // Counts operations from 1 and is raised before each one runs, so after a failure it names the
    // operation that failed.
    int16_t step = 0;
    OBJ_Object** thumbWindow = nullptr;
    CFG_WatermarkSettings* wm = nullptr;
    OBJ_Object* banner = nullptr;  // the banner layer the current pipe's merge draws

    ISL_UtilInfo* U() const { return InfoOf(work); }

    // A token up to the first terminator anywhere in the rest of the text; false when there
    // is none, or when it would not fit the buffer.
    bool Read(const char* term, const char* skip) { return jtobj_ReadToken(*this, term, skip); }
    // On a failed read the value is left as it was; the same holds for ReadInt.
    bool ReadDouble(const char* term, const char* skip, double* v) {
        if (!Read(term, skip)) return false;
        SEL_OS_atof(token, v);
        return true;
    }
    bool ReadInt(const char* term, const char* skip, int32_t* v) {
        if (!Read(term, skip)) return false;
        *v = SEL_OS_atoi(token);
        return true;
    }
};

// Clearing the pointer makes a second call harmless. Several failure paths close the pipe and the
// entry point then closes it again.
void ClosePipe(Run& r) {
    if (r.pipe) PIL_BatchClosePipe(r.pipe);
    r.pipe = nullptr;
}
// The work record's pointer is cleared before the banner is destroyed, so the record never holds a
// dead layer. This has to happen while the work record still exists.
void ReleaseBanner(Run& r) {
    if (ISL_UtilInfo* u = r.work ? r.U() : nullptr; u && u->banner == r.banner) u->banner = nullptr;
    if (r.banner) OBJ_DestroyObjectTrace(r.banner, VX_HERE);
    r.banner = nullptr;
}
// The banner and any result page go first, since both are reached through the record that is freed
// last. With no work record only the banner is released.
void FreeWork(Run& r) {
    ReleaseBanner(r);
    if (!r.work) return;
    if (ISL_UtilInfo* u = r.U(); u && u->resultPage) {
        OBJ_DestroyObjectTrace(u->resultPage, VX_HERE);
        u->resultPage = nullptr;
    }
    ISL_UtilInfoFree(r.work);
    r.work = nullptr;
}
// Takes ownership of the given colours and frees the old ones, so callers pass a copy and never
// the palette that belongs to a raster header.
void SetColours(Run& r, SEL_CLOR* c) {
    if (r.colours) SEL_CLOR_Free(r.colours);
    r.colours = c;
}

// The work record of a pipe: the window's page drawn at the raster's own resolution,
// unturned and unmirrored.
[[gnu::used]] OBJ_Object* jtobj_NewWorkRecord(OBJ_Object* window, OBJ_Object* page) {
    OBJ_Object* o = ISL_UtilInfoAlloc();
    ISL_UtilInfo* u = InfoOf(o);
    if (!u) return o;
    COM_InitGUI(&u->gui);
    // The active window's interface settings, where it has any, replace the defaults set just
    // before.
    if (OBJ_Object* active = COM_GetActiveDocwin())
        if (const auto* g = reinterpret_cast<const COM_GUI*>(VIW_GetProperty(active, 102))) u->gui = *g;
    u->window = window;
    u->page = page;
    u->pageView = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0));
    DOC_LoadAllData(page);
    if (const Header* h = HeaderOf(Displayed(window, page))) u->xres = ToInt(h->xres), u->yres = ToInt(h->yres);
    u->operation = 1;
    u->colours = 2;
    // The colour value follows the palette's depth: 24 bits or more gives 257, 2 to 23 bits gives
    // 256, and one bit or no palette leaves 2. An 8-bit palette therefore gives 256.
    if (const Header* h = HeaderOf(Displayed(window, page)); h && h->colours) {
        const int32_t bits = SEL_CLOR_GetNumBits(h->colours);
        u->colours = bits >= 24 ? 257 : bits > 1 ? 256 : 2;
    }
    return o;
}

// A new pipe that reads the whole displayed raster.
[[gnu::used]] PipeLine* jtobj_OpenReadPipe(OBJ_Object* work, int32_t* length, int32_t* width) {
    ISL_UtilInfo* u = InfoOf(work);
    OBJ_Object* layer = u ? Displayed(u->window, u->page) : nullptr;
    const Header* h = HeaderOf(layer);
    if (!h) return nullptr;
    auto* p = static_cast<PipeLine*>(PIL_BatchCreatePipe());
    if (!p) return nullptr;
    RSL_Rect whole{0, h->width, 0, h->length};
    if (PIL_BatchRead(p, layer, &whole, length, width) != 0) {
        PIL_BatchClosePipe(p);
        return nullptr;
    }
    return p;
}

// Skips leading separators, copies up to the terminator and moves the cursor past it. On
// "Rotate(90)" a read to "(" gives "Rotate" and the next read to ")" gives "90". A failed read
// leaves both cursor and token alone. Quoted text takes two reads to the quote mark: the first
// passes the opening quote, the second returns what is inside, without its leading separators.
[[gnu::used]] bool jtobj_ReadToken(Run& r, const char* term, const char* skip) {
    const char* s = r.cursor + jtobj_SpanChars(r.cursor, skip);
    const char* end = strpbrk(s, term);
    if (!end) return false;
    const size_t n = size_t(end - s);
    if (n >= kTokenSize) {
        r.overflow = true;
        return false;
    }
    memcpy(r.token, s, n);
    r.token[n] = 0;
    r.cursor = end + 1;
    return true;
}

// The new raster put into the page: in place with an undo copy, or the next revision in a
// window of its own.
[[gnu::used]] int32_t jtobj_ApplyResult(Run& r) {
    ISL_UtilInfo* u = r.U();
    if (r.mode != 0) {
        // The undo copy is made only while bit 0x04 of the undo command's state is clear. It comes
        // before the overwrite because afterwards the old raster could no longer be copied, and a
        // failed copy stops the commit with the page untouched.
        if (!(CSL_CheckCommandEnabling(nullptr, nullptr, kUtilUndo, 1) & 0x04)) {
            if (ISL_PageCopyData(r.page) != 0) {
                MSG_DispError_Named(0, 0, kMsgUndoCopyFailed, 0, 0, __FILE__, __LINE__);
                return -1;
            }
        }
        // Fetched again because the window or page may have changed since the work record was
        // filled.
        u->pageView = reinterpret_cast<OBJ_Object*>(DOC_Get(r.page, DOC_GET_DESCRIPTOR, VXLPARAM(r.window), 0));
        if (ISL_PageOverwrite(u->resultPage ? u->resultPage : r.page, u) != 0) {
            MSG_DispError_Named(0, 0, kMsgOverwriteFailed, 0, 0, __FILE__, __LINE__);
            return -1;
        }
        VIW_UpdateWindow(r.window, kRepaint);
        return 0;
    }
    // A call that reports success but leaves no result page counts as a failure too, since
    // everything below needs that page.
    if (ISL_DocCreateNextRev(u) != 0 || !u->resultPage) {
        MSG_DispError_Named(0, 0, kMsgRevisionFailed, 0, 0, __FILE__, __LINE__);
        return -1;
    }
    OBJ_Object* next = u->resultPage;
    // The new revision joins the workspace first and gets its window second. Only the first window
    // in the list is used, and the list itself is dropped once that window has been taken out.
    OBJ_Object* list = CFG_AddToWorkspace(next) == 0 ? VIW_NewDocumentWindows(next, 1) : nullptr;
    OBJ_Object* opened = list && OBJ_ListGetCountTrace(list, VX_HERE) > 0 ? OBJ_ListGetObjectTrace(list, 0, VX_HERE) : nullptr;
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    // Without a window the revision goes with this reference: the workspace must not name it.
    if (!opened) CFG_RemoveDocumentFromWorkspace(next, 0);
    // The reference is given up whether or not a window opened, and the field is cleared so that
    // FreeWork does not destroy the page a second time.
    OBJ_DestroyObjectTrace(next, VX_HERE);
    u->resultPage = nullptr;
    if (!opened) {
        MSG_LogMsg_Named(0, kMsgWorkspaceFailed, 0, 0, __FILE__, __LINE__);
        return -1;
    }
    // From here the run works on the new window and page: later commits, the final view and the
    // window reported to the caller all follow these two fields.
    r.window = opened;
    r.page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(opened, ISL_WINPROP_PAGE));
    return 0;
}

// The store made the raster layer of the work record's own view of the page; the store is
// gone on failure.
[[gnu::used]] int32_t jtobj_MakeResultLayer(Run& r, OBJ_Object* store) {
    ISL_UtilInfo* u = r.U();
    if (!store || !u || vx::pageutil::MakeOwnView(r.work, u->window, nullptr) == false) {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        return -1;
    }
    u->display.rotation = u->rotation;
    if (ISL_UtilMakeResultLayer(r.work, store, r.colours) != 0) {
        OBJ_DestroyObjectTrace(store, VX_HERE);
        return -1;
    }
    return 0;
}

// The result layer made and applied: the page overwritten in place, or its next revision.
[[gnu::used]] int32_t jtobj_CommitLayer(Run& r, OBJ_Object* store) {
    if (jtobj_MakeResultLayer(r, store) != 0) return -1;
    r.U()->release = 1;
    if (jtobj_ApplyResult(r) != 0) return -1;
    // Once one commit has succeeded, later ones overwrite in place. A ticket that needs three
    // commits in revision mode thus makes one new revision and then overwrites it twice, not three
    // revisions.
    r.mode = 1;
    return 0;
}

// The pipe run into a new raster store, the store made the page's raster, and a new work
// record for the window that now shows the result.
[[gnu::used]] int32_t jtobj_CommitPipe(Run& r) {
    if (!r.pipe || !r.work) return -1;
    // Called before any stage is added, so a commit that fails later has been counted as well.
    if (g_hooks.commit) g_hooks.commit();
    int32_t cancel = 0;
    OBJ_Object* store = nullptr;
    int32_t e = PIL_BatchUpdateBox(r.pipe, kMsgCommit, r.length, 1, &cancel, " ", nullptr, 0);
    // The write stage is added last and only creates the store; the pixels arrive when the pipe
    // runs below.
    if (e == 0) e = PIL_BatchWrite(r.pipe, &store, r.colours, r.length, r.width);
    if (e != 0) {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        return -1;
    }
    // A cancelled run is a failure even if the pipe itself returned 0. Nothing has been applied
    // yet, so the page keeps the raster it had.
    if (PIL_BatchRunPipe(r.pipe) != 0 || cancel) {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        return -1;
    }
    // The pipe is closed before the banner because its merge stage draws that layer.
    ClosePipe(r);
    ReleaseBanner(r);
    // The watermark is now part of the raster. If merging stayed on, the next operation that
    // redraws the page would draw it a second time.
    if (r.wm) r.wm->merge = 0;
    if (jtobj_CommitLayer(r, store) != 0) return -1;
    FreeWork(r);
    r.work = jtobj_NewWorkRecord(r.window, r.page);
    if (!r.work) return -1;
    const Header* h = HeaderOf(Displayed(r.window, r.page));
    if (!h) return -1;
    // Copied because the header keeps its own palette, while r.colours is freed by the run.
    SetColours(r, h->colours ? SEL_CLOR_Copy(h->colours) : nullptr);
    r.xres = h->xres, r.yres = h->yres;
    return 0;
}

// Commit what the pipe holds and read the result back, for an operation that needs it.
int32_t CommitAndReopen(Run& r) {
    if (jtobj_CommitPipe(r) != 0) return -1;
    r.pipe = jtobj_OpenReadPipe(r.work, &r.length, &r.width);
    return r.pipe ? 0 : -1;
}

// A new pipe that starts from the page as it is drawn now.
int32_t Reopen(Run& r) {
    if (r.step == 1) {
        ClosePipe(r);
        FreeWork(r);
        r.work = jtobj_NewWorkRecord(r.window, r.page);
        if (!r.work) return -1;
    } else if (jtobj_CommitPipe(r) != 0) {
        return -1;
    }
    r.pipe = static_cast<PipeLine*>(PIL_BatchCreatePipe());
    return r.pipe ? 0 : -1;
}

// The work record's view prepared and the page merged into the pipe.
int32_t MergeInto(Run& r, int32_t mode) {
    ISL_UtilInfo* u = r.U();
    if (!u) return -1;
    // Cleared so that no output size from an earlier use of the record is carried into the new
    // view.
    u->outWidth = u->outHeight = 0;
    if (vx::pageutil::PrepareView(r.work) != 0) return -1;
    return PIL_BatchMerge(r.pipe, r.work, &r.length, &r.width, mode, &r.colours);
}

// Each slot is set to null after it is freed, so the call can be repeated and the slots can be
// refilled.
void FreeTexts(CFG_WatermarkSettings* w) {
    for (char*& t : w->messages) {
        if (t) RMM_Free(t);
        t = nullptr;
    }
    for (char*& t : w->banner) {
        if (t) RMM_Free(t);
        t = nullptr;
    }
}
// Null and empty text both give null, so an unused slot is a null pointer. A failed allocation
// gives null as well.
char* CopyText(const char* t) {
    if (!t || !t[0]) return nullptr;
    const size_t n = strlen(t);
    auto* c = static_cast<char*>(RMM_Alloc(n + 1, 1));
    if (c) memcpy(c, t, n + 1);
    return c;
}
// A deep copy of the settings record: its texts are the copy's own.
CFG_WatermarkSettings* SaveWatermark(const CFG_WatermarkSettings* w) {
    auto* c = static_cast<CFG_WatermarkSettings*>(RMM_Calloc(1, sizeof(CFG_WatermarkSettings)));
    if (!c) return nullptr;
    *c = *w;
    // The plain copy above left both records pointing at the same texts. These loops give the copy
    // its own, so freeing the live texts does not destroy the saved ones.
    for (int i = 0; i < 8; i++) c->messages[i] = CopyText(w->messages[i]);
    for (int i = 0; i < 6; i++) c->banner[i] = CopyText(w->banner[i]);
    return c;
}
// Consumes the saved record. Its texts move to the live settings by plain assignment, so only the
// record itself is freed then; without live settings the texts are freed too.
[[gnu::used]] void jtobj_RestoreWatermark(CFG_WatermarkSettings* saved, CFG_WatermarkSettings* live) {
    if (!saved) return;
    if (live) {
        FreeTexts(live);
        *live = *saved;
    } else {
        FreeTexts(saved);
    }
    RMM_Free(saved);
}

// ---- Operations ------------------------------------------------------------------------

[[gnu::used]] int32_t jtobj_OpBanner(Run& r) {
    char font[kFontSize] = {};
    double size = 0;
    int32_t unit = 0;
    if (!r.Read("\"", kS1) || !r.Read("\"", kS1)) return -1;
    if (strlen(r.token) >= sizeof font) return -1;
    snprintf(font, sizeof font, "%s", r.token);
    // The first read uses up the comma after the closing quote and yields an empty token. It needs
    // kS2: with kS1 that comma would be skipped and the size would be lost to this read.
    if (!r.Read(",", kS2) || !r.ReadDouble(",", kS2, &size) || !r.ReadInt(",", kS2, &unit)) return -1;
    for (int32_t i = 0; i < 6; i++) {
        if (!r.Read("\"", kS1) || !r.Read("\"", kS1)) return -1;
        ISL_SetBannerPrintOptions(i, size, unit, font, r.token, 0);
    }
    if (Reopen(r) != 0) return -1;
    ISL_UtilInfo* u = r.U();
    PrintState* info = u ? NewBannerState(u->window) : nullptr;
    if (!info) return -1;
    // Frees the banner state and passes the result through, so each exit from here on must go
    // through it once.
    auto done = [&](int32_t v) {
        FreeBannerState(info);
        return v;
    };
    auto* trial = static_cast<OBJ_Object*>(
        PRN_CreateBannerLayer(u, info, 1, 1, 1, 1, 0, 612, 792, double(u->xres), double(u->yres)));
    if (!trial) return done(-1);
    EEL_OBJECT* first = BannerText(trial);
    if (!first) {
        OBJ_DestroyObjectTrace(trial, VX_HERE);
        return done(-1);
    }
    const int32_t header = ETX_FmtPageQueryHeaderSize(first), footer = ETX_FmtPageQueryFooterSize(first);
    OBJ_DestroyObjectTrace(trial, VX_HERE);
    const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(r.work, r.page, DOC_VIEW_DISPLAY_PARAMS));
    const double e = dsp ? double(dsp->pageRect[1]) - dsp->pageRect[0] : 0;
    // Divides the page rectangle's extent by 1200 and multiplies by 72, plus 1. An extent of 13200
    // gives 11, then 792, so top is 793.
    const int32_t top = 1 - ToInt(e * 0.0008333333333333334 * -72);
    // A twentieth of both heights together: 400 and 200 give 30.
    const int32_t margin = ToInt((double(header) + footer) * 0.05);
    auto* banner = static_cast<OBJ_Object*>(PRN_CreateBannerLayer(
        u, info, int32_t(DOC_Get(r.page, DOC_GET_PAGE_NUMBER, 0, 0)), RootPageCount(r.page), 1, 1, 0, top, margin,
        double(u->xres), double(u->yres)));
    if (!banner) return done(-1);
    done(0);
    // Any banner still held is let go first; overwriting r.banner would lose the only pointer to
    // it.
    ReleaseBanner(r);
    // The work record holds it: the merge draws it over the header and footer lines.
    r.banner = banner;
    u->banner = banner;
    ISL_SetViewProperty(r.work, banner, DOC_VIEW_VISIBLE, 1);
    return MergeInto(r, 0);
}

// Only the sixth character decides, except for 'C', which also looks at the second. Sizes are
// upright and in inches: '4' gives 8.27 by 11.69. For an unknown word, or one under six
// characters, it returns false and leaves the outputs alone.
bool PaperSize(const char* word, double* w, double* l) {
    const size_t n = strlen(word);
    const char sixth = n >= 6 ? word[5] : 0;
    switch (sixth) {
    case '0': *w = 33.11023622047244, *l = 46.811023622047244; return true;
    case '1': *w = 23.38582677165354, *l = 33.11023622047244; return true;
    case '2': *w = 16.53543307086614, *l = 23.38582677165354; return true;
    case '3': *w = 11.69291338582677, *l = 16.53543307086614; return true;
    case '4': *w = 8.26771653543307, *l = 11.69291338582677; return true;
    case 'A': *w = 8.5, *l = 11; return true;
    case 'B': *w = 11, *l = 17; return true;
    case 'D':
    case 'E': *w = 17, *l = 22; return true;
    case 'C':
        if (n >= 2 && (word[1] == 'N' || word[1] == 'D' || word[1] == 'E')) {
            *w = 17, *l = 22;
            return true;
        }
        return false;
    default: return false;
    }
}

// Three kinds of crop, told apart by the word's sixth character: a given rectangle, one measured
// from the content, or a paper size centred on the raster. All of them fill rect with right and
// bottom edges that lie one past the last pixel and line.
[[gnu::used]] int32_t jtobj_OpCrop(Run& r) {
    if (!r.Read(",", kS2)) return -1;
    const std::string word = r.token;
    const char sixth = word.size() >= 6 ? word[5] : 0;
    int32_t rect[4] = {};  // left, right, top, bottom
    double w = 0, l = 0;
    r.cropped = true;
    if (sixth == 'm') {
        double left = 0, top = 0, width = 0, length = 0;
        if (!r.ReadDouble(",", kS2, &left) || !r.ReadDouble(",", kS2, &top) || !r.ReadDouble(",", kS2, &width) ||
            !r.ReadDouble(")", kS1, &length))
            return -1;
        // Lengths are multiplied by the resolution. At 200, a left of 0.5 and a width of 8 give
        // edges 100 and 1700, so the last pixel kept is 1699.
        rect[0] = ToInt(left * r.xres), rect[2] = ToInt(top * r.yres);
        rect[1] = rect[0] + ToInt(width * r.xres), rect[3] = rect[2] + ToInt(length * r.yres);
    } else if (sixth == 'a' || (sixth == 'C' && !PaperSize(word.c_str(), &w, &l))) {
        int32_t range[4] = {};
        // The rectangle is read only after the commit has run the pipe; until then range holds
        // zeros.
        if (PIL_BatchGetCropRectangle(r.pipe, r.length, r.width, range) == -1) return -1;
        if (CommitAndReopen(r) != 0) return -1;
        memcpy(rect, range, sizeof rect);
        if (sixth == 'a' && ISL_PageStandardCropSize(rect, r.xres, r.yres) == -1) return -1;
        // The measured edges are the last pixel and line themselves, so they move one on to match
        // the other two kinds.
        rect[1]++, rect[3]++;
        if (!r.Read(")", kS1)) return -1;
    } else if (PaperSize(word.c_str(), &w, &l)) {
        const int32_t pw = ToInt(r.xres * w), pl = ToInt(r.yres * l);
        // Centred: 1700 pixels on a raster 2550 wide run from 425 to 2125. Paper larger than the
        // raster gives a negative left or top, so the rectangle then reaches past the raster's
        // edges.
        rect[0] = (r.width - pw) / 2, rect[1] = rect[0] + pw;
        rect[2] = (r.length - pl) / 2, rect[3] = rect[2] + pl;
        if (!r.Read(")", kS1)) return -1;
    } else {
        return -1;
    }
    RSL_Rect c{rect[0], rect[1] - 1, rect[2], rect[3] - 1};
    // An empty or reversed rectangle fails here, before a stage is added.
    if (c.lastPixel < c.firstPixel || c.lastLine < c.firstLine) return -1;
    return PIL_BatchCrop(r.pipe, &c, r.length, r.width, &r.length, &r.width, r.colours);
}

// Takes either an angle or a word starting with 'A', which measures the angle on the displayed
// raster. That raster does not show stages still waiting in the pipe, which is why the inverted
// and mirrored flags are taken into account.
[[gnu::used]] int32_t jtobj_OpDeskew(Run& r) {
    if (!r.Read(")", kS1)) return -1;
    double angle = 0;
    OBJ_Object* layer = nullptr;
    if (r.token[0] == 'A') {
        double largest = 0;
        if (ISL_PageDeskewMaxAngle(r.window, r.page, &largest) != 0) return -1;
        layer = Displayed(r.window, r.page);
        if (!layer || PIL_BatchGetDeskewAngle(layer, &angle, r.inverted ? 1 : 0) == -1) return -1;
        // An angle beyond the allowed maximum is treated as no skew: the page stays as it is and
        // the operation still succeeds.
        if (angle > largest || angle < -largest) angle = 0;
        // The measure gives the content's angle; the turn that straightens it is the opposite.
        angle = -angle;
    } else {
        SEL_OS_atof(r.token, &angle);
    }
    if (!std::isfinite(angle)) return -1;
    if (angle == 0) return 0;
    // The ratio of the two resolutions matters where pixels are not square: 200 by 100 gives 2.
    // With a typed angle there is no layer, so the ratio stays 1.
    double aspect = 1;
    if (const MPL_Map* m = layer ? vx::pageutil::MapIn(r.window, layer) : nullptr) {
        const double x = vx::pageutil::MapXRes(m), y = vx::pageutil::MapYRes(m);
        if (x > 0 && y > 0) aspect = x / y;
        if (m->compRotation & 4) angle = -angle;
    }
    if (r.mirrored) angle = -angle;
    return PIL_BatchDeskew(r.pipe, layer, &r.length, &r.width, angle, aspect, nullptr);
}

// Serves two operations that take the same arguments; marker is 0 for the one and 1 for the other.
[[gnu::used]] int32_t jtobj_OpDespeckle(Run& r, int32_t marker) {
    int32_t area = 0, size = 0;
    if (!r.ReadInt(",", kS1, &area) || !r.ReadInt(")", kS1, &size)) return -1;
    return PIL_BatchDespeckle(r.pipe, r.width, area, size, marker);
}

// A word starting with 'A' inverts only if black pixels outnumber white ones. The counts are
// filled while the commit runs the pipe, so the choice is made afterwards, on a new pipe; equal
// counts leave the page alone. Any other argument, even an empty one, inverts at once.
[[gnu::used]] int32_t jtobj_OpInvert(Run& r) {
    if (!r.Read(")", kS1)) return -1;
    r.inverted = true;
    if (r.token[0] != 'A') return PIL_BatchNegate(r.pipe);
    int32_t black = 0, white = 0;
    if (PIL_BatchRasterCount(r.pipe, &black, &white, r.width) != 0) return -1;
    if (CommitAndReopen(r) != 0) return -1;
    return black > white ? PIL_BatchNegate(r.pipe) : 0;
}

// Reads no argument; the closing bracket is skipped as a separator by the next read. A view
// centred at 0.3 across moves to 0.7.
int32_t OpMirror(Run& r) {
    r.cx = 1 - r.cx;
    r.mirrored = true;
    return PIL_BatchMirror(r.pipe, r.width);
}

// 'L' and 'P' turn the page only if it is not already that way round, and a square page counts as
// both. Otherwise the angle must be 0, 90, 180 or 270. The turn is not a pipe stage: it is set on
// the work record and drawn by the merge, hence the reopen.
[[gnu::used]] int32_t jtobj_OpRotate(Run& r) {
    if (!r.Read(")", kS1)) return -1;
    int32_t code = 0;
    if (r.token[0] == 'L') {
        if (r.length <= r.width) return 0;
        code = 3;
    } else if (r.token[0] == 'P') {
        if (r.width <= r.length) return 0;
        code = 3;
    } else {
        switch (SEL_OS_atoi(r.token)) {
        case 0: code = 0; break;
        case 90: code = 1; break;
        case 180: code = 2; break;
        case 270: code = 3; break;
        default: return -1;
        }
    }
    if (Reopen(r) != 0) return -1;
    ISL_UtilInfo* u = r.U();
    u->rotation = code;
    u->rotationVeto = 1;
    // Both old values are kept because each new one is made from the other. With code 1 a centre
    // of 0.2, 0.3 becomes 0.3, 0.8.
    const double cx = r.cx, cy = r.cy;
    switch (code) {
    case 1: r.cx = cy, r.cy = 1 - cx; break;
    case 2: r.cx = 1 - cx, r.cy = 1 - cy; break;
    case 3: r.cx = 1 - cy, r.cy = cx; break;
    default: break;
    }
    return MergeInto(r, 0);
}

[[gnu::used]] int32_t jtobj_OpResize(Run& r) {
    double w = 0, l = 0, s = 0, rx = 0, ry = 0;
    int32_t u = 0, k = 0, q = 0;
    if (!r.ReadDouble(",", kS1, &w) || !r.ReadDouble(",", kS1, &l) || !r.ReadInt(",", kS1, &u) ||
        !r.ReadInt(",", kS1, &k) || !r.ReadDouble(",", kS1, &s) || !r.ReadDouble(",", kS1, &rx) ||
        !r.ReadDouble(",", kS1, &ry) || !r.ReadInt(")", kS1, &q))
        return -1;
    if (!(r.xres > 0) || !(r.yres > 0) || r.width <= 0 || r.length <= 0) return -1;
    // A resolution of 0 keeps the present one, and the unit given for it is then ignored.
    if (rx == 0) q = 1, rx = r.xres, ry = r.yres;
    // A width of 0 means scaling by s, or by 1 if s is not positive. A raster 1700 wide at 200
    // with s 0.5 gives 4.25, which at the same resolution becomes 850 pixels.
    if (w == 0) {
        u = 1;
        const double f = s > 0 ? s : 1.0;
        w = r.width * f / r.xres, l = r.length * f / r.yres;
    }
    if (q == 2) rx *= kCm, ry *= kCm;
    else if (q != 1) return -1;
    double nw = 0, nl = 0;
    // The size is in pixels for 0, inches for 1 and centimetres for 2. At a resolution of 200, 8.5
    // inches is 1700 pixels.
    switch (u) {
    case 0: nw = w, nl = l; break;
    case 1: nw = w * rx, nl = l * ry; break;
    case 2: nw = rx * (w * kCm), nl = l * kCm * ry; break;
    default: return -1;
    }
    const int32_t newW = ToInt(nw), newL = ToInt(nl);
    if (newW <= 0 || newL <= 0 || !(rx > 0) || !(ry > 0)) return -1;
    MPL_Rect src{0, r.width - 1, 0, r.length - 1}, dst{0, newW - 1, 0, newL - 1};
    bool fitted = false;
    // With k set the proportions are kept: the smaller scale wins and the other side shrinks. For
    // 1000 by 2000 into 1000 by 1000 at one resolution, fx is 1 and fy 0.5, so dst.x2 is 499 and
    // the image is 500 wide.
    if (k) {
        const double fx = newW * r.xres / (r.width * rx), fy = newL * r.yres / (r.length * ry);
        if (fx > fy) dst.x2 = ToInt(rx * (r.width * fy - 1) / r.xres);
        else dst.y2 = ToInt(ry * (r.length * fx - 1) / r.yres);
        fitted = dst.x2 != newW - 1 || dst.y2 != newL - 1;
        if (dst.x2 < 0 || dst.y2 < 0) return -1;
    }
    int32_t e = PIL_BatchResize(r.pipe, &src, &dst, 0, 0, r.colours);
    r.width = dst.x2 + 1, r.length = dst.y2 + 1;
    if (fitted) {
        const int32_t X = newW - 1, Y = newL - 1, x = dst.x2, y = dst.y2;
        // Widens the fitted image back to the full target, centred. With X 999 and x 499 the crop
        // runs from -250 to 749, which is 1000 pixels again.
        RSL_Rect c{(x - X) / 2, X + (x - X) / 2, (y - Y) / 2, Y + (y - Y) / 2};
        e |= PIL_BatchCrop(r.pipe, &c, y + 1, x + 1, &r.length, &r.width, r.colours);
    }
    // The results were joined with a bitwise or, and -1 has every bit set, so a failure of either
    // stage shows up here.
    if (e == -1) return -1;
    // Later operations turn lengths into pixels with these, so they must match the resized raster;
    // the work record gets them rounded.
    r.xres = rx, r.yres = ry;
    if (ISL_UtilInfo* info = r.U()) info->xres = ToInt(rx), info->yres = ToInt(ry);
    return e;
}

// The word is turned into a merge mode: the first letter decides, and for 'B' the ninth. A 'B'
// word with another ninth letter, or too short to have one, gives 0; any other word, or none,
// gives 1.
[[gnu::used]] int32_t jtobj_OpConvert(Run& r) {
    if (!r.Read(")", kS1)) return -1;
    const std::string word = r.token;
    int32_t code = 1;
    switch (word.empty() ? 0 : word[0]) {
    case '2': code = 4; break;
    case 'B': {
        const char ninth = word.size() >= 9 ? word[8] : 0;
        code = ninth == 'C' ? 6 : ninth == 'D' ? 7 : ninth == 'E' ? 5 : 0;
        break;
    }
    case 'C': code = 2; break;
    case 'G': code = 3; break;
    default: code = 1; break;
    }
    if (Reopen(r) != 0) return -1;
    return MergeInto(r, code);
}

// Writes straight into the shared watermark settings, which the entry point puts back after the
// run. Expects a quoted font, a size, a unit, three colour parts and eight quoted messages.
[[gnu::used]] int32_t jtobj_OpWatermark(Run& r) {
    CFG_WatermarkSettings* w = r.wm;
    if (!w) return -1;
    if (!r.Read("\"", kS1) || !r.Read("\"", kS1)) return -1;
    if (strlen(r.token) >= sizeof w->font) return -1;
    snprintf(w->font, sizeof w->font, "%s", r.token);
    double size = 0;
    int32_t unit = 0, c1 = 0, c2 = 0, c3 = 0;
    if (!r.Read(",", kS2) || !r.ReadDouble(",", kS2, &size) || !r.ReadInt(",", kS2, &unit) ||
        !r.ReadInt(",", kS2, &c1) || !r.ReadInt(",", kS2, &c2) || !r.ReadInt(",", kS2, &c3))
        return -1;
    w->fontSize.value = size;
    w->fontSize.unit = unit;
    // Packs the parts with the first one highest: 255, 128, 0 gives 0xFF8000. Only the low eight
    // bits of each part are used.
    w->colour = (uint32_t(c1) & 0xFF) << 16 | (uint32_t(c2) & 0xFF) << 8 | (uint32_t(c3) & 0xFF);
    for (int i = 0; i < 8; i++) {
        if (!r.Read("\"", kS1) || !r.Read("\"", kS1)) return -1;
        if (w->messages[i]) RMM_Free(w->messages[i]);
        w->messages[i] = CopyText(r.token);
    }
    // Must come before merge is set: a commit inside Reopen switches merge off, and the watermark
    // would then be missing from the redraw.
    if (Reopen(r) != 0) return -1;
    w->hasMessages = 1;
    w->merge = 1;
    return MergeInto(r, 0);
}

// Only reads and checks the request; no stage is added. The thumbnail is made after the main
// result, whatever its place in the text, and a second request replaces the first.
[[gnu::used]] int32_t jtobj_OpThumbnail(Run& r) {
    double w = 0, l = 0, res = 0;
    int32_t u = 0, q = 0, mode = 0, option = 0;
    if (!r.ReadDouble(",", kS1, &w) || !r.ReadDouble(",", kS1, &l) || !r.ReadInt(",", kS1, &u) ||
        !r.ReadDouble(",", kS1, &res) || !r.ReadInt(",", kS1, &q) || !r.ReadInt(",", kS1, &mode) ||
        !r.ReadInt(")", kS1, &option))
        return -1;
    r.thumbnail = true;
    if (q == 2) res *= kCm;
    else if (q != 1) return -1;
    double tw = 0, tl = 0;
    if (u == 1) tw = w * res, tl = l * res;
    else if (u == 2) tw = w * kCm * res, tl = l * kCm * res;
    else return -1;
    r.thumb.xres = r.thumb.yres = res;
    r.thumb.width = ToInt(tw), r.thumb.length = ToInt(tl);
    // Written as a negated test so that a resolution that is not a number is refused too.
    if (r.thumb.width <= 0 || r.thumb.length <= 0 || !(res >= 1)) return -1;
    r.thumb.colourMode = mode;
    r.thumb.option = option;
    return 0;
}

// Fits the raster into the requested box, keeping proportions, then pads it by a crop that reaches
// past the edges. For 1000 by 2000 into 100 by 100 the scale is 0.05, the image is 50 by 100, and
// the crop runs from -25 to 74 across.
[[gnu::used]] int32_t jtobj_MakeThumbnail(Run& r) {
    const int32_t tw = r.thumb.width, tl = r.thumb.length;
    if (r.width <= 0 || r.length <= 0) return -1;
    MPL_Rect src{0, r.width - 1, 0, r.length - 1}, dst{0, tw - 1, 0, tl - 1};
    const double sx = double(tw) / r.width, sy = double(tl) / r.length;
    if (sx <= sy) dst.y2 = ToInt(r.length * sx - 1);
    else dst.x2 = ToInt(r.width * sy - 1);
    if (dst.x2 < 0 || dst.y2 < 0) return -1;
    if (PIL_BatchThumbnail(r.pipe, r.colours, &src, &dst, r.thumb.colourMode, r.thumb.option) != 0) return -1;
    const int32_t X = tw - 1, Y = tl - 1, x = dst.x2, y = dst.y2;
    RSL_Rect c{(x - X) / 2, X + (x - X) / 2, (y - Y) / 2, Y + (y - Y) / 2};
    if (PIL_BatchCrop(r.pipe, &c, y + 1, x + 1, &r.length, &r.width, r.colours) != 0) return -1;
    // The thumbnail is a document of its own, whatever the run's mode.
    Run t;
    t.window = r.window, t.page = r.page, t.pipe = r.pipe, t.work = r.work, t.mode = 0;
    t.length = r.length, t.width = r.width, t.colours = r.colours ? SEL_CLOR_Copy(r.colours) : nullptr, t.wm = r.wm;
    // The pipe and work record now belong to t alone. Without this both runs would free them; the
    // colours were copied for the same reason.
    r.pipe = nullptr, r.work = nullptr;
    const int32_t e = jtobj_CommitPipe(t);
    ClosePipe(t);
    FreeWork(t);
    SetColours(t, nullptr);
    if (e != 0) return -1;
    if (r.thumbWindow) *r.thumbWindow = t.window;
    CSL_RasterizeRecord* rec = nullptr;
    if (CSL_RasterizeSetup(t.window, t.page, &rec, 0) != 0 || !rec) return -1;
    // Colour modes outside 1 to 5 fall back to 0.
    rec->colourMode = r.thumb.colourMode >= 1 && r.thumb.colourMode <= 5 ? r.thumb.colourMode : 0;
    OBJ_Object* out = nullptr;
    const int32_t m = CSL_Merge(t.window, t.page, rec, &out, 0, 0);
    RMM_Free(rec);
    if (out) OBJ_DestroyObjectTrace(out, VX_HERE);
    return m == 0 ? 0 : -1;
}

// Names are told apart by their first letter and, for 'D' and 'R', the fourth: "Rotate" has 'a',
// "Resize" has 'i'. Case matters, and the other letters are not checked.
int32_t Operation(Run& r, const char* name) {
    const size_t n = strlen(name);
    const char first = name[0], fourth = n >= 4 ? name[3] : 0;
    switch (first) {
    case 'B': return jtobj_OpBanner(r);
    case 'C': return jtobj_OpCrop(r);
    case 'D':
        if (fourth == 'k') return jtobj_OpDeskew(r);
        if (fourth == 'p') return jtobj_OpDespeckle(r, 0);
        return -1;
    case 'H': return jtobj_OpDespeckle(r, 1);
    case 'I': return jtobj_OpInvert(r);
    case 'M': return OpMirror(r);
    case 'R':
        if (fourth == 'a') return jtobj_OpRotate(r);
        if (fourth == 'i') return jtobj_OpResize(r);
        if (fourth == 't') return jtobj_OpConvert(r);
        return -1;
    case 'S': return jtobj_OpWatermark(r);
    case 'T': return jtobj_OpThumbnail(r);
    default: return -1;
    }
}

// The run after the settings were borrowed.
int32_t Process(Run& r, OBJ_Object** resultWindow) {
    OBJ_Object* page = r.page;
    r.work = jtobj_NewWorkRecord(r.window, page);
    if (!r.work) return -1;
    r.step = 0;
    OBJ_Object* layer = Displayed(r.window, page);
    const Header* h = HeaderOf(layer);
    if (!h) return -1;
    r.xres = h->xres, r.yres = h->yres;
    int32_t result = 0;
    // A turned raster, or one whose header carries text, has to be drawn through the merge; any
    // other can be read directly.
    if (h->rotation != 0 || (h->text && h->text[0])) {
        r.pipe = static_cast<PipeLine*>(PIL_BatchCreatePipe());
        if (!r.pipe) return -1;
        result = MergeInto(r, 0);
    } else {
        r.pipe = jtobj_OpenReadPipe(r.work, &r.length, &r.width);
        if (!r.pipe) return -1;
        SetColours(r, h->colours ? SEL_CLOR_Copy(h->colours) : nullptr);
    }
    int16_t thumbnails = 0;
    // Ends when no opening bracket is left, so trailing text without one is ignored.
    while (r.Read("(", kS1)) {
        const std::string name = r.token;
        r.step++;
        if (name[0] == 'T') thumbnails++;
        const int32_t e = Operation(r, name.c_str());
        if (e != 0 || r.overflow) return -1;
    }
    // A name too long for the token buffer is the next operation, and fails.
    if (r.overflow) {
        r.step++;
        return -1;
    }
    if (!r.pipe) return result;
    // A text without operations commits nothing and leaves the page as it was.
    if (r.step == 0) {
        ClosePipe(r);
        return result;
    }
    // A lone thumbnail in place has not changed the page, so its pipe goes straight to the
    // thumbnail with no commit.
    const bool onlyThumbnail = r.step == 1 && thumbnails == 1 && r.mode != 0;
    if (!onlyThumbnail) {
        if (jtobj_CommitPipe(r) != 0) {
            ClosePipe(r);
            return -1;
        }
        *resultWindow = r.window;
        OBJ_Object* shown = r.page;
        (void)resultWindow;
        if (!r.cropped) {
            const MPL_Rect e = ExtentOf(shown);
            // Puts the view back around the tracked centre: on an extent of 0 to 10000 with cx
            // 0.25 and halfW 1000 it runs from 1500 to 3500. After a crop the old position no
            // longer fits the content, so the other branch resets the scale mode and maps.
            const int32_t x = e.x1 + ToInt((double(e.x2) - e.x1) * r.cx), y = e.y1 + ToInt((double(e.y2) - e.y1) * r.cy);
            const MPL_Rect v{x - r.halfW, x + r.halfW, y - r.halfH, y + r.halfH};
            ISL_SetViewProperty(r.window, shown, DOC_VIEW_PAGE_RECT, VXLPARAM(&v));
            VDS_Func(r.window, VDS_CENTRE, shown, 0);
        } else if (DOC_Get(shown, DOC_GET_DESCRIPTOR, VXLPARAM(r.window), 0)) {
            ISL_SetViewProperty(r.window, shown, DOC_VIEW_SCALE_MODE, 1);
            DOC_Set(shown, DOC_SET_MAPS, VXLPARAM(r.window), 0);
        }
        VIW_UpdateWindow(r.window, kRepaint);
        if (r.thumbnail) {
            // The commit closed the pipe, so the thumbnail reads the committed raster afresh.
            r.pipe = jtobj_OpenReadPipe(r.work, &r.length, &r.width);
            if (!r.pipe) return -1;
        }
    }
    if (r.thumbnail) {
        if (ISL_UtilInfo* u = r.U()) u->xres = ToInt(r.thumb.xres), u->yres = ToInt(r.thumb.yres);
        if (jtobj_MakeThumbnail(r) != 0) {
            ClosePipe(r);
            return -1;
        }
    }
    return 0;
}

} // namespace

void SetBatchServices(const BatchServices& given, BatchServices* previous) {
    MergeServices(g_hooks, given, BatchServices{}, previous);
}

} // namespace vx::views

using namespace vx::views;

int32_t BTCH_ProcessOperations(OBJ_Object* window, OBJ_Object* page, const char* text, OBJ_Object** resultWindow,
                               OBJ_Object** thumbnailWindow, int16_t* step) try {
    OBJ_Object* dummyResult = nullptr;
    OBJ_Object* dummyThumb = nullptr;
    int16_t dummyStep = 0;
    if (!resultWindow) resultWindow = &dummyResult;
    if (!thumbnailWindow) thumbnailWindow = &dummyThumb;
    if (!step) step = &dummyStep;
    *resultWindow = *thumbnailWindow = window;
    *step = 0;
    if (!window || !page || !text) return -1;
    Run r;
    r.window = window;
    r.page = page;
    r.cursor = text;
    r.thumbWindow = thumbnailWindow;
    r.mode = CFG_UIconfigured(26);
    const MPL_Rect e = ExtentOf(page);
    MPL_Rect v = e;
    if (const auto* vis = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(window, page, DOC_VIEW_PAGE_RECT))) v = *vis;
    // Subtracts in 64 bits, since the difference of two 32-bit coordinates may not fit in 32.
    r.halfW = int32_t((int64_t(v.x2) - v.x1) / 2), r.halfH = int32_t((int64_t(v.y2) - v.y1) / 2);
    // A page of no extent has no place for the view, nor anything to run on.
    if (e.x2 == e.x1 || e.y2 == e.y1) return -1;
    // On an extent of 0 to 10000 a view from 2000 to 4000 has its middle at 3000, so cx is 0.3.
    // The check above keeps the divisor from being 0.
    r.cx = (double((int64_t(v.x1) + v.x2) / 2) - e.x1) / (double(e.x2) - e.x1);
    r.cy = (double((int64_t(v.y1) + v.y2) / 2) - e.y1) / (double(e.y2) - e.y1);
    r.wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    CFG_WatermarkSettings* saved = r.wm ? SaveWatermark(r.wm) : nullptr;
    int32_t result = -1;
    // Without a saved copy the settings could not be put back, so nothing is run and the result
    // stays -1.
    if (r.wm && saved) {
        // The run starts without watermark or banner texts and without merging the watermark.
        FreeTexts(r.wm);
        r.wm->merge = 0;
        result = Process(r, resultWindow);
    }
    *step = r.step;
    *resultWindow = r.window;
    // The run's own objects go first and the settings come back last, once no pipe or work record
    // is left that could still use them.
    ClosePipe(r);
    SetColours(r, nullptr);
    FreeWork(r);
    jtobj_RestoreWatermark(saved, r.wm);
    return result;
} VX_ON_ALLOC_FAILURE(-1)
