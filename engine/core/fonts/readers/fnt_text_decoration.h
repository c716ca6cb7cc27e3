// Text decoration: the lines that string drawing adds along every glyph's advance.
#pragma once

#include <cstdint>

#include "vx/fnt.h"
#include "vx/types.h"

struct SEL_DSP;

namespace vx::fnt {

// What decorations read of the drawing options a font is bound with.
struct DecorationOptions {
    uint32_t mode;              // 0x4000 device line widths and colours, 0x1 colours as they are
    int32_t deviceLineWidths;   // the line-width switch
    int32_t lineWidth;          // in page units
    const SEL_DSP* display;
};

struct TextDecoration {
    const FontSpec* spec;
    const DecorationOptions* options;
    const MPL_Map* map;
    bool polygon;     // filled quadrilaterals instead of pen lines
    int32_t m;        // thickness, display pixels
    int32_t halfX, halfY, underX, underY, strikeX, strikeY, overX, overY;
};

TextDecoration* TextDecorationCreate(const void* fontRecord, const FontSpec* spec, double hSize,
                                     double vSize, const DecorationOptions* options, const MPL_Map* map);
// wordGap: the glyph is a space.
int32_t TextDecorationDraw(TextDecoration* d, VXHANDLE dc, int32_t wordGap, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2);
void TextDecorationFree(TextDecoration* d);

} // namespace vx::fnt
