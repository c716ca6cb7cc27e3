// Highlight markers of indexed CAD entities, the blink of a page in a view (a chain of
// one-shot timers that redraw markers or the current search match in exclusive-or), and the
// text search that picks which markers blink.
#include "eelint.h"

#include "os/gdi.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/egf_gui.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include "vx/alloc_guard.h"

namespace gdi = os::gdi;
namespace win = os::window;

namespace {

constexpr uint32_t kTimerMessage = 275;
[[maybe_unused]] constexpr int32_t kDspProperty = 35, kMapProperty = 24;

const CFG_FileSettings* File() { return static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }

SEL_DSP* DspOf(OBJ_Object* window, OBJ_Object* page) {
    return reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(window, page, kDspProperty));
}

uint32_t Kind(const EEL_OBJECT* e) { return e->u.highlight.open[EEL_HIGHLIGHT_KIND] & 0xFF; }
// True for one kind bit from 1 to 16. A kind of 0 or a mix such as 6 fails, and such a marker then
// passes only through the all-kinds settings.
bool OneKind(uint32_t k) { return k == 1 || k == 2 || k == 4 || k == 8 || k == 16; }

uint32_t Shown() {
    const CFG_FileSettings* f = File();
    return f ? f->cadEntityIndexing : 0;
}

// Limits a device coordinate to the signed 16-bit range: 40000 becomes 32767. The argument is
// 64-bit so that the radius can be added or taken off first without wrapping.
int32_t Cut16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

struct HighlightSearch {
    std::string text;
    uint32_t found = 0, mask = 0, options = 0;
};

} // namespace

// Besides drawing, this recomputes the marker's mer into the element, so e must be writable. Gives
// -1 without an element or a device context.
int32_t EGF_DrawHighlightMark(COM_GUI* gui, EEL_OBJECT* e, const EEL_CADLAYER* cad, const MPL_Map* map,
                              SEL_DSP* dsp) {
    if (!e || !gui || !gui->dc) return -1;
    bool overridden = (dsp && dsp->overrideSwitch && dsp->overrideColour != 0x8000000) ||
                      (cad && cad->colour != 0x8000000) || EGF_DspWord(dsp, EGF_DSP_COLOUR_LOCK);
    EGF_CalcHighlightMer(&e->u.highlight.mer, e, map);
    const CFG_FileSettings* f = File();
    EEL_MEAS size{f ? uint32_t(f->cadEntityIndexingSize.unit) : 0u, 0, f ? f->cadEntityIndexingSize.value : 0.0};
    int64_t r;
    // Radius in display pixels. Without the fixed size the configured measure is taken 100 times,
    // converted through the map and kept at 1 or more, so a marker never vanishes. With it, the
    // measure's result is divided by 4096: 20480 gives 5.
    if (!f || f->cadEntityIndexingFixedSize == 0) {
        EEL_MEAS scaled = size;
        scaled.value *= 100.0;
        r = std::max<int64_t>(MPL_SC_XWORKtoDISP(EGF_GetPixelMeas(&scaled, map), map), 1);
    } else {
        r = int64_t(EGF_GetPixelMeas(&size, map) * 0.000244140625);
    }
    uint32_t colour = f ? f->cadEntityIndexingColour : 0xFF;
    // A layer colour other than 0x8000000 wins. Otherwise the configured colour stays, except that
    // 0x8300000 is replaced by the layer's layerColour. With no layer record the configured colour
    // goes through as it is.
    if (cad) colour = cad->colour != 0x8000000 ? cad->colour : colour == 0x8300000 ? cad->layerColour : colour;
    EGF_MODE* mode = EGF_SetDrawMode(gui, 1, colour, colour, 253, 255, 0, 0, dsp, map, 0, overridden ? 1u : 0u);
    MPL_Point d{};
    MPL_PT_XWORKtoDISP(&e->u.highlight.anchor, &d, map);
    // The box grows by one on the right and bottom because GDI leaves those edges out: centre 100
    // and radius 5 give 95 to 106, eleven pixels around the centre.
    gdi::Ellipse(gdi::HDC(gui->dc), Cut16(d.x - r), Cut16(d.y - r), Cut16(d.x + r) + 1, Cut16(d.y + r) + 1);
    EGF_ResetMode(gui, mode);
    return 0;
}

