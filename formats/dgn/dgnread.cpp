/*
 * Reads a design and its reference files into the edit objects of a drawing layer.
 * iDGN_ReadDGNFile runs readEntry, which loads the design and sets up colours, names and progress;
 * readDesign then runs dgn_ReadFiles once to measure and once to draw, or just to draw when the
 * design lies over a raster. In each pass scanFile pulls raw elements from dgn_NextElement, has
 * them parsed and gives them to dgn_HandleElement, which widens the measured range in pass 1 and
 * calls the handler for the element's type in pass 2. All of it works on the single g_state, so
 * one read must end before another starts. The measuring pass must come before the drawing pass,
 * because it yields the scale, the range and the view levels that the drawing uses.
 */
#include "dgnread.h"

#include "dgnbspline.h"
#include "dgncells.h"
#include "dgndim.h"
#include "dgnraster.h"

#include "dgn_common.h"
#include "dgndraw.h"
#include "dgnfont.h"
#include "dgnlines.h"
#include "imgdraw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl_import.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>

// Tells a design by its first three elements, whose types must be 9, 8 and 10 in that order.
// Returns 3 when both top bits of the first byte are set, 2 for any other design and 0 when the
// chain breaks or the buffer ends too early.
int32_t dgn_IsDesignFile(const uint8_t* head, size_t size) {
    static const int kChain[3] = {9, 8, 10};
    size_t off = 0;
    for (int i = 0; i < 3; ++i) {
        if (off + 2 > size) return 0;
        if (((dgn_Word(head + off) >> 8) & 0x7F) != kChain[i]) return 0;
        if (i == 2) break;
        if (off + 4 > size) return 0;
        // The second word counts the 16-bit words after the first two, so an element takes 4 + 2 x
        // count bytes: a count of 766 puts the next element at byte 1536. The third element's type
        // is enough, so its length is not read.
        off += 4 + 2 * static_cast<size_t>(dgn_Word(head + off + 2));
    }
    return (head[0] & 0xC0) == 0xC0 ? 3 : 2;
}

namespace {

// Holds one read at a time; readEntry clears it before it does anything else with it.
DgnFileState g_state;
// Indexed by element type. It stays all null until dgn_InitDrawTable fills it at the start of each
// pass.
DgnHandler g_handlers[kDgnHandlerSlots];

// Types that own the complex components following them.
bool isComplexHeader(int32_t type) {
    switch (type) {
    case 1: case 2: case 7: case 12: case 14: case 18: case 19: case 24: case 27: case 34: case 87: return true;
    default: return false;
    }
}

// Type t is bit (t - 1) % 16 of word (t - 1) / 16, so type 17 is bit 0 of word 1. Type 34 passes
// whatever the mask says, because later instances need the definition it carries.
bool typeAdmitted(const DgnScanCriteria& c, int32_t type) {
    if (type == 34) return true;
    if (type < 1 || type > 128) return false;
    const int32_t b = type - 1;
    return (c.types[b / 16] >> (b % 16)) & 1;
}

// Word 0 goes lowest, so level n ends up as bit n - 1 of the result, the form that the level tests
// here expect.
uint64_t maskOf(const uint16_t words[4]) {
    uint64_t m = 0;
    for (int i = 0; i < 4; ++i) m |= static_cast<uint64_t>(words[i]) << (16 * i);
    return m;
}

// The levels the scan and the display test admit for the file being drawn.
uint64_t g_levels = 0;

}  // namespace

DgnFileState& dgn_State() { return g_state; }

// Sets the type mask and the levels; the flags and the other tests keep the values a new
// DgnScanCriteria starts with.
DgnScanCriteria dgn_DefaultCriteria(uint64_t levels) {
    DgnScanCriteria c;
    // By the layout typeAdmitted uses, these words admit types 2-4, 6, 7, 11-19, 21-28, 33, 35-37,
    // 87, 88 and 90. For example 0x02C0 in word 5 has bits 6, 7 and 9, which are types 87, 88 and
    // 90. A type given a new handler must also get its bit here.
    static const uint16_t kTypes[8] = {0xFC6E, 0x0FF7, 0x001D, 0, 0, 0x02C0, 0, 0};
    memcpy(c.types, kTypes, sizeof kTypes);
    c.levels = levels;
    return c;
}

// ---- Progress ----

void dgn_ProgressReset(int64_t total) {
    // A lastPercent of 101 cannot be a real percentage and means that nothing has been reported,
    // so the next dgn_Progress call records its percentage without moving the bar.
    g_state.progressTotal = total;
    g_state.lastPercent = 101;
}

// Turns a position into whole percents and moves the bar one hit for each percent gained. With a
// total of 2000, going from position 400 to 500 is 20 to 25 percent and gives five hits. A total
// of zero or less, or a percentage outside 0 to 100, changes nothing.
void dgn_Progress(int64_t position) {
    DgnFileState& s = g_state;
    if (s.progressTotal <= 0) return;
    const int64_t percent = position * 100 / s.progressTotal;
    if (percent == s.lastPercent || percent > 100 || percent < 0) return;
    if (s.lastPercent != 101 && s.progressLevel)
        for (int64_t k = s.lastPercent; k < percent; ++k) SEL_UPDATE_Hit(static_cast<SEL_UPDATE_Level*>(s.progressLevel));
    s.lastPercent = static_cast<int32_t>(percent);
}

// ---- Colour words ----

int32_t dgn_ElementColourIndex(int32_t index, int32_t level, int32_t reference) {
    // Gives the colour index an element is drawn with: its own, or the one its level prescribes
    // when the current view has flag 0x400 set. Only levels 1 to 63 have such an entry.
    const DgnFileState& s = g_state;
    const DgnReader* r = s.reader;
    if (!r) return index;
    const int32_t view = s.reader ? std::clamp(s.reader->currentView, 0, 8) : 0;
    if (!(r->views[view].flags & 0x400) || level < 1 || level > 63) return index;
    if (reference >= 0 && reference < 255) {
        const DgnReference& ref = r->refs[reference];
        // The colour is the high byte of a level's symbology word, so 0x0503 gives index 5. A
        // reference slot uses its own table if bit 0 of its enable word is set, and otherwise
        // leaves the element's index alone without falling back on the master's table.
        if (ref.enable & 1) return ref.symbology[level - 1] >> 8;
        return index;
    }
    const uint16_t f = r->levelSymbologyFlags;
    // Bit 0 switches the level colour off only when the high byte of the flags is 0x80; with any
    // other high byte the level colour applies.
    const bool colourOn = (f >> 8) == 0x80 ? (f & 1) == 0 : true;
    return colourOn ? r->levelSymbology[level - 1] >> 8 : index;
}

// Gives the colour as one number with the table's first byte highest, and 0 when no design is
// open.
uint32_t dgn_ElementColour(int32_t index, int32_t level, int32_t reference) {
    const DgnReader* r = g_state.reader;
    if (!r) return 0;
    index = dgn_ElementColourIndex(index, level, reference);
    // Stored entry 0 is the background (colour 255); colour i is entry i + 1.
    auto word = [&](int k) {
        return static_cast<uint32_t>(r->colours[k][0]) << 16 | static_cast<uint32_t>(r->colours[k][1]) << 8 |
               r->colours[k][2];
    };
    // An index outside 0 to 254 has no entry of its own and counts as 0, which the swap below
    // turns into the background colour.
    const uint32_t c = index >= 0 && index <= 254 ? word(index + 1) : 0;
    const uint32_t background = word(0);
    // Background and black change places, so that what was drawn in the background colour stays
    // visible on the page. With a white background, a white element comes out as 0 and a black one
    // as 0xFFFFFF.
    if (c == background) return 0;
    if (c == 0) return background;
    return c;
}

// ---- The scanner ----

