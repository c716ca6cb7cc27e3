// Text runs (text object kind 49): a piece of 8-bit text in one font description, measured,
// split at line ends, joined again and turned into a text element.
//
// Ownership: a run holds one reference of its font description (the one it was given is
// cloned) and owns its text and its cached element.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include "vx/eel.h"
#include "vx/fnt.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kRunInlineChars = 15;
// A sheet holds a run a cell: a run with its header takes 84 bytes, the 4 below a block
// boundary of the memory manager (88 with its tag, not 96). The flags and the character set
// are kept in the header's small16 and small8; the body is packed to 4 bytes, and its
// pointers, first in it, still fall on 8-byte boundaries behind the 32-byte header. What few
// runs keep lies elsewhere: the 16-bit form in the room of the inline text, the standard
// object (asked for a page's or a special character's display) in a table beside.
#pragma pack(push, 4)
struct TextRun {
    EtxObject* font;
    // Most runs (a cell's value, a word) fit beside the run: only longer texts take a block.
    // A run with a 16-bit form always keeps its text in a block, the form beside it.
    union {
        char inlineText[kRunInlineChars + 1];  // NUL-terminated, without bit 0
        struct {
            char* text;
            uint16_t* wide;
        } block;  // with bit 0
    };
    EtxBox extent;
    int32_t length;

    // Bit 0 text in a block, 1 extent valid, 2 right to left, 3 display order, 4 split at a
    // break, 5 16-bit form, 6 list text, 7 light text, 8 a kept standard object.
    uint16_t& Flags() { return Head()->small16; }
    uint16_t Flags() const { return Head()->small16; }
    uint8_t& Charset() { return Head()->small8; }
    uint8_t Charset() const { return Head()->small8; }

private:
    EtxObject* Head() { return reinterpret_cast<EtxObject*>(this) - 1; }
    const EtxObject* Head() const { return reinterpret_cast<const EtxObject*>(this) - 1; }
};
#pragma pack(pop)
static_assert(sizeof(TextRun) == 52);

inline TextRun* TextRunOf(EtxObject* o) { return o && o->kind == kTextRun ? static_cast<TextRun*>(Body(o)) : nullptr; }
void FillTextRunRoutines(KindRoutines* table);

