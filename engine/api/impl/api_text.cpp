// Text for clients: a text placed at a point of a window's page, a layer's text written to a
// file, the window's one search with its highlight, and search and replace over the text
// and annotation elements of an edit layer.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <filesystem>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/egf_gui.h"
#include "vx/flr.h"
#include "vx/isl_layer_tools.h"
#include "vx/isl_search.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/mpl.h"

#include "impl/api_attributes.h"
#include "impl/api_frame.h"
#include "impl/api_units.h"
#include "impl/api_vector_util.h"

using vx::api::PtrArg;

namespace {

// A flag bit above the 24 colour bits of the colour argument, asking for a blanked box behind the
// text.
constexpr uint32_t kBlankBackground = 0x4000000u;
constexpr int32_t kMaxFontName = 81;
// Position of the three-bit fill style field within the text flags.
constexpr uint32_t kTextFillShift = 21;

EEL_MEAS Meas(const CFG_Measure& m) { return EEL_MEAS{uint32_t(m.unit), 0, m.value}; }

// The text tool's defaults as the attributes of a new text element.
void TextDefaults(EEL_TextParms& p) {
    // Without tool settings the parameters stay as the caller set them up, which in IMPL_PlaceText
    // means zeroed.
    const auto* tool = static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
    if (!tool) return;
    const CFG_ToolText& t = tool->text;
    p.colour = t.colour;
    p.faceFlags = uint32_t(t.typeface);
    snprintf(p.fontName, sizeof p.fontName, "%.63s", t.font);
    p.height = Meas(t.height);
    p.width = Meas(t.width);
    p.angle = t.rotation;
    p.textFlags = t.style;
    p.charset = t.charset;
    p.outlineWidth = Meas(t.weight);
    p.charAttributes = uint32_t(t.fontAttributes);
}

// The API's typeface bits (bold 1, italic 2, underline 4, strike-out 8) as the engine's.
uint32_t EngineFace(int32_t api) {
    // The bits are not in the same order, so each is moved singly: 5 (bold and underline) becomes
    // 1 + 64 = 65.
    uint32_t f = 0;
    if (api & 1) f |= 1;
    if (api & 2) f |= 128;
    if (api & 4) f |= 64;
    if (api & 8) f |= 32;
    return f;
}

} // namespace

