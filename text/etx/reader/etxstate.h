// The reader state: a stack of property levels that follows the RTF groups, each holding
// every formatting property as a 16-bit value, the object slots and the records that the
// object creators copy (character formats, indents and tabs, cell definitions).
#pragma once

#include "etxobj.h"

#include "vx/fnt.h"
#include "vx/style.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kPropertyCount = 695;
inline constexpr uint16_t kPropUnset = 31681;
inline constexpr uint16_t kPropNotGiven = 31682;
inline constexpr int32_t kSlotCount = 40;
inline constexpr int32_t kMaxTabStops = 40;
inline constexpr int32_t kMaxCellDefs = 256;
// Deeper nesting is refused so that a hostile file cannot exhaust memory one group at a time.
inline constexpr int32_t kMaxLevels = 1024;

struct EtxBorder {
    uint32_t flags;  // bit 0 absent, bit 1 double
    int32_t width, space, styleClass;
    uint32_t colour;
};

struct EtxCharFormat {
    uint32_t sizeFlags;
    uint32_t styleFlags;
    int32_t underline;
    int32_t fontNumber;
    int32_t sizeTwips;
    int32_t spacingTwips;
    float scaleX;
    int32_t shading;  // kPropUnset when 0
    uint32_t patternColour;
    uint32_t backgroundColour;  // kPropUnset when none
    int32_t backgroundPattern;
    int32_t lowering, raising;
    int32_t charset;
    int32_t pitchFamily;
    int32_t colourIndex, backIndex;
    uint32_t colour;  // colour of colourIndex in stored form
    uint32_t fillColour;
    int32_t fillStyle;
    int32_t trueType;
    int32_t kerning;  // pair kerning from this size up, in half-points; 0 for none
    // Filled from the font table and the settings by the font descriptions.
    char faceName[32];
    int32_t fontKind;   // the font-kind words, 0 for none
    int32_t highlight;  // "Word Show Highlight" in force: the background colour is a highlight
    EtxBorder border;   // the character border; flag bit 0 when there is none
    const int32_t* tracked;  // the state's tracked-change record for marked text, else NULL
};

struct EtxTabStop {
    int32_t position;
    uint16_t kind, leader;
};

struct EtxIndentsTabs {
    uint32_t flags;  // bit 0 absolute tabs, bit 1 no tab indent
    int32_t defTab, first, left, right;
    int32_t tabCount;
    EtxTabStop tabs[kMaxTabStops];
};


struct EtxCellDef {
    uint32_t words[32];
};

struct EtxPropertySet {
    uint32_t givenProps[(kPropertyCount + 31) / 32];
    uint64_t givenSlots;
    uint16_t values[kPropertyCount];
    EtxObject* slots[kSlotCount];
    EtxCharFormat charFormat;
    EtxCharFormat assocFormat;
    bool charStale, assocStale;  // the values changed since each format was built
    EtxIndentsTabs indents;
    int32_t cellCount;
    EtxCellDef* cells;  // room for cellCapacity
    int32_t cellCapacity;
    uint32_t flags;  // bit 0 header/footer, bit 1 tab list inherited, bit 2 recording, bit 3 in a spreadsheet
    EtxPropertySet* below;
};

struct EtxParaMemo;

struct EtxReaderState {
    EtxPropertySet* top;
    EtxPropertySet* freeLevels;
    int32_t depth;  // levels in the stack
    int64_t creationTime;
    int16_t refCount;
    int16_t annotationCounter;
    int32_t styleSheetDepth;
    uint32_t sourceFormat;
    int32_t inField;
    // Display switch, then (mark, colour) for inserted, deleted, reformatted text and
    // changed lines; NULL for formats that carry no tracked changes.
    int32_t* trackedChanges;
    int32_t showHiddenText;
    int32_t showHighlight;
    ::RemapTbl* remap;  // made on first use
    ::STYLE_List* styles;  // unique records: cell definitions and property snapshots
    void* loadHeader;      // a copy of the caller's (the document's FLR_FileSpec), NULL when none
    int32_t footnoteMarks;  // \chftn words read so far: a note that holds one numbers itself
    const EtxObject* body;  // the source's own text (its root), only compared; NULL when none
    // The paragraph formats made last (held): a table's cells that take turns between a few
    // formats share them instead of copying one for each cell.
    EtxObject* paraFormats[4];
    int32_t nextParaFormat;
    // The cell definitions of the last row made (held), which the next equal row shares.
    EtxCellDef* rowCells;
    // The font descriptions slots 6 and 7 made last, each with its table (both held) and the
    // table's revision then: the next equal format takes the same one without a search (a
    // sheet's cells each reset their format and set it again).
    struct {
        EtxObject* desc;
        EtxObject* table;
        uint32_t revision;
    } lastDescs[2];
    // The paragraph format the properties gave last, with the values it was made from (a
    // plain block, made on first use): a sheet's cells mostly give the same one again.
    EtxParaMemo* paraMemo;
    // The paragraphs spreadsheet cells ended in lately (held), which equal cells share.
    EtxObject* cellParagraphs[8];
    int32_t nextCellParagraph;
    // The page setup the last note was given (held), with the level it was made from (a
    // plain block, made on first use): notes made from an equal level share it.
    struct EtxNoteSetupMemo* noteSetup;
};