int32_t EGF_DrwHighlight(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord*, HatchPattern*, VXLPARAM,
                         const EEL_CADLAYER* cad, const MPL_Map* map, SEL_DSP* dsp, int32_t) {
    if (!e || !dsp) return -1;
    uint32_t shown = Shown(), k = Kind(e);
    if ((shown & EEL_HIGHLIGHT_ALL_KINDS) || (OneKind(k) && (shown & k))) EGF_DrawHighlightMark(gui, e, cad, map, dsp);
    return 0;
}

int32_t EEL_StartTimer(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page, uint32_t id) {
    SEL_DSP* dsp = DspOf(window, page);
    if (!dsp) return -1;
    win::HWND hwnd = win::HWND(gui ? gui->hwnd : 0);
    if (dsp->more[EGF_DSP_BLINK_TIMER]) win::KillTimer(hwnd, uintptr_t(dsp->more[EGF_DSP_BLINK_TIMER]));
    const CFG_FileSettings* f = File();
    uint32_t rate = f && f->cadEntityIndexingBlinkRate > 0 ? uint32_t(f->cadEntityIndexingBlinkRate) : 500u;
    uintptr_t h = win::SetTimer(hwnd, id, rate, [](win::HWND w, uint32_t m, uintptr_t i, uint32_t t) {
        EEL_BlinkTimerProc(VXHANDLE(w), m, i, t);
    });
    dsp->more[EGF_DSP_BLINK_TIMER] = int32_t(h);
    dsp->more[EGF_DSP_BLINK_ACTIVE] = 1;
    return 0;
}

// Clearing the active word along with the timer makes EEL_BlinkRedraw return early. With no timer
// noted nothing changes, and the result is 0 either way.
int32_t EEL_KillTimer(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page) {
    SEL_DSP* dsp = DspOf(window, page);
    if (dsp && dsp->more[EGF_DSP_BLINK_TIMER]) {
        win::KillTimer(win::HWND(gui ? gui->hwnd : 0), uintptr_t(dsp->more[EGF_DSP_BLINK_TIMER]));
        dsp->more[EGF_DSP_BLINK_TIMER] = 0;
        dsp->more[EGF_DSP_BLINK_ACTIVE] = 0;
    }
    return 0;
}

// One tick: kill the timer that fired, redraw by its id, then set a new timer with the same id.
// The next interval starts after the redraw, so slow drawing can't pile ticks up, and a changed
// rate is picked up at the next tick.
void EEL_BlinkTimerProc(VXHANDLE hwnd, uint32_t message, uintptr_t id, uint32_t) {
    const CFG_FileSettings* f = File();
    uint32_t rate = f && f->cadEntityIndexingBlinkRate > 0 ? uint32_t(f->cadEntityIndexingBlinkRate) : 500u;
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = hwnd;
    OBJ_Object* docwin = COM_GetDocWinObject(&gui);
    win::KillTimer(win::HWND(hwnd), id);
    if (!docwin) return;
    gui.dc = VXHANDLE(ISL_GetProperty(docwin, ISL_WINPROP_MEMORY_DC));
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    SEL_DSP* dsp = DspOf(docwin, page);
    if (dsp) dsp->more[EGF_DSP_BLINK_TIMER] = 0;
    // The document window's record has no redraw state word, so the tick leaves it alone.
    if (message == kTimerMessage) {
        if (id == EEL_TIMER_HIGHLIGHT) EEL_BlinkRedraw(&gui, docwin, page);
        else if (id == EEL_TIMER_MATCH) ISL_DrawTextHighlight(docwin, &gui, 0);
    }
    if (dsp) {
        uintptr_t h = win::SetTimer(win::HWND(hwnd), id, rate, [](win::HWND w, uint32_t m, uintptr_t i, uint32_t t) {
            EEL_BlinkTimerProc(VXHANDLE(w), m, i, t);
        });
        dsp->more[EGF_DSP_BLINK_TIMER] = int32_t(h);
    }
}

int32_t EEL_BlinkRedraw(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page) {
    SEL_DSP* dsp = DspOf(window, page);
    if (!dsp) return -1;
    if (!dsp->more[EGF_DSP_BLINK_ACTIVE]) return 0;
    for (OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; layer;
         layer = OBJ_GetNextSiblingTrace(layer, VX_HERE))
        EEL_DrwLayerHighlights(gui, window, layer, dsp);
    if (gui && gui->hwnd) win::UpdateWindow(win::HWND(gui->hwnd));
    return 0;
}