// Starts from the text tool's defaults and lets each argument override its part. A negative
// colour, typeface or fill style, a size not above 0, a unit or angle of -1, or a null font name
// keeps the default. The arguments are all checked before the first element is made, so the early
// returns have nothing to release.
int32_t IMPL_PlaceText(uint32_t docwinID, int16_t unitType, int32_t x, int32_t y, const char* pText, int32_t color,
                       int16_t typeFace, double fontSize, int16_t sizeUnits, const char* fontName, int16_t angle,
                       int16_t fillStyle) {
    VN_IMPL_FRAME("PlaceText",
                  "docwinID=%ld, unitType=%d, x=%ld, y=%ld, pText=%#lX, color=%ld, typeFace=%d, fontSize=%f, "
                  "sizeUnits=%d, fontName=%s, angle=%d, fillStyle=%d",
                  long(docwinID), int(unitType), long(x), long(y), PtrArg(pText), long(color), int(typeFace), fontSize,
                  int(sizeUnits), fontName ? fontName : "", int(angle), int(fillStyle));
    ISL_TextAttributes a{};
    TextDefaults(a.parms);
    EEL_TextParms& p = a.parms;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object *page = nullptr, *layer = nullptr;
    if (const int32_t rc = vx::api::ShownEditLayer(docwin, &page, &layer)) return call.Finish(rc);
    if (call.Check(pText != nullptr, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    call.Info("pText=%s", pText);
    MPL_Rect basis{};
    if (!vx::api::PageBasis(docwin, page, layer, &basis)) return call.Finish(VN_ERR_FAILURE);
    int32_t at[2] = {0, 0};
    // Turns the client's point, given in unitType, into the layer's coordinates, measured against
    // the page's rectangle.
    if (IUTL_ProportionalToXWork(&basis, unitType, x, y, at) != 0) return call.Finish(VN_ERR_INVALID_PARAMETERS);

    bool blank = false;
    if (color >= 0) {
        // For example 0x40000FF sets blank and leaves the colour 0x0000FF; without the flag the
        // colour is taken whole.
        blank = (uint32_t(color) & kBlankBackground) != 0;
        p.colour = blank ? uint32_t(color) & 0xFFFFFFu : uint32_t(color);
    }
    if (typeFace >= 0) {
        // Four typeface bits exist, so 15 is all of them together.
        if (typeFace > 15) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        p.faceFlags = EngineFace(typeFace);
    }
    if (fontSize > 0) {
        p.height.value = fontSize;
        // Characters are made half as wide as they are high: a size of 12 gives a width of 6.
        p.width.value = fontSize / 2;
    }
    if (sizeUnits != -1) {
        // Height and width share the unit. Their numbers are not converted, only read in the new
        // unit.
        const int32_t unit = IMPL_ConvertUnitsFromAPI(sizeUnits, 3);
        if (unit < 0) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        p.height.unit = p.width.unit = uint32_t(unit);
    }
    if (fontName) {
        if (strlen(fontName) > size_t(kMaxFontName)) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        // A name with '<' in it also names a character set, which must be known to the font
        // library. Other names keep the default character set.
        if (strchr(fontName, '<')) {
            uint8_t charset = 0;
            if (!FNT_FontGetCharsetFromFontName(1, &charset, fontName, 0))
                return call.Finish(VN_ERR_INVALID_LANGUAGE_GROUP_NAME);
            p.charset = charset;
        }
        snprintf(p.fontName, sizeof p.fontName, "%.63s", fontName);
    }
    if (angle != -1) {
        // -1 has already been taken as "keep the default"; other negative angles are errors.
        if (angle < 0 || angle > 360) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        // The element stores tenths: 45 becomes 450.
        p.angle = int32_t(angle) * 10;
    }
    if (fillStyle >= 0) {
        if (fillStyle > 6) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        int16_t engine = 0;
        if (const int32_t rc = IMPL_FillStyleToEGF(fillStyle, &engine)) return call.Finish(rc);
        // Clears bits 21 to 23 before setting them, so the other text flags from the defaults
        // survive. An engine style of 2 adds 0x400000.
        p.textFlags = (p.textFlags & ~(7u << kTextFillShift)) | ((uint32_t(engine) & 7u) << kTextFillShift);
    }
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    EEL_OBJECT* text = vx::api::NewToolElement(docwin, page, layer, ISL_TOOL_TEXT, EEL_TYPE_TEXT);
    if (text) {
        text->u.text.anchor = {at[0], at[1]};
        text->u.text.parms = p;
        text->u.text.text = vx::api::CopyText(pText);
        // An element without its text is useless, so it is destroyed and the case joins the
        // failure return below.
        if (!text->u.text.text) {
            EEL_DestroyObject(text);
            text = nullptr;
        }
    }
    if (!text) return call.Finish(VN_ERR_FAILURE);
    // Must come before the blanking, which takes its box from the extent computed here.
    EEL_CalcObjectMer(map, text);
    if (blank) {
        const EEL_MER m = text->u.text.mer;
        // The box is appended ahead of the text, so that the text follows it in the layer and is
        // not blanked by it. Failing to make the box does not stop the text from being placed.
        EEL_OBJECT* erase = vx::api::NewToolElement(docwin, page, layer, ISL_TOOL_ERASEAREA, EEL_TYPE_POLYGON);
        if (erase && vx::api::SetBoxPoints(erase, m.x1, m.y1, m.x2, m.y2)) {
            // A blank fill without a frame.
            EEL_POLYGON& e = erase->u.polygon;
            // Only the low 12 area bits and the low 4 curve bits are replaced; the tool's
            // remaining flags stay.
            e.area.areaFlags = (e.area.areaFlags & ~0xFFFu) | 2u;
            e.curveFlags = (e.curveFlags & ~0xFu) | 1u;
            EEL_CalcObjectMer(map, erase);
            if (!ISL_AppendVectorObject(layer, erase)) EEL_DestroyObject(erase);
        } else if (erase) {
            // Its points could not be set and the layer has not been given it, so it is released
            // here.
            EEL_DestroyObject(erase);
        }
    }
    // The layer keeps the element it was given; only a refused one is ours to destroy.
    const bool added = ISL_AppendVectorObject(layer, text) != 0;
    if (!added) EEL_DestroyObject(text);
    // Runs even when the text was refused, since the blanking box may already be in the layer.
    vx::api::RefreshDisplayRect(docwin);
    return call.Finish(added ? 0 : VN_ERR_FAILURE);
}

namespace {

// Number of the window property that holds the window's search object. WindowSearch, CloseSearch
// and IMPL_FindTextMatch all go through it, so a window has at most one search.
constexpr int32_t kWindowSearch = 110;
constexpr int32_t kWindowHandle = 109;
constexpr int32_t kPdfTextLayer = 12;
// Longest replaced text in characters, without the terminator.
constexpr size_t kReplaceBuffer = 2047;
// Match boxes are reported on a scale where the full page width or height is 100000.
constexpr double kProportional = 100000.0;

OBJ_Object* WindowSearch(OBJ_Object* docwin) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kWindowSearch));
}