int32_t dgn_NextElement(DgnScan* scan, const DgnScanCriteria& c, const uint8_t** raw, size_t* size) {
    // Moves the scan to the next element that passes the criteria and returns 1. Returns 2 at the
    // end of the file, or kDgnEndInvalidLength when the chain breaks. *raw points into the loaded
    // design or into scan->out, so it must be used before the next call on the same scan.
    DgnFileState& s = g_state;
    DgnReader* r = s.reader;
    s.progressPosition += s.progressStep;
    if (!r || scan->file < 0 || static_cast<size_t>(scan->file) >= r->files.size()) return 2;
    for (;;) {
        const uint8_t* e = nullptr;
        size_t n = 0;
        if (!dgn_NextRaw(*r, scan->file, &scan->block, &scan->pos, &e, &n)) {
            const DgnChain& chain = r->files[static_cast<size_t>(scan->file)];
            return chain.endCode == kDgnEndInvalidLength ? kDgnEndInvalidLength : 2;
        }
        if (n > sizeof scan->out) n = sizeof scan->out;
        // Elements are handed out where the loaded design holds them; only the one whose
        // header is rewritten is copied.
        DgnHeader h;
        dgn_DecodeHeaderFields(e, n, &h);
        // The first element of type 5 or 9 in a file settles whether that file is scanned as 3D;
        // later ones are left as they are.
        if (!scan->typed && (h.type == 5 || h.type == 9)) {
            scan->typed = true;
            s.scanning3D = (e[0] & 0xC0) != 0;
            // Its range words hold no range: it measures nothing.
            if (n >= static_cast<size_t>(kDgnHeaderBytes)) {
                memcpy(scan->out, e, n);
                e = scan->out;
                // The range is six values from byte 4 on, lows before highs. Lows at the maximum
                // and highs at the minimum are one of the two empty forms that dgn_AccumulateRange
                // skips. The header is decoded again afterwards so that h agrees with the bytes.
                for (int i = 0; i < 3; ++i) dgn_EncodeRange(INT32_MAX, scan->out + 4 + 4 * i);
                for (int i = 3; i < 6; ++i) dgn_EncodeRange(INT32_MIN, scan->out + 4 + 4 * i);
                dgn_DecodeHeaderFields(e, n, &h);
            }
        }
        const bool component = h.complex != 0;
        bool admit = !h.deleted;
        // A count of words to follow outside 16 to 780, or type 0, ends the whole file and not
        // just this element, since the place of the next one could no longer be relied on. Deleted
        // elements are not held to this.
        if (admit && (h.wordsToFollow > 780 || h.wordsToFollow < 16 || h.type == 0)) return kDgnEndInvalidLength;
        // attributeIndex counts words from byte 32, so an index of 20 looks at the word at byte
        // 72. A nonzero high byte there makes the components that follow take the tests too.
        if (admit && scan->skipMode == 0 && h.properties.attributes) {
            const size_t at = 32 + 2 * static_cast<size_t>(h.attributeIndex);
            if (at + 2 <= n && e[at + 1] != 0) scan->skipMode = 2;
        }
        // While skipMode is 0, a component passes without any test of its own. Once it is set it
        // stays set for the rest of this scan, and components go through the same tests as other
        // elements.
        if (admit && (scan->skipMode != 0 || !component)) {
            // Each of the four tests runs only if its bit is set in c.flags: 0x04 types, 0x08
            // levels, 0x10 classes, 0x20 graphic group.
            if ((c.flags & 0x04) && !typeAdmitted(c, h.type)) admit = false;
            if (admit && (c.flags & 0x08) && h.type != 34 && h.type != 90 &&
                !(component && dgn_InSharedCellDefinition())) {
                // Level 0 is treated as 64 and is not turned away here. In the master file a
                // switched-off level is dropped only when levelMode is 2; otherwise its elements
                // go on to dgn_HandleElement, which decides about them. Reference files drop such
                // elements in every mode.
                int32_t level = e[0] & 0x7F;
                if (level == 0) level = 64;
                const bool on = level <= 64 && ((c.levels >> (level - 1)) & 1);
                if (!on && level != 64 && (s.settings.levelMode == 2 || scan->file != 0)) admit = false;
            }
            if (admit && (c.flags & 0x10) && !((c.classMask >> (h.properties.cls & 15)) & 1)) admit = false;
            if (admit && (c.flags & 0x20) && h.graphicGroup != c.graphicGroup) admit = false;
        }
        if (!admit) {
            // With its header rejected, the components can no longer pass on the header's account,
            // so they are tested one by one.
            if (isComplexHeader(h.type) && (c.flags & 0x40)) scan->skipMode = 2;
            // A rejected element never reaches the caller, so its progress is counted here, on top
            // of the step counted at entry.
            s.progressPosition += s.progressStep;
            dgn_Progress(s.progressPosition);
            continue;
        }
        switch (h.type) {
        case 2: case 7: case 12: case 14: case 18: case 19: case 34: ++scan->depth; break;
        default: break;
        }
        if (isComplexHeader(h.type) && (c.flags & 0x40) && scan->skipMode == 0) scan->skipMode = 1;
        // The answer depends on the cell's components, which the scan has not reached, so it is
        // worked out by reading ahead and left in the state for whoever draws the cell.
        if (h.type == 2) s.cellFillTest = dgn_CellFillTest(*r, scan->file, scan->block, scan->pos, h, e, n);
        *raw = e;
        *size = n;
        return 1;
    }
}

// Answers 1 or 0 for a cell header. A cell without the hole bit gives 1 at once. With the bit set,
// the answer is 0 when the cell has no components, or when its first component is a type 12 or 14
// header without the hole bit and no nested cell follows before the cell's end.
int32_t dgn_CellFillTest(const DgnReader& r, int32_t file, size_t block, size_t pos, const DgnHeader& cell,
                         const uint8_t* raw, size_t size) {
    if (!cell.properties.hole) return 1;
    // The cell's whole length, in words: the header's total length plus 19.
    const int64_t total = (size >= 38 ? int64_t{dgn_Word(raw + 36)} : 0) + 19;
    // Words used so far, the header included: an element has its words to follow plus the two that
    // hold its type and length.
    int64_t words = int64_t{cell.wordsToFollow} + 2;
    const uint8_t* e = nullptr;
    size_t n = 0;
    if (!dgn_NextRaw(r, file, &block, &pos, &e, &n)) return 0;
    DgnHeader h;
    dgn_DecodeHeaderFields(e, n, &h);
    if (h.properties.hole) return 1;
    int32_t mode = h.type == 12 || h.type == 14 ? 2 : 1;
    // Walked in a copy of the scanner's place, so the scan itself goes on where it was.
    for (int32_t walked = 0; walked < 1 << 20; ++walked) {
        const bool inside = words < total;
        // The walk ends at a nested cell, at an element that is not a component, or once the
        // counted words reach the cell's length. Only the nested cell within that length gives 1.
        if (!h.complex || h.type == 2 || !inside) return inside && h.complex ? 1 : 0;
        // Mode 2 is kept once a type 12 or 14 header is met, so the plain components after it no
        // longer end the walk. Mode 0 means that a component without the hole bit came before any
        // such header.
        if (h.type == 12 || h.type == 14) mode = 2;
        else if (mode == 1 && !h.properties.hole) mode = 0;
        if (mode == 0) return 1;
        words += int64_t{h.wordsToFollow} + 2;
        if (!dgn_NextRaw(r, file, &block, &pos, &e, &n)) return words < total ? 1 : 0;
        dgn_DecodeHeaderFields(e, n, &h);
    }
    return 0;
}

// ---- Handlers ----

int32_t dgn_NullElement(DgnElement* e, DgnDrawContext*, int32_t) {
    // Stands in for types without a handler. It logs the element and returns 0, so an unknown type
    // never stops a read; type 9 on level 8 is passed over without a log entry.
    if (!e || (e->h.type == 9 && e->h.level == 8)) return 0;
    char text[64];
    snprintf(text, sizeof text, "NULL -- Type %d, Level %d", e->h.type, e->h.level);
    EFL_LogError(kDgnErrElementNotDrawn, text);
    return 0;
}

// Every slot gets dgn_NullElement before the known types are entered, so no slot is left null.
// Types 2, 7, 12, 14, 18 and 19 share one handler that opens a complex element.
void dgn_InitDrawTable() {
    for (DgnHandler& h : g_handlers) h = dgn_NullElement;
    g_handlers[3] = dgn_DrawLine;
    g_handlers[4] = dgn_DrawLineString;
    g_handlers[6] = dgn_DrawShape;
    g_handlers[2] = dgn_DrawComplexHeader;
    g_handlers[7] = dgn_DrawComplexHeader;
    g_handlers[12] = dgn_DrawComplexHeader;
    g_handlers[14] = dgn_DrawComplexHeader;
    g_handlers[11] = dgn_DrawCurve;
    g_handlers[18] = g_handlers[19] = dgn_DrawComplexHeader;
    g_handlers[23] = dgn_PlaceCone;
    g_handlers[15] = dgn_DrawEllipse;
    g_handlers[16] = dgn_DrawArc;
    g_handlers[17] = g_handlers[37] = dgn_DrawText;
    g_handlers[22] = dgn_DrawPointString;
    g_handlers[21] = dgn_DrawSplinePoles;
    g_handlers[24] = dgn_DrawSplineSurfaceHeader;
    g_handlers[25] = dgn_DrawSplineBoundary;
    g_handlers[26] = dgn_DrawSplineKnots;
    g_handlers[27] = dgn_DrawSplineCurveHeader;
    g_handlers[28] = dgn_DrawSplineWeights;
    g_handlers[34] = dgn_DrawSharedCellDefinition;
    g_handlers[36] = dgn_DrawMultiLine;
    g_handlers[87] = dgn_DrawRasterHeader;
    g_handlers[88] = dgn_DrawRasterComponent;
    g_handlers[90] = dgn_DrawRasterReference;
    g_handlers[35] = dgn_DrawSharedCellInstance;
    g_handlers[33] = dgn_DrawDimension;
}

