// Laying out paragraphs and lines: the layout state that page, column, paragraph and line
// layout share, the layout context's anchored-object, float and footnote services, the
// line layout (segments between tabs, breaking, alignment, justification) and the paragraph
// layout (spacing, line heights, obstacles, widow and keep rules, borders).
//
// Ownership: a context owns its lists; anchored records may own their object (owned flag).
// A line or paragraph group handed out belongs to the caller.
#pragma once

#include "etxobj.h"
#include "etxopgh.h"
#include "etxotab.h"
#include "etxstate.h"

#include "vx/eel.h"

#include <cstdint>
#include <vector>

namespace etx {

inline constexpr int32_t kIndentStackMax = 40;
inline constexpr int32_t kSentinel = int32_t(0x80000000u);

struct EtxLayoutContext;
struct EtxSectionWalker;

struct EtxLayoutState {
    uint32_t flags;   // bit 0 line ended, 1 page break, 2 stop; 0-2 new page; 3 cut; 5 nothing placed;
                      // 6 first paragraph of a cell; 7 range ended at a section; 8 right to left;
                      // 9 justify; 10 word at line start; 11 separator met; 12 paragraph flag;
                      // 13 top border joined
    uint32_t flags2;  // bit 1 and 2: decimal tab; bit 4 the frame draws this paragraph's borders
    uint16_t pageIndex, sectionStartPage, printedPage, pageNumberFormat, pageNumberBasis, spare0;
    int32_t leftMargin, topMargin, bottomMargin;
    int32_t currentX;
    int32_t blockPos, sectionTop, paraTop;
    int32_t penX;
    int16_t resolution, spare1;
    int32_t separatorPos;
    EtxObject* frame;
    float scale;
    uint32_t docFlags;  // bit 0 facing pages, bit 1 the section began on an even page
    uint16_t pass, spare2;
    // What paragraph and line layout keep.
    int32_t darkShading;
    int16_t indentCount, spare3;
    int32_t indentLeft[kIndentStackMax], indentRight[kIndentStackMax];
    int32_t currentY, lineTop;
    int32_t lineExtra[5];
    int32_t rowTopReserve, cjkHalf;
    EtxBorder prevBorders[5];
    int32_t hasPrevBorders, prevLeft, prevRight;
    EEL_OBJECT* prevBottom[2];
    EtxObject* lastObject;
    EEL_OBJECT* modeBorderGroup;
    int32_t modeBorderY;
    float verticalFactor;
    int32_t cellDx, cellDy;
    int32_t paraTop2;
    int32_t rightEdge, cellEdge;
    EtxObject* lineShape;
    EtxLayoutContext* context;
    char pageLabel[32];  // the section's title, for page labels
    const int32_t* rowTracked;  // tracked-change record of a changed line in a table row
    // The table cell whose content is being laid out: its page x edges.
    int32_t inCell, cellLeft, cellRight;
};
void EtxLayoutStateInit(EtxLayoutState* state, int16_t resolution, EtxLayoutContext* context);

struct EtxFloatRect {
    int32_t left, right, top, bottom;
    uint32_t flags;  // bit 0 unchanged, bit 1 placed; bits 8-11 a shape's wrap type
    EtxObject* object;
    EtxObject* anchor;
    int32_t owners;
    EtxFloatRect* next;
    // A frame's float: the record its copies share (0 for other floats and merged bands).
    struct EtxFrameShare* share;
};
// Frees a float of the list; the frames sharing it no longer point at it.
void EtxCtxFreeFloat(EtxFloatRect* f);
// 1 when `f` is the float of `object` or of a copy of the frame.
int32_t EtxCtxFloatIsOf(const EtxFloatRect* f, const EtxObject* object);

struct EtxAnchorNode {
    EtxObject* object;
    EtxObject* owner;
    int32_t x, y;  // element units
    int32_t owned;
    EtxAnchorNode* next;
};

struct EtxFootnoteEntry {
    EtxObject* footnote;
    int32_t position;
    EtxFootnoteEntry* next;
};

struct EtxPendingPoint {
    int32_t* point;
    int32_t adjustX, adjustY;
    EtxPendingPoint* next;
};

// One placed piece of a line: characters [start, start + count) of a text run, or a whole
// object (count 0), at x twips from the line's origin and `width` wide.
struct EtxLinePiece {
    EtxObject* object;
    int32_t start, count;
    int32_t x, width;
    float stretch;
    uint8_t lightText, hyphen;
};

// Frames. The page a frame is placed on, in twips; the state gives the left, top and bottom
// margins in use, the column's x, the pen, the block and paragraph tops and the page index.
struct EtxFramePage {
    int32_t pageWidth, pageHeight;
    int32_t rightMargin, gutter;
    int32_t columns, columnWidth, columnGap;
    // bit 0 facing pages, bit 1 the section breaks to an even page, bit 2 right to left, bit 3
    // the page grows across to take its content
    uint32_t flags;
};
struct EtxLayoutContext {
    int32_t refCount;
    uint32_t flags;
    EtxLayoutState state;
    EtxObject* firstObject;
    EtxObject* document;
    int16_t resolution;
    EtxAnchorNode* anchorsNew;
    EtxAnchorNode* anchorsLine;
    EtxAnchorNode* anchorsSorted;
    EtxFloatRect* floats;
    EtxFloatRect* merged;
    uint32_t mode;
    EtxObject* modeObject;
    EtxFootnoteEntry* footnotes;
    EtxObject* continuedNote;  // list of the notes' text left for the next page (one reference); 0 none
    // Where that list goes on: its top-level object (0: its first) and the characters of that
    // object already shown. A long note keeps one list over its pages instead of a copy each.
    EtxObject* continuedFrom;
    int32_t continuedOffset;
    // Endnotes count apart from footnotes; 0 until the first endnote takes its start number.
    uint16_t footnoteNumber, endnoteNumber;
    EtxPendingPoint* pending;
    uint16_t prevFloatCount, floatCount;
    // The page that frames and shapes met in lines are placed on; 0 without a page walk.
    const EtxFramePage* page;
    EtxFramePage pageGeometry;  // what `page` points at during a page walk
    // The page walk (a context made for paragraphs alone leaves these 0).
    EtxSectionWalker* walker;    // 0 before the first section, kNoWalker when exhausted
    EtxObject* layoutDocument;   // the document object (kind 44) whose settings the walk uses
    EtxObject* heldDocument;     // the reference the context holds, or 0
    void* fmtDoc;
    uint16_t sheet;
    // The footnote area of the page's last pass (one reference) and its rectangle, in place
    // again at the start of the next pass so that the body ends above the notes.
    EtxObject* footnoteArea;
    int32_t footnoteRect[4];
    // The pass will be undone (a fitting pass): what it leaves for the next page is not kept.
    bool passUndone;
    // The pieces of the line laid out last, for callers that read text positions back.
    std::vector<EtxLinePiece> pieces;
};

// A context without a page walk (the page layout sets one up per document).
EtxLayoutContext* EtxLayoutContextCreate(EtxObject* firstObject, int16_t resolution);
void EtxLayoutContextRelease(EtxLayoutContext* context);
// Frees the page walk's walker and document reference (the page layout's part of a release).
void EtxPageReleaseWalk(EtxLayoutContext* context);

// Anchored objects.
int32_t EtxCtxPushAnchor(EtxLayoutContext* c, EtxObject* object, EtxObject* owner, int32_t x, int32_t y, int32_t owned);
void EtxCtxAnchorsToLine(EtxLayoutContext* c);
void EtxCtxFreeAnchors(EtxAnchorNode** list);
void EtxCtxSortAnchors(EtxLayoutContext* c);
int32_t EtxCtxRemoveAnchor(EtxLayoutContext* c, EtxObject* object, int32_t fromSorted);
void EtxCtxShiftAnchors(EtxLayoutContext* c, EtxObject* object, int32_t dx, int32_t dy);
void EtxCtxDropShapesFromSorted(EtxLayoutContext* c);
// Floats: a rectangle equal to one already listed is not added again (answer 1).
int32_t EtxCtxAddFloat(EtxLayoutContext* c, const EtxFloatRect* rect);
int32_t EtxCtxRemoveFloat(EtxLayoutContext* c, EtxObject* object);
int32_t EtxCtxRemoveFloatRecord(EtxLayoutContext* c, EtxFloatRect* record);
int32_t EtxCtxHasFloat(const EtxLayoutContext* c, EtxObject* object);
void EtxCtxRebuildMerged(EtxLayoutContext* c);
// Wrap kinds of a float's object for the band extensions: shapes by wrap type, frames.
int32_t EtxCtxBandExtension(const EtxFloatRect* f, int32_t bandHeight);
// 1 when placed floats block the band right of its origin; minEdge/maxEdge relative to the
// band's origin (x, or y with `vertical`).
int32_t EtxCtxBlockedSpan(const EtxLayoutContext* c, const EtxRect* band, int32_t* minEdge, int32_t* maxEdge,
                          int32_t vertical, EtxObject** single, int32_t* overlapOther, const EtxObject* anchor,
                          int32_t merged);
int32_t EtxCtxQueueFootnote(EtxLayoutContext* c, EtxObject* footnote, int32_t position);
// Queued footnotes: how many; dropping those queued after the first `count` (a line or a
// paragraph taken back takes its marks with it); the queued position of those after the
// first `count` (a line's bottom, once the line is placed).
int32_t EtxCtxFootnoteCount(const EtxLayoutContext* c);
void EtxCtxTruncateFootnotes(EtxLayoutContext* c, int32_t count);
void EtxCtxSetFootnotePositions(EtxLayoutContext* c, int32_t count, int32_t position);
// The kept footnote area goes (its float with it), and the continued note.
void EtxCtxDropFootnoteArea(EtxLayoutContext* c);
void EtxCtxSetContinuedNote(EtxLayoutContext* c, EtxObject* list);  // takes the reference given
// The point in the continued list where the next page's notes start (a new list starts at its first).
void EtxCtxSetContinuedFrom(EtxLayoutContext* c, EtxObject* from, int32_t offset);
int32_t EtxCtxAddPendingPoint(EtxLayoutContext* c, int32_t* point, int32_t adjustX, int32_t adjustY);
void EtxCtxFixPendingPoints(EtxLayoutContext* c, int32_t dx, int32_t dy);
void EtxCtxSetMode(EtxLayoutContext* c, uint32_t mode, EtxObject* object);
uint32_t EtxCtxMode(const EtxLayoutContext* c);

// Line layout. The line context of 9 words the paragraph layout hands.
struct EtxLineContext {
    EtxObject* paragraph;
    EtxObject* formatObject;
    const EtxParaFormat* format;
    const EtxIndentsTabs* indents;
    int32_t leftIndent, rightIndent;
    int32_t leftOffset, rightOffset;
    int32_t width;
};
int32_t EtxSystemIsBidi();
// A shape met in a line, at the state's pen and line top: anchored in the context (with
// `flag`, the line is output) and measured against the page's bottom margin. 0 when it fits
// or there is no page; 1 when it does not, and then, with `flag`, its anchor is taken back and
// the state says stop.
int32_t EtxShapePosition(EtxObject* shape, intptr_t callerWord, EtxLayoutState* state, int32_t flag);
// Pictures answer whether they are changed text of displayed tracked changes, with their bar
// position (8 left, 9 right, 10 outside) and colour; no query: no picture has a bar.
using EtxPictureChangeQuery = int32_t (*)(EtxObject* picture, int32_t* position, int32_t* colour);
void EtxLineSetPictureChangeQuery(EtxPictureChangeQuery query);
// Change bars of revised or deleted text: x of the bar (twips) by the record's changed-lines
// position (8 left, 9 right, 10 outside) in layout mode `mode`; the bar of `height` twips added
// to the line group, or, in a table, the record handed to the row through the state.
int32_t EtxChangeBarX(const int32_t* tracked, const EtxLineContext* line, const EtxLayoutState* state, uint32_t mode);
void EtxAddChangeBar(EEL_OBJECT* lineGroup, const int32_t* tracked, const EtxLineContext* line, EtxLayoutState* state,
                     uint32_t mode, int32_t height);
// flags bit 1 unlimited width, bit 3 scale an overlong line, bit 4 with bit 1: aligned against
// the context's width all the same, to either side of it.
int32_t EtxLineLayout(EtxLinePos* pos, EtxObject* end, intptr_t callerWord, const EtxLineContext* line,
                      uint32_t flags, EtxBox* extent, EtxLayoutState* state, EEL_OBJECT** group,
                      int32_t* obstacleShift, int32_t* emptyLine);
int32_t EtxLineLayoutRtl(EtxLinePos* pos, EtxObject* end, intptr_t callerWord, const EtxLineContext* line,
                         uint32_t flags, EtxBox* extent, EtxLayoutState* state, EEL_OBJECT** group,
                         int32_t* emptyLine);
void EtxLineAppend(int32_t resolution, EEL_OBJECT* lineGroup, EtxBox* lineExtent, EEL_OBJECT* elements,
                   const EtxBox* objectExtent);
// The narrowed limit of a line whose band meets a float.
int32_t EtxLineShrinkForObstacle(const EtxLayoutState* state, int32_t limit, int32_t top, int32_t height);
int32_t EtxPlaceAnchoredObjects(EtxAnchorNode** list, int32_t dx, int32_t dy, const EtxLayoutState* state,
                                int32_t resolution, EEL_OBJECT* group, EtxBox* extent);

// Places a laid-out frame: its content position and its float in the context's float list
// (a new one, or the one it has, updated; bit 0 set when it did not move). 0, or -1.
int32_t EtxFramePlace(EtxObject* frame, EtxLayoutState* state, const EtxFramePage* page);
// A frame's content laid out on its own (mode 1, the frame as the mode object), as wide as the
// frame or, without a width, the page's text; its height and width grow to the content, its
// elements (with `output`) replace the earlier ones. The state comes back as it was. 0, or -1.
int32_t EtxFrameLayout(EtxObject* frame, EtxLayoutState* state, int32_t output);
// Puts the frame in front of `first` and moves its paragraphs, from `first` to its last one,
// into its own content; the frame, or NULL when it has no paragraphs to take.
EtxObject* EtxFrameGather(EtxObject* first, EtxObject* frame);
// A frame met in a line, placed on the context's page; a paragraph-relative frame that runs
// past the bottom margin is refused: its float leaves the page, the state says stop, -1.
int32_t EtxFramePosition(EtxObject* frame, EtxLayoutState* state);
// A paragraph-placed frame holding a table, between a frame and a paragraph-placed shape,
// whose float lies just below another float: the block position moves down to its float.
void EtxFrameJoinFloatAbove(EtxObject* frame, EtxLayoutState* state);

// Paragraph layout. flags bit 0 keeps a paragraph that asks to be kept with the next one
// where it stands; bit 1 with a negative (unlimited) width aligns the lines against that width
// all the same, to either side of it (a spreadsheet cell's text runs out of its cell).
int32_t EtxParaLayout(EtxParaRange* range, int32_t width, int32_t height, uint32_t flags, EtxBox* extent,
                      EtxLayoutState* state, EEL_OBJECT** group);
int32_t EtxParaNominalLineHeight(EtxObject* paragraph);
int32_t EtxParaShadeIsDark(uint32_t background, uint32_t pattern, int32_t percent);
void EtxParaRangeRewind(EtxParaRange* range);
int32_t EtxParaDropTrailingBreak(EtxParaRange* range, EtxObject* object, EtxBox* line, int32_t height);
int32_t EtxParaReleaseAnchors(EtxLayoutContext* c, EtxObject* first, EtxParaRange* range, EEL_OBJECT** group,
                              EEL_OBJECT** lineGroup);

// Paragraph borders and shading. One drawn line, in twips from the paragraph's top-left.
struct EtxFrameLine {
    int32_t side;  // 0 top, 1 left, 2 bottom, 3 right; +4 the second line of a double side
    int32_t x, y, length, width;
    int32_t horizontal;
};
struct EtxFrameGeometry {
    int32_t W, H, inset, off, gap;
    int32_t shadeX, shadeY, shadeW, shadeH, hasShading;
    int32_t count;
    EtxFrameLine lines[8];
};
// The sides and positions a frame would draw; -1 when there is nothing to draw.
int32_t EtxParaFrameGeometry(EtxParaRange* range, int32_t L, int32_t R, int32_t Hp, int32_t Wd,
                             const EtxParaFormat* format, int32_t joined, int32_t sb, int32_t sa, int32_t withShading,
                             uint32_t mode, EtxFrameGeometry* out);
int32_t EtxParaDrawFrame(EtxParaRange* range, intptr_t callerWord, int32_t L, int32_t R, int32_t Hp, int32_t Wd,
                         const EtxParaFormat* format, const MPL_Map* map, void* descriptor, int32_t resolution,
                         EEL_OBJECT** group, EtxLayoutState* state, int32_t joined, int32_t sb, int32_t sa,
                         int32_t hidePrevious, int32_t withShading);
// How many frame lines this thread's layouts have hidden so far (a bottom line hidden by the
// joined paragraph after it): a column in whose layout none was hidden holds none.
uint64_t EtxHiddenFrameLines();

// Twips to element units at a resolution.
// Saturates at the 32-bit limits, which hostile sizes reach.
inline int32_t EtxToElement(int32_t twips, int32_t resolution) {
    const double v = double(twips) * resolution * 4096.0 / 1440.0;
    return v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? int32_t(-2147483647 - 1) : int32_t(v);
}

}  // namespace etx