// Does nothing when no search is open. The property is cleared first, so the window does not point
// at the search while it is being destroyed.
void CloseSearch(OBJ_Object* docwin) {
    if (OBJ_Object* s = WindowSearch(docwin)) {
        ISL_SetProperty(docwin, kWindowSearch, 0);
        OBJ_DestroyObjectTrace(s, VX_HERE);
    }
}

// Fills in the window handle alone; the rest stays as COM_InitGUI left it.
COM_GUI GuiOf(OBJ_Object* docwin) {
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = VXHANDLE(ISL_GetProperty(docwin, kWindowHandle));
    return gui;
}

// The text and annotation elements of an edit layer whose text holds the string (its
// occurrence-th match when one is given); a NULL-ended block the caller frees, or NULL.
EEL_OBJECT** Matches(OBJ_Object* layer, const char* text, int32_t occurrence) {
    // Searches the layer's descriptor when there is one, otherwise the layer itself.
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    // No count is passed along, so the third row must stay zero to end the list.
    EEL_CRITERION c[3] = {};
    c[0].code = 16;
    c[0].value.text = text;
    c[1].code = 17;
    c[1].value.number = occurrence;
    // With an occurrence of 0 this stays 0 and the search is not narrowed to a single match.
    c[1].second = occurrence ? 5 : 0;
    return EEL_FindObjectByCriteria(view ? view : layer, c, nullptr, EEL_FILTER_ALL);
}

// The returned pointer is the element's own text, not a copy, so it must not be kept once the
// element's text is replaced. Other element types give null.
const char* TextOfElement(const EEL_OBJECT* e) {
    if (e->type == EEL_TYPE_TEXT) return e->u.text.text;
    if (e->type == EEL_TYPE_ANNOTATION) return e->u.annotation.text;
    return nullptr;
}

// The layer of the search calls: a layer whose page the window shows.
int32_t SearchLayer(OBJ_Object* docwin, uint32_t layerID, OBJ_Object** layer, OBJ_Object** page) {
    *layer = API_LayerFromID(layerID);
    *page = *layer ? OBJ_GetParentTrace(*layer, VX_HERE) : nullptr;
    // Covers both an unknown layer id and a layer that has no parent page.
    if (!*page) return VN_ERR_INVALID_LAYER;
    DOC_LoadAllData(*page);
    // Asks for the page's descriptor in this particular window; none means that the window does
    // not show the page.
    if (!DOC_Get(*page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) return VN_ERR_INVALID_LAYER;
    return 0;
}

// Truncates toward zero, and a zero extent gives 0 instead of a division by zero. With v 150, from
// 100 and extent 200 the result is 25000.
int32_t Proportion(double v, double from, double extent) {
    return extent == 0 ? 0 : int32_t(std::trunc((v - from) * kProportional / extent));
}

} // namespace

// Each occurrence of `from` in `text` replaced by `to`, left to right without overlap, in at
// most `room` characters; the count of occurrences.
extern "C" int32_t API_ReplaceAll(const char* text, const char* from, const char* to, char* out, size_t room) {
    // With no room there is not even space for the terminator, so out is left alone.
    if (!out || room == 0) return 0;
    out[0] = 0;
    // An empty search string would match everywhere without advancing p, and the loop would never
    // end. The output is already an empty string at this point.
    if (!text || !from || !*from || !to) return 0;
    std::string r;
    int32_t count = 0;
    const size_t n = strlen(from);
    for (const char* p = text; *p;) {
        // After a match p skips the whole of it, and the replacement is never searched again:
        // replacing "aa" by "b" in "aaa" gives "ba" and a count of 1.
        if (strncmp(p, from, n) == 0) {
            r += to;
            p += n;
            ++count;
        } else {
            r += *p++;
        }
        // Whatever came next would be cut off anyway. The count then covers just the occurrences
        // replaced up to here.
        if (r.size() >= room) break;
    }
    // Leaves one character for the terminator: "abcdef" with a room of 4 is stored as "abc".
    const size_t k = r.size() < room - 1 ? r.size() : room - 1;
    memcpy(out, r.data(), k);
    out[k] = 0;
    return count;
}