// Also covers a type beyond the table and a table not filled yet, so the result can be called
// without a check.
DgnHandler dgn_Handler(int32_t type) {
    return type >= 0 && type < kDgnHandlerSlots && g_handlers[type] ? g_handlers[type] : dgn_NullElement;
}

// The next parse resets the rest of the element; its lists keep their room for it.
void dgn_FreeElementData(DgnElement* e) {
    if (e) dgn_ClearRooms(e);
}

// Widens s.range by the two opposite corners of the element's own range, moved through the
// context's transform and held within s.clip in x and y. Types 5, 34 and 90 are left out, as are
// components inside a shared cell definition, which take up no room until an instance places them.
void dgn_AccumulateRange(const DgnElement& e, const DgnDrawContext& c) {
    DgnFileState& s = g_state;
    if (e.h.type == 5 || e.h.type == 34 || e.h.type == 90) return;
    if (e.h.complex && dgn_InSharedCellDefinition()) return;
    const int32_t* r = e.h.range;
    const bool allLow = r[0] == INT32_MAX && r[1] == INT32_MAX && r[2] == INT32_MAX;
    const bool allHigh = r[3] == INT32_MIN && r[4] == INT32_MIN && r[5] == INT32_MIN;
    const bool revLow = r[0] == INT32_MIN && r[1] == INT32_MIN && r[2] == INT32_MIN;
    const bool revHigh = r[3] == INT32_MAX && r[4] == INT32_MAX && r[5] == INT32_MAX;
    // An empty range comes in two forms, with the extremes either way round. Either one would
    // stretch the result over the whole 32-bit span.
    if ((allLow && allHigh) || (revLow && revHigh)) return;
    const bool d3 = c.routine == DgnDrawContext::kFull3D;
    for (int k = 0; k < 2; ++k) {
        const int32_t* p = r + 3 * k;
        DgnPoint q = dgn_TransformPoint(c, p[0], p[1], d3 ? p[2] : 0);
        q.x = std::clamp(q.x, s.clip[0], s.clip[3]);
        q.y = std::clamp(q.y, s.clip[1], s.clip[4]);
        const int32_t v[3] = {q.x, q.y, q.z};
        for (int i = 0; i < 3; ++i) {
            // The high side is kept one unit beyond the corner and the low side one unit below, so
            // a single corner at x 100 gives 99 to 101. At the ends of the 32-bit range the value
            // stays put instead of wrapping. INT32_MIN and INT32_MAX are also the starting values
            // and are therefore replaced by the first corner.
            if (v[i] > s.range[3 + i] || s.range[3 + i] == INT32_MIN) s.range[3 + i] = v[i] == INT32_MAX ? v[i] : v[i] + 1;
            if (v[i] < s.range[i] || s.range[i] == INT32_MAX) s.range[i] = v[i] == INT32_MIN ? v[i] : v[i] - 1;
        }
    }
    ++s.measured;
}

// Sets s.clip to the box around the transformed points, one unit wider on each side. With no
// points the old limits stay; otherwise they would be turned inside out, which the clamping in
// dgn_AccumulateRange cannot take.
void dgn_ClipRange(const DgnPoint* p, int32_t n, const DgnDrawContext& c) {
    DgnFileState& s = g_state;
    int32_t box[6] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN};
    for (int32_t i = 0; i < n; ++i) {
        const DgnPoint q = dgn_TransformPoint(c, p[i].x, p[i].y, p[i].z);
        const int32_t v[3] = {q.x, q.y, q.z};
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], v[k]);
            box[3 + k] = std::max(box[3 + k], v[k]);
        }
    }
    if (n <= 0) return;
    for (int k = 0; k < 3; ++k) {
        s.clip[k] = box[k] == INT32_MIN ? box[k] : box[k] - 1;
        s.clip[3 + k] = box[3 + k] == INT32_MAX ? box[3 + k] : box[3 + k] + 1;
    }
}

// Decides whether one parsed element counts in the current view, then measures or draws it. It
// returns 0 even for an element that is hidden or cannot be drawn, so the scan goes on.
int32_t dgn_HandleElement(DgnElement* e, DgnDrawContext* c) {
    DgnFileState& s = g_state;
    const DgnReader* r = s.reader;
    if (!e || !c || !r) return 0;
    const int32_t level = e->h.level;
    // The size is taken before the handler runs, so dgn_NoteDefinitionWords gets the full length
    // even if s.elementWords has changed by then.
    const int32_t words = s.elementWords;
    // Levels 0 and 63 are on regardless of the mask. Elements of a reference are on too, because
    // levelOverride is nonzero while one is read and dgn_NextElement has already filtered their
    // levels.
    const bool levelOn = (level >= 1 && level <= 64 && ((g_levels >> (level - 1)) & 1)) || level == 0 || level == 63 ||
                         s.levelOverride != 0 || (c->reference < 0 && s.settings.levelMode == 1);
    bool shown = levelOn;
    if (shown) {
        const uint16_t flags = r->views[std::clamp(c->view, 0, 8)].flags;
        // The element's class is shown or hidden by a flag of the view; class 5 is hidden in every
        // view, and classes without a case here are shown.
        switch (e->h.properties.cls) {
        case 1: shown = (flags & 0x0010) != 0; break;
        case 2: case 6: shown = (flags & 0x1000) != 0; break;
        case 3: shown = (flags & 0x2000) != 0; break;
        case 5: shown = false; break;
        default: break;
        }
        if (e->h.type == 22 && !(flags & 0x0800)) shown = false;
        if (e->h.type == 90 && e->h.complex) shown = false;
        // The low three bits of the symbology word are the line style, so text and text nodes are
        // drawn solid while weight and colour stay.
        if (e->h.type == 7 || e->h.type == 17) e->h.symbology = static_cast<uint16_t>(e->h.symbology & ~7u);
        // A non-component ends whatever complex element is still open.
        if (!e->h.complex && dgn_ComplexDepth() > 0) dgn_CloseComplex(true);
    }
    if (shown) {
        c->element = e;
        // Both passes go through the same visibility tests, so the range is measured from the
        // elements that will be drawn.
        if (s.pass == 1) dgn_AccumulateRange(*e, *c);
        else dgn_Handler(e->h.type)(e, c, 0);
        c->element = nullptr;
        ++s.handled;
    }
    // A component hidden, or drawn as nothing, still counts in its owner.
    if (s.pass == 2 && e->h.complex && dgn_ComplexDepth() > 0 && s.elementWords > 0) dgn_SkipElement();
    dgn_NoteDefinitionWords(*e, words);
    dgn_FreeElementData(e);
    return 0;
}

// ---- The element loop ----

