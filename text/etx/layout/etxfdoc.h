// The formatted document: one layout of a text source, producing sheets on demand from the
// layout states saved at the start of every sheet, with one, two, four, eight, nine or
// sixteen pages to a sheet.
//
// Ownership: the record owns its source, its layout context and its snapshots; a sheet's
// element belongs to the caller.
#pragma once

#include "etxlayd.h"
#include "etxsrc.h"

#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_clor.h"

#include <cstdint>
#include <vector>

namespace etx {

struct EtxFmtDoc {
    int32_t refCount;
    EtxSource* source;
    uint32_t format;
    uint32_t formatFlags;  // bit 0 a spreadsheet format (no float fitting), bit 1 a word-processor one
    int16_t resolution;
    int32_t outline;
    uint16_t arrangement;  // 0 or 1 one page; 2, 3 (the first slot empty), 4, 8, 9, 16
    int32_t bound;         // a sheet is being made: a nested call answers 0
    OBJ_Object* view;      // the view of the call in progress, its element map and its map
    OBJ_Object* elementMap;
    MPL_Map* viewMap;
    int32_t revision;      // -1 before the first layout
    int32_t remapRevision;  // what the font remap table reports (tests move it)
    EtxLayoutContext* context;
    std::vector<EtxPageSnapshot*> snapshots;
    std::vector<std::vector<char>> labels;
    EtxBox extent;  // of the sheet made last
    int32_t cjk;        // Far-East fonts on a Far-East system (never for presentations)
    uint32_t docFlags;  // bit 0 the document carries \nolead, bit 1 \wraptrsp
    // Sheets made whole while only their snapshot was asked for, with what the making saw;
    // the next call for the sheet's element takes it instead of laying the sheet out again.
    struct KeptSheet {
        int32_t sheet;
        EEL_OBJECT* element;
        EtxBox extent;
        OBJ_Object* view;
        OBJ_Object* elementMap;
        MPL_Map* viewMap;
    };
    std::vector<KeptSheet> kept;
};

EtxFmtDoc* EtxFmtDocCreate(EtxSource* source, uint32_t format, int16_t resolution);
void EtxFmtDocRelease(EtxFmtDoc* doc);
// Rows, columns and empty first slots of an arrangement code.
void EtxFmtDocArrangement(uint16_t code, int32_t* rows, int32_t* columns, int32_t* empty);
// 1 and the sheet's element (when asked), 0 when the sheet is past the end or cannot be made.
int32_t EtxFmtDocSheet(EtxFmtDoc* doc, int32_t sheet, EEL_OBJECT** element);
// 1 when the snapshots before sheets k and k-1 agree but for the page index and number.
int32_t EtxFmtDocSnapshotsEqual(const EtxFmtDoc* doc, int32_t k);
int32_t EtxFmtDocSnapshotCount(const EtxFmtDoc* doc);

// The formatted page (kind 40): a sheet of the document with its element (0 when the sheet was
// only measured) and its extent; it holds one reference of the document.
struct EtxFmtPage {
    EtxFmtDoc* doc;
    uint16_t sheet;
    EEL_OBJECT* element;
    EtxBox extent;
};
EtxFmtPage* EtxFmtPageOf(EtxObject* object);
// The sheet as a formatted page (with its element when `output`), or 0.
// With a view, the view is bound for the call and its map takes the document's resolution as
// the element map.
EtxObject* EtxFmtDocProduceSheet(EtxFmtDoc* doc, int32_t sheet, int32_t output, OBJ_Object* view = nullptr);
// The header and footer size of a one-page sheet (its page's body top and bottom), else 0.
int32_t EtxFmtPageHeaderSize(EtxObject* formattedPage);
int32_t EtxFmtPageFooterSize(EtxObject* formattedPage);
// The palette of the document's colour table, or 0 when a link is missing.
SEL_CLOR* EtxFmtPageGetPalette(EtxObject* formattedPage);

// The label of the sheet that starts at `sheet` (a section's title), cut to `size` - 1
// characters and terminated; -1 when there is no such sheet or no room.
int32_t EtxFmtDocGetLabel(const EtxFmtDoc* doc, int32_t sheet, char* out, int32_t size);
int32_t EtxFmtDocSetLabel(EtxFmtDoc* doc, int32_t sheet, const char* label);
// " label", or the pages a sheet of several holds ("Pages 3-4" by language message 87), cut to
// the buffer and terminated; 0, or -1 when the document's pages do not grow with their content
// or a sheet holds one page.
int32_t EtxFmtDocPageRangeText(const EtxFmtDoc* doc, int32_t sheet, char* out, int32_t size);

}  // namespace etx

namespace etx {
// Takes the source on every path; the sheet's element, or 0.
EEL_OBJECT* EtxFmtDocCreateEGF(void* loadHeader, int32_t sheet, EtxSource* source, OBJ_Object* view);
// Frees such an element with this copy of the library's routines: a program that links the
// library's objects beside the bound plug-in frees what it made itself.
void EtxFmtDocFreeElement(EEL_OBJECT* element);
}  // namespace etx