EtxReaderState* EtxReaderStateCreate(const void* loadHeader, uint32_t sourceFormat);
void EtxReaderStateAddRef(EtxReaderState* state);
void EtxReaderStateRelease(EtxReaderState* state);
int32_t EtxPushLevel(EtxReaderState* state);
int32_t EtxPopLevel(EtxReaderState* state);
// Inline: a table cell's paragraph and format read some hundred of them.
inline uint16_t EtxGetProperty(const EtxReaderState* state, int32_t id) {
    return state && id >= 0 && id < kPropertyCount ? state->top->values[id] : kPropUnset;
}
int32_t EtxSetProperty(EtxReaderState* state, int32_t id, uint16_t value);
EtxObject* EtxGetSlot(EtxReaderState* state, int32_t slot);
void EtxSetSlot(EtxReaderState* state, int32_t slot, EtxObject* object);
void EtxBeginStyleDefinition(EtxReaderState* state, int32_t on);
int32_t EtxNextAnnotationNumber(EtxReaderState* state);
void EtxCopyCharFormat(const EtxReaderState* state, EtxCharFormat* out, int32_t associated);
void EtxEnterHeaderFooter(EtxReaderState* state);
void EtxMarkHeaderFooter(EtxReaderState* state);
int32_t EtxInHeaderFooter(const EtxReaderState* state);
void EtxSetInField(EtxReaderState* state, int32_t flag);
int32_t EtxInField(const EtxReaderState* state);

// A record of one level in which only what the top level was given is kept (the other
// properties hold kPropNotGiven); NULL when memory fails. Freed with EtxSnapshotRelease.
EtxPropertySet* EtxSnapshot(EtxReaderState* state);
void EtxSnapshotRelease(EtxPropertySet* snapshot);
// Writes every given value whose class bits miss skipClasses, and puts the slots back.
int32_t EtxApplySnapshot(EtxReaderState* state, const EtxPropertySet* snapshot, uint32_t skipClasses);

// The cell definitions of the top level kept once each in the style store: their 16-bit ids
// (unchanged records keep their earlier ids); the count, or -1 when memory fails.
int32_t EtxCollectStyleRecords(EtxReaderState* state, uint16_t* ids);
// The top level's cell definitions from ids of the store; -1 (nothing changed) for an id the
// store does not hold as a cell definition or more than 256 ids.
int32_t EtxFetchStyleRecords(EtxReaderState* state, const uint16_t* ids, int32_t count);

// The resets of \plain, \pard, \pict, \sectd, \trowd, the cell words and \quoreltabd.
void EtxResetCharacter(EtxReaderState* state);
void EtxResetParagraph(EtxReaderState* state);
void EtxResetPictureBorders(EtxReaderState* state);
void EtxResetSection(EtxReaderState* state);
void EtxResetRow(EtxReaderState* state);
void EtxResetCell(EtxReaderState* state);
void EtxResetTabs(EtxReaderState* state);

// Class bits of a property (0 outside 0..694).
uint32_t EtxPropertyClass(int32_t id);
// The seven properties of a border owner word (main style, width, colour, spacing, shadow,
// pattern, multiple); NULL when the word owns no border.
const uint16_t* EtxBorderOwnerProperties(int32_t ownerWord);
// The character-set rule.
int32_t EtxCharsetRule(uint16_t value);

}  // namespace etx