namespace {

// The view transform of `view` into the context: 0x8000 for a view of zero extent, which keeps
// the context's transform.
int32_t buildViewTransform(DgnDrawContext* c, int32_t view) {
    DgnFileState& s = g_state;
    const DgnView& v = s.reader->views[std::clamp(view, 0, 8)];
    if (v.extent[0] == 0 || v.extent[1] == 0) return kDgnErrNotDone;
    // The measuring pass works in design units, so its range can later be multiplied by the scale.
    // The drawing pass turns y over because the page counts downwards.
    const double sx = s.pass == 1 ? 1.0 : s.scale, sy = s.pass == 1 ? 1.0 : -s.scale;
    const bool d3 = s.master3D;
    // A 2D design the measuring pass had to fit moves to the origin as a fitted one does: kept
    // where it lies, its scaled coordinates would leave the 32-bit range.
    const bool fit = !s.rasterOverlay && (s.fit != 0 || (!d3 && s.settings.fitToSheet != 0));
    double ox = 0, oy = 0;
    // Puts the measured low corner at the page origin. With range[0] = 1000 and a scale of 2, ox
    // is -2000 and x = 1000 lands on 0. The range already includes the view's rotation, so scaling
    // it is enough.
    if (s.pass == 2 && fit) {
        ox = -static_cast<double>(s.range[0]) * sx;
        oy = -static_cast<double>(s.range[1]) * sy;
    }
    double t[12] = {};
    if (d3) {
        const double sc[3] = {sx, sy, sx};
        // Three rows of four: a rotation row followed by its offset. z takes the x scale and no
        // offset.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t[4 * i + j] = v.rotation[3 * i + j] * sc[i];
        t[3] = ox;
        t[7] = oy;
    } else {
        // A 2D view keeps its rotation as a 2 x 2 matrix in the first four doubles.
        t[0] = v.rotation[0] * sx;
        t[1] = v.rotation[1] * sx;
        t[2] = ox;
        t[3] = v.rotation[2] * sy;
        t[4] = v.rotation[3] * sy;
        t[5] = oy;
    }
    memcpy(c->t, t, sizeof t);
    return 0;
}

// Over a raster the design's units go to the raster's pixels: the inverse of the raster's own
// pixel-to-design placement, its y axis turned over.
void overlayTransform(double t[12]) {
    // Rewrites the view transform in place. It reads the raster's placement from s.transform, so
    // it must run before dgn_ReadFiles stores the finished transform in that same field.
    const DgnFileState& s = g_state;
    const double a = s.transform[0], c = s.transform[2], e = s.transform[4], f = s.transform[5];
    if (a == 0 && s.transform[1] == 0 && c == 0 && s.transform[3] == 0 && e == 0 && f == 0) {
        t[2] = t[0] * 100 * t[2];
        t[5] = s.rasterLength + t[4] * -100 * t[5];
        return;
    }
    // A turned view's terms would be design-scaled and mean nothing in pixels.
    t[1] = t[3] = 0;
    // The raster places column p at a x p + c, so a design x lies at column x / a - c / a. With a
    // = 39 and c = 0, x = 3900 is column 100. With e = 39 and f = 255000, y = 255000 is row 0 and
    // smaller y values lie further down. A zero a or e leaves that axis as the view had it.
    if (a != 0) t[0] = 1 / a, t[2] = -c / a;
    if (e != 0) t[4] = -1 / e, t[5] = f / e;
}

// In 2D the terms t[1] and t[3] mix x and y; if both are below 1e-6 the cheaper scale-only routine
// will do. This must be called again after every change to c->t.
void chooseRoutine(DgnDrawContext* c) {
    if (g_state.master3D) c->routine = DgnDrawContext::kFull3D;
    else c->routine = fabs(c->t[1]) >= 1e-6 || fabs(c->t[3]) >= 1e-6 ? DgnDrawContext::kFull2D : DgnDrawContext::kScale2D;
}

// A 3D read uses the view asked for. A 2D read ignores it and takes the first of the eight views
// with flag 0x80, or view 0 if none has it.
int32_t chooseView(const DgnReader& r, int32_t requested, bool threeD) {
    if (threeD) return requested;
    for (int k = 0; k < 8; ++k)
        if (r.views[k].flags & 0x80) return k;
    return 0;
}

// Runs one file through the current pass. An invalid element ends the loop just as the end of the
// file does: the rest of that file is dropped and what was drawn before it stays.
void scanFile(int32_t file, const DgnScanCriteria& criteria, DgnDrawContext* c) {
    DgnFileState& s = g_state;
    DgnScan scan;
    scan.file = file;
    s.reader->currentFile = file;
    s.reader->pass = s.pass;
    s.reader->measuring = s.pass == 1;
    const uint8_t* raw = nullptr;
    size_t n = 0;
    DgnElement e;
    DgnDriverContext driver;
    while (dgn_NextElement(&scan, criteria, &raw, &n) == 1) {
        // The size in 16-bit words, which is how complex elements and definitions count the
        // components they own.
        s.elementWords = static_cast<int32_t>(n / 2);
        dgn_ParseElement(s.reader, raw, n, &e, &driver);
        dgn_NoteFill(e);
        c->lineStyleOverride = driver.lineStyle;
        dgn_HandleElement(&e, c);
    }
    // A complex element still open at the end of a file is closed here, or it would take in the
    // first components of the next file.
    dgn_CloseComplex(true);
}

// The reference's points into the master's: master origin + scale x R x (p - reference origin),
// then the master's view transform.
void composeReference(DgnDrawContext* c, const DgnReference& ref, const DgnDrawContext& master) {
    const bool d3 = g_state.master3D;
    double m[3][4] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = (d3 || (i < 2 && j < 2)) ? ref.scale * ref.transform[3 * i + j] : 0;
        double off = ref.masterOrigin[i];
        // With scale 2, no rotation, reference origin 100 and master origin 1000, the offset is
        // 1000 - 200 = 800, so the point 150 goes to 1100.
        for (int j = 0; j < 3; ++j) off -= m[i][j] * ref.origin[j];
        m[i][3] = d3 || i < 2 ? off : 0;
    }
    if (!d3) m[2][2] = 1;
    double v[3][4] = {};
    if (d3) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) v[i][j] = master.t[4 * i + j];
    } else {
        v[0][0] = master.t[0], v[0][1] = master.t[1], v[0][3] = master.t[2];
        v[1][0] = master.t[3], v[1][1] = master.t[4], v[1][3] = master.t[5];
        v[2][2] = 1;
    }
    double out[3][4] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += v[i][k] * m[k][j];
            out[i][j] = sum + (j == 3 ? v[i][3] : 0);
        }
    }
    if (d3) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) c->t[4 * i + j] = out[i][j];
    } else {
        const double t[12] = {out[0][0], out[0][1], out[0][3], out[1][0], out[1][1], out[1][3], 0, 0, 0, 0, 0, 0};
        memcpy(c->t, t, sizeof t);
    }
    // The reference may be turned even when the master is not, so the routine is chosen afresh.
    chooseRoutine(c);
}

EEL_OBJECT* newGroup() {
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (g) {
        RMM_ChownName(g, __FILE__, __LINE__);
        EEL_SetGroupFlags(g, 6);
    }
    return g;
}

// Appends a finished group to the current group, widening its rectangle; an empty one goes.
void appendGroup(EEL_OBJECT* into, EEL_OBJECT* g) {
    // Takes over g in every case: it is either linked into the target or destroyed, so the caller
    // must not use it as its own afterwards. Without a target the content is destroyed as well.
    if (!g) return;
    if (!into || !g->u.group.first) {
        dgn_DestroyDrawn(g);
        return;
    }
    EEL_AppendObject(into, g);
    EEL_ExpandMer(&into->u.group.mer, &g->u.group.mer);
}

