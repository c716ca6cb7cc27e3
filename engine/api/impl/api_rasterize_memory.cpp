// A document rasterized into a client's memory storage: shown in a window, another document
// laid over it as a picture, a centred block of text written on it, then rasterized and
// saved in the asked raster format. Whatever the save answers, the page's own target comes
// back, the added layer goes and the windows made or named are closed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vx/pil_paint.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/csl_rasterize.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include "impl/api_frame.h"

namespace {

constexpr int32_t kCurrentPage = 107;
constexpr int32_t kTypeDocwin = 384;
constexpr int32_t kAddedKind = 8;
constexpr int32_t kActiveEdit = 18, kActiveRaster = 19;
constexpr size_t kMostLines = 10, kLineRoom = 50, kBlockRoom = 100, kClientField = 128;

int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kCurrentPage)) : nullptr;
}
OBJ_Object* LastLayer(OBJ_Object* page) {
    OBJ_Object* last = nullptr;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (!DOC_Validate(l, 2, 0, 0)) last = l;
    return last;
}

// The lines of a text block split at CR LF; false when the block passes the working limits
// (ten lines of under 50 characters, under 100 bytes and within the client's 128-byte field).
bool SplitLines(const char* text, std::vector<std::string>* lines) {
    const std::string t(text);
    if (t.size() >= kClientField) return false;
    size_t from = 0;
    for (;;) {
        const size_t at = t.find("\r\n", from);
        lines->push_back(t.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (lines->back().size() >= kLineRoom || lines->size() > kMostLines) return false;
        if (at == std::string::npos) break;
        from = at + 2;
    }
    size_t block = 0;
    for (const std::string& l : *lines) block += l.size() + 2;
    return block < kBlockRoom;
}

// The window showing an object: a document window itself, else one opened for it (a
// document through its first page). Its object is loaded when it is not.
int32_t WindowFor(OBJ_Object* object, OBJ_Object** docwin) {
    *docwin = nullptr;
    if (TypeOf(object) == kTypeDocwin) {
        *docwin = object;
    } else {
        if (OBJ_Object* first = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_FIRST_PAGE, 0, 0)))
            object = first;
        vx::api::CreatingMark mark;
        OBJ_Object* list = VIW_NewDocumentWindows(object, 1);
        if (list && OBJ_ListGetCountTrace(list, VX_HERE) > 0) *docwin = OBJ_ListGetObjectTrace(list, 0, VX_HERE);
        if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    }
    if (!*docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = CurrentPage(*docwin);
    if (!page) return VN_ERR_INVALID_DOCWIN;
    if (!DOC_Validate(page, 10, 0, 0) && DOC_LoadObject(page) != 0) return VN_ERR_FAILURE;
    return 0;
}

// A layer taken out of its page and freed; a view still showing it sees it deleted first.
void DropLayer(OBJ_Object* layer) {
    if (!layer) return;
    DOC_Set(layer, DOC_SET_DELETED, 0, 0);
    if (OBJ_GetParentTrace(layer, VX_HERE)) OBJ_RemoveObjectTrace(layer, VX_HERE);
    OBJ_DestroyObjectTrace(layer, VX_HERE);
}

// The text keeps what a half threshold of its colour keeps: a dark colour is ink, a light one
// none. In a one-bit result the elements take 0 for the background and 0xFFFFFF for ink, so
// black text (0) would vanish and white text turn black. A bilevel page drawn deeper keeps its
// bilevel display mode, which takes only 0 and white as themselves and draws every other
// colour on the far side of the threshold (dark text vanished): there dark is black, light white.
uint32_t BilevelTextColour(uint32_t colour, int32_t bitsPerPixel, bool bilevelPage) {
    if (bitsPerPixel != 1 && !bilevelPage) return colour;
    const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    const bool dark = (299 * r + 587 * g + 114 * b) / 1000 < 128;
    if (bitsPerPixel != 1) return dark ? 0u : 0xFFFFFFu;
    return dark ? 0xFFFFFFu : 0u;
}

bool BilevelPage(OBJ_Object* page) {
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) continue;
        const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_RASTER_HEADER)));
        return h && h->colours && h->colours->bits == 1;
    }
    return false;
}

