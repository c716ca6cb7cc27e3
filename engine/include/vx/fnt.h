// Fonts of text elements: the font specification, font objects and string measurement.
#pragma once

#include "vx/types.h"
#include "vx/mpl.h"

// ---- The font library's records ----------------------------------------------------------

struct FLR_FileSpec;
typedef struct FontPool FontPool;

enum { FNT_NAME_SIZE = 84, FNT_MAX_NAME = 80, FNT_MAX_SIZES = 15 };

// A caller's font specification; the caller clears it first. Sizes in twips.
typedef struct FontSpec {
    char faceName[FNT_NAME_SIZE];
    int32_t weight;
    int32_t italic;
    uint32_t flags;          // bit 0 strike-out, 1 outline, 2-3 capitals, 4-6 underline kind,
                             // 7-8 background, 9 right-aligned GDI text, 10 right to left,
                             // 11 overline, 15 double strike
    int16_t vAlign, hAlign;
    float height, width, charSpacing, wordSpacing, widthFactor;
    float slant, escapement, orientation, lineFactor;
    uint8_t charset;
    uint32_t textColour, secondColour, backColour;
    uint32_t callerWords[4];
} FontSpec;

// The text drawing record kept per string and handed by value to the renderer's outline and
// string entries: 42 words, of which the renderer reads 23 (alignment flags), 24 (alignment
// codes), 32 (rotation, a float in degrees), 35-37 (pen, fill and hatch background colours,
// COLORREF), 39 (fill kind) and 41 (hatch code).
typedef struct NVE_TextRecord {
    uint32_t words[42];
} NVE_TextRecord;

// A font made from a FontSpec; the caller owns it.
typedef struct FontObject {
    FontPool* pool;
    FontSpec spec;
    double ascent, descent, gap;
    double widthScale, heightScale;
    int32_t unscaled;
    int16_t row;
    void* fontRecord;
    void* deviceFont;
    void* gui;
    void* options;
    const MPL_Map* map;
} FontObject;

// The eight head bytes of a font row.
typedef struct FontData {
    uint8_t kind;
    uint8_t charset;
    uint16_t value;
    uint16_t pitchFamily;
    uint16_t sizeCount;
} FontData;

enum { FNT_GROUP_PROPORTIONAL = 76, FNT_GROUP_FIXED = 77 };

typedef struct WidthGroup {
    int32_t kind;               // FNT_GROUP_PROPORTIONAL or FNT_GROUP_FIXED
    struct WidthGroup* next;
    uint16_t first, last;
    int16_t* widths;            // last - first + 1 widths of a proportional group
    int16_t width;              // the width of a fixed group
} WidthGroup;

// One size of a font, in design units.
typedef struct SizeRecord {
    int16_t height, ascent, descent, externalLeading, internalLeading, missingWidth, averageWidth;
    WidthGroup* groups;
} SizeRecord;

// 2 x 2 of 16.16 numbers: x' = a x + b y, y' = c x + d y.
typedef struct GlyphMatrix {
    int32_t a, b, c, d;
} GlyphMatrix;

enum { FNT_DESC_WIDTHS = 257, FNT_DESC_NAME = 82, FNT_ENCODING_BLOCK = 7937 };

typedef struct FontDescription {
    char faceName[FNT_DESC_NAME];
    uint8_t kind;
    uint8_t charset;
    uint16_t value;
    uint16_t pitchFamily;
    int16_t height, ascent, descent, externalLeading, internalLeading, missingWidth, averageWidth;
    uint16_t first, last;       // last above 256 is refused
    int16_t widths[FNT_DESC_WIDTHS];
    uint32_t flags;
    uint8_t* encoding;          // FNT_ENCODING_BLOCK bytes or NULL
    uint8_t* embedded;
    uint32_t embeddedLength;
} FontDescription;

// Seven values of a font row's size scaled to a height: height, ascent, descent, external
// leading, internal leading, missing width, average width.
typedef struct FNT_FontSize {
    int16_t v[7];
} FNT_FontSize;

