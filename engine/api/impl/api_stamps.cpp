// Stamps (watermarks): the eight texts, their font and switches held in the watermark
// settings, the stamp display of a page in a window, and burning the stamp into a page.
// The settings are stored for the process, never written to the settings file here.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vx/viw.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl_rasterize.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/fnt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include "impl/api_frame.h"

namespace {

// The one object id that the text and font calls accept; the stamps belong to the process
// settings, not to a document.
constexpr int32_t kStampObject = -1;
// Used for the font size unit in both directions, so a unit that IMPL_SetStampFont accepts is
// converted back by IMPL_GetStampFont under the same mask.
constexpr int32_t kUnitMask = 4351;
constexpr int32_t kViewStamp = 49;
constexpr int32_t kGuiRecord = 102;
// These are slots of the record, not stamp ids: stamps 4 and 5 land here through Slot.
constexpr int32_t kDiagonals[2] = {6, 7};

// The watermark record's slot of a stamp id, -1 for another id.
int32_t Slot(int32_t stampID) {
    // Indexed by stampID - 1. Stamp 4 gives slot 6, stamp 5 gives slot 7, and stamps 6 to 8 fall
    // back to slots 3 to 5.
    static const int32_t kSlots[] = {0, 1, 2, 6, 7, 3, 4, 5};
    return stampID >= 1 && stampID <= 8 ? kSlots[stampID - 1] : -1;
}

// Gives the live record or null, and callers check for null. It is const because a change goes
// through a copy and Store, which compares the two to know which texts to free.
const CFG_WatermarkSettings* Record() {
    return static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
}

// The store takes a changed copy and frees the texts the copy no longer holds.
int32_t Store(const CFG_WatermarkSettings& w) { return CFG_SetDefaults(CFG_WATERMARK, &w, 0); }

// The record keeps the pointer it is given, so the caller's text is duplicated into a block from
// RMM_Alloc. Returns null when the allocation fails.
char* Copy(const char* text) {
    const size_t n = strlen(text) + 1;
    auto* c = static_cast<char*>(RMM_Alloc(n, 1));
    if (c) memcpy(c, text, n);
    return c;
}

} // namespace