int32_t IMPL_ExtractText(uint32_t layerID, const char* fileName, int32_t options, int32_t* pCount) {
    VN_IMPL_FRAME("ExtractText", "layerID=%ld, fileName=%#lX, options=%ld, pCount=%#lX", long(layerID),
                  PtrArg(fileName), long(options), PtrArg(pCount));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    call.Check(fileName && *fileName, VN_ERR_INVALID_FILENAME);
    if (call.Failed()) return call.Result();
    call.Info("fileName=%s", fileName);
    const std::filesystem::path path(fileName);
    FLR_FileSpec spec{};
    // The path is split for the file storage: "/data/out/a.txt" gives the folder "/data/out" and
    // the name "a.txt".
    snprintf(spec.folder, sizeof spec.folder, "%s", path.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", path.filename().c_str());
    OBJ_Object* handle = nullptr;
    // The file storage writes a temporary beside the target and renames it over it on close.
    if (FLR_OpenFile(&spec, FLR_WRITE, &handle) == 0 && handle) {
        // Text layers of PDF documents have an extractor of their own; both write to the open
        // handle and return a count.
        const int32_t count = ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == kPdfTextLayer
                                  ? PdfExH_ExtractText(layer, handle, options)
                                  : ISL_ExtractText(layer, handle, uint32_t(options));
        // Has to follow the extraction, because closing is what puts the finished file in place.
        FLR_Close(handle);
        if (pCount) *pCount = count;
        call.Info("*pCount=%ld", long(count));
    }
    return 0;
}

// Moves the window's search to its first (0), last (1), previous (2) or next (3) match and shows
// the page it is on. The search is kept between calls and reused while text and flags agree; an
// empty text means the pattern already being searched for.
int32_t IMPL_FindTextMatch(uint32_t docwinID, const char* pText, int32_t flags, int32_t direction) {
    VN_IMPL_FRAME("FindTextMatch", "docwinID=%ld, pText=%#lX, flags=%ld, direction=%ld", long(docwinID), PtrArg(pText),
                  long(flags), long(direction));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    call.Check(pText != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("pText=%s", pText);
    if (call.Check(direction >= 0 && direction <= 3, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    OBJ_Object* search = WindowSearch(docwin);
    if (search) {
        const char* pattern = ISL_SearchGetPattern(search);
        const bool otherText = *pText && (!pattern || strcmp(pattern, pText) != 0);
        // Just the low two flag bits are compared, so a difference in higher bits keeps the open
        // search and its position.
        const bool otherFlags = (ISL_SearchGetFlags(search) & 3u) != (uint32_t(flags) & 3u);
        if (otherText || otherFlags) {
            CloseSearch(docwin);
            search = nullptr;
        }
    }
    bool fresh = false;
    if (!search) {
        // No search is open to supply a pattern, so an empty text has nothing to stand for.
        if (!*pText) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        // The opening probe wraps to the first page: a pattern found only before the shown page
        // is still a pattern with matches.
        search = ISL_SearchOpen(docwin, pText, (uint32_t(flags) + ISL_SEARCH_FORWARD) | ISL_SEARCH_WRAP);
        if (!search) return call.Finish(VN_ERR_BAD_SEARCH_PARMS);
        // From here the window holds the search, where later calls and IMPL_ShowTextMatch find it
        // until CloseSearch removes it.
        ISL_SetProperty(docwin, kWindowSearch, VXLPARAM(search));
        fresh = true;
    }
    // Must precede the move: the highlight belongs to the match the search still stands on.
    ISL_SearchUndrawHighlight(docwin, search);
    int32_t rc = 0;
    switch (direction) {
    case 0: rc = ISL_SearchFirst(search); break;
    case 1: rc = ISL_SearchLast(search); break;
    case 2: rc = ISL_SearchPrev(search); break;
    // A search just opened stands on its first match forward: that is the next one.
    default: rc = fresh ? 0 : ISL_SearchNext(search); break;
    }
    // The search stays open, so the client can go on in another direction with the same pattern.
    if (rc != 0) return call.Finish(VN_ERR_NOTFOUND);
    ISL_SearchShowMatchedPage(docwin);
    return 0;
}

int32_t IMPL_ShowTextMatch(uint32_t docwinID, int32_t state) {
    VN_IMPL_FRAME("ShowTextMatch", "docwinID=%ld, state=%ld", long(docwinID), long(state));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* search = WindowSearch(docwin);
    // Without a search there is no highlight to switch, which counts as success.
    if (!search) return 0;
    COM_GUI gui = GuiOf(docwin);
    if (state) ISL_SearchDrawHighlight(docwin, &gui, search);
    else ISL_SearchUndrawHighlight(docwin, search);
    // The search is told the state before the refresh, so the view is redrawn with the setting in
    // force.
    ISL_SearchAllowMatchHighlight(search, state);
    CSL_ViewRefresh(docwin, vx::api::CurrentPageOf(docwin), 0);
    return 0;
}

int32_t IMPL_TextSearch(uint32_t docwinID, uint32_t layerID, int32_t searchType, const char* searchString,
                        int32_t occurrence, int32_t* matchCount, int16_t* objectType, int32_t* x1, int32_t* y1,
                        int32_t* x2, int32_t* y2, int16_t matchStringLen, char* matchString) {
    VN_IMPL_FRAME("TextSearch",
                  "docwinID=%ld, layerID=%ld, searchType=%ld, searchString=%s, occurrence=%ld, matchStringLen=%d",
                  long(docwinID), long(layerID), long(searchType), searchString ? searchString : "", long(occurrence),
                  int(matchStringLen));
    // Each output is optional, and those given are cleared before the first check, so a failed
    // call does not leave old values behind.
    for (int32_t* p : {matchCount, x1, y1, x2, y2})
        if (p) *p = 0;
    if (objectType) *objectType = 0;
    if (matchString && matchStringLen > 0) matchString[0] = 0;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object *layer = nullptr, *page = nullptr;
    if (const int32_t rc = SearchLayer(docwin, layerID, &layer, &page)) return call.Finish(rc);
    if (call.Check(searchString && *searchString, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    // The search works on vector elements, so a layer without edit data and a raster layer are
    // both refused.
    if (!vx::api::EditDataOf(layer) || ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER)
        return call.Finish(VN_ERR_INVALID_LAYER);
    EEL_OBJECT** found = Matches(layer, searchString, occurrence);
    int32_t count = 0;
    while (found && found[count]) ++count;
    if (matchCount) *matchCount = count;
    int32_t result = 0;
    // Position, type and text are given only when exactly one element matched. With several, the
    // client gets the count and can call again with an occurrence to pick one.
    if (count == 1) {
        EEL_OBJECT* e = found[0];
        MPL_Rect basis{};
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
        EEL_MER m{};
        // The box can be placed only against the page the window is currently on. Otherwise the
        // coordinates stay 0, while type and text are still returned.
        if (vx::api::CurrentPageOf(docwin) == page && vx::api::PageBasis(docwin, page, layer, &basis) &&
            EEL_GetObjectMer(e, &m, map) == 0) {
            // Widened before subtracting, so far-apart integer coordinates cannot overflow.
            const double w = double(basis.x2) - basis.x1, h = double(basis.y2) - basis.y1;
            // Coordinates are filled in pairs: asking for x1 without x2 leaves it 0.
            if (x1 && x2 && w != 0) *x1 = Proportion(m.x1, basis.x1, w), *x2 = Proportion(m.x2, basis.x1, w);
            if (y1 && y2 && h != 0) *y1 = Proportion(m.y1, basis.y1, h), *y2 = Proportion(m.y2, basis.y1, h);
        }
        const char* text = TextOfElement(e);
        if (objectType) *objectType = e->type == EEL_TYPE_TEXT ? 12 : e->type == EEL_TYPE_ANNOTATION ? 13 : 0;
        // The copy's return code becomes the result of the whole call.
        if (matchString && matchStringLen > 0 && text) result = API_CopyText(matchString, matchStringLen, text);
    }
    // Frees the block of pointers, not the elements, which remain in the layer.
    if (found) RMM_Free(found);
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*matchCount=%ld, x1=%ld, y1=%ld, x2=%ld, y2=%ld",
                          long(count), long(x1 ? *x1 : 0), long(y1 ? *y1 : 0), long(x2 ? *x2 : 0), long(y2 ? *y2 : 0));
    return call.Finish(result);
}

// Rewrites the text of each matching element and recomputes its extent. The reported count is the
// number of elements changed, not of occurrences: one element with three occurrences adds 1.
int32_t IMPL_TextReplace(uint32_t docwinID, uint32_t layerID, int32_t searchType, const char* searchString,
                         const char* replaceString, int32_t occurrence, int32_t* matchCount) {
    VN_IMPL_FRAME("TextReplace", "docwinID=%ld, layerID=%ld, searchType=%ld, occurrence=%ld, matchCount=%#lX",
                  long(docwinID), long(layerID), long(searchType), long(occurrence), PtrArg(matchCount));
    if (matchCount) *matchCount = 0;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object *layer = nullptr, *page = nullptr;
    if (const int32_t rc = SearchLayer(docwin, layerID, &layer, &page)) return call.Finish(rc);
    if (call.Check(searchString && *searchString && replaceString, VN_ERR_INVALID_PARAMETERS).Failed())
        return call.Result();
    call.Info("searchString=%s, replaceString=%s", searchString, replaceString);
    EEL_EDTDESC* data = vx::api::EditDataOf(layer);
    if (!data || ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return call.Finish(VN_ERR_INVALID_LAYER);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    EEL_OBJECT** found = Matches(layer, searchString, occurrence);
    int32_t changed = 0;
    // 2048 bytes including the terminator, allocated once and reused for each element.
    std::string work(kReplaceBuffer + 1, '\0');
    for (EEL_OBJECT** p = found; p && *p; ++p) {
        const char* text = TextOfElement(*p);
        // The work buffer bounds the new text: it is cut there rather than overrun.
        API_ReplaceAll(text ? text : "", searchString, replaceString, work.data(), work.size());
        // An element that refuses the new text is left out of the count and keeps its old extent.
        if (EEL_SetText(layer, *p, work.c_str()) != 0) continue;
        // The new text may be longer or shorter, so the stored extent no longer fits it.
        EEL_CalcObjectMer(map, *p);
        ++changed;
    }
    if (found) RMM_Free(found);
    // When nothing changed, the page is not marked as modified. The root's extent is recomputed
    // after the loop, once the extents of its elements are up to date.
    if (changed) {
        DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
        if (data->root) EEL_CalcObjectMer(map, data->root);
        data->textReplaced = 1;
    }
    if (matchCount) *matchCount = changed;
    call.Info("*matchCount=%ld", long(changed));
    return 0;
}

int32_t IMPL_SearchHighLightText(uint32_t docwinID, const char* searchString, int32_t types, int32_t criteria) {
    VN_IMPL_FRAME("SearchHighLightText", "docwinID=%ld, searchString=%s", long(docwinID),
                  searchString ? searchString : "");
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    COM_GUI gui = GuiOf(docwin);
    // A null search string is passed on as an empty one, and the search covers the window's
    // current page.
    const int32_t rc = EEL_SearchHighlightText(&gui, docwin, vx::api::CurrentPageOf(docwin), searchString ? searchString : "",
                                               uint32_t(types), uint32_t(criteria));
    // Any nonzero engine code is reported as the one general failure.
    return call.Finish(rc != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_HighlightCADEntityCfg(int32_t HighlightEntity, int32_t Colour, int16_t fixedSize, double highlightSize,
                                   int32_t blinkRate, int32_t criteria) {
    VN_IMPL_FRAME("SearchHighLightTextConfig", "HighlightEntity=%ld, blinkRate=%ld,Colour=%ld", long(HighlightEntity),
                  long(blinkRate), long(Colour));
    // The settings are changed in place through this pointer and then handed back below; without
    // them there is nothing to configure.
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!file) return 0;
    file->cadEntityIndexing = uint8_t(HighlightEntity);
    file->cadEntityIndexingColour = uint32_t(Colour);
    file->cadEntityIndexingFixedSize = fixedSize;
    // Sets the number alone; the measure keeps the unit it had.
    file->cadEntityIndexingSize.value = highlightSize;
    file->cadEntityIndexingBlinkRate = blinkRate;
    file->cadEntityIndexingSearchCriteria = uint32_t(criteria);
    // Comes last so that all six changed values are handed over together.
    CFG_SetDefaults(CFG_FILE, file, 1);
    return 0;
}
