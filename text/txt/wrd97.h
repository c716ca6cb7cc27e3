// The Word 97 reader's records: the FIB, the piece table, the property bin tables, the
// section table, the token buffer, the reader with its state stack, and the story reader.
//
// Ownership: the reader owns every table, the token buffer and the contexts of its states;
// it holds its own reference on the "WordDocument" stream and closes the streams it opened.
// Tokens point into the story's text buffer or the reader's tables until they are appended.
#pragma once

#include "vx/etx_token.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstdint>

namespace txt {
struct EscherDocument;
struct EscherShape;
struct ShapeTokenWriter;
}  // namespace txt

namespace txt::w97 {

inline constexpr int32_t kTokens = 1200;
inline constexpr int32_t kStates = 50;
inline constexpr int32_t kModifierArea = 1202;
inline constexpr int32_t kFontStack = 63;
inline constexpr int32_t kColours = 31;
inline constexpr int16_t kNoParameter = 31681;
inline constexpr int32_t kPage = 512;

struct Fib {
    uint16_t ident, version, product, language, nextPage;
    uint16_t flags;  // bit 2 complex, bit 8 encrypted, bit 9 "1Table", bit 14 Far East
    uint16_t backVersion;
    uint32_t key;
    uint8_t environment, flags2;
    uint16_t charset, tableCharset;
    uint32_t fcMin, fcMac;
    uint16_t shorts[14];
    uint32_t longs[22];
    uint32_t pairs[93][2];
    uint32_t shortsAt, longsAt, pairsAt;  // FIB offsets of the first value of each array
    int32_t shortCount, longCount, pairCount;  // values kept of each
    // The (offset, length) pair whose offset word is at this FIB offset; {0, 0} when absent.
    bool Pair(uint32_t fibOffset, uint32_t* offset, uint32_t* length) const;
    // The u32 at this FIB offset among the counted longs; 0 when absent.
    uint32_t Long(uint32_t fibOffset) const;
    // The u16 at this FIB offset among the counted shorts; 0 when absent.
    uint16_t Short(uint32_t fibOffset) const;
    bool Complex() const { return flags & 4; }
};

// A property group as the reader holds it.
struct Grpprl {
    int32_t length;  // below 2: empty
    uint16_t style;
    uint8_t bytes[kModifierArea];
    int32_t inTable, rowEnd;
};

struct Piece {
    uint32_t flags;  // bit 0 no paragraph end, bit 1 16-bit text
    uint32_t fc;     // of the first character, in bytes
    uint16_t prm;
    int32_t lastGroupPiece;  // the last earlier piece whose word names a group, -1 none
};

struct PieceTable {
    OBJ_Object* table;
    OBJ_Object* document;
    int32_t groupCount, groupRoom;
    uint32_t* groups;  // table-stream offsets of each group's length word
    int32_t count;
    uint32_t* cps;     // count + 1
    Piece* pieces;
};

// A story's text read ahead from its second read on (got bytes of the document from at, no
// further than the story's own text in its piece): each paragraph is then not a seek and a
// read of its own, and a note read once costs no more than before.
struct TextWindow {
    uint8_t* bytes;
    uint32_t at;
    int32_t got;
    int32_t reads;
};

struct BinTable {
    OBJ_Object* document;
    OBJ_Object* table;
    PieceTable* pieces;
    int32_t count;
    uint32_t* pages;  // offsets in "WordDocument"
    uint32_t* fcs;    // count + 1
    uint32_t* cps;    // count + 1
    int32_t cached;
    uint8_t* page;      // the cached page, one of the two rooms below
    uint32_t* pageCps;  // its boundaries as positions
    // The page read before it, kept: a note or a header read in place takes its runs from
    // other pages than the text around it.
    int32_t kept;
    uint8_t* keptPage;
    uint32_t* keptCps;
    uint8_t pageRoom[2][kPage];
    uint32_t cpRoom[2][kPage / 4];
};

struct SectionTable {
    OBJ_Object* document;
    int32_t count;
    uint32_t* cps;  // count + 1
    uint32_t* fcs;  // 0xFFFFFFFF: no group
};

struct TokenBuffer {
    void* source;
    int32_t count;
    int32_t stepCount;
    EtxToken* tokens;
    int16_t fonts[kFontStack];
    int32_t fontDepth;
    int16_t font;
    bool complexScript;
    int8_t shaping;         // whether the layout shapes 16-bit runs: -1 until asked
    int16_t classFonts[3];  // ASCII, East Asian, other
    uint8_t hint;           // the font hint modifier's byte
    int32_t fontCount;
    // Text made for the tokens of this batch: emptied when they are appended.
    char* arena;
    int32_t arenaUsed;
    struct PageUnits* pageUnits;  // made when a converted segment is first read back
};

inline constexpr int32_t kArena = 32768;

// One style slot; an empty slot has neither group.
struct ChainWords;

struct Style {
    uint16_t type;  // 1 paragraph, 2 character
    uint16_t base, groupCount, next;
    Grpprl* para;
    Grpprl* chars;
    // The character chain from this style as last written, kept from its second use on.
    uint8_t chainUses;
    ChainWords* chainWords;
    // The same for the paragraph chain from this style.
    uint8_t paraChainUses;
    ChainWords* paraChainWords;
    // What the list number walk found from this style, plus 2 (1: none); 0 until it is asked.
    int32_t listStyle;
};

// One font table entry; names are cut at 31 characters.
struct Font {
    uint8_t pitch, trueType, family, charset;
    uint16_t weight;
    uint16_t name[32], alternate[32];
    char narrow[6][40], narrowAlternate[6][40];  // 8-bit names: the font's, then its five variants'
};

struct FontTable {
    int32_t count;
    Font* fonts;
};

struct StyleSheet {
    int32_t count;  // a 16-bit index inside the reader: every slot is kept
    uint16_t baseLength;
    uint16_t defaultFont;
    Style* styles;
};

// A table cell as the row definition and the table modifiers leave it.
struct Cell {
    uint32_t flags;  // bit 0 vertical text, 1 bottom to top, 2 first merged, 3 merged, 4 first vertically merged, 5 vertically merged
    uint16_t valign;
    uint16_t shading;
    uint8_t borders[4][4];  // top, left, bottom, right
    int16_t right;
};

struct RowDesc {
    int32_t count;
    int16_t left;
    Cell* cells;
    // The table's top, left, bottom, right, inside horizontal and inside vertical borders,
    // pointing into the row-end paragraph's group that holds them.
    const uint8_t* defaults[6];
};

struct ListLevel {
    int32_t start;
    uint8_t format, justification;
    bool legal, noRestart, usePrevious, previousSpace, word6;
    uint8_t placeholders[9];
    uint8_t follow;
    int32_t space, indent;
    Grpprl* chars;  // null when the level has none
    Grpprl* para;
    uint16_t storedLength;  // as the file gives it (65535 marks the bullet form)
    int32_t textCount;      // the units held
    uint16_t* text;
};

struct List {
    uint32_t id, templateId;
    uint16_t styles[9];
    bool simple, restartAfterHeading;
    int32_t levelCount;  // 1 for a simple list, else 9
    ListLevel* levels;
    int32_t counters[9];
};

struct LevelOverride {
    bool done;
    int32_t start;
    uint8_t level;
    bool restart, reformat;
    ListLevel* replacement;  // with reformat
};

struct ListOverride {
    uint32_t listId;
    int32_t count;
    LevelOverride* levels;
};

struct ListTable {
    int32_t listCount;
    List* lists;
    int32_t overrideCount;
    ListOverride* overrides;
    bool written;  // the current paragraph's number is written
    bool pending;  // a level's paragraph group waits for the paragraph's end
    const Grpprl* pendingGroup;
};

// One field of a field table: the begin, separator and end positions with their two bytes.
struct Field {
    int32_t depth;  // 0 for a top-level field
    uint32_t cp[3];
    uint8_t bytes[3][2];  // the begin's second byte is the type; the end's holds the flags
    int32_t enclosing;    // -1 for a top-level field
    bool open;            // its begin was written and its end not yet
};

// The fields of one sub-document in table order; the search treats them as a ring.
inline constexpr int32_t kFieldNesting = 64;
struct FieldTable {
    int32_t count;
    int32_t current;
    Field* fields;
};

// The header sub-document: six separator stories, then six stories for every section.
struct HeaderTable {
    uint32_t sections;  // 32-bit: documents may hold more than 255 sections
    uint32_t separatorLength[6], separatorStart[6];
    uint32_t (*lengths)[6];
    uint32_t (*starts)[6];
    uint8_t* titlePage;
    uint8_t facingPages;
};

struct NoteTable {
    int32_t count;
    int32_t next;  // the next note to write
    uint32_t first, last;
    uint32_t* references;  // count + 1
    uint32_t* texts;       // count + 2, relative to first
};

// A shape anchor: the shape's place in the text and its flag word's parts.
struct Anchor {
    uint32_t spid;
    int32_t left, top, right, bottom;
    uint8_t header, baseX, baseY, wrap, wrapKind, simple, belowText, locked;
    uint32_t textBoxes;
};

struct AnchorTable {
    int32_t count;
    uint32_t* cps;  // count + 1
    Anchor* anchors;
};

struct TextBoxTable {
    int32_t count;
    uint32_t* starts;
    uint32_t* lengths;
};

struct Reader;
struct Story;
using StepFn = int32_t (*)(Reader* r);
using PopFn = void (*)(Reader* r);

struct State {
    StepFn step;
    PopFn pop;
    intptr_t context;
};

struct Reader {
    OBJ_Object* document;
    OBJ_Object* table;
    OBJ_Object* data;
    OBJ_Object* objectPool;
    Fib fib;
    PieceTable* pieces;
    BinTable* chars;
    BinTable* paras;
    SectionTable* sections;
    TokenBuffer* buffer;
    State states[kStates];
    int32_t depth;
    int32_t styleNesting;  // style groups applied inside a style group being applied
    uint32_t sectionCounter;
    uint16_t language;
    int32_t lastMainCp;
    int16_t savedPage[6];
    uint8_t colours[kColours][3];
    int32_t colourCount;
    StyleSheet* styles;
    FontTable* fonts;
    // What the modifiers set beside the tokens they write.
    bool inHeader, footerEmpty, frame, inTable, formData;
    uint8_t ole;
    uint32_t pictureLocation;
    RowDesc* row;
    ListTable* lists;
    Story* story;  // the story whose run is being written, null outside a run step
    // Fields: one table per sub-document (main, headers, footnotes, annotations, endnotes,
    // text boxes, header text boxes), the open fields' depth and the type of each.
    FieldTable* fieldTables[7];
    int32_t fieldDepth;
    uint8_t fieldTypes[kFieldNesting + 1];
    uint8_t fieldFlags;  // the end flags of the field last matched
    HeaderTable* headers;
    NoteTable* footnotes;
    NoteTable* endnotes;
    bool inTextBox;
    // Drawn objects: the drawing data, the anchor and text-box tables of main text and headers.
    EscherDocument* drawing;
    AnchorTable* anchors[2];
    TextBoxTable* textBoxes[2];
    int32_t drawnCp;
};

// One story's reading state, the context of its state.
struct Story {
    uint8_t* buffer;
    int32_t size;
    uint32_t cp, nextCp, limit, charCp;
    uint32_t pieceEnd;
    Grpprl piece;
    int8_t pieceSpecial;
    uint32_t charEnd;
    Grpprl chars;
    int8_t charSpecial;
    // Whether the run's group holds a character border (0x6865) or a symbol (0x6A09): every
    // piece of text of the run asks.
    bool charsBorder, charsSymbol;
    TextWindow text;
    uint32_t paraEnd;
    Grpprl para;
    bool paraListLevel;  // the paragraph's own group holds a list level (0x260A)
    // A table paragraph looks at the paragraph after it; that run is kept for its own turn.
    bool peeked;
    int32_t peekStatus;
    uint32_t peekCp, peekEnd;
    int32_t peekInTable;
    Grpprl peek;
    uint8_t inTable;     // 1 before the table's first row end, 2 after it
    uint8_t tableState;  // 3 in the table's last paragraph
    uint32_t sectionEnd;
    Grpprl section;
    bool sectionOutline;  // the section group holds outline numbering (0xD202)
    int32_t sectionIndex;
    bool main;
    bool listTried;  // the paragraph's number was looked for
    bool special;    // the run's special-character flag
    bool inField;         // between a field's begin and end characters
    bool vanishedField;   // a vanished field's begin was written
    int32_t vanishedOpen;  // vanished fields open
};

// Token buffer (wrd97buf).
TokenBuffer* BufCreate(void* source);
void BufFree(TokenBuffer* b);
void Flush(Reader* r);
// The next token of the buffer, empty; a full buffer is appended first. Inline: every word
// of every run comes through here.
inline EtxToken& NextToken(Reader* r) {
    TokenBuffer* b = r->buffer;
    if (b->count == kTokens) Flush(r);
    EtxToken& t = b->tokens[b->count++];
    t = EtxToken{};
    return t;
}
inline void Word(Reader* r, int32_t id) {
    EtxToken& t = NextToken(r);
    t.id = id;
    t.number = kNoParameter;
}
inline void Value(Reader* r, int32_t id, int32_t value) {
    EtxToken& t = NextToken(r);
    t.id = id;
    t.number = int16_t(value);
}
void Text(Reader* r, const void* bytes, int32_t length);
void Wide(Reader* r, const void* units, int32_t count);
void GroupStart(Reader* r);
void GroupEnd(Reader* r);
// Room for n bytes of text that lives until the batch is appended; null when n does not fit
// in an empty arena.
char* ArenaText(Reader* r, int32_t n);
// 16-bit text (little-endian units; count 0: up to the zero unit): as Unicode runs when shaping
// or a font hint asks for them (cut by script class with `split`), else as code-page runs
// in the current font's variant, a symbol font's characters as SYMBOL fields.
void W97_EmitWideText(Reader* r, const uint8_t* units, int32_t count, bool split);

// Piece table (wrd97clx).
PieceTable* ReadPieceTable(OBJ_Object* table, OBJ_Object* document, uint32_t offset, uint32_t length);
void FreePieceTable(PieceTable* t);
int32_t PieceAt(PieceTable* t, uint32_t cp, uint32_t* end, Grpprl* group, int8_t* special, uint32_t paragraphEnd);
int32_t ReadText(PieceTable* t, uint32_t cp, uint32_t end, uint8_t* buffer, bool* wide,
                 TextWindow* window = nullptr, uint32_t limit = 0);
uint32_t FcToCpFirst(const PieceTable* t, uint32_t fc);
uint32_t FcToCpNearest(const PieceTable* t, uint32_t fc);
uint32_t PieceEndAt(const PieceTable* t, uint32_t cp);
uint32_t CpToFc(const PieceTable* t, uint32_t cp);
uint32_t NextParagraphPiece(const PieceTable* t, uint32_t cp);
bool PieceIsWide(const PieceTable* t, uint32_t cp);

// Bin tables (wrd97chp, wrd97pap).
BinTable* ReadBinTable(OBJ_Object* table, OBJ_Object* document, uint32_t offset, uint32_t length, PieceTable* pieces);
void FreeBinTable(BinTable* t);
int32_t CharRunAt(Reader* r, uint32_t cp, uint32_t* end, Grpprl* group, int8_t* special);
int32_t ParagraphRunAt(Reader* r, uint32_t cp, uint32_t* end, Grpprl* group);
int32_t ParagraphPageGroups(BinTable* t, int32_t page, uint8_t* buffer, int32_t maximum);
bool LoadPage(BinTable* t, int32_t page);

// Sections (wrd97sep).
SectionTable* ReadSectionTable(OBJ_Object* table, OBJ_Object* document, uint32_t offset, uint32_t length);
void FreeSectionTable(SectionTable* t);
int32_t SectionAt(SectionTable* t, uint32_t cp, uint32_t* end, Grpprl* group);
int32_t FindModifierInSection(SectionTable* t, int32_t section, uint16_t code, uint8_t* out, int32_t size);

// Property modifiers (wrd97prm): sizes and the scans the reader needs before the property
// writers exist; modifiers are otherwise stepped over.
int32_t OperandSize(uint16_t code, const uint8_t* operand, int32_t left);
// OperandSize with the fixed sizes of bits 13-15 taken without a call: nearly every
// modifier has one.
inline int32_t ModifierSize(uint16_t code, const uint8_t* operand, int32_t left) {
    static constexpr int8_t kFixed[8] = {1, 1, 2, 4, 2, 2, -1, 3};
    const int32_t fixed = kFixed[code >> 13];
    return fixed > 0 && code != 0 ? fixed : OperandSize(code, operand, left);
}
int8_t SpecialFlag(const uint8_t* bytes, int32_t length);
bool HasModifier(const uint8_t* bytes, int32_t length, uint16_t code);
// What a character group's modifiers do besides writing words: set the font hint, set the
// language, set the East Asian font (and the font in force when the language is East Asian),
// anything else, set the ASCII or the other class's font (and the font in force).
inline constexpr uint32_t kEffectsHint = 1, kEffectsLanguage = 2, kEffectsByLanguage = 4, kEffectsOther = 8,
                          kEffectsAsciiFont = 16, kEffectsOtherFont = 32;
// The East Asian fonts the group names are added to `eastAsian` (count set to room when they
// do not fit).
uint32_t CharacterEffects(const Grpprl* group, int16_t* eastAsian, int32_t* count, int32_t room);
int32_t ReadGroup(OBJ_Object* stream, uint32_t offset, int32_t lengthBytes, Grpprl* group);
// Class 1 paragraph, 2 character, 4 section, 5 table, 6 a style's character modifiers.
void W97_ApplyGroup(Reader* r, const Grpprl* group, int32_t cls);
int32_t W97_FindModifier(Reader* r, const Grpprl* group, int32_t cls, uint16_t code);
int8_t W97_SpecialFlagScan(const Grpprl* group);
void W97_WriteBorder(Reader* r, const uint8_t* border);
void W97_WriteShading(Reader* r, uint16_t shading, int32_t baseWord);

// The first operand byte of this modifier in the group or the large group it points to in
// "Data"; -1 when absent.
int32_t GroupByte(Reader* r, const Grpprl* group, uint16_t code);
// GroupByte of two codes in one walk; with `holds`, the same walk also tells whether the
// group's own modifiers hold `held`.
void GroupBytePair(Reader* r, const Grpprl* group, uint16_t a, uint16_t b, int32_t* foundA, int32_t* foundB,
                   uint16_t held = 0, bool* holds = nullptr);

// Tables (wrd97tbl).
void W97_TableModifier(Reader* r, uint16_t code, const uint8_t* operand, int32_t size);
void W97_CellMark(Reader* r, Story* s);
void FreeRow(RowDesc* row);

// Lists (wrd97lst).
ListTable* W97_ReadListTables(OBJ_Object* table, uint32_t listAt, uint32_t listLength, uint32_t overrideAt, uint32_t overrideLength);
void W97_FreeListTables(ListTable* t);
// 1 when a number was written.
int32_t W97_WriteListNumber(Reader* r, int32_t level, int32_t override);
void W97_ListLevel(Reader* r, int32_t level);
int32_t W97_StyleListNumber(Reader* r, int32_t style);
void W97_OutlineNumbering(Reader* r, const uint8_t* operand, int32_t size);
// The paragraph's list number, before its first run: its own level and override, else its
// style chain's.
void ListNumber(Reader* r, Story* s);
// At a paragraph end, section break or cell mark: the waiting level's paragraph group.
void PendingListText(Reader* r, bool outline);

// Fonts (wrd97fnt).
FontTable* W97_ReadFontTable(OBJ_Object* table, uint32_t offset, uint32_t length);
void W97_FreeFontTable(FontTable* t);
void W97_WriteFontTable(Reader* r, const FontTable* t);

// Styles (wrd97sts).
StyleSheet* W97_ReadStyleSheet(OBJ_Object* table, uint32_t offset, uint32_t length);
void W97_FreeStyleSheet(StyleSheet* sheet);
void W97_ParagraphReset(Reader* r, const Grpprl* para);
void W97_CharacterReset(Reader* r, const Grpprl* chars);
void W97_ParagraphStyleChain(Reader* r, int32_t style);
void W97_CharacterStyleChain(Reader* r, int32_t style);
// 0 or 1: the toggle's value in the style and its bases.
int32_t W97_StyleToggleValue(const StyleSheet* sheet, uint16_t code, int32_t style);
// 1 when the style or one of its bases is a paragraph style whose group has a list level and override.
int32_t W97_StyleHasListLevel(Reader* r, int32_t style);

// State stack (wrd97doc).
int32_t Push(Reader* r, StepFn step, PopFn pop, intptr_t context);
void Pop(Reader* r);
intptr_t CurrentContext(const Reader* r);

// Story reader (wrd97rdr).
int32_t PushStory(Reader* r, uint32_t start, uint32_t limit);
// Reads the states above `depth` at once, tokens appended as they come (notes, text boxes).
void ReadInPlace(Reader* r, int32_t depth);

// The FIB's sub-document lengths.
uint32_t MainLength(const Reader* r);
uint32_t FootnoteLength(const Reader* r);
uint32_t HeaderLength(const Reader* r);
uint32_t MacroLength(const Reader* r);
uint32_t AnnotationLength(const Reader* r);
uint32_t EndnoteLength(const Reader* r);
uint32_t TextBoxLength(const Reader* r);

// Fields (wrd97doc).
FieldTable* W97_ReadFieldTable(OBJ_Object* table, uint32_t offset, uint32_t length, uint32_t base);
void W97_FreeFieldTable(FieldTable* t);
// 1 when the character at cp (kind 0 begin, 1 separator, 2 end) belongs to a field the
// reader follows; its groups are written.
int32_t W97_FieldCharacter(Reader* r, Story* s, uint32_t cp, int32_t kind);
// 1 while an open field keeps its text out of the tokens.
int32_t W97_FieldHidesText(const Reader* r);

// Form fields, pictures and embedded objects (wrd97prm).
int32_t W97_FormField(Reader* r, uint32_t location);
int32_t W97_Picture(Reader* r, uint32_t location);
int32_t W97_OleObject(Reader* r, uint32_t objectId);
// The picture header walk without writing: the blip type and where the blip data starts;
// -1 when the header cannot be read.
struct PictureHeader {
    uint32_t total;
    uint16_t headerLength, mode, width, height;
    uint16_t goalWidth, goalHeight, scaleX, scaleY;
    int32_t cropLeft, cropTop, cropRight, cropBottom;
    uint16_t flags;
    uint8_t borders[4][4];
    int32_t blipType;       // 0 none
    bool textEffect;
    uint32_t shapeId;
    uint32_t dataAt;        // offset of the blip data in the stream
    uint32_t dataEnd;       // end of the picture's bytes
    uint32_t uncompressed;  // metafile blips
    uint8_t compression;
    uint8_t* properties;    // a text-effect shape's table, owned by the caller
    int32_t propertiesLength;
};
int32_t ReadPictureHeader(OBJ_Object* data, uint32_t location, PictureHeader* h);
// A binary run: the bytes stay the caller's until the flush has appended them.
void Binary(Reader* r, const uint8_t* bytes, int32_t count);
// The word of a blip type (2 EMF to 7 DIB), -1 for another.
int32_t BlipWord(int32_t type);
// The blip record's own header at `at` (instance word, type, length, then its ids and sizes);
// the offset of its data, 0 when the record does not fit before `end`.
uint32_t BlipHeader(OBJ_Object* s, uint32_t at, uint32_t end, int32_t windowsType, uint32_t* uncompressed, uint32_t* stored,
                    uint8_t* compression);
// Writes the blip data of a type at [at, end): metafiles inflated, the others as they are;
// false when there is nothing to write.
bool BlipData(Reader* r, OBJ_Object* s, int32_t type, uint32_t at, uint32_t end, uint32_t uncompressed, uint32_t stored,
              uint8_t compression);
// The stored bytes of a compressed blip inflated into a buffer of `size` bytes; null when
// they do not inflate or the size is out of bounds. Freed with RMM_Free.
uint8_t* InflateBlip(OBJ_Object* stream, uint32_t at, uint32_t stored, uint32_t size, int32_t* got);

// Headers, footers and notes (wrd97hdd).
HeaderTable* W97_ReadHeaderTable(Reader* r);
void W97_FreeHeaderTable(HeaderTable* t);
NoteTable* W97_ReadFootnoteTable(Reader* r);
NoteTable* W97_ReadEndnoteTable(Reader* r);
void W97_FreeNoteTables(Reader* r);
int32_t W97_PushSectionStories(Reader* r, uint32_t section);
int32_t W97_InNoteSubdocument(const NoteTable* t, uint32_t cp);
int32_t W97_AtNextReference(const NoteTable* t, uint32_t cp);
void W97_WriteFootnote(Reader* r);
void W97_WriteEndnote(Reader* r);

// Shapes and text boxes (wrd97shp).
AnchorTable* W97_ReadAnchorTable(OBJ_Object* table, uint32_t offset, uint32_t length);
TextBoxTable* W97_ReadTextBoxTable(OBJ_Object* table, uint32_t offset, uint32_t length);
void W97_FreeAnchorTable(AnchorTable* t);
void W97_FreeTextBoxTable(TextBoxTable* t);
void W97_ReadDrawing(Reader* r);
void W97_FreeDrawing(Reader* r);
int32_t W97_DrawnObject(Reader* r);
// A text-effect picture's shape properties from its own table.
void W97_PictureShapeProperties(Reader* r, const uint8_t* table, int32_t length);

// Reading helpers.
int32_t ReadAt(OBJ_Object* stream, uint32_t offset, void* buffer, int32_t count);
// The length of a structure at offset, cut to what the stream holds from there.
uint32_t Within(OBJ_Object* stream, uint32_t offset, uint32_t length);
inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t S16(const uint8_t* p) { return int16_t(U16(p)); }
inline uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

}  // namespace txt::w97

extern "C" {
// 0 when the document was read (or handed to its delay object), -1 when it cannot be read.
VX_EXPORT int32_t iW97_ReadFile(void* source, FLR_FileSpec* spec, OBJ_Object* stream);
// The delay object's callbacks: the next step's tokens (-1 when the document is read), and close.
int32_t W97Src_NextBatch(void* reader, const EtxToken** tokens, int16_t* count);
void W97Src_Close(void* reader);
}
