// Text in shapes: the page a shape's text is laid out on (made when the shape is created),
// the insets of each outline, and the layout of the text into the shape's element group:
// fitted, clipped, aligned and turned; stacked vertical text; vertical text effects and the
// turn of a whole text effect.
//
// Ownership: the page-setup snapshot made at creation is the last child of the shape's text,
// held by the text. Laid-out text is appended to the group it is given.
#pragma once

#include "etxobj.h"
#include "etxoshp.h"
#include "etxshplay.h"
#include "etxstate.h"

#include "vx/eel.h"

#include <cstdint>
#include <vector>

namespace etx {

// The text's page: content size, insets, section values in a page-setup snapshot put at
// the end of the text (a level of the state is pushed for it and popped again). Without a
// state only the content size and the insets are set.
void etxshptext_Prepare(EtxObject* shape, EtxReaderState* state);

// The text of a text effect: its UTF-16 text (a leading 0xFEFF skipped) in the state's
// character format, a paragraph for each line; NULL without text, format or memory.
EtxObject* etxshptext_EffectText(const uint16_t* text, int32_t length, EtxReaderState* state);

// Margins (left, right, top, bottom) turned with the text angle t (tenths of a degree).
void etxshptext_TurnMargins(int32_t t, int32_t margins[4]);
// The insets of a shape type's outline added to the margins (left, right, top, bottom); W and
// H the shape's size and lw its line width (twips, 0 without a line).
void etxshptext_AddInsets(int32_t type, int32_t W, int32_t H, int32_t lw, int32_t flipH, int32_t flipV,
                          int32_t margins[4]);

// What the last text layout of a shape did, for callers and tests that read it back.
struct EtxShapeTextReport {
    int32_t pageWidth, pageHeight;  // the section's page
    int32_t margins[4];             // laid out with (left, right, top, bottom)
    float scale;                    // the last text scale
    int32_t layouts;                // how many times the text was laid out
    int32_t clipped;
    int32_t rotation;               // 0 or the turn given to the text (tenths of a degree)
    int32_t shiftX, shiftY;         // the baseline shift (twips)
    int32_t columns;                // stacked vertical text
};
const EtxShapeTextReport& etxshptext_LastReport();

// Lays the shape's text (W x H twips, at x, y twips, text angle t) into the group.
void etxshptext_Layout(EtxObject* shape, const EtxShapeOutput* out, int32_t x, int32_t y, int32_t W, int32_t H,
                       int32_t textAngle, EEL_OBJECT* group);

// One character of stacked vertical text.
struct EtxStackedChar {
    int32_t column, index;  // the column and the place in it
    int32_t x, y;           // twips from the text's top-left
    char c;
};
// Stacked vertical text of the text's children from `first`: columns `available` twips high
// between the margins; the placed characters come back in order when `placed` is given.
// A clip group of the available area with one group per column; NULL without text.
EEL_OBJECT* etxshptext_Stacked(EtxObject* text, EtxObject* first, int32_t resolution, int32_t width, int32_t height,
                               const int32_t margins[4], int32_t vertAlign, std::vector<EtxStackedChar>* placed);

// The turn (tenths of a degree) and the move (twips) of a whole text effect.
struct EtxEffectTurn {
    int32_t angle, dx, dy;
};
EtxEffectTurn etxshptext_EffectTurn(int32_t rotation, int32_t vertical, int32_t W, int32_t H, int32_t contentWidth,
                                    int32_t contentHeight, int32_t lineCount);

// The advance, start and per-letter extra (twips) of a vertical effect's line of m characters
// of font size z in a box B high, by the effect's alignment; `spaces` counts the line's spaces.
struct EtxEffectAdvance {
    int32_t advance, start, extra, perSpace;
};
EtxEffectAdvance etxshptext_EffectAdvance(int32_t align, int32_t B, int32_t m, int32_t z, int32_t spaces);
// The line step of a vertical effect that is not East Asian (A the box's width, T the sum of
// the runs' widest characters, p size metric 6, n lines); 0 when the metrics give none.
int32_t etxshptext_EffectLineStep(int32_t A, double T, int32_t p, int32_t n, int32_t normalize);
// The distance to the next line of a vertical effect; one line has none.
int32_t etxshptext_EffectNextLine(int32_t A, double T2, int32_t n, int32_t cmax);

}  // namespace etx