// One glyph's place in output units (y down): the pen on the baseline before and after it,
// and the vectors from the baseline to the top of the line and to its bottom.
typedef struct GlyphBox {
    double penStartX, penStartY, penEndX, penEndY;
    double upX, upY, downX, downY;
} GlyphBox;

typedef int32_t (*FNT_GlyphCallback)(void* context, int32_t code, int32_t charset, const GlyphBox* box);
// -1 ends the enumeration.
typedef int32_t (*FNT_LineCallback)(void* context, int32_t line, double startX, double startY,
                                    double originX, double originY, double extent, int32_t vertical,
                                    const char* text, int32_t bytes);
typedef int32_t (*FNT_OutlineCallback)(void* context, const int32_t* points, int32_t pointCount,
                                       const int32_t* counts, int32_t countCount);
typedef int32_t (*FNT_FamilyCallback)(const void* logFont, uint32_t kind, void* context);
typedef int32_t (*FNT_ScriptCallback)(int32_t charset, const char* script, void* context);

struct COM_GUI;
struct SEL_LOGFONT;
struct RemapRecord;
typedef struct RemapTbl RemapTbl;

VX_BEGIN_DECLS

// Font objects.
VX_EXPORT FontObject* FNT_FontCreate(const FontSpec* spec);
VX_EXPORT FontObject* FNT_FontCreateWithRemapTbl(const FontSpec* spec, RemapTbl* table);
VX_EXPORT FontObject* FNT_FontCreateIndirectWin31(const struct SEL_LOGFONT* logFont);
VX_EXPORT FontObject* FNT_FontCreateWin31(int32_t height, int32_t width, int32_t escapement,
                                          int32_t orientation, int32_t weight, uint32_t italic,
                                          uint32_t underline, uint32_t strikeOut, uint32_t charset,
                                          uint32_t outPrecision, uint32_t clipPrecision,
                                          uint32_t quality, uint32_t pitchAndFamily,
                                          const char* faceName);
VX_EXPORT int32_t FNT_FontDestroy(FontObject* font);
VX_EXPORT int32_t SEL_FreeDSP(void* block);
VX_EXPORT int32_t FNT_FontGetFontSize(FontObject* font, FNT_FontSize* out);
VX_EXPORT const FontData* FNT_FontGetFontData(FontObject* font);

// Queries by face name.
VX_EXPORT VXSTATUS FNT_GetFontType(const char* faceName, uint8_t charset, int32_t* type);
VX_EXPORT VXSTATUS FNT_GetFontSize(char* faceName, FNT_FontSize* out, int32_t* substituted);
VX_EXPORT int32_t FNT_QueryRemap(const char* faceName, uint8_t charset, RemapTbl* table,
                                 struct RemapRecord* out);
// points has room for 16,384 (x, y) pairs, the library's point buffer; *pointCount only
// receives the points written; *countCount is the count buffer's room in, the contours out.
VX_EXPORT int32_t FNT_GetGlyphOutline(const char* faceName, uint16_t code, uint8_t charset,
                                      int32_t* points, int32_t* pointCount, int32_t* counts,
                                      int32_t* countCount, int32_t row);
VX_EXPORT int32_t FNT_FindGlyph(const char* faceName, const uint8_t* bytes, int32_t* glyph);
VX_EXPORT int32_t FNT_FontIsResourceEmpty(int32_t type);
VX_EXPORT int32_t FNT_FontEnumFontFamilies(FNT_FamilyCallback proc, void* context);
VX_EXPORT int32_t FNT_FontEnumFontLanguageGroups(int32_t kind, FNT_ScriptCallback proc, void* context);

// Measurement and layout; output in units of resolution x 4096/1440 per twip.
VX_EXPORT int32_t FNT_FontQueryCharWidAvailable(FontObject* font, uint16_t code);
VX_EXPORT int32_t FNT_FontGetCharWids(FontObject* font, uint16_t first, uint16_t last, float* widths);
VX_EXPORT int32_t FNT_FontGetStringWidth(FontObject* font, const char* text, int32_t length,
                                         uint8_t charset, float* width);
VX_EXPORT int32_t FNT_FontGetStringWids(FontObject* font, const char* text, int32_t length,
                                        uint8_t charset, float* total, float* widths);
