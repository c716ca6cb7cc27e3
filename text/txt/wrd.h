// The Word 6 and Word 95 reader: the document tables of the "WordDocument" stream, read once
// when the reader is made, the token writer that walks them, and the modifier table that
// turns property modifiers into control words.
//
// Ownership: the document owns every table and the bytes of every modifier list; the reader
// owns the document and holds its own reference on the stream. Tokens point into the
// document's text or the reader's arena until they are appended.
#pragma once

#include "vx/etx_token.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace txt::wrd {

inline constexpr int32_t kFibLength = 32 + 650;
inline constexpr int32_t kDopLength = 88;
inline constexpr int32_t kChunk = 32000;
inline constexpr int32_t kPicLength = 58;
inline constexpr int32_t kTokens = 2000;
inline constexpr int32_t kDelayTokens = 1000;
inline constexpr int16_t kNoValue = 31681;

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t I16(const uint8_t* p) { return int16_t(U16(p)); }
inline uint32_t U32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// Class bits of a modifier list.
enum : uint8_t { kParagraphClass = 1, kCharacterClass = 2, kTabClass = 4 };

struct WrdSprm {
    uint16_t sprm, length;
    uint32_t at;  // the operand's offset in the list's bytes
};

struct WrdSprmList {
    std::vector<WrdSprm> sprms;
    std::vector<uint8_t> bytes;
    uint8_t classBits = 0;
    const uint8_t* Operand(const WrdSprm& s) const { return bytes.data() + s.at; }
    bool Has(uint16_t sprm) const;
    void Append(const WrdSprmList& other);
};

struct WrdFont {
    int32_t number;
    uint8_t family, pitch, trueType;
    uint16_t weight, charset;
    std::vector<char> name, alternative;  // NUL-terminated; alternative empty when none
};

struct WrdTextChunk {
    uint32_t cp;  // of the first byte
    std::vector<char> bytes;
    int32_t piece;  // the piece it comes from, -1 none
};

struct WrdPiece {
    uint32_t cp, limit, fc;
    uint8_t kind;  // 0 a list of the complex part, 1 a single modifier
    WrdSprmList list;
};

struct WrdRun {
    uint32_t first, limit;  // text positions
    WrdSprmList list;
    uint8_t bx[7];
    uint16_t style;
};

struct WrdSection {
    uint32_t cp, next;
    WrdSprmList list;
};

struct WrdStyle {
    int32_t number;
    uint8_t kind;  // 0 an empty slot, 1 paragraph, 2 character
    uint16_t base, next;
    std::vector<char> name;
    WrdSprmList list;
};

struct WrdNoteTable {
    int32_t count = 0, index = 0;
    uint32_t first = 0, last = 0;  // of the note text
    std::vector<uint32_t> refs;    // count + 1
    std::vector<uint16_t> flags;   // count
    std::vector<uint32_t> texts;   // count + 2
};

struct WrdPicture {
    uint32_t fc;
    uint8_t pic[kPicLength];
    uint8_t source;  // 1 "WordDocument", 2 "ObjectPool"
};

struct WrdDrawn {
    uint32_t cp;
    std::vector<uint8_t> data;
};

struct WrdDocument {
    uint8_t flags;  // bit 0 pictures, bit 1 complex
    uint16_t charset;
    uint32_t fcMin;
    uint16_t version;
    uint32_t lengths[8];  // main, footnotes, headers, macros, annotations, endnotes, text boxes, header text boxes
    uint16_t chpFirst, papFirst, chpCount, papCount;
    uint8_t dop[kDopLength];
    int32_t dopLength;
    std::vector<WrdFont> fonts;
    std::vector<WrdTextChunk> text;
    std::vector<WrdSprmList> complexLists;
    std::vector<WrdPiece> pieces;
    std::vector<WrdSection> sections;
    std::vector<WrdRun> paragraphs, characters;
    std::vector<WrdStyle> styles;
    std::vector<uint32_t> annotationRefs, annotationTexts;
    std::vector<uint32_t> headers;  // the header stories' cps, count + 1
    WrdNoteTable footnotes, endnotes;
    std::vector<WrdPicture> pictures;
    std::vector<WrdDrawn> drawn, headerDrawn;
    std::vector<uint32_t> boxes, headerBoxes;  // story cps, count + 1
    OBJ_Object* stream;                        // not owned

    uint32_t TextLength() const;
    // The character at cp, 0 outside the text.
    uint8_t At(uint32_t cp) const;
    const WrdTextChunk* ChunkAt(uint32_t cp) const;
    const WrdStyle* Style(int32_t number) const;
    const WrdPicture* Picture(uint32_t fc) const;
};