// Replaces one text: the live record is copied, the slot changed and the copy stored. A null or
// empty text removes the stamp. Setting stamp 4, for instance, fills slot 6 and empties slot 7.
int32_t IMPL_SetStampString(int32_t objectID, int16_t stampID, const char* text) {
    VN_IMPL_FRAME("SetStampString", "objectID=%ld, stampID=%d, text=%s", long(objectID), int(stampID),
                  text ? text : "");
    call.Check(objectID == kStampObject, VN_ERR_INVALID_OBJECT);
    const int32_t slot = Slot(stampID);
    call.Check(slot != -1, VN_ERR_INVALID_PARAMETERS);
    const CFG_WatermarkSettings* live = Record();
    call.Check(live != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    // A shallow copy: its text pointers are still those of the live record. Clearing one here must
    // not free it, because the live record holds it until Store runs.
    CFG_WatermarkSettings w = *live;
    w.messages[slot] = nullptr;
    // The two diagonals exclude each other.
    if (slot == kDiagonals[0] || slot == kDiagonals[1]) w.messages[slot == kDiagonals[0] ? kDiagonals[1] : kDiagonals[0]] = nullptr;
    if (text && *text) {
        w.messages[slot] = Copy(text);
        // Leaves before Store, so the old text and the other diagonal stay as they were.
        if (!w.messages[slot]) return call.Finish(VN_ERR_MEMORY);
    }
    // Stored before the update, so the documents are refreshed from the new settings.
    Store(w);
    DOC_UpdateAllWatermarks();
    return call.Finish(0);
}

int32_t IMPL_GetStampString(int32_t objectID, int16_t stampID, int16_t bufferSize, char* pBuffer) {
    VN_IMPL_FRAME("GetStampString", "objectID=%ld, stampID=%d, bufferSize=%d, pBuffer=%#lX", long(objectID),
                  int(stampID), int(bufferSize), long(uintptr_t(pBuffer)));
    call.Check(objectID == kStampObject, VN_ERR_INVALID_OBJECT);
    const int32_t slot = Slot(stampID);
    call.Check(slot != -1, VN_ERR_INVALID_PARAMETERS);
    call.Check(pBuffer && bufferSize >= 1, VN_ERR_INVALID_PARAMETERS);
    const CFG_WatermarkSettings* w = Record();
    call.Check(w != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    // Makes the buffer a valid empty string before the copy.
    pBuffer[0] = 0;
    // A slot without a text holds null and reads as an empty string, not as an error.
    const int32_t r = API_CopyText(pBuffer, bufferSize, w->messages[slot] ? w->messages[slot] : "");
    // Only the warning for a short buffer reaches the caller; other results of the copy count as
    // success.
    return call.Finish(r == VN_WARN_BUFFER_TOO_SMALL ? r : 0);
}

// Changes just the parts that are given: fontSize 0, a null or empty fontName and colour -1 leave
// their settings alone. Work goes on in a copy, so an error in a later argument also drops the
// earlier changes.
int32_t IMPL_SetStampFont(int32_t objectID, int16_t stampType, const char* fontName, double fontSize, int32_t apiUnit,
                          int32_t colour) {
    VN_IMPL_FRAME("SetStampFont", "objectID=%ld, stampType=%d, fontName=%s, fontSize=%f, apiUnit=%d, colour=%#lX",
                  long(objectID), int(stampType), fontName ? fontName : "", fontSize, int(apiUnit), long(colour));
    call.Check(objectID == kStampObject, VN_ERR_INVALID_OBJECT);
    call.Check(stampType == 0, VN_ERR_INVALID_PARAMETERS);
    const CFG_WatermarkSettings* live = Record();
    call.Check(live != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    CFG_WatermarkSettings w = *live;
    // Starts from the stored unit, so a size given without a unit is read, and range checked, in
    // the unit already in use.
    int32_t unit = w.fontSize.unit;
    if (apiUnit != 0) {
        unit = IMPL_ConvertUnitsFromAPI(apiUnit, kUnitMask);
        // Tested at once, because the size check below depends on the unit. The unit is stored
        // only along with a size; with fontSize 0 it is checked and then dropped.
        if (call.Check(unit != -1, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    }
    bool changed = false;
    if (fontSize != 0) {
        // A NaN compares unequal to 0, so it gets this far and is refused by isfinite. The limit
        // of 20 holds for percent only: 25 is refused as a percentage but accepted in another
        // unit.
        call.Check(std::isfinite(fontSize) && fontSize > 0 && (unit != CFG_UNIT_PERCENT || fontSize <= 20),
                   VN_ERR_INVALID_PARAMETERS);
        if (call.Failed()) return call.Result();
        w.fontSize.unit = unit;
        w.fontSize.value = fontSize;
        changed = true;
    }
    if (fontName && *fontName) {
        uint8_t charset = 0;
        // '<' starts a language group suffix, and a name that carries one must resolve to a
        // character set. A plain name skips the lookup.
        if (strchr(fontName, '<') && !FNT_FontGetCharsetFromFontName(1, &charset, fontName, 1))
            return call.Finish(VN_ERR_INVALID_LANGUAGE_GROUP_NAME);
        API_CopyText(w.font, int32_t(sizeof w.font), fontName);
        changed = true;
    }
    // -1 means no change, so the colour value with all 32 bits set can't be chosen through this
    // call.
    if (colour != -1) {
        w.colour = uint32_t(colour);
        changed = true;
    }
    // A call that gives nothing to change neither stores the settings nor refreshes the documents.
    if (changed) {
        Store(w);
        DOC_UpdateAllWatermarks();
    }
    return call.Finish(0);
}

// Returns the font name, size, unit and colour. The name buffer is required, while the other three
// outputs may be null.
int32_t IMPL_GetStampFont(int32_t objectID, int16_t stampType, int16_t bufferSize, char* pFontName, double* pFontSize,
                          int32_t* pApiUnit, int32_t* pColour) {
    VN_IMPL_FRAME("GetStampFont", "objectID=%ld, stampType=%d, bufferSize=%d, pFontName=%#lX", long(objectID),
                  int(stampType), int(bufferSize), long(uintptr_t(pFontName)));
    call.Check(objectID == kStampObject, VN_ERR_INVALID_OBJECT);
    call.Check(stampType == 0, VN_ERR_INVALID_PARAMETERS);
    call.Check(pFontName && bufferSize >= 1, VN_ERR_INVALID_PARAMETERS);
    const CFG_WatermarkSettings* w = Record();
    call.Check(w != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    const int32_t copied = API_CopyText(pFontName, bufferSize, w->font);
    // Starts at a nonzero value, so the suffix is cut only when the lookup itself reports
    // character set 0.
    uint8_t charset = 1;
    // A name that did not fit is left as it is, since its suffix may be cut in the middle.
    if (copied == 0 && FNT_FontGetCharsetFromFontName(1, &charset, pFontName, 1) && charset == 0) {
        // A Western suffix is the default: the name goes back without it.
        if (char* angle = strchr(pFontName, '<')) {
            // Ends the name one character before the bracket, which removes the space between
            // them: "Arial <x>" becomes "Arial".
            if (angle > pFontName) angle[-1] = 0;
            else *angle = 0;
        }
    }
    const int32_t api = IMPL_ConvertUnitsToAPI(w->fontSize.unit, kUnitMask);
    // The name has already been written by now. The unit is set to -1, while size and colour are
    // left untouched.
    if (api == -1) {
        if (pApiUnit) *pApiUnit = -1;
        return call.Finish(VN_ERR_FAILURE);
    }
    if (pApiUnit) *pApiUnit = api;
    if (pFontSize) *pFontSize = w->fontSize.value;
    if (pColour) *pColour = int32_t(w->colour);
    // A short name buffer still yields the size, unit and colour; the warning tells that only the
    // name is incomplete.
    return call.Finish(copied == VN_WARN_BUFFER_TOO_SMALL ? copied : 0);
}

// parameterID 1 sets the view switch, 2 print and 3 merge. The switches belong to the whole record
// and not to one stamp, so objectID and stampID only reach the trace.
int32_t IMPL_SetStampParameter(int32_t objectID, int16_t stampID, int16_t parameterID, int32_t value) {
    VN_IMPL_FRAME("SetStampParameter", "objectID=%ld, stampID=%d, parameterID=%d, value=%d", long(objectID),
                  int(stampID), int(parameterID), int(value));
    call.Check(parameterID >= 1 && parameterID <= 3, VN_ERR_INVALID_PARAMETERS);
    const CFG_WatermarkSettings* live = Record();
    call.Check(live != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    CFG_WatermarkSettings w = *live;
    // Points into the local copy, so the live record changes only through Store. The order must
    // match the array in IMPL_GetStampParameter.
    int32_t* switches[] = {&w.view, &w.print, &w.merge};
    *switches[parameterID - 1] = value != 0 ? 1 : 0;
    Store(w);
    return call.Finish(0);
}

int32_t IMPL_GetStampParameter(int32_t objectID, int16_t stampID, int16_t parameterID, int32_t* pValue) {
    VN_IMPL_FRAME("GetStampParameter", "objectID=%ld, stampID=%d, parameterID=%d, pValue=%#lX", long(objectID),
                  int(stampID), int(parameterID), long(uintptr_t(pValue)));
    call.Check(parameterID >= 1 && parameterID <= 3, VN_ERR_INVALID_PARAMETERS);
    const CFG_WatermarkSettings* w = Record();
    call.Check(w != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    // Same order as in IMPL_SetStampParameter; the value is reduced to 0 or 1 on the way out as
    // well.
    const int32_t switches[] = {w->view, w->print, w->merge};
    call.Out(pValue, switches[parameterID - 1] != 0 ? 1 : 0, "*pValue=%d");
    return call.Finish(0);
}

int32_t IMPL_GetStampPageView(uint32_t docwinID, uint32_t pageID, int16_t* pValue) {
    VN_IMPL_FRAME("GetStampPageView", "docwinID=%ld, pageID=%ld, pValue=%#lX", long(docwinID), long(pageID),
                  long(uintptr_t(pValue)));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    // The page is looked up within the window, so it is skipped when the window id is already bad,
    // and the window error stands.
    OBJ_Object* page = call.Failed() ? nullptr : call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    call.Out(pValue, int16_t(ISL_GetViewProperty(docwin, page, kViewStamp)), "*pValue=%d");
    return call.Finish(0);
}

int32_t IMPL_SetStampPageView(uint32_t docwinID, uint32_t pageID, int32_t value) {
    VN_IMPL_FRAME("SetStampPageView", "docwinID=%ld, pageID=%ld, value=%d", long(docwinID), long(pageID), int(value));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = call.Failed() ? nullptr : call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    // The value is checked after the lookups, but before anything is changed.
    call.Check(value == 0 || value == 1 || value == -1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    return call.Finish(IMPL_ConvertResultToAPI(CSU_ViewWatermark(docwin, page, value)));
}

// Second name for IMPL_GetStampPageView. It opens no frame of its own, so traces show the call as
// GetStampPageView.
int32_t IMPL_GetWatermarkPageView(uint32_t docwinID, uint32_t pageID, int16_t* pValue) {
    return IMPL_GetStampPageView(docwinID, pageID, pValue);
}

// Second name for IMPL_SetStampPageView, traced under that name.
int32_t IMPL_SetWatermarkPageView(uint32_t docwinID, uint32_t pageID, int32_t value) {
    return IMPL_SetStampPageView(docwinID, pageID, value);
}

int32_t IMPL_Stamp(uint32_t docwinID, uint32_t pageID, OBJ_Object** pNewPage) {
    VN_IMPL_FRAME("Stamp", "docwinID=%ld, pageID=%ld, pNewPage=%#lX", long(docwinID), long(pageID),
                  long(uintptr_t(pNewPage)));
    // Cleared before the checks, so a caller finds null and not an old pointer when an id is
    // refused.
    if (pNewPage) *pNewPage = nullptr;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = call.Failed() ? nullptr : call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, kGuiRecord));
    // A window without a GUI record is no error here: the stamp is then burned in with window
    // handle 0.
    return call.Finish(IMPL_ConvertResultToAPI(CSU_UtilWatermark(docwin, page, 1, gui ? gui->hwnd : 0, pNewPage)));
}