int32_t EEL_HighlightTextMatches(const EEL_OBJECT* e, const char* text, uint32_t options) try {
    // Options of 0 match nothing, so even a plain substring search needs some bit set.
    if (!text || !*text || options == 0 || !e || !e->u.highlight.text) return 0;
    std::string own = e->u.highlight.text, want = text;
    bool exact = options & EEL_HLSEARCH_CASE;
    auto lower = [](std::string s) {
        // The cast matters: std::tolower is undefined for most negative values, which a char above
        // 127 can give.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Whole words are the pieces between spaces, compared in full. In "Pump 12", with case
    // ignored, "pump" matches and "pum" does not. A wanted text with a space in it never matches,
    // as no piece holds one.
    if (options & EEL_HLSEARCH_WHOLE_WORDS) {
        if (!exact) want = lower(want);
        size_t at = 0;
        while (at <= own.size()) {
            size_t end = own.find(' ', at);
            if (end == std::string::npos) end = own.size();
            std::string piece = own.substr(at, end - at);
            if (!piece.empty() && (exact ? piece : lower(piece)) == want) return 1;
            at = end + 1;
        }
        return 0;
    }
    if (!exact) own = lower(own), want = lower(want);
    return own.find(want) != std::string::npos ? 1 : 0;
} VX_ON_ALLOC_FAILURE(0)

int32_t EEL_SearchHighlightStep(void* object, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    if (!e) return 0;
    auto& s = *reinterpret_cast<HighlightSearch*>(user);
    int32_t cls = EGF_GetObjectClass(e);
    if (cls == EEL_CLASS_GROUP) {
        // The two-bit field at bit 10 is set to 1 only while the members are walked, then put back
        // so the search leaves the group as it found it. Members run through this same step, which
        // takes care of nested groups.
        uint32_t saved = e->u.group.groupFlags;
        e->u.group.groupFlags = (saved & ~(3u << 10)) | (1u << 10);
        uint32_t filter = ctx ? uint32_t(ctx->filter) : 0x723c;
        EEL_EnumerateObject(object, e, (filter & ~0x800u) | 0x200u, EEL_SearchHighlightStep, user);
        e->u.group.groupFlags = saved;
        return 0;
    }
    if (cls != EEL_CLASS_HIGHLIGHT) return 0;
    uint32_t shown = Shown(), k = Kind(e);
    // Both the display setting and the search mask must accept the marker. Bit 0x20 in both admits
    // any kind value; otherwise the kind must be a single bit that each side accepts directly or
    // through 0x20. Kind 2 with setting 0x20 and mask 2 passes, kind 3 does not.
    bool eligible = ((shown & 0x20) && (s.mask & 0x20)) ||
                    (OneKind(k) && ((shown & 0x20) || (shown & k)) && ((s.mask & 0x20) || (s.mask & k)));
    bool hit = eligible && EEL_HighlightTextMatches(e, s.text.c_str(), s.options);
    // Written on a miss too, which clears what an earlier search had marked.
    e->u.highlight.open[EEL_HIGHLIGHT_ACTIVE] = hit ? 1 : 0;
    if (hit) s.found = 1;
    return 0;
}

int32_t EEL_SearchHighlightText(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page, const char* text, uint32_t mask,
                                uint32_t options) try {
    if (!DspOf(window, page) || !page) return 0;
    HighlightSearch s;
    // Null becomes an empty text, which matches nothing, so such a call just clears the active
    // mark of the markers it visits.
    s.text = text ? text : "";
    s.mask = mask;
    s.options = options;
    for (OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE); layer;
         layer = OBJ_GetNextSiblingTrace(layer, VX_HERE)) {
        auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0));
        EEL_EDTDESC* d = eel::LayerData(layer);
        if (!d || !d->root) continue;
        EEL_EnumerateObject(view ? static_cast<void*>(view) : static_cast<void*>(layer), d->root, 0x723c,
                            EEL_SearchHighlightStep, VXLPARAM(&s));
    }
    // Started after the last layer, so the active marks are complete before the first tick can use
    // them; a single hit on any layer is enough.
    if (s.found) EEL_StartTimer(gui, window, page, EEL_TIMER_HIGHLIGHT);
    return 0;
} VX_ON_ALLOC_FAILURE(0)