// A reference with a clip boundary: the boundary limits the measuring range; in the drawing
// pass the first part of it becomes the mask of the reference's content, unless the content
// lies wholly inside it.
void clipReference(const DgnReference& ref, const DgnScanCriteria& criteria, DgnDrawContext* c,
                   EEL_OBJECT* previous) {
    DgnFileState& s = g_state;
    // The sum is made in 64 bits and then clamped, since a boundary coordinate plus the master
    // origin can leave the 32-bit range.
    auto moved = [&](int64_t v, int k) {
        return static_cast<int32_t>(std::clamp<int64_t>(v + ref.masterOrigin[k], INT32_MIN, INT32_MAX));
    };
    std::vector<DgnPoint> points;
    std::vector<int32_t> parts(1, 0);
    for (const DgnPoint& p : ref.clip) {
        // An x of INT32_MIN separates the polygons of one boundary. Three points, a separator and
        // four points give parts {3, 4}; a separator at the start, at the end or next to another
        // makes no empty part.
        if (p.x == INT32_MIN) {
            if (parts.back() > 0) parts.push_back(0);
            continue;
        }
        points.push_back({moved(p.x, 0), moved(p.y, 1), ref.masterOrigin[2]});
        ++parts.back();
    }
    if (parts.back() == 0) parts.pop_back();
    // While measuring there is nothing to mask: the limits in s.clip hold each element's corners
    // to the boundary's box.
    if (s.pass == 1) {
        dgn_ClipRange(points.data(), static_cast<int32_t>(points.size()), *c);
        scanFile(ref.fileIndex, criteria, c);
        return;
    }
    // The polygons of the boundary, in a clip group of their own.
    EEL_OBJECT* clip = newGroup();
    if (!clip) return;
    clip->u.group.groupFlags = (clip->u.group.groupFlags & ~(3u << 10)) | (1u << 10);
    std::vector<DgnPoint> page;
    page.reserve(points.size());
    for (const DgnPoint& p : points) page.push_back(dgn_TransformPoint(*c, p.x, p.y, p.z));
    // In 3D a projected rectangle (five points, the last closing it) may come out skewed, so its
    // bounding rectangle replaces it.
    if (s.master3D && page.size() == 5) {
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const DgnPoint& p : page) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        page = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}};
        parts = {5};
    }
    // New objects are placed into s.group, so it is pointed first at the clip group, then at the
    // content and at last back at the previous group. A way out that misses the last step would
    // send later elements into the wrong group.
    s.group = clip;
    size_t at = 0;
    for (int32_t n : parts) {
        dgn_PlacePolygon(page.data() + at, n, c);
        at += static_cast<size_t>(n);
    }
    EEL_OBJECT* content = newGroup();
    s.group = content ? content : previous;
    scanFile(ref.fileIndex, criteria, c);
    s.group = previous;
    EEL_OBJECT* first = clip->u.group.first;
    while (first && first->type != EEL_TYPE_POLYGON) first = first->next;
    // If no content group could be made, the elements went straight into the previous group, where
    // they stay unmasked. A boundary around nothing is thrown away together with the empty content
    // group.
    if (!content || !content->u.group.first || !previous) {
        if (content) dgn_DestroyDrawn(content);
        dgn_DestroyDrawn(clip);
        return;
    }
    const EEL_MER inner = content->u.group.mer;
    EEL_MER mask{};
    if (first) EEL_GetObjectMer(first, &mask, nullptr);
    // The content must lie strictly inside on all four sides. With a mask from 0 to 100, content
    // that starts at 0 touches the edge and is therefore still masked.
    const bool inside = !first || (inner.x1 > mask.x1 && inner.x2 < mask.x2 && inner.y1 > mask.y1 && inner.y2 < mask.y2);
    EEL_OBJECT* group = inside ? nullptr : EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_OBJECT* copy = group ? EEL_CopyObject(first) : nullptr;
    // With the content inside, or no memory for the mask, the content is added unmasked rather
    // than lost.
    if (!copy) {
        if (group) dgn_DestroyDrawn(group);
        appendGroup(previous, content);
    } else {
        RMM_ChownName(group, __FILE__, __LINE__);
        EEL_SetGroupFlags(group, 70);
        copy->type = 92;
        EEL_SetObjectFlags(copy, 16);
        // The mask goes in ahead of the content it limits. It is a copy, so destroying the clip
        // group at the end does not take it away.
        EEL_AppendObject(group, copy);
        EEL_AppendObject(group, content);
        // The rectangle is that of the mask and not of the content, because nothing outside the
        // mask shows.
        group->u.group.mer = mask;
        EEL_AppendObject(previous, group);
        EEL_ExpandMer(&previous->u.group.mer, &mask);
    }
    dgn_DestroyDrawn(clip);
}

// Reads one reference file in the current pass. s.group, the clip limits and the colour table are
// put back before it returns from a scan.
void readReference(int32_t slot, DgnDrawContext* master, int32_t requested) {
    DgnFileState& s = g_state;
    DgnReader* r = s.reader;
    DgnReference& ref = r->refs[slot];
    const int32_t j = slot + 1;
    if (s.pass == 2 && (ref.enable & 4)) {
        r->levelSymbologyFlags = ref.enable;
        memcpy(r->levelSymbology, ref.symbology, sizeof r->levelSymbology);
    }
    // Slot 0 gives 64, slot 1 gives 65 and so on, the same index by which makeLevelLayers names a
    // reference's layer. Being nonzero, it also makes dgn_HandleElement treat each level as on.
    s.levelOverride = static_cast<uint16_t>(j + 63);
    dgn_CloseComplex(true);
    // Bit 0 of the display options: the attachment is shown.
    if (!(ref.displayOptions & 1)) return;
    const int32_t view = chooseView(*r, requested, s.master3D);
    const uint64_t levels = maskOf(ref.levels[std::clamp(view, 0, 7)]);
    g_levels = levels;
    DgnScanCriteria criteria = dgn_DefaultCriteria(levels);
    // The reference's own colour table serves its elements.
    uint8_t saved[256][3];
    bool swapped = false;
    if (s.pass == 2) {
        size_t block = 0, pos = 0, n = 0;
        const uint8_t* e = nullptr;
        // Looks for the colour table element: level 1, type 5, 434 words to follow, with 256
        // three-byte entries from byte 38. The length check comes before the copy because it reads
        // up to byte 806. The first match is used.
        while (dgn_NextRaw(*r, ref.fileIndex, &block, &pos, &e, &n)) {
            if ((e[0] & 0x3F) == 1 && ((dgn_Word(e) >> 8) & 0x7F) == 5 && n >= 4 && dgn_Word(e + 2) == 434 &&
                n >= 38 + 768) {
                memcpy(saved, r->colours, sizeof saved);
                // The master's table is saved first and restored at the end, or the references
                // after this one would be drawn in its colours.
                memcpy(r->colours, e + 38, 768);
                swapped = true;
                if (auto* map = s.layer ? reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, s.layer, DOC_VIEW_PALETTE)) : nullptr)
                    for (int k = 0; k < 256; ++k)
                        SEL_CLOR_AddColour(map, SEL_CLOR_EGFtoSEL(static_cast<uint32_t>(e[38 + 3 * k]) << 16 |
                                                                  static_cast<uint32_t>(e[39 + 3 * k]) << 8 |
                                                                  e[40 + 3 * k]));
                break;
            }
        }
    }
    DgnDrawContext c = *master;
    c.view = view;
    c.reference = slot;
    composeReference(&c, ref, *master);
    // A first x of INT32_MAX or -INT32_MAX marks a boundary that does not limit anything, so the
    // reference is read as unclipped.
    const bool clipped = !ref.clip.empty() && ref.clip[0].x != INT32_MAX && ref.clip[0].x != -INT32_MAX;
    EEL_OBJECT* previous = s.group;
    // Lows at the minimum and highs at the maximum mean no limit. This is set before the scan and
    // again after it, so that one reference's boundary does not reach the next.
    for (int k = 0; k < 6; ++k) s.clip[k] = k < 3 ? INT32_MIN : INT32_MAX;
    if (!clipped) {
        EEL_OBJECT* content = s.pass == 2 ? newGroup() : nullptr;
        if (content) s.group = content;
        scanFile(ref.fileIndex, criteria, &c);
        s.group = previous;
        if (content) appendGroup(previous, content);
    } else {
        clipReference(ref, criteria, &c, previous);
    }
    for (int k = 0; k < 6; ++k) s.clip[k] = k < 3 ? INT32_MIN : INT32_MAX;
    if (swapped) memcpy(r->colours, saved, sizeof saved);
}

}  // namespace

// Makes one pass, as s.pass says, over the master and then over its references in slot order.
// Returns kDgnErrNotDone when no design is open or the requested view is not 0 to 7.
int32_t dgn_ReadFiles() {
    DgnFileState& s = g_state;
    DgnReader* r = s.reader;
    const int32_t requested = s.settings.requestedView;
    if (requested < 0 || requested > 7 || !r) return kDgnErrNotDone;
    dgn_InitDrawTable();
    // Both passes read the same definitions from the start, so what the pass before collected is
    // dropped first.
    dgn_FreeSharedCells();
    dgn_ResetSplines();
    if (s.pass == 1) dgn_ResetRasters();
    DgnView& rv = r->views[requested];
    // The extent is made square by its larger side. A view of 500 by 0 becomes 500 by 500 and is
    // used, where buildViewTransform would have turned it down for its zero side.
    const uint32_t most = std::max(rv.extent[0], rv.extent[1]);
    rv.extent[0] = rv.extent[1] = most;
    DgnDrawContext master;
    master.view = requested;
    master.threeD = s.master3D;
    buildViewTransform(&master, requested);
    if (s.rasterOverlay) overlayTransform(master.t);
    // The order matters: a fixed mapping replaces whatever the view or the raster gave, the
    // routine is chosen from the final terms, and only then is the transform stored for readDesign
    // to save.
    if (s.fixedMapping) memcpy(master.t, s.fixed, sizeof master.t);
    chooseRoutine(&master);
    memcpy(s.transform, master.t, sizeof s.transform);

    // The master.
    const int32_t view = chooseView(*r, requested, s.master3D);
    r->currentView = view;
    // Over a raster no measuring pass runs to keep the view's levels: the drawing takes them.
    if (s.pass == 1 || s.rasterOverlay) {
        // Level n is bit n - 1 of the mask. levelShown[0] is set by hand because level 0 has no
        // bit.
        s.viewLevels = maskOf(r->views[view].levels);
        s.levelShown[0] = true;
        for (int n = 1; n < 64; ++n) s.levelShown[n] = (s.viewLevels >> (n - 1)) & 1;
    }
    g_levels = s.viewLevels;
    s.levelOverride = 0;
    for (int k = 0; k < 6; ++k) s.clip[k] = k < 3 ? INT32_MIN : INT32_MAX;
    DgnDrawContext c = master;
    c.view = view;
    scanFile(0, dgn_DefaultCriteria(s.viewLevels), &c);
    if (s.pass == 2 && s.settings.companionRaster == 1) dgn_AttachCompanionRaster(r->masterName, &c);

    for (int32_t slot = 0; slot < 255; ++slot) {
        const DgnReference& ref = r->refs[slot];
        // File 0 is the master, so a slot whose index is 0 or less has no file of its own to read.
        if (!ref.inUse || !ref.loaded || ref.fileIndex <= 0) continue;
        if (static_cast<size_t>(ref.fileIndex) >= r->files.size()) continue;
        readReference(slot, &master, requested);
    }
    return 0;
}

