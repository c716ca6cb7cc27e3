// Placing ready-made edit elements like the text around them (move, scale, rotate and back)
// and the raised-button heading tabs of worksheet views.
//
// Ownership: nothing is kept but the two heading fonts, made on first use and deleted when
// the library closes.
#pragma once

#include "etxobj.h"

#include "vx/eel.h"
#include "vx/mpl.h"

#include <cstdint>

struct COM_GUI;
struct SEL_DSP;

namespace etx {

// The transforms Set and Reset call; the edit element library's by default.
struct EtxSubServices {
    void (*move)(OBJ_Object* layer, EEL_OBJECT* element, int32_t dx, int32_t dy);
    void (*scaleText)(OBJ_Object* layer, EEL_OBJECT* element, const EEL_POINT* origin, double sx, double sy);
    void (*scale)(OBJ_Object* layer, EEL_OBJECT* element, const EEL_POINT* origin, double sx, double sy);
    void (*rotate)(OBJ_Object* layer, EEL_OBJECT* element, const EEL_POINT* centre, int32_t angle, int32_t replace);
};
void SetEtxSubServices(const EtxSubServices& given, EtxSubServices* previous = nullptr);

int32_t etxsub_Set(OBJ_Object* view, OBJ_Object* layer, EEL_OBJECT* element, const EtxPlacement* parameters);
int32_t etxsub_Reset(OBJ_Object* view, OBJ_Object* layer, EEL_OBJECT* element, const EtxPlacement* parameters);
int32_t etxsub_DrawElement(OBJ_Object* view, OBJ_Object* layer, COM_GUI* target, SEL_DSP* context,
                           EEL_OBJECT* element, const EtxPlacement* parameters);

// What a heading tab reads of its view window: the state byte (0x20 and 0x40 hide the tabs)
// and the window's size in pixels.
struct EtxSubWindow {
    uint8_t state;
    int32_t width, height;
};
struct EtxSubRect {
    int32_t left, top, right, bottom;
};

// The column label of column k from 0: "A".."Z", then two letters; `out` holds 3 bytes.
void etxsub_ColumnLabel(int32_t k, char out[3]);
// The band of a column or row tab in window pixels; 0 when it lies outside the window (or the
// window hides tabs), 1 with the band in `band`.
int32_t etxsub_ColumnBand(int32_t left, int32_t right, const EtxSubWindow* window, const MPL_Map* map,
                          const MPL_Point* anchor, EtxSubRect* band, int32_t* size);
int32_t etxsub_RowBand(int32_t top, int32_t bottom, const EtxSubWindow* window, const MPL_Map* map,
                       const MPL_Point* anchor, EtxSubRect* band, int32_t* size);
int32_t etxsub_DrawColumnTab(int32_t left, int32_t right, const char* label, uintptr_t dc, const EtxSubWindow* window,
                             const MPL_Map* map, const MPL_Point* anchor);
int32_t etxsub_DrawRowTab(int32_t top, int32_t bottom, const char* label, uintptr_t dc, const EtxSubWindow* window,
                          const MPL_Map* map, const MPL_Point* anchor);
int32_t etxsub_DrawTab(uintptr_t dc, int32_t size, const EtxSubRect* rect, const char* label);
// The heading font for a band of `size` pixels and a label of `length` characters.
uintptr_t etxsub_HeadingFont(int32_t size, int32_t length);
// The pixel height of a heading font made here, 0 for any other handle.
int32_t etxsub_HeadingFontHeight(uintptr_t font);
void etxsub_DeleteFonts();

}  // namespace etx