EtxObject* EtxTextRunCreate(const char* text, int32_t length, EtxObject* font, int32_t listText);
// Runs of 16-bit text need the complex-script module: NULL without it.
EtxObject* EtxTextRunCreateWide(const uint16_t* text, int32_t count, EtxObject* font);
// How many units from the start of a 16-bit text one run in the font writes without losing a
// letter (the whole text when one code page holds it).
int32_t EtxTextRunWideLead(const uint16_t* text, int32_t count, EtxObject* font);
const char* EtxTextRunText(EtxObject* run, int32_t* length, int32_t* charset);
// The 16-bit form, NULL when the run keeps none.
const uint16_t* EtxTextRunWideText(EtxObject* run, int32_t* count, int32_t* charset);
// Characters, a double-byte character counted once in the Far-East sets.
int32_t EtxTextRunCharCount(EtxObject* run);
int32_t EtxTextRunHasFarEast(EtxObject* run);
void EtxTextRunDropWide(EtxObject* run);
// Replaces the font reference without releasing the old one.
void EtxTextRunSetFont(EtxObject* run, EtxObject* font);
void EtxTextRunSetListText(EtxObject* run, int32_t on);
int32_t EtxTextRunIsListText(EtxObject* run);
// A run placed on dark shading: drawn in automatic (black) colour, it shows white.
void EtxTextRunSetLightText(EtxObject* run, int32_t on);
int32_t EtxTextRunIsWide(EtxObject* run);
// Tracked-change marks of the run's text with their display on.
int32_t EtxTextRunIsDeletedMarked(EtxObject* run);
int32_t EtxTextRunIsDeletedMark5(EtxObject* run);
int32_t EtxTextRunIsDeletedMark0(EtxObject* run);
int32_t EtxTextRunIsRevised(EtxObject* run);
int32_t EtxTextRunHasAuthor(EtxObject* run);
int32_t EtxTextRunWiderThan(EtxObject* run, int32_t width);
void EtxTextRunReleaseElement(EtxObject* run);
// -1 and nothing changed when start and count leave the run's text.
int32_t EtxTextRunReplace(EtxObject* run, int32_t start, int32_t count, const char* text, int32_t length);
const EtxBox* EtxTextRunExtent(EtxObject* run);
// Twips from the top of the run's box down to the baseline it draws on: the box's ascent,
// moved for superscript, subscript, lowered and raised text.
int32_t EtxTextRunBaseline(EtxObject* run);
// The extent of count bytes from start (cut to the text) and their vertical offset from the
// baseline: superscript -0.65 times the height above it, subscript 0, else the lowering, else
// minus the raising. The whole text gives the cached extent. -1 when it cannot be measured.
int32_t EtxTextRunPartialExtent(EtxObject* run, int32_t start, int32_t count, EtxBox* extent, int32_t* offset);
int32_t EtxTextRunSplitToFit(EtxObject* run, double width);
int32_t EtxTextRunSplitAtBreak(EtxObject* run);
int32_t EtxTextRunJoinNext(EtxObject* run);
// What the split of line layout reads of the line layout state: its mode bits (under mask 6,
// 2 is the first-word mode), its flag bit 1 (trailing spaces are kept) and the document's
// wraptrsp.
struct EtxLineSplitState {
    uint32_t mode;
    uint32_t flags;
    int32_t wrapTrailingSpaces;
};
// Splits a run for a line `width` twips wide: 0 (whole, or cut with the rest as a new run
// after it) or -1 (it must be split and nothing fits). `mark` is the paragraph or cell object
// the run's line ends at, whose trailing spaces are trimmed back to this run.
int32_t EtxTextRunSplitForLine(EtxObject* run, EtxObject* mark, double width, const EtxLineSplitState* state,
                               int32_t listFlag);
int32_t EtxTextRunIsBlank(EtxObject* run);
int32_t EtxTextRunHasInnerSpace(EtxObject* run);
int32_t EtxTextRunDirection(EtxObject* run);
int32_t EtxTextRunIsUnderscoreRun(const char* text, int32_t length);
// Removes the trailing spaces of the 8-bit runs before a paragraph (48) or cell (47) object,
// walking back until a run keeps other text, a 16-bit run, the start of the container or the
// stop object. -1 when the object is neither.
int32_t EtxTrimTrailingSpaces(EtxObject* stop, EtxObject* paragraphOrCell);

// The box of a character border around a stretch w by h twips: lines of the border's width
// in a group; -1 for no border, 0 without an out group. `largest` is raised to the box's
// extent (the width, three widths when double).
int32_t EtxMakeBorderBox(int32_t h, int32_t w, const EtxCharFormat* format, const MPL_Map* map, EEL_OBJECT** group,
                         int32_t* largest, int32_t resolution);

// Extra width spread over a text: over its spaces as word spacing, else over the characters
// before its last non-space one as character spacing; a single character or only spaces get
// nothing.
void EtxSpreadStretch(FontSpec* spec, const char* text, int32_t length, double extra);
// The font specification a run is drawn with at a placement: the first stretch spread, the
// second spread when insertSpaces, else widening the face; the rotation; the height by the
// size factor over the aspect.
int32_t EtxTextRunRenderSpec(EtxObject* run, const EtxPlacement* placement, double aspect, int32_t insertSpaces,
                             FontSpec* spec);

// A printer's own faces for the symbol fonts: on printer output (display mode bit 0x2000) of
// a platform of 5 or above, "Symbol" becomes "Symbol - PS" and "Monotype Sorts" and
// "Wingdings" become "ZapfDingbats - PS"; 1 when the face was changed.
int32_t EtxTextRunPrinterFace(FontSpec* spec, int32_t displayMode, int32_t platform);

// The run's font specification; -1 for anything but a run with a font description.
int32_t EtxTextRunFontSpec(EtxObject* run, FontSpec* spec);

}  // namespace etx