// Runs the measuring pass and derives s.scale from the result. Unless fitting is asked for, the
// user's scale is applied; a design too large for that is fitted to the sheet instead.
void dgn_MeasurePass() {
    DgnFileState& s = g_state;
    const DgnReadSettings& f = s.settings;
    s.scale = 4096.0;
    s.fit = f.fitToSheet;
    for (int k = 0; k < 3; ++k) {
        s.range[k] = INT32_MAX;
        s.range[3 + k] = INT32_MIN;
    }
    double ex = 1.0, ey = 1.0;
    dgn_ReadFiles();
    // Design units in one master unit. Zero means there is no usable working unit, and the
    // divisions by it below are skipped.
    const double u = static_cast<double>(s.reader ? s.reader->subPerMaster : 0) * (s.reader ? s.reader->uorPerSub : 0);
    if (u != 0) {
        ex = fabs((static_cast<double>(s.range[3]) - s.range[0] - 1) / u);
        ey = fabs((static_cast<double>(s.range[4]) - s.range[1] - 1) / u);
    }
    if (!s.fit) {
        s.scale *= f.userScale;
        // 0.3937 is the number of inches in a centimetre; the sheet units further down are turned
        // to inches in the same way, with 0.03937 for millimetres and 12 for feet.
        if (f.scaleUnit == 2) s.scale *= 0.39370078740157477;
        const double rmax = std::max({fabs(double(s.range[0])), fabs(double(s.range[3])), fabs(double(s.range[1])),
                                      fabs(double(s.range[4]))});
        // Coordinates are later multiplied by 600 per inch, and 3579139 x 600 = 2147483400 is just
        // below 2^31. At or above that limit they would overflow, so the design is fitted.
        if (u != 0 && rmax * s.scale / u + 1 >= 3579139.0) {
            s.fit = 1;
        } else {
            if (u != 0) s.scale *= 600.0 / u;
            return;
        }
    }
    double w = f.sheetWidth, h = f.sheetHeight;
    if (!(w > 0) || !(h > 0)) w = 44.0, h = 34.0;
    // The smaller ratio lets both sides fit. For a design of 100 by 50 master units with u = 1000
    // on a 44 by 34 sheet, the ratios are 0.264 and 0.408, and 0.264 is used. A design with no
    // width or no height keeps the scale it had, since the division would give nothing usable.
    if (ex > 1e-7 && ey > 1e-7 && u != 0) s.scale = std::min(w * 600 / ex / u, h * 600 / ey / u);
    s.scale *= 4096.0;
    switch (f.sheetUnit) {
    case 2: s.scale *= 0.39370078740157477; break;
    case 3: s.scale *= 0.03937007874015748; break;
    case 5: s.scale *= 12.0; break;
    default: break;
    }
}

// ---- The entry ----

namespace {

// The open file through the loader, read from where the read began.
class HandleInput : public DgnInput {
public:
    // owned tells who closes the handle: true for reference files opened during the read, false
    // for the master, which still belongs to the caller.
    HandleInput(OBJ_Object* h, bool owned) : h_(h), owned_(owned) {}
    ~HandleInput() override {
        if (owned_ && h_) FLR_Close(h_);
    }
    int32_t Read(uint8_t* buf, int32_t n) override {
        const int32_t got = h_ ? FLR_Read(h_, buf, n) : 0;
        // A failed read looks like the end of the input, as DgnInput's reader gets a count and no
        // error.
        return got < 0 ? 0 : got;
    }

private:
    OBJ_Object* h_;
    bool owned_;
};

// Splits at the last slash. A name without one leaves the folder empty, and parts too long for
// their fields are cut.
FLR_FileSpec specOf(const std::string& path) {
    FLR_FileSpec spec{};
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        snprintf(spec.name, sizeof spec.name, "%s", path.c_str());
    } else {
        snprintf(spec.folder, sizeof spec.folder, "%s", path.substr(0, slash).c_str());
        snprintf(spec.name, sizeof spec.name, "%s", path.substr(slash + 1).c_str());
    }
    return spec;
}

// One dash pattern: the id of its name's text, how many lengths count, and the lengths with
// alternating signs. The position in the table below is the line code, and code 0 has no pattern.
struct LineCode {
    int32_t id;
    int32_t count;
    double pattern[6];
};
const LineCode kLineCodes[8] = {
    {1077, 0, {}},
    {1030, 2, {0.05, -7.5}},
    {1064, 2, {5.0, -5.0}},
    {1060, 2, {10.0, -5.0}},
    {1031, 4, {7.5, -6.0, 0.05, -6.0}},
    {1075, 2, {4.0, -5.0}},
    {985, 6, {0.05, -6.0, 7.5, -6.0, 0.05, -6.0}},
    {1061, 4, {10.0, -6.0, 4.0, -6.0}},
};

// The eight line codes as the layer's dash records: false when a record cannot be made.
bool mapLineCodes(EEL_EDTDESC* d) {
    DgnFileState& s = g_state;
    for (int code = 0; code < 8; ++code) {
        const LineCode& lc = kLineCodes[code];
        // The name is at most 20 characters; a missing text is told by its whole placeholder.
        char text[64] = {};
        if (!MSG_LoadStringEx(0, static_cast<MSGID>(lc.id), text, sizeof text) || !text[0] ||
            strcmp(text, "[string not available]") == 0)
            snprintf(text, sizeof text, "DGN Line Code %d", code);
        char name[21] = {};
        snprintf(name, sizeof name, "%s", text);
        // Read again on each turn, because the record made for one code may have started the table
        // to which the next code is appended.
        auto* table = d ? static_cast<CFG_DashRecord*>(d->dashTable) : nullptr;
        CFG_DashRecord* rec = EGF_GetDashRecordByName(table, name);
        // A record left by an earlier read is found by its name, or by its string id if the name
        // was changed. It is then used again with its pattern rewritten, so repeated reads do not
        // add duplicates.
        if (!rec) rec = EGF_GetDashRecordByStringID(table, lc.id);
        if (rec && rec->id != 0 && rec->id != 1 && rec->id != 2) EFL_LogError(kDgnErrLineCodeName, name);
        if (!rec) {
            rec = EGF_CreateDashRecord();
            if (!rec) return false;
            snprintf(rec->name, sizeof rec->name, "%s", name);
            rec->stringId = lc.id;
            // With no edit data there is no table to own the record, so it is released and this
            // code keeps its initial style.
            if (!d) {
                EGF_DestroyDashTable(rec);
                continue;
            }
            if (table) {
                EGF_AppendDashRecord(table, rec);
            } else {
                d->dashTable = rec;
                rec->id = 1;
            }
        }
        rec->unit = 14;
        rec->count = static_cast<uint8_t>(lc.count);
        for (int i = 0; i < lc.count; ++i) rec->lengths[i] = lc.pattern[i];
        s.lineCodeStyle[code] = rec->id;
    }
    return true;
}

std::string afterLastSeparator(const std::string& name) {
    const size_t at = name.find_last_of("\\:/");
    return at == std::string::npos ? name : name.substr(at + 1);
}