// The text placer of the vector object functions; tests may put a recorder in its place.
using TextPlacer = int32_t (*)(uint32_t, int16_t, int32_t, int32_t, const char*, uint32_t, int16_t, double, int16_t,
                               const char*, int16_t, int16_t);
TextPlacer g_placerForTests = nullptr;
int32_t PlaceThroughApi(uint32_t docwin, int16_t unit, int32_t x, int32_t y, const char* text, uint32_t colour,
                        int16_t typeface, double size, int16_t sizeUnit, const char* font, int16_t angle,
                        int16_t fill) {
    return IMPL_PlaceText(docwin, unit, x, y, text, int32_t(colour), typeface, size, sizeUnit, font, angle, fill);
}
TextPlacer FindTextPlacer() { return g_placerForTests ? g_placerForTests : PlaceThroughApi; }

// The widths of texts in the added layer's font, at its map's x resolution from (0, 0).
class BlockFont {
public:
    BlockFont(const char* face, int32_t size, uint32_t colour, int32_t typeface, const MPL_Map* map) : map_(map) {
        EEL_OBJECT* t = EEL_AllocObject(10);
        if (!t || !map) {
            if (t) EEL_DestroyObject(t);
            return;
        }
        EEL_TextParms parms = t->u.text.parms;
        EEL_DestroyObject(t);
        snprintf(parms.fontName, sizeof parms.fontName, "%s", face && *face ? face : "Arial");
        parms.height = EEL_MEAS{MPL_UNIT_INCH, 0, size / 72.0};
        parms.width = EEL_MEAS{MPL_UNIT_INCH, 0, size / 144.0};
        parms.colour = colour;
        int16_t flags = 0;
        if (IMPL_TypefaceToEGF(int16_t(typeface), &flags) == 0) parms.faceFlags = uint16_t(flags);
        uint8_t charset = parms.charset;
        if (FNT_FontGetCharsetFromFontName(1, &charset, parms.fontName, 1)) parms.charset = charset;
        charset_ = parms.charset;
        FontSpec spec{};
        EGF_SetupSelAttr(&parms, nullptr, map, nullptr, &spec);
        font_ = FNT_FontCreate(&spec);
    }
    ~BlockFont() {
        if (font_) FNT_FontDestroy(font_);
    }
    BlockFont(const BlockFont&) = delete;
    BlockFont& operator=(const BlockFont&) = delete;
    bool Ok() const { return font_ != nullptr; }
    // The extent of a text (lines split at CR LF), 0 by 0 for an empty one.
    MPL_Rect Extent(const std::string& text) const {
        MPL_Rect mer{};
        const MPL_Point origin{0, 0};
        if (!text.empty())
            FNT_FontCalcStringMer(font_, double(MPL_GetXres(map_)), &origin, text.c_str(), int32_t(text.size()),
                                  charset_, &mer);
        return mer;
    }
    double Width(const std::string& text) const {
        const MPL_Rect m = Extent(text);
        return double(m.x2) - m.x1;
    }

private:
    const MPL_Map* map_;
    FontObject* font_ = nullptr;
    uint8_t charset_ = 0;
};