VX_EXPORT int32_t FNT_FontGetStringWordWids(FontObject* font, const char* text, int32_t length,
                                            uint8_t charset, float* total, float* pieceWidths,
                                            int16_t* pieceStarts, int16_t* pieceCount,
                                            int16_t capacity);
VX_EXPORT int32_t FNT_GetCharNumBytes(const char* text, int32_t length, uint8_t charset, uint16_t* code);
VX_EXPORT int32_t FNT_FontEnumStringGlyphs(FontObject* font, double resolution, double x, double y,
                                           const char* text, int32_t length, uint8_t charset,
                                           FNT_GlyphCallback proc, void* context);
VX_EXPORT int32_t FNT_FontCalcStringInfo(FontObject* font, double resolution, double x, double y,
                                         const char* text, int32_t length, uint8_t charset,
                                         FNT_LineCallback proc, void* context);
VX_EXPORT int32_t FNT_FontCalcStringMer(FontObject* font, double resolution, const MPL_Point* point,
                                        const char* text, int32_t length, uint8_t charset,
                                        MPL_Rect* mer);
VX_EXPORT int32_t FNT_FontCalcUnscaledStringMer(FontObject* font, const MPL_Map* map,
                                                const MPL_Point* point, const char* text,
                                                int32_t length, uint8_t charset, MPL_Rect* mer);

// Device binding and drawing.
VX_EXPORT int32_t FNT_FontSetDC(FontObject* font, const MPL_Map* map, struct COM_GUI* gui,
                                void* options, int32_t deviceMode);
VX_EXPORT int32_t FNT_FontResetDC(FontObject* font);
VX_EXPORT int32_t FNT_FontDrawString(FontObject* font, double x, double y, const char* text,
                                     int32_t length, uint8_t charset);
VX_EXPORT int32_t FNT_GetStringOutline(FontObject* font, double resolution, double x, double y,
                                       const char* text, int32_t length, uint8_t charset,
                                       FNT_OutlineCallback proc, void* context);
VX_EXPORT struct COM_GUI* FNT_FontGetGui(FontObject* font);
VX_EXPORT VXHANDLE FNT_FontQueryFontHandle(FontObject* font);
VX_EXPORT int32_t FNT_FontQueryPolyRender(FontObject* font);
VX_EXPORT int32_t FNT_FontQuerySystemFont(FontObject* font);

VX_END_DECLS

VX_BEGIN_DECLS

VX_EXPORT VXSTATUS FNT_OpenLib(void);
VX_EXPORT VXSTATUS FNT_CloseLib(void);

