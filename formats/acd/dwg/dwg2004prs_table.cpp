// R2004's table styles and table entities: the style's three row looks and text styles, the
// table's grid, its cells row by row and the overrides by their flag words. Every count is
// held to the bits the object has left before anything is allocated.
#include "dwg13prs_entities.h"
#include "dwg13prs_registry.h"
#include "driver/acd_driver.h"
#include "entities/acd_bodies.h"

#include <string.h>

#include <vector>

namespace {

using dwg13::Bits;

// R2004's CMC: an index, an RGB word and a flags byte; the RGB when it has one, else the index.
uint32_t cmc(const Bits& x) {
    const uint16_t index = x.bs();
    const uint32_t rgb = x.bl();
    x.rc();
    return (rgb & 0xFFFFFF) ? rgb : index;
}

int32_t decodeTableStyle(Dwg13State& s) {
    const Bits x{true};
    AcdTableStyle& t = s.context.table.tableStyle;
    memset(&t, 0, sizeof t);
    t.handle = s.context.objectHandle;
    for (int16_t& i : t.textStyles) i = -1;
    const int16_t size = int16_t(x.bs());
    if (size > 0 && dwg2004_ReadEed(size, s.context.phase) != 0) return -1;
    x.bl(), x.b(1);
    x.t();      // the description, not kept
    x.bs(), x.bs();
    t.horizontalMargin = x.bd();
    t.verticalMargin = x.bd();
    t.titleSuppressed = x.b(1);
    t.headerSuppressed = x.b(1);
    for (AcdTableRowStyle& r : t.rows) {
        r.textHeight = x.bd();
        r.textAlignment = x.bs();
        r.textColour = cmc(x);
        r.backgroundColour = cmc(x);
        r.backgroundEnabled = x.b(1);
        // Six borders; the first one's look stands for the row's grid.
        for (int b = 0; b < 6; ++b) {
            x.bs();
            const uint32_t visible = x.b(1);
            const uint32_t colour = cmc(x);
            if (b == 0) r.gridVisible = visible, r.gridColour = colour;
        }
    }
    x.toHandles();
    const DwgBitReader& rd = x.reader();
    // The references one by one to the first of code 0: the first three STYLE pointers give
    // the data, title and header text styles, later ones are dropped.
    while (rd.bitPosition <= rd.bitLimit && rd.bitLimit - rd.bitPosition >= 8) {
        Handle h{};
        const uint8_t code = x.h(&h);
        if (code == 0) break;
        if (code != 5) continue;
        int32_t kind = 0;
        const int32_t index = dwg15_LookupObject(h, &kind);
        if (kind != dwg13::kStyle) continue;
        for (int16_t& slot : t.textStyles)
            if (slot == -1) {
                slot = int16_t(index);
                break;
            }
    }
    return 0;
}

int32_t reject(Dwg13State& s, int32_t result) {
    dwg13::FreeListBody(s);
    return result;
}

// A cell's text as a block of its own (length + 1 bytes).
bool cellText(const Bits& x, std::vector<char>& scratch, char** out) {
    scratch[0] = 0;
    dwg15_ReadText(scratch.data(), uint16_t(scratch.size() - 2));
    const size_t held = strnlen(scratch.data(), scratch.size() - 1);
    *out = static_cast<char*>(acd_Calloc(held + 1, 1));
    if (!*out) return false;
    memcpy(*out, scratch.data(), held);
    return true;
}

int32_t decodeAcadTable(Dwg13State& s) {
    const Bits x{true};
    auto* b = reinterpret_cast<AcdTableBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    memset(b, 0, sizeof *b);
    b->styleIndex = -1;
    dwg2004_ReadEntityCommon();
    x.bds(b->insert, 3);
    dwg13::insertScale(x, b->scale);
    b->rotation = x.bd();
    x.bds(e.extrusion, 3);
    b->hasAttributes = x.b(1);
    b->ownedCount = x.bl();
    x.bs();     // the table value flag, which the cells' own types make up for
    x.bds(b->direction, 3);
    const uint32_t columns = x.bl(), rows = x.bl();
    if (columns == 0 || rows == 0) return 0;
    // Each width and height is two bits at least, each cell nineteen.
    const uint64_t cells = uint64_t(rows) * columns;
    if (rows > 0x7FFFFFFF || columns > 0x7FFFFFFF || cells > 0x7FFFFFFF ||
        !x.fits(uint64_t(rows) + columns, 2) || !x.fits(cells, 19))
        return -1;
    b->columnWidths = static_cast<double*>(acd_Calloc(columns, sizeof(double)));
    b->rowHeights = static_cast<double*>(acd_Calloc(rows, sizeof(double)));
    b->cells = static_cast<AcdTableCell*>(acd_Calloc(size_t(cells), sizeof(AcdTableCell)));
    b->columnCount = int32_t(columns), b->rowCount = int32_t(rows);
    if (!b->columnWidths || !b->rowHeights || !b->cells) return reject(s, ACD_ERR_NO_MEMORY);
    for (uint32_t i = 0; i < columns; ++i) b->columnWidths[i] = x.bd();
    for (uint32_t i = 0; i < rows; ++i) b->rowHeights[i] = x.bd();
    std::vector<char> scratch(65537);
    for (uint64_t i = 0; i < cells; ++i) {
        AcdTableCell& c = b->cells[i];
        if (x.left() == 0) return reject(s, -1);   // cells past the object
        c.cellType = int16_t(x.bs());
        c.edgeFlags = x.rc();
        c.merged = int16_t(x.b(1));
        c.autofit = x.b(1);
        c.columnSpan = x.bl();
        c.rowSpan = x.bl();
        c.cellRotation = x.bd();
        if (c.cellType == 1) {
            if (!cellText(x, scratch, &c.text)) return reject(s, ACD_ERR_NO_MEMORY);
        } else if (c.cellType == 2) {
            c.blockScale = x.bd();
            c.attributeFlag = x.b(1);
            if (c.attributeFlag) {
                x.bs(), x.bs();
                x.t();   // the attribute text, which the driver does not draw
            }
        } else {
            return reject(s, -1);
        }
        c.hasOverrides = int32_t(x.b(1));
        if (!c.hasOverrides) continue;
        const uint32_t f = c.cellOverrideFlags = x.bl();
        c.virtualEdgeFlags = x.rc();
        if (f & 0x1) c.cellAlignment = x.bs();
        if (f & 0x2) c.backgroundNone = x.b(1);
        if (f & 0x4) c.backgroundColour = cmc(x);
        if (f & 0x8) c.contentColour = cmc(x);
        if (f & 0x20) c.textHeight = x.bd();
        for (int edge = 0; edge < 4; ++edge) {
            if (f & (0x40u << edge)) c.borderColour[edge] = cmc(x);
            if (f & (0x400u << edge)) c.borderLineweight[edge] = uint8_t(x.bs());
            if (f & (0x4000u << edge)) c.borderVisible[edge] = x.bs();
        }
    }
    b->hasOverrides = int32_t(x.b(1));
    if (b->hasOverrides) {
        const uint32_t f = b->overrideFlags = x.bl();
        if (f & 0x1) b->titleSuppressed = x.b(1);
        if (f & 0x4) b->flowDirection = int16_t(x.bs());
        if (f & 0x8) b->horizontalMargin = x.bd();
        if (f & 0x10) b->verticalMargin = x.bd();
        uint32_t* colours[3] = {&b->titleTextColour, &b->headerTextColour, &b->dataTextColour};
        uint16_t* alignments[3] = {&b->titleAlignment, &b->headerAlignment, &b->dataAlignment};
        double* heights[3] = {&b->titleTextHeight, &b->headerTextHeight, &b->dataTextHeight};
        for (int k = 0; k < 3; ++k)
            if (f & (0x20u << k)) *colours[k] = cmc(x);
        for (int k = 0; k < 3; ++k)
            if (f & (0x100u << k)) b->fillNone[k] = x.b(1);
        for (int k = 0; k < 3; ++k)
            if (f & (0x800u << k)) b->fillColour[k] = cmc(x);
        for (int k = 0; k < 3; ++k)
            if (f & (0x4000u << k)) *alignments[k] = x.bs();
        for (int k = 0; k < 3; ++k)
            if (f & (0x100000u << k)) *heights[k] = x.bd();
    }
    // The border colour, lineweight and visibility overrides: a value per flag bit set, read
    // past (the driver draws borders from the style and the cells).
    for (int kind = 0; kind < 3; ++kind) {
        if (!x.b(1)) continue;
        const uint32_t f = x.bl();
        for (int bit = 0; bit < 18; ++bit)
            if (f & (1u << bit)) kind == 0 ? (void)cmc(x) : (void)x.bs();
    }
    dwg13::tail(true);
    // A table without a known style is not drawn.
    if (b->styleIndex == -1) return reject(s, -1);
    return 0;
}

} // namespace

extern "C" {

int32_t dwg2004_DecodeTableStyle(void) { return decodeTableStyle(Dwg15()); }
int32_t dwg2004_DecodeAcadTable(void) { return decodeAcadTable(Dwg15()); }

} // extern "C"