// The text block placed on the window's added layer, centred line by line: every line gets
// the whole number of spaces that centres it on the widest one; the block goes to the top,
// the bottom or the middle of the page, centred across.
int32_t PlaceCentredTextBlock(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* added,
                              const std::vector<std::string>& lines, const char* fontName, int32_t fontSize,
                              uint32_t colour, int32_t typeface, int32_t placement) {
    TextPlacer place = FindTextPlacer();
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, added, DOC_VIEW_MAP));
    const auto* shown = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_WORK_RECT));
    if (!place || !map || !shown || MPL_GetXres(map) <= 0 || MPL_GetYres(map) <= 0) return VN_ERR_FAILURE;
    BlockFont font(fontName, fontSize, colour, typeface, map);
    if (!font.Ok()) return VN_ERR_FAILURE;
    const double space = font.Width(std::string(50, ' ')) * 0.02;
    std::vector<double> widths;
    double widest = 0;
    for (const std::string& l : lines) {
        widths.push_back(font.Width(l));
        widest = std::max(widest, widths.back());
    }
    std::string block;
    for (size_t i = 0; i < lines.size(); i++) {
        const double pad = space > 0 ? (widest - widths[i]) / (2 * space) : 0;
        block += std::string(size_t(std::max(0.0, pad)), ' ') + lines[i];
        if (i + 1 < lines.size()) block += "\r\n";
    }
    if (block.size() >= kBlockRoom) return VN_ERR_INVALID_PARAMETERS;
    const MPL_Rect mer = font.Extent(block);
    // Page units: the font measures in 4096ths of a pixel at the layer's resolution, the page
    // has 1,200 to the inch.
    const double pageW = double(shown->x2) - shown->x1 + 1, pageH = double(shown->y2) - shown->y1 + 1;
    const double blockW = (double(mer.x2) - mer.x1) / 4096.0 * 1200.0 / MPL_GetXres(map);
    const double blockH = (double(mer.y2) - mer.y1) / 4096.0 * 1200.0 / MPL_GetYres(map);
    if (!(pageW > 0) || !(pageH > 0)) return VN_ERR_FAILURE;
    const double x = std::trunc((pageW - blockW) * 0.5);
    const double y = placement == 1 ? 0 : placement == 3 ? std::trunc(pageH - blockH) : std::trunc((pageH - blockH) * 0.5);
    const auto px = int32_t(std::trunc(std::max(0.0, x) * 100000.0 / pageW));
    const auto py = int32_t(std::trunc(std::max(0.0, y) * 100000.0 / pageH));
    return place(OBJ_GetObjectIDTrace(docwin, VX_HERE), 0, px, py, block.c_str(), colour, int16_t(typeface),
                 double(fontSize) / 72.0, 1, fontName && *fontName ? fontName : "Arial", -1, -1);
}

} // namespace

void API_SetTextPlacerForTests(int32_t (*place)(uint32_t, int16_t, int32_t, int32_t, const char*, uint32_t, int16_t,
                                                double, int16_t, const char*, int16_t, int16_t)) {
    g_placerForTests = place;
}