// Reads the FIB and every table; nullptr for a FIB shorter than 682 bytes or no memory.
WrdDocument* WrdDoc_Open(OBJ_Object* stream);
void WrdDoc_Free(WrdDocument* doc);
// A grpprl as a modifier list; sprm 68 registers its picture with the document (when given).
void Wrd_ReadModifierList(const uint8_t* grpprl, int32_t length, WrdSprmList* out, OBJ_Object* stream,
                          WrdDocument* pictures, uint8_t* classBits);
// The size of a modifier's operand at p (n bytes left), -1 when it runs past them.
int32_t Wrd_OperandSize(uint8_t sprm, const uint8_t* p, int32_t n);

// The table state of a row.
struct WrdTable {
    int32_t cells;
    int16_t edges[65];
    uint16_t cellFlags[64];
    uint16_t borders[64][4];
    uint16_t shading[64];
    uint16_t tableBorders[6];
    bool defined;
    int16_t rowHeight;
    uint8_t headerRow;
    int32_t written;
    int32_t phase;      // 0 none, 1 first row, 2 after a row end
    int32_t following;  // 3: the next paragraph is not in the table
};

struct WrdNumbering {
    int32_t counters[12];
    uint8_t formats[12];
    char texts[12][33];
    bool written;
    int32_t since;
    bool restart;
    uint16_t language;
};

struct WrdReader {
    uint8_t flags;  // bit 0 facing pages
    OBJ_Object* stream;
    bool ownStream;
    WrdDocument* doc;
    void* source;
    uint8_t state;  // 0x01 row end, 0x02 in table, 0x04 special mode, 0x08 section under way
    uint32_t sectionEnd;
    int32_t style;
    const WrdSprmList* paragraph;
    const WrdSprmList* run;
    const WrdSprmList* piece;
    uint32_t picture;
    uint16_t symbolFont;
    uint8_t symbolChar;
    bool hasSymbol;
    uint8_t headerFlags;
    int32_t header, box, headerBox;
    int32_t outlineLevel;
    int32_t frameState, frameDepth;
    int32_t section, paragraphRun;
    WrdTable table;
    EtxToken* tokens;
    int32_t count;
    std::vector<char>* arena;
    WrdNumbering numbers;
    bool formField;
    bool ended, finished, firstStep;
    bool noNumber;  // a paragraph or page mark: its properties make no list number
    uint32_t cp;    // of the character being written
    bool inNote;
    int32_t fields;  // field groups open
};

// Token writing.
void Wrd_WriteWord(WrdReader* r, int32_t id);
void Wrd_WriteValue(WrdReader* r, int32_t id, int32_t value);
void Wrd_WriteText(WrdReader* r, const char* text, int32_t length);
void Wrd_WriteTextWithTabs(WrdReader* r, const char* text, int32_t length);
void Wrd_WriteBinary(WrdReader* r, const void* data, int32_t length);
// Text copied into the reader's arena (numbers, names made while writing).
void Wrd_WriteCopy(WrdReader* r, const char* text, int32_t length);
void Wrd_Flush(WrdReader* r);

// The word of a list by the operand; nothing past its end.
void Wrd_Pick(WrdReader* r, uint32_t v, std::initializer_list<int32_t> words);

// The modifier table.
uint8_t Wrd_ApplyList(WrdReader* r, const WrdSprmList* list, uint8_t applied);
uint8_t Wrd_ApplyStyle(WrdReader* r, int32_t style);
// `plain`, `fs` 20 and the default paragraph style's character modifiers.
void Wrd_DefaultCharacters(WrdReader* r);
void Wrd_Borders(WrdReader* r, int32_t side, uint16_t w);
uint16_t Wrd_OldBorder(uint16_t w);
void Wrd_Shading(WrdReader* r, uint16_t s);
void Wrd_Tabs(WrdReader* r, uint16_t sprm, const uint8_t* op, int32_t length);
void Wrd_Frames(WrdReader* r, int32_t id);
void Wrd_Tables(WrdReader* r, const WrdSprmList* current, const WrdSprmList* next);
void Wrd_TableMark(WrdReader* r);
void Wrd_OutlineList(WrdReader* r, const uint8_t* op, int32_t length);
void Wrd_ParagraphNumber(WrdReader* r, const uint8_t* op, int32_t length);
void Wrd_ResetCounters(WrdReader* r);

}  // namespace txt::wrd

extern "C" VX_EXPORT int32_t iTXT_WrdSrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* stream);
// The delay protocol's operations.
int32_t WrdSrc_NextBatch(void* reader, const EtxToken** tokens, int16_t* count);
void WrdSrc_Close(void* reader);
