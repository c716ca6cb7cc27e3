// ACAD_TABLE: a grid of cells drawn as backgrounds, border lines and cell texts laid out by
// the MTEXT layout, all of one table in one group per view.
#include "acd_annotations.h"
#include "acd_simple.h"
#include "driver/acd_fonts.h"

#include <math.h>
#include <string.h>

namespace {

// An index outside the loaded styles gives null; callers then keep the entity's own settings and
// the defaults set in drawText.
const AcdTableStyle* styleOf(const AcdTableBody* b) {
    const AcdDriverState& s = acd::State();
    return s.tableStyles && b->styleIndex >= 0 && b->styleIndex < s.tableStyleCount ? &s.tableStyles[b->styleIndex]
                                                                                     : nullptr;
}

// Row styles are stored data, title, header; row types are 1 title, 2 header, 3 data.
const AcdTableRowStyle* rowStyle(const AcdTableStyle* st, int32_t type) {
    if (!st) return nullptr;
    return &st->rows[type == 1 ? 1 : type == 2 ? 2 : 0];
}

// Either side is enough: a table override can hide a title the style shows, but it cannot bring
// back one the style hides.
bool titleSuppressed(const AcdTableBody* b) {
    const AcdTableStyle* st = styleOf(b);
    const bool table = b->hasOverrides && (b->overrideFlags & 1) && b->titleSuppressed;
    return table || (st && st->titleSuppressed);
}

bool headerSuppressed(const AcdTableBody* b) {
    const AcdTableStyle* st = styleOf(b);
    return st && st->headerSuppressed;
}

// What the frame and text of one cell need. The pointers are borrowed from acd_ConvertTable, so a
// Cell must not outlive its loop turn. slot is the shared colour word, which drawFrame and
// borderStyle overwrite as they go.
struct Cell {
    const AcdTableBody* body;
    const AcdTableCell* cell;
    int32_t type;
    double corners[4][3];
    AcdEntityHeader* h;
    int32_t* slot;
    int32_t space;
    const AcdLayerSlot* layer;
};

// Settles one border's colour, width and visibility in layers, the later winning: the entity, the
// row style, then the cell's overrides. The colour travels through slot[0], which resolve() reads,
// so a change of the slot takes effect only once resolve() runs again.
void borderStyle(const Cell& c, int32_t border, EEL_OBJECT* templ, int32_t* visible) {
    AcdDriverState& s = acd::State();
    *visible = 1;
    acd_LineweightWidth(c.h->lineweight, &templ->u.line.line.width);
    auto resolve = [&]() {
        templ->u.line.line.colour = acd_ResolveColour(c.slot[0], c.layer, s.currentInsert, s.blockColour, s.targetLayer);
    };
    resolve();
    if (const AcdTableRowStyle* rs = rowStyle(styleOf(c.body), c.type)) {
        c.slot[0] = int32_t(rs->gridColour);
        resolve();
        *visible = int32_t(rs->gridVisible);
    }
    const AcdTableCell* k = c.cell;
    if (k->hasOverrides) {
        const int32_t i = border - 1;
        // Borders 1 to 4 own consecutive bits: colour from bit 6, lineweight from bit 10,
        // visibility from bit 14. For border 3, i is 2 and the bits are 8, 12 and 16.
        if (k->cellOverrideFlags & (1u << (6 + i))) {
            c.slot[0] = int32_t(k->borderColour[i]);
            resolve();
        }
        if (k->cellOverrideFlags & (1u << (10 + i))) acd_LineweightWidth(k->borderLineweight[i], &templ->u.line.line.width);
        if (k->cellOverrideFlags & (1u << (14 + i))) *visible = k->borderVisible[i];
    }
}

// The background goes in before the lines. One template line serves the four borders: borderStyle
// restyles it for each, and it is destroyed here once they are placed.
void drawFrame(const Cell& c) {
    AcdDriverState& s = acd::State();
    const AcdTableStyle* st = styleOf(c.body);
    const AcdTableRowStyle* rs = rowStyle(st, c.type);
    if (rs && rs->backgroundEnabled) {
        c.slot[0] = int32_t(rs->backgroundColour);
        acd_PlacePolygon(c.corners, 4, c.h, c.slot, c.slot[0], 1, int32_t(rs->gridColour), c.space, c.layer,
                         s.currentInsert);
    }
    EEL_OBJECT* templ = EEL_AllocObject(EEL_CLASS_LINE);
    if (!templ) return;
    templ->u.line.line.lineFlags = (templ->u.line.line.lineFlags & ~0x7FFu) | 8u;
    templ->u.line.penNumber = uint16_t(acd_ResolveColourNumber(c.h->colour, c.layer, s.blockColour) & 0xFF);
    templ->u.line.dashScale = c.h->linetypeScale;
    const bool T = titleSuppressed(c.body), H = headerSuppressed(c.body);
    // The top line is drawn for the row type that can open the table; other rows rely on the
    // bottom line of the row above. A header therefore starts at border 1 when the title is
    // suppressed and at border 2 otherwise.
    const bool top = c.type == 1 || (c.type == 2 && T) || (c.type == 3 && T && H);
    static const int kFrom[4] = {0, 1, 2, 3}, kTo[4] = {1, 2, 3, 0};
    for (int32_t border = top ? 1 : 2; border <= 4; ++border) {
        // borderStyle may have left a style or override colour in the slot, so the entity's colour
        // is put back before the next border.
        c.slot[0] = c.h->colour;
        int32_t visible = 1;
        borderStyle(c, border, templ, &visible);
        if (visible)
            acd_PlaceLine(templ, c.h->linetypeIndex, c.corners[kFrom[border - 1]], c.corners[kTo[border - 1]], c.space,
                          c.layer, s.currentInsert, nullptr);
    }
    EEL_DestroyObject(templ);
}

// Changes only the values whose override bit is set, so the caller must fill in the row style's
// values first. Cell overrides come last and win over those of the table.
void textOverrides(const Cell& c, uint32_t* colour, double* height, uint16_t* alignment, double* mh, double* mv) {
    const AcdTableBody* b = c.body;
    if (b->hasOverrides) {
        const uint32_t f = b->overrideFlags;
        if (f & (1u << 3)) *mh = b->horizontalMargin;
        if (f & (1u << 4)) *mv = b->verticalMargin;
        // Overrides run title, header, data, unlike the row styles. For a header k is 1, which
        // selects bit 15 for alignment, bit 6 for colour and bit 21 for height.
        const int32_t k = c.type == 1 ? 0 : c.type == 2 ? 1 : 2;
        const uint16_t aligns[3] = {b->titleAlignment, b->headerAlignment, b->dataAlignment};
        const uint32_t colours[3] = {b->titleTextColour, b->headerTextColour, b->dataTextColour};
        const double heights[3] = {b->titleTextHeight, b->headerTextHeight, b->dataTextHeight};
        if (f & (1u << (14 + k))) *alignment = aligns[k];
        if (f & (1u << (5 + k))) *colour = colours[k];
        if (f & (1u << (20 + k))) *height = heights[k];
    }
    const AcdTableCell* k = c.cell;
    if (k->hasOverrides) {
        if (k->cellOverrideFlags & 1) *alignment = k->cellAlignment;
        if (k->cellOverrideFlags & 8) *colour = k->contentColour;
        if (k->cellOverrideFlags & 32) *height = k->textHeight;
    }
}

void drawText(const Cell& c) {
    AcdDriverState& s = acd::State();
    const AcdTableCell* k = c.cell;
    if (!k->text || !k->text[0]) return;
    double height = 0.18, mh = 0, mv = 0;
    uint16_t alignment = 1;
    int32_t textStyle = 0;
    uint32_t colour = uint32_t(c.slot[0]);
    const AcdTableStyle* st = styleOf(c.body);
    if (const AcdTableRowStyle* rs = rowStyle(st, c.type)) {
        colour = rs->textColour;
        height = rs->textHeight;
        alignment = rs->textAlignment;
        textStyle = st->textStyles[c.type == 1 ? 1 : c.type == 2 ? 2 : 0];
        mh = st->horizontalMargin, mv = st->verticalMargin;
    }
    textOverrides(c, &colour, &height, &alignment, &mh, &mv);
    EEL_TextParms resolved;
    // A copy, so the colour and flags set below do not reach the resolved style.
    EEL_TextParms block = *acd_ResolveStyleFont(textStyle, &resolved);
    block.colour = acd_ResolveColour(int32_t(colour), c.layer, s.currentInsert, s.blockColour, s.targetLayer);
    double natural = block.width.value;
    acd_NaturalFontWidth(&block, &natural);
    block.textFlags = (block.textFlags & ~0x7Fu) | uint32_t(acd_MapTextJustification(alignment, 0, 1) & 0x7F);
    const double left = c.corners[0][0], right = c.corners[1][0], top = c.corners[0][1], bottom = c.corners[3][1];
    const double w = fabs(right - left), h = fabs(top - bottom);
    double x = left + mh, y = top - mv;
    // Alignments 1 to 9 run left to right, then top to bottom; 1 and unknown values keep the top
    // left start. With left 0, right 10, top 0, bottom -4 and margins of 0.5, alignment 6 gives x
    // 9.5 and y -2.
    switch (alignment) {
    case 2: x = left + w / 2; break;
    case 3: x = right - mh; break;
    case 4: y = top - h / 2; break;
    case 5: x = left + w / 2, y = top - h / 2; break;
    case 6: x = right - mh, y = top - h / 2; break;
    case 7: y = bottom + mv; break;
    case 8: x = left + w / 2, y = bottom + mv; break;
    case 9: x = right - mh, y = bottom + mv; break;
    default: break;
    }
    double styleWidth = 1.0;
    if (s.textStyles && textStyle >= 0 && textStyle < s.textStyleCount && s.textStyles[textStyle].widthFactor != 0)
        styleWidth = s.textStyles[textStyle].widthFactor;
    acd_EmitMText(&block, acd::TargetMap(), w, block.charset, k->text, int32_t(strlen(k->text)), x, y, height, height,
                  c.body->rotation, 0.0, styleWidth, 1.0, 1.0, c.space, c.layer, s.currentInsert);
}

} // namespace