// Makes a layer object for each level index that was drawn on. Existing layers are kept, so a
// second read into the same edit data only fills the gaps.
void makeLevelLayers(EEL_EDTDESC* d) {
    DgnFileState& s = g_state;
    if (!d) return;
    bool any = false;
    for (bool used : s.levelUsed) any = any || used;
    if (!any) return;
    if (!d->cadLayers) {
        d->cadLayers = static_cast<OBJ_Object**>(RMM_Calloc(kDgnLevelIndexes, sizeof(OBJ_Object*)));
        if (!d->cadLayers) return;
        d->cadLayerCount = 0;
    }
    for (int32_t i = 0; i < kDgnLevelIndexes; ++i) {
        if (!s.levelUsed[i] || d->cadLayers[i]) continue;
        OBJ_Object* o = OBJ_CreateObjectTrace(kDgnLevelLayerType, OBJ_CREATE_ID, sizeof(EEL_CADLAYER), nullptr,
                                              __FILE__, __LINE__);
        if (!o) continue;
        auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(o, __FILE__, __LINE__));
        d->cadLayers[i] = o;
        // The count is the highest used index plus one and not the number of layers, so the array
        // can have null entries below it.
        if (d->cadLayerCount < static_cast<uint32_t>(i + 1)) d->cadLayerCount = static_cast<uint32_t>(i + 1);
        // Indexes below 64 are levels of the master; from 64 on, index i is reference slot i - 64,
        // as set through levelOverride.
        if (i < 64) {
            snprintf(c->name, sizeof c->name, " Level %d", i);
        } else {
            const std::string spec = s.reader ? s.reader->refs[i - 64].spec : std::string();
            snprintf(c->name, sizeof c->name, " Ref:  %s", afterLastSeparator(spec).c_str());
        }
        c->visible = i < 64 && !s.levelShown[i] ? 0 : 1;
        c->property50 = 0;
        c->property51 = 1;
        c->layerColour = 0x8000000;
        c->colour = 0x8000000;
    }
}

// A 2D design read onto a page whose loaded raster is of the Intergraph family is drawn over it:
// the raster's six placement values (defaults when it has none) and resolutions into the state.
void takeRasterOverlay(OBJ_Object* layer) {
    // Leaves the state alone unless the page has a raster of the right family. Setting
    // rasterOverlay makes readDesign leave out the measuring pass.
    DgnFileState& s = g_state;
    OBJ_Object* raster = COM_GetLoadedRaster(layer);
    if (!raster) return;
    uint32_t family = 0;
    FMT_GetRastSubFormats(static_cast<FMT_FormatId>(ISL_GetProperty(raster, DOC_PROP_FORMAT)), &family, nullptr);
    if (family != kDgnRasterFamily) return;
    auto* header = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(raster, DOC_PROP_RASTER_HEADER));
    const Header* h = header ? HEL_Data(header) : nullptr;
    double t[12] = {};
    // The family's reader keeps the values after the format word of its format area. The
    // defaults go into this copy: the raster's own header is saved with the raster.
    if (h) memcpy(t, h->formatArea + HEL_INTERGRAPH_TRANSFORM_AT, 6 * sizeof(double));
    // With both scale terms zero the placement could not be inverted by overlayTransform, so fixed
    // values stand in for it.
    if (t[0] == 0 && t[4] == 0) t[0] = t[4] = 39.0, t[5] = 255000.0;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    auto* rmap = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_MAP));
    s.rasterXres = rmap ? MPL_GetXres(rmap) : 0;
    s.rasterYres = rmap ? MPL_GetYres(rmap) : 0;
    // Replaces the 600 by 600 map that readEntry has set, so the elements are measured in the
    // raster's own resolution.
    if (map && rmap) MPL_SetElemMap(s.rasterXres, s.rasterYres, 0, 0, map);
    memcpy(s.transform, t, sizeof s.transform);
    s.rasterLength = h ? h->length : 0;
    s.rasterOverlay = true;
}

// Draws the loaded design into the layer: import record, line codes, measuring pass, drawing pass,
// then the layers and format properties. s.reader and the line styles must be ready before it is
// called.
int32_t readDesign(OBJ_Object* layer, char* name) {
    DgnFileState& s = g_state;
    OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
    auto* old = page ? reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS)) : nullptr;
    OBJ_Object* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    const int32_t format = s.master3D ? kDgnFormat3D : kDgnFormat2D;
    auto* rec = static_cast<EFL_ImportInfo*>(EFL_CreateInfo(layer, format));
    if (!rec) return kDgnErrNoMemory;
    // The page takes a copy; this one goes however the read ends.
    struct Owned {
        void* p;
        ~Owned() { RMM_Free(p); }
    } owned{rec};
    // Settings from an earlier read carry over, the saved transform among them. The two records
    // may differ in size, so only the shorter length is copied.
    if (old) memcpy(rec, old, std::min(RMM_Size(old), RMM_Size(rec)));
    if (!s.master3D) takeRasterOverlay(layer);
    s.vertexBuffer = static_cast<uint8_t*>(RMM_Alloc(1, kDgnVertexBufferBytes));
    if (!s.vertexBuffer) return kDgnErrNoMemory;
    s.layer = layer;
    s.root = d ? d->root : nullptr;
    // Elements outside any reference go into the root group.
    s.group = s.root;
    s.edit = d;
    if (!mapLineCodes(d)) {
        RMM_Free(s.vertexBuffer);
        s.vertexBuffer = nullptr;
        return kDgnErrNoMemory;
    }
    // Comes after mapLineCodes, which fills the styles passed here.
    dgn_ApplyLineStyles(d, s.lineCodeStyle);
    if (!s.rasterOverlay) {
        s.pass = 1;
        dgn_MeasurePass();
    }
    s.pass = 2;
    s.fixedMapping = false;
    // A layer with "(RDL)" in its name is drawn with the transform saved by the earlier 2D read
    // instead of a new one. The name is put into capitals in place before the search, so the text
    // behind the pointer changes even when the mark is not found.
    if (rec->savedStateFormat == kDgnFormat2D && name) {
        for (char* p = name; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
        if (strstr(name, "(RDL)")) {
            memcpy(s.fixed, rec->savedState, sizeof s.fixed);
            s.fixedMapping = true;
        }
    }
    // An element counts nine steps while drawing, against the one that readEntry set for the time
    // before.
    s.progressStep = 9;
    dgn_ReadFiles();
    // The transform just used is saved with the page, so a later read can take it up again.
    memcpy(rec->savedState, s.transform, sizeof rec->savedState);
    rec->savedStateFormat = s.reader && s.reader->threeD ? kDgnFormat3D : kDgnFormat2D;
    makeLevelLayers(d);
    dgn_Progress(s.progressPosition);
    const int32_t id = s.reader && s.reader->threeD ? kDgnFormat3D : kDgnFormat2D;
    if (d) d->formatId = static_cast<uint32_t>(id);
    ISL_SetProperty(layer, DOC_PROP_FORMAT, id);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, kDgnFormatTarget);
    dgn_Progress(s.progressTotal);
    RMM_Free(s.vertexBuffer);
    s.vertexBuffer = nullptr;
    dgn_CloseComplex(true);
    if (page) ISL_SetProperty(page, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(rec));
    return 0;
}

void writeDependencies(OBJ_Object* layer, const DgnReader* r) {
    // Each name in double quotes, one after the other without a separator.
    auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) text += '"' + n + '"';
        return text;
    };
    const std::string lists[2] = {r ? join(r->unresolved) : std::string(), r ? join(r->resolved) : std::string()};
    static const char* const kNames[2] = {"*** Unresolved External File Dependencies ***",
                                          "*** External File Dependencies ***"};
    for (int i = 0; i < 2; ++i) {
        // An empty list is written as a single blank, so the attribute exists and a list from an
        // earlier read does not remain. The lengths include the closing zero: 2 for the blank,
        // size + 1 for a list.
        if (lists[i].empty())
            ISL_SetUserAttribute(layer, kNames[i], 2, " ");
        else
            ISL_SetUserAttribute(layer, kNames[i], static_cast<int32_t>(lists[i].size() + 1), lists[i].c_str());
    }
}

// Without file settings the values a new DgnReadSettings starts with hold. The page index is cut
// to a signed 16-bit number, so 0xFFFF becomes -1, which dgn_ReadFiles turns down.
DgnReadSettings settingsOf(const CFG_FileSettings* f, OBJ_Object* layer) {
    DgnReadSettings r;
    if (f) {
        r.fitToSheet = f->dgnInputAutoScale;
        r.userScale = f->dgnInputScaleFactor;
        r.scaleUnit = f->dgnInputUnits;
        r.sheetWidth = f->dgnPageSize.width;
        r.sheetHeight = f->dgnPageSize.height;
        r.sheetUnit = f->dgnPageSize.unit;
        r.textOff = f->dgnLoadStrokeFonts;
        r.levelMode = f->dgnLoadLayers;
    }
    r.requestedView = static_cast<int16_t>(ISL_GetProperty(layer, DOC_PROP_PAGE_INDEX) & 0xFFFF);
    if (const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)))
        r.companionRaster = sys->dgnCompanionRaster;
    return r;
}

}  // namespace