int32_t IMPL_RasterizeFileToMemory(uint32_t documentID, int32_t width, int32_t height, int32_t resolution,
                                   int32_t option5, int32_t option6, int32_t formatID, int32_t bitsPerPixel,
                                   int32_t adjust9, int32_t adjust10, int32_t adjust11, int32_t adjust12,
                                   int32_t unused13, int32_t option14, int32_t option15, int32_t option16,
                                   int32_t option17, int32_t option18, int32_t unused19, uint32_t overlayID,
                                   const char* text, const char* fontName, int32_t fontSize, uint32_t colour,
                                   int32_t typeface, int32_t placement, int32_t unused27, int32_t unused28,
                                   OBJ_Object* memStorage, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    VN_IMPL_FRAME("RasterizeFileToMemory", "documentID=%d, formatID=%d, memStorage=%#lX", int(documentID),
                  int(formatID), long(uintptr_t(memStorage)));
    (void)option5, (void)unused13, (void)option14, (void)option15, (void)unused19, (void)unused27, (void)unused28;
    // The text block's limits are checked before anything is built.
    std::vector<std::string> lines;
    const bool hasText = text && *text;
    if (hasText && !SplitLines(text, &lines)) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    if (call.Check(memStorage != nullptr, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    OBJ_Object* subject = OBJ_GetObjectFromIDTrace(documentID, VX_HERE);
    if (!subject) subject = API_DocumentFromID(documentID);
    if (call.Check(subject != nullptr, VN_ERR_INVALID_OBJECT).Failed()) return call.Result();

    std::vector<OBJ_Object*> windows;
    OBJ_Object* overlay = nullptr;
    if (OBJ_Object* o = overlayID ? OBJ_GetObjectFromIDTrace(overlayID, VX_HERE) : nullptr) {
        const int32_t r = WindowFor(o, &overlay);
        if (overlay) windows.push_back(overlay);
        if (r != 0) {
            for (OBJ_Object* w : windows) IMPL_CloseDocumentWindow(OBJ_GetObjectIDTrace(w, VX_HERE), 0);
            return call.Finish(r);
        }
    }
    OBJ_Object* docwin = nullptr;
    const int32_t opened = WindowFor(subject, &docwin);
    if (docwin && docwin != overlay) windows.push_back(docwin);
    auto closeAll = [&] {
        for (OBJ_Object* w : windows) IMPL_CloseDocumentWindow(OBJ_GetObjectIDTrace(w, VX_HERE), 0);
    };
    if (opened != 0) {
        closeAll();
        return call.Finish(opened);
    }
    OBJ_Object* page = CurrentPage(docwin);
    const int32_t format = API_FFConvertFromAPI(formatID);
    // The document outlives its windows until the added layer is gone.
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    OBJ_AddReferenceTrace(root, VX_HERE);
    std::vector<OBJ_Object*> drop;
    if (OBJ_Object* last = LastLayer(page); last && ISL_GetProperty(last, DOC_PROP_LAYER_KIND) == kAddedKind) {
        DOC_Set(last, DOC_SET_DELETED, 0, 0);
        drop.push_back(last);
    }
    OBJ_Object* added = nullptr;
    int32_t result = 0;

    if (overlay) {
        OBJ_Object* source = OBJ_GetFirstChildTrace(CurrentPage(overlay), VX_HERE);
        added = source ? PIL_ConvertRasterToVectorLayer(overlay, source, 0xFFFFFF, 1) : nullptr;
        OBJ_Object* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0));
        if (!added || OBJ_InsertObjectTrace(page, after, added, VX_HERE) != 0) {
            // Nothing was saved: the caller must not read an empty storage as a result.
            if (added) OBJ_DestroyObjectTrace(added, VX_HERE);
            added = nullptr;
            result = VN_ERR_FAILURE;
        } else {
            DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
        }
    } else {
        added = CSL_NewLayer(docwin, page, kAddedKind);
        if (!added) result = VN_ERR_FAILURE;
    }
    if (added) {
        if (ISL_GetProperty(added, DOC_PROP_DATA_PRESENT) == 0) DOC_LoadObject(added);
        const bool raster = ISL_GetProperty(added, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER;
        ISL_SetViewProperty(docwin, page, raster ? kActiveRaster : kActiveEdit, VXLPARAM(added));
        drop.push_back(added);
    }
    if (result == 0 && hasText) {
        const uint32_t ink = BilevelTextColour(colour, bitsPerPixel, BilevelPage(page));
        result = PlaceCentredTextBlock(docwin, page, added, lines, fontName, fontSize, ink, typeface, placement);
        if (result == 0) CSU_LayerSetColour(docwin, page, added, ink);
    }
    if (result == 0) {
        auto* target = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_TARGET));
        // Storing a storage in the page takes it over and lets go of the one before.
        if (target) OBJ_AddReferenceTrace(target, VX_HERE);
        const VXLPARAM savedFormat = ISL_GetProperty(page, DOC_PROP_SAVE_FORMAT);
        ISL_SetProperty(page, DOC_PROP_TARGET, VXLPARAM(memStorage));
        ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, VXLPARAM(format));
        const MPL_Rect rect{x1, x2, y1, y2};
        result = IMPL_ConvertResultToAPI(CSU_HalvicSave(docwin, format, bitsPerPixel, width, height,
                                                        double(resolution), option6, option17, option18, adjust9,
                                                        adjust11, adjust10, adjust12, option16, &rect));
        // The storage outlives the page's hold on it; the page's own target comes back.
        OBJ_AddReferenceTrace(memStorage, VX_HERE);
        ISL_SetProperty(page, DOC_PROP_TARGET, VXLPARAM(target));
        ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, savedFormat);
    }
    closeAll();
    for (OBJ_Object* l : drop) DropLayer(l);
    // A document only the closed windows held goes with this hold: out of the workspace
    // first, or the workspace would keep a freed document.
    if (OBJ_GetReferenceTrace(root, VX_HERE) == 1) CFG_RemoveDocumentFromWorkspace(root, 0);
    OBJ_DestroyObjectTrace(root, VX_HERE);
    return call.Finish(result);
}