extern "C" {

// Gives the box of the cell at column *c and row *r, then moves both on to the next cell. On entry
// *c and *r must lie inside the grid, since the columns and rows left are unsigned differences.
void acd_TableCellBox(double corners[4][3], const AcdTableBody* b, uint32_t sc, uint32_t sr, uint32_t* c, uint32_t* r) {
    const uint32_t columns = uint32_t(b->columnCount), rows = uint32_t(b->rowCount);
    // A span counts as at least one and at most the columns or rows left.
    if (sc < 1) sc = 1;
    if (sr < 1) sr = 1;
    if (*c + sc > columns) sc = columns - *c;
    if (*r + sr > rows) sr = rows - *r;
    double left = b->insert[0], top = b->insert[1];
    // Rows run downwards from the insertion point, so heights are subtracted. With widths 3, 4 and
    // 5, column 1 and a span of 5 cut to 2, left is 3 and right is 12 from the insertion point.
    for (uint32_t i = 0; i < *c; ++i) left += b->columnWidths[i];
    for (uint32_t i = 0; i < *r; ++i) top -= b->rowHeights[i];
    double right = left, bottom = top;
    for (uint32_t i = *c; i < *c + sc; ++i) right += b->columnWidths[i];
    for (uint32_t i = *r; i < *r + sr; ++i) bottom -= b->rowHeights[i];
    const double z = b->insert[2];
    // The order is top left, top right, bottom right, bottom left; drawFrame's border ends and
    // drawText's edges index into it.
    const double box[4][3] = {{left, top, z}, {right, top, z}, {right, bottom, z}, {left, bottom, z}};
    memcpy(corners, box, sizeof box);
    *c += sc;
    if (*c >= columns) *c = 0, *r += 1;
}

// Works as a state machine on the previous cell's type, 0 before the first. c is the column after
// the current cell, so c == 1 means a one-column cell has just opened a new row, which ends the
// header. In three columns under a full-width title, the types run 1, 2, 2, 2, 3.
int32_t acd_TableRowType(const AcdTableBody* b, int32_t previous, uint32_t r, uint32_t c) {
    (void)r;
    const bool T = titleSuppressed(b), H = headerSuppressed(b);
    switch (previous) {
    case 0: return !T ? 1 : (H ? 3 : 2);
    case 1: return H ? 3 : 2;
    case 2: return c == 1 ? 3 : 2;
    default: return 3;
    }
}

int32_t acd_ConvertTable(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourSlot, int32_t space) {
    if (!h || !body) return 0;
    auto* b = static_cast<AcdTableBody*>(body);
    int32_t scratch[2] = {h->colour, 256};
    int32_t* slot = colourSlot ? colourSlot : scratch;
    slot[0] = h->colour;
    // A table without rows or columns, or without its arrays, draws nothing.
    if (b->rowCount <= 0 || b->columnCount <= 0 || !b->rowHeights || !b->columnWidths || !b->cells) return 0;
    acd::EntitySet set;
    if (!acd::OpenEntitySet(h, set)) return 0;
    // Widened before multiplying, so two large 32-bit counts cannot overflow.
    const uint64_t total = uint64_t(b->rowCount) * uint64_t(b->columnCount);
    uint32_t c = 0, r = 0;
    int32_t type = 0;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    for (uint64_t i = 0; i < total && r < uint32_t(b->rowCount);) {
        const AcdTableCell* cell = &b->cells[i];
        // Kept because acd_TableCellBox moves c on, while the step below needs the column this
        // cell started in.
        const uint32_t column = c;
        Cell k{b, cell, 0, {}, h, slot, space, layer};
        acd_TableCellBox(k.corners, b, cell->columnSpan, cell->rowSpan, &c, &r);
        type = acd_TableRowType(b, type, r, c);
        k.type = type;
        drawFrame(k);
        drawText(k);
        // The same clamping as in acd_TableCellBox, which keeps i equal to r * columnCount + c.
        // Cells covered by a column span are skipped, and a span of 0 still advances by one.
        uint32_t span = cell->columnSpan < 1 ? 1 : cell->columnSpan;
        if (column + span > uint32_t(b->columnCount)) span = uint32_t(b->columnCount) - column;
        i += span;
    }
    acd::CloseEntitySet(h, set);
    return 0;
}

} // extern "C"