// The font pool and its two files.
VX_EXPORT FontPool* FNT_PoolCreate(const struct FLR_FileSpec* database);
VX_EXPORT void FNT_PoolDestroy(FontPool* pool);
VX_EXPORT VXSTATUS FNT_PoolSave(FontPool* pool);
VX_EXPORT VXSTATUS FNT_PoolExportFont(FontPool* pool, int32_t row, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS FNT_PoolImportFont(FontPool* pool, const struct FLR_FileSpec* file);

VX_EXPORT VXSTATUS FNT_GetFontData(const char* faceName, FontData* out);
VX_EXPORT VXSTATUS FNT_DefineFont(FontDescription* description);
VX_EXPORT VXSTATUS FNT_GetFontDescription(const char* faceName, FontDescription* out);

// A code without a glyph in its encoding kind: its replacement, -1 when none.
VX_EXPORT int32_t FNT_MapSpecialChar(uint16_t* code, uint8_t kind, const uint8_t** alternative);

// ---- Remap tables -----------------------------------------------------------------------

enum { FNT_REMAP_NAME = 81 };
enum { FNT_REMAP_BOLD = 1, FNT_REMAP_ITALIC = 2, FNT_REMAP_UNDERLINE = 4, FNT_REMAP_STRIKEOUT = 8 };

// One substitution: the face asked for and the face used instead.
typedef struct RemapRecord {
    char source[FNT_REMAP_NAME];
    char target[FNT_REMAP_NAME];
    float widthFactor;
    float heightFactor;
    uint32_t styleFlags;
} RemapRecord;

typedef struct RemapTbl RemapTbl;

VX_EXPORT RemapTbl* FNT_RemapTblCreate(void);
VX_EXPORT RemapTbl* FNT_RemapTblDuplicate(RemapTbl* table);
VX_EXPORT RemapTbl* FNT_RemapTblClone(RemapTbl* table);
VX_EXPORT int32_t FNT_RemapTblDestroy(RemapTbl* table);
VX_EXPORT VXSTATUS FNT_RemapTblCopy(RemapTbl* to, const RemapTbl* from);
VX_EXPORT int32_t FNT_RemapTblQueryRev(const RemapTbl* table);
VX_EXPORT RemapRecord* FNT_RemapTblRemap(RemapTbl* table, const char* faceName);
VX_EXPORT RemapRecord* FNT_RemapTblQueryRemap(RemapTbl* table, int16_t index);
VX_EXPORT VXSTATUS FNT_RemapTblDeleteRemap(RemapTbl* table, const char* faceName);
VX_EXPORT VXSTATUS FNT_RemapTblClearAll(RemapTbl* table);
VX_EXPORT VXSTATUS FNT_RemapTblDefineRemap(RemapTbl* table, const RemapRecord* record);
VX_EXPORT VXSTATUS FNT_RemapTblUpdateRemap(RemapTbl* table, const RemapRecord* record);

// ---- Kinds, character sets and scripts ----------------------------------------------------

typedef int32_t (*FNT_FontTypeProc)(const char* name, int32_t kind, void* context);
VX_EXPORT int32_t FNT_InfoEnumFontTypes(FNT_FontTypeProc proc, void* context);
VX_EXPORT const char* FNT_FontQueryScriptName(int32_t kind, uint8_t charset);
VX_EXPORT int32_t FNT_FontGetCharsetFromFontName(int32_t kind, uint8_t* charset, const char* name,
                                                 int32_t upperCase);
VX_EXPORT int32_t FNT_FontDetermineCharsetByFontName(const char* name, int32_t kind);

// Glyphs of a symbol font file, one callback each; glyph is an FNT_EnumGlyph, valid during
// the call. The callback ends the enumeration by answering non-zero.
typedef struct FNT_EnumGlyph {
    const int32_t* points;   // pointCount (x, y) pairs, y downward, scaled to the height
    int32_t pointCount;
    const int32_t* counts;   // the points of each contour
    int32_t contourCount;
    int32_t fill;            // 1: closed filled contours (outline fonts); 0: strokes
} FNT_EnumGlyph;
typedef int32_t (*FNT_GlyphProc)(void* context, int32_t code, const void* glyph);
VX_EXPORT int32_t FNT_EnumGlyphs(const struct FLR_FileSpec* file, int32_t first, int32_t last,
                                 double height, FNT_GlyphProc proc, void* context);

// Dialog and edit fonts of the engine's windows: the cached font (0 when none was made, or
// it was made for another character set) and a new one made from a window's font.
VX_EXPORT VXHANDLE FNT_GetDialogFont(void);
VX_EXPORT VXHANDLE FNT_CreateDialogFont(VXHANDLE baseFont);
VX_EXPORT VXHANDLE FNT_GetScriptDialogFont(uint32_t charset);
VX_EXPORT VXHANDLE FNT_CreateScriptDialogFont(uint32_t charset, VXHANDLE baseFont);
VX_EXPORT VXHANDLE FNT_GetEditFont(int32_t slot, uint32_t charset);
VX_EXPORT VXHANDLE FNT_CreateEditFont(int32_t slot, uint32_t charset, VXHANDLE baseFont, int32_t rebuild);
// Deletes them all: the result of deleting the second edit font, 0 when it was empty.
VX_EXPORT int32_t FNT_DestroyDialogFont(void);

// Names of font kinds.
VX_EXPORT const char* FNT_InfoQueryFontTypeName(int32_t kind);
VX_EXPORT int32_t FNT_InfoQueryFontTypeFromName(const char* name);

// Closes the current Type 1 program and empties its glyph cache: 0, or -1 when the engine
// failed to free something (the state is reset anyway).
VX_EXPORT int32_t SEL_CloseCurrentFont(void);

VX_END_DECLS