namespace {

// The progress box of a read and its levels, closed however the read ends.
struct Progress {
    SEL_UPDATE_Box* box = nullptr;
    SEL_UPDATE_Level* outer = nullptr;
    ~Progress() { Close(); }
    // Closes from the inside out, since a level belongs to the one around it. The pointers are
    // cleared, so a second call, such as the destructor's after an explicit Close, does nothing.
    // It must run before g_state is replaced, which holds the inner level.
    void Close() {
        DgnFileState& s = g_state;
        if (s.progressLevel) SEL_UPDATE_End(s.progressLevel);
        if (outer) SEL_UPDATE_End(outer);
        if (box) SEL_UPDATE_End(box);
        s.progressLevel = nullptr;
        outer = nullptr;
        box = nullptr;
    }
};

// Sets up the state, loads the design, runs readDesign and cleans up. Returns 0, or -1 on failure;
// a failure in the passes still leaves the layer with what was drawn so far.
int32_t readEntry(OBJ_Object* layer, OBJ_Object* file) {
    auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    DgnFileState& s = g_state;
    s = DgnFileState();
    dgn_ResetRasters();
    s.layer = layer;
    s.mapLayer = layer;
    s.layerMap = map;
    OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
    // Noted before the read, because readDesign gives the page import settings and the question
    // could not be answered afterwards.
    const bool fresh = !page || ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS) == 0;

    // The probe, from where the read begins; the position is put back.
    int32_t high = 0;
    // The position comes as a low part and a high part, and both are kept for going back. If it
    // cannot be told, the file is read from its start.
    const int32_t start = FLR_Seek(file, 0, &high, FLR_SEEK_CUR);
    uint8_t head[4096];
    const int32_t got = FLR_Read(file, head, sizeof head);
    int32_t back = high;
    FLR_Seek(file, start < 0 ? 0 : start, &back, FLR_SEEK_SET);
    // A first answer from the probe; once the design is loaded, the reader's own finding can still
    // raise it to 3D.
    s.master3D = got > 0 && dgn_IsDesignFile(head, static_cast<size_t>(got)) == 3;
    s.settings = settingsOf(f, layer);

    // The file's name, for the references' search and the progress box.
    std::unique_ptr<DgnFileContext> fc(new (std::nothrow) DgnFileContext());
    if (!fc) return -1;
    char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2] = {};
    auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE));
    // The layer's source gives the name if it can, otherwise the file handle does. With neither, a
    // fixed name is used so that the search for references has a base.
    if (!storage || !FLR_GetFullFilename(storage, full)) FLR_GetFullFilename(file, full);
    fc->masterName = full[0] ? full : "design.dgn";
    const FLR_FileSpec masterSpec = specOf(fc->masterName);
    fc->locate = [masterSpec](const std::string& name, std::string* path) {
        char buffer[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2] = {};
        snprintf(buffer, sizeof buffer, "%s", name.c_str());
        // The buffer goes in with the name as the reference spells it and comes back with the path
        // that was found.
        if (CFG_LocateXRef(kDgnFormatTarget, &masterSpec, buffer) != 0) return false;
        *path = buffer;
        return true;
    };
    fc->open = [](const std::string& path) -> std::unique_ptr<DgnInput> {
        FLR_FileSpec spec = specOf(path);
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, 1, &h) != 0 || !h) return nullptr;
        return std::unique_ptr<DgnInput>(new (std::nothrow) HandleInput(h, true));
    };
    HandleInput master(file, false);
    fc->master = &master;

    // Colour map: a layer's map of fewer than 256 colours gives way to a new one.
    auto* palette = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    // The design brings 256 colours, which a smaller map cannot hold.
    if (palette && palette->capacity < 256) {
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, 0);
        palette = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    }
    if (!palette)
        if (SEL_CLOR* made = SEL_CLOR_Alloc(256)) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(made));

    char base[FLR_NAME_SIZE] = {};
    FLR_GetBaseFilename(storage ? storage : file, base);
    Progress progress;
    progress.box = SEL_UPDATE_Start(kDgnMsgProgress, base, 0, 1, 0);
    // The outer level has two steps, loading and then the passes, and each has an inner level of
    // 100 hits for dgn_Progress.
    progress.outer = progress.box ? SEL_UPDATE_StartLevel(progress.box, 2, 1) : nullptr;
    s.progressLevel = progress.outer ? SEL_UPDATE_StartLevel(progress.outer, 100, 1) : nullptr;
    auto closeProgress = [&]() { progress.Close(); };

    s.progressStep = 1;
    if (dgn_OpenDesign(fc.get()) != 0 || !fc->reader || fc->reader->files.empty() ||
        fc->reader->files[0].blocks.empty()) {
        // The box is closed first, because clearing the state would lose the inner level it still
        // has to end.
        closeProgress();
        s = DgnFileState();
        return -1;
    }
    DgnReader* r = fc->reader.get();
    s.reader = r;
    dgn_ProgressReset(r->elementCounter);
    s.master3D = s.master3D || r->threeD;
    for (size_t i = 0; i < r->errors.size(); ++i)
        EFL_LogError(static_cast<uint32_t>(r->errors[i]), i < r->errorTexts.size() ? r->errorTexts[i].c_str() : nullptr);
    if (auto* colours = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE)))
        for (int k = 1; k < 256; ++k)
            SEL_CLOR_AddColour(colours, SEL_CLOR_EGFtoSEL(static_cast<uint32_t>(r->colours[k][0]) << 16 |
                                                          static_cast<uint32_t>(r->colours[k][1]) << 8 |
                                                          r->colours[k][2]));
    if (s.progressLevel) SEL_UPDATE_End(s.progressLevel);
    s.progressLevel = progress.outer ? SEL_UPDATE_StartLevel(progress.outer, 100, 1) : nullptr;
    s.lastPercent = 101;
    // 600 units to the inch, the figure dgn_MeasurePass uses for its scale; the two must change
    // together.
    MPL_SetElemMap(600, 600, 0, 0, map);
    dgn_LoadLineStyles();

    int32_t result = 0;
    char* name = reinterpret_cast<char*>(ISL_GetProperty(layer, DOC_PROP_NAME));
    // While this is set, texts wait for their measuring until the passes are over;
    // dgn_MeasureWaitingTexts then deals with them under the root.
    s.textsWait = true;
    // Caught here and not further out, so that a fault in one element still leads through the rest
    // of this function, which sets the layer's properties and frees the caches.
    try {
        result = readDesign(layer, name);
    } catch (...) {
        MSG_DispError_Named(-1, 0, kDgnMsgReaderFault, 0, 0, __FILE__, __LINE__);
        dgn_DistrustWaitingTexts();
        result = -1;
    }
    // readDesign frees the buffer on its own way out; this is for the case where an exception cut
    // it short.
    if (s.vertexBuffer) {
        RMM_Free(s.vertexBuffer);
        s.vertexBuffer = nullptr;
    }
    ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, 8);
    MPL_Rect extent{};
    if (view && EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
    // Only the first read of a page is scaled to fit. On a repeated read the page already has
    // import settings, and its scale is left as it is.
    if (result == 0 && s.fit && fresh) {
        auto* rec = page ? reinterpret_cast<EFL_ImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS)) : nullptr;
        if (!rec) {
            result = -1;
        } else {
            rec->format = kDgnFormatTarget;
            EFL_ForceScaleFit(layer, rec, view);
        }
    }
    dgn_MeasureWaitingTexts(s.root);
    s.textsWait = false;
    writeDependencies(layer, r);
    dgn_FreeLineStyles();
    dgn_ResetRasters();
    dgn_FreeSharedCells();
    dgn_FreeFonts();
    dgn_FreeMeasureFaces();
    closeProgress();
    // g_state outlives this call while the reader goes with fc, so the pointers are cleared rather
    // than left dangling.
    s.reader = nullptr;
    s.layer = nullptr;
    s.mapLayer = nullptr;
    s.layerMap = nullptr;
    s.root = s.group = nullptr;
    return result;
}

}  // namespace

// The entry for callers outside C++: no exception may leave it, so any failure becomes -1. The
// file handle stays open and remains the caller's.
extern "C" int32_t iDGN_ReadDGNFile(OBJ_Object* layer, OBJ_Object* file) {
    if (!layer || !file) return -1;
    try {
        return readEntry(layer, file);
    } catch (...) {
        // Memory ran out outside the passes' own guard.
        DgnFileState& s = g_state;
        // Measuring the waiting texts may itself run out of memory; a second failure is swallowed
        // so that the clean-up below still happens.
        try {
            dgn_DistrustWaitingTexts();
            dgn_MeasureWaitingTexts(s.root);
        } catch (...) {
        }
        if (s.vertexBuffer) RMM_Free(s.vertexBuffer);
        // By now the progress box has been closed by its destructor as readEntry unwound, so the
        // state can be replaced without losing a level.
        s = DgnFileState();
        dgn_FreeSharedCells();
        dgn_FreeFonts();
        dgn_FreeMeasureFaces();
        return -1;
    }
}
