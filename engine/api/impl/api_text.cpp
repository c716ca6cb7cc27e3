// Text for clients: a text placed at a point of a window's page, a layer's text written to a
// file, the window's one search with its highlight, and search and replace over the text
// and annotation elements of an edit layer.
#include <cstdint>
#include <cstring>
#include <string>

#include "vx/api.h"
#include "vx/cfg.h"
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

constexpr uint32_t kBlankBackground = 0x4000000u;
constexpr int32_t kMaxFontName = 81;
constexpr uint32_t kTextFillShift = 21;

EEL_MEAS Meas(const CFG_Measure& m) { return EEL_MEAS{uint32_t(m.unit), 0, m.value}; }

// The text tool's defaults as the attributes of a new text element.
void TextDefaults(EEL_TextParms& p) {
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
    uint32_t f = 0;
    if (api & 1) f |= 1;
    if (api & 2) f |= 128;
    if (api & 4) f |= 64;
    if (api & 8) f |= 32;
    return f;
}

} // namespace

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
    if (IUTL_ProportionalToXWork(&basis, unitType, x, y, at) != 0) return call.Finish(VN_ERR_INVALID_PARAMETERS);

    bool blank = false;
    if (color >= 0) {
        blank = (uint32_t(color) & kBlankBackground) != 0;
        p.colour = blank ? uint32_t(color) & 0xFFFFFFu : uint32_t(color);
    }
    if (typeFace >= 0) {
        if (typeFace > 15) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        p.faceFlags = EngineFace(typeFace);
    }
    if (fontSize > 0) {
        p.height.value = fontSize;
        p.width.value = fontSize / 2;
    }
    if (sizeUnits != -1) {
        const int32_t unit = IMPL_ConvertUnitsFromAPI(sizeUnits, 3);
        if (unit < 0) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        p.height.unit = p.width.unit = uint32_t(unit);
    }
    if (fontName) {
        if (strlen(fontName) > size_t(kMaxFontName)) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        if (strchr(fontName, '<')) {
            uint8_t charset = 0;
            if (!FNT_FontGetCharsetFromFontName(1, &charset, fontName, 0))
                return call.Finish(VN_ERR_INVALID_LANGUAGE_GROUP_NAME);
            p.charset = charset;
        }
        snprintf(p.fontName, sizeof p.fontName, "%.63s", fontName);
    }
    if (angle != -1) {
        if (angle < 0 || angle > 360) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        p.angle = int32_t(angle) * 10;
    }
    if (fillStyle >= 0) {
        if (fillStyle > 6) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        int16_t engine = 0;
        if (const int32_t rc = IMPL_FillStyleToEGF(fillStyle, &engine)) return call.Finish(rc);
        p.textFlags = (p.textFlags & ~(7u << kTextFillShift)) | ((uint32_t(engine) & 7u) << kTextFillShift);
    }
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, 24));
    EEL_OBJECT* text = vx::api::NewToolElement(docwin, page, layer, ISL_TOOL_TEXT, EEL_TYPE_TEXT);
    if (text) {
        text->u.text.anchor = {at[0], at[1]};
        text->u.text.parms = p;
        text->u.text.text = vx::api::CopyText(pText);
        if (!text->u.text.text) {
            EEL_DestroyObject(text);
            text = nullptr;
        }
    }
    if (!text) return call.Finish(VN_ERR_FAILURE);
    EEL_CalcObjectMer(map, text);
    if (blank) {
        const EEL_MER m = text->u.text.mer;
        EEL_OBJECT* erase = vx::api::NewToolElement(docwin, page, layer, ISL_TOOL_ERASEAREA, EEL_TYPE_POLYGON);
        if (erase && vx::api::SetBoxPoints(erase, m.x1, m.y1, m.x2, m.y2)) {
            // A blank fill without a frame.
            EEL_POLYGON& e = erase->u.polygon;
            e.area.areaFlags = (e.area.areaFlags & ~0xFFFu) | 2u;
            e.curveFlags = (e.curveFlags & ~0xFu) | 1u;
            EEL_CalcObjectMer(map, erase);
            if (!ISL_AppendVectorObject(layer, erase)) EEL_DestroyObject(erase);
        } else if (erase) {
            EEL_DestroyObject(erase);
        }
    }
    // The layer keeps the element it was given; only a refused one is ours to destroy.
    const bool added = ISL_AppendVectorObject(layer, text) != 0;
    if (!added) EEL_DestroyObject(text);
    vx::api::RefreshDisplayRect(docwin);
    return call.Finish(added ? 0 : VN_ERR_FAILURE);
}
