// Fonts and text: font objects in the drawing layer's object table, made from the 60-byte
// logical-font record and served by FreeType over the faces fontconfig finds in the
// configured font folders; face matching through an alias table; metrics and extents;
// text output through the clip and the two-operand raster operation; glyph outlines in
// the native form; fonts added at run time for this process.
#pragma once

#include "os/export.h"
#include "os/gdi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

OS_API_BEGIN

namespace os::font {

using os::gdi::HDC;
using os::gdi::Point;
using os::gdi::Rect;
using os::gdi::Size;
using HFONT = Handle;

// ---- numbers that travel: the platform's values ----
enum : int32_t {
    FW_DONTCARE = 0, FW_THIN = 100, FW_EXTRALIGHT = 200, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
    FW_SEMIBOLD = 600, FW_BOLD = 700, FW_EXTRABOLD = 800, FW_HEAVY = 900,
};
enum : uint8_t {   // output precision, quality, pitch and family
    OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4, OUT_TT_ONLY_PRECIS = 7, OUT_OUTLINE_PRECIS = 8,
    CLIP_DEFAULT_PRECIS = 0, CLIP_EMBEDDED = 128,
    DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2, NONANTIALIASED_QUALITY = 3,
    ANTIALIASED_QUALITY = 4, CLEARTYPE_QUALITY = 5,
    DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2,
    FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40,
    FF_DECORATIVE = 0x50,
};
enum : uint8_t {   // text metrics' pitch-and-family bits (bit 0 set means variable pitch)
    TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04, TMPF_DEVICE = 0x08,
};
enum : uint32_t {  // text alignment
    TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
    TA_BOTTOM = 8, TA_BASELINE = 24, TA_RTLREADING = 256,
};
enum : uint32_t { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004, ETO_GLYPH_INDEX = 0x0010 };
enum : uint32_t {  // DrawText
    DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040,
    DT_NOCLIP = 0x0100, DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800,
};
enum : uint32_t {  // GetGlyphOutline formats
    GGO_METRICS = 0, GGO_BITMAP = 1, GGO_NATIVE = 2, GGO_GLYPH_INDEX = 0x80, GGO_UNHINTED = 0x100,
};
constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;
enum : int { OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
             DEVICE_DEFAULT_FONT = 14, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17 };
enum : int { OBJ_FONT = 6 };
enum : uint32_t { WM_FONTCHANGE = 0x001D };
enum : uint32_t { FR_PRIVATE = 0x10, FR_NOT_ENUM = 0x20 };

// ---- the native outline layout (little-endian) ----
// Per contour a header {u32 bytes of the contour with its header and curves, u32 kind,
// i32 start x, i32 start y}, then curve records {u16 kind, u16 point count, that many
// (i32 x, i32 y)}. Coordinates are 16.16, y upward from the glyph's origin on the baseline.
// A quadratic spline's points are its controls and its end: between two successive
// controls lies an implied on-curve point at their midpoint.
constexpr uint32_t kOutlineContourHeaderBytes = 16;
constexpr uint32_t kOutlineContourKind = 24;
constexpr uint32_t kOutlineCurveHeaderBytes = 4;
constexpr uint32_t kOutlinePointBytes = 8;
constexpr uint16_t kOutlineCurveLine = 1;
constexpr uint16_t kOutlineCurveQSpline = 2;

// ---- records ----
// The logical-font record; its stored form is the fixed 60-byte little-endian layout.
struct LogFontA {
    int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
    uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    char faceName[32] = {};
};
constexpr size_t kLogFontBytes = 60;
void WriteLogFont(const LogFontA& f, uint8_t out[kLogFontBytes]);
LogFontA ReadLogFont(const uint8_t in[kLogFontBytes]);   // the face name is terminated

struct TextMetricA {
    int32_t height = 0, ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    int32_t aveCharWidth = 0, maxCharWidth = 0, weight = 0, overhang = 0;
    int32_t digitizedAspectX = 0, digitizedAspectY = 0;
    uint8_t firstChar = 0, lastChar = 0, defaultChar = 0, breakChar = 0;
    uint8_t italic = 0, underlined = 0, struckOut = 0, pitchAndFamily = 0, charSet = 0;
};
struct Panose {
    uint8_t bytes[10] = {};
};
// The outline metrics; the four names follow the record in the same buffer, their fields
// holding their offsets from the record's start.
struct OutlineTextMetricA {
    uint32_t size = 0;
    TextMetricA tm;
    Panose panose;
    uint32_t fsSelection = 0, fsType = 0;
    int32_t charSlopeRise = 0, charSlopeRun = 0, italicAngle = 0;
    uint32_t emSquare = 0;
    int32_t ascent = 0, descent = 0;
    uint32_t lineGap = 0, capEmHeight = 0, xHeight = 0;
    Rect fontBox;
    int32_t macAscent = 0, macDescent = 0;
    uint32_t macLineGap = 0, minimumPPEM = 0;
    Point subscriptSize, subscriptOffset, superscriptSize, superscriptOffset;
    uint32_t strikeoutSize = 0;
    int32_t strikeoutPosition = 0, underscoreSize = 0, underscorePosition = 0;
    uintptr_t familyName = 0, faceName = 0, styleName = 0, fullName = 0;
};
struct GlyphMetrics {
    uint32_t blackBoxX = 0, blackBoxY = 0;
    Point glyphOrigin;
    int16_t cellIncX = 0, cellIncY = 0;
};
struct Fixed {   // 16.16
    uint16_t fract = 0;
    int16_t value = 0;
};
struct Mat2 {
    Fixed eM11{0, 1}, eM12, eM21, eM22{0, 1};
};

// ---- font objects ----
HFONT CreateFontIndirectA(const LogFontA* font);
HFONT CreateFontA(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                  uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet, uint32_t outPrecision,
                  uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily, const char* faceName);
bool GetFontLogFont(HFONT font, LogFontA* out);
// The face a font resolved to: its file, its face index in the file (-1 for a font from
// memory) and its family name.
bool GetFontFile(HFONT font, std::string* path, int* faceIndex, std::string* family);
// The selected font's face name; with out NULL, the bytes needed with the terminator.
int GetTextFaceA(HDC dc, int count, char* out);

// ---- metrics ----
bool GetTextMetricsA(HDC dc, TextMetricA* out);
// With out NULL or size 0, the bytes needed; 0 for a font without outlines or a size too small.
uint32_t GetOutlineTextMetricsA(HDC dc, uint32_t size, OutlineTextMetricA* out);
bool GetCharWidth32A(HDC dc, uint32_t first, uint32_t last, int32_t* widths);
// The selected font's kerning pairs of single-byte codes, in logical units: with pairs NULL
// or count 0, how many there are; otherwise up to count of them, and how many were written.
struct KerningPair {
    uint16_t first, second;
    int32_t amount;
};
uint32_t GetKerningPairsA(HDC dc, uint32_t count, KerningPair* pairs);
bool GetTextExtentPoint32A(HDC dc, const char* text, int count, Size* out);
bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, Size* out);

// ---- text output ----
uint32_t SetTextAlign(HDC dc, uint32_t align);   // previous, GDI_ERROR on failure
uint32_t GetTextAlign(HDC dc);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
bool TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int count);
bool TextOutW(HDC dc, int32_t x, int32_t y, const char16_t* text, int count);
// dx: count advances in logical units, or NULL for the font's own.
bool ExtTextOutA(HDC dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const char* text, uint32_t count,
                 const int32_t* dx);
bool ExtTextOutW(HDC dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const char16_t* text,
                 uint32_t count, const int32_t* dx);
// count < 0: up to the terminator. The height of the text, 0 on failure.
int DrawTextA(HDC dc, const char* text, int count, Rect* rect, uint32_t format);

// ---- outlines ----
// GGO_NATIVE: the native layout above; GGO_BITMAP: rows of one bit padded to 4 bytes;
// GGO_METRICS: the metrics only. With buffer NULL or size 0, the bytes needed; a buffer
// too small gets GDI_ERROR and is not written.
uint32_t GetGlyphOutlineA(HDC dc, uint32_t ch, uint32_t format, GlyphMetrics* metrics, uint32_t size,
                          void* buffer, const Mat2* matrix);

// ---- enumeration ----
enum : uint32_t { RASTER_FONTTYPE = 1, DEVICE_FONTTYPE = 2, TRUETYPE_FONTTYPE = 4 };
struct FontSignature {
    uint32_t usb[4] = {};   // Unicode ranges
    uint32_t csb[2] = {};   // code-page ranges
};
struct EnumLogFontExA {
    LogFontA logFont;
    char fullName[64] = {};
    char style[32] = {};
    char script[32] = {};
};
struct NewTextMetricExA {
    TextMetricA tm;
    uint32_t flags = 0, sizeEM = 0, cellHeight = 0, avgWidth = 0;
    FontSignature signature;
    uint32_t later = 0;   // a record listed unmeasured: the token DescribeListedFamily takes
};
// Nonzero goes on, 0 stops the enumeration.
using FontEnumProcA = int (*)(const EnumLogFontExA* font, const NewTextMetricExA* metrics, uint32_t fontType,
                              intptr_t context);
// With a face name: the styles of that family in the record's character set (DEFAULT_CHARSET
// for every set); without: one call per family and character set. Alias names are listed as
// families of their faces too. The last callback's answer.
int EnumFontFamiliesExA(HDC dc, const LogFontA* font, FontEnumProcA proc, intptr_t context, uint32_t flags);
// With this flag, a listing of every family hands a family that is not TrueType over
// unmeasured: its record lacks the average width and the metrics, and `later` names it for
// DescribeListedFamily (measuring such a face means opening it).
constexpr uint32_t ENUM_MEASURE_TRUETYPE_ONLY = 1;
// The whole record of an unmeasured one, as the listing would have made it; false where the
// listing would have left it out (the face cannot be measured).
bool DescribeListedFamily(uint32_t later, EnumLogFontExA* font, NewTextMetricExA* metrics);
// The records the listing of every family (DEFAULT_CHARSET, these flags) gives for the one
// family `name` (case aside), in its order, and the family's place among that listing's
// families in *place (-1 when none has that name): only this family's faces are read. The
// last callback's answer.
int EnumFontFamilyRecordsA(const char* name, FontEnumProcA proc, intptr_t context, uint32_t flags, int* place);
// Called before the faces change (folders set, faces added or removed): who lists a family
// at a time and the rest later completes the listing there, on the faces the first part saw.
void AddFacesChangingHook(void (*hook)(void* context), void* context);
void RemoveFacesChangingHook(void (*hook)(void* context), void* context);
// False when no entry of that listing can carry a name beginning with prefix (case aside):
// no family or alias name, nor such a name followed by a style, begins with it. Told from the
// configured names alone, so that a lookup by name need not open every face to fail.
bool MayBeginListedName(const char* prefix);

// ---- fonts added at run time, for this process ----
// Writes a font resource file naming fontFile (found in currentPath when relative).
bool CreateScalableFontResourceA(uint32_t hidden, const char* resourceFile, const char* fontFile,
                                 const char* currentPath);
// A font file or a resource file: the faces added, 0 for a file that is not a font.
// Every top-level window receives WM_FONTCHANGE when faces were added or removed.
int AddFontResourceA(const char* file);
bool RemoveFontResourceA(const char* file);
// Font bytes from memory (copied); a handle, 0 when none is a font; *count faces.
Handle AddFontMemResourceEx(const void* data, uint32_t size, void* reserved, uint32_t* count);
bool RemoveFontMemResourceEx(Handle resource);

// ---- configuration ----
// The folders searched for faces ("/usr/share/fonts" unless VX_FONTS_DIR names others,
// separated by ':'), each read through fontconfig's cache of it (a folder is scanned again
// when its time changes); tests fix them so that metrics are reproducible. Fonts made
// before keep their faces.
void SetFontFolders(const std::vector<std::string>& folders);
// Back to the folders a process starts with (an empty list set above searches none).
void ResetFontFolders();
// Font files this process has opened so far: by a folder's scan (a folder without a valid
// cache) and by a face's first use. Tests count with it.
int64_t FontFilesOpened();
// Faces opened through FreeType so far (a face listed is not opened until it is used).
int64_t FontFacesLoaded();

// What the family listing and the text metrics take of a face: read from the face's own
// tables, or as FreeType gives them. The listing reads plain sfnt faces and the em of Type 1
// programs itself; the tests hold both readings equal for every installed face.
struct FaceTables {
    enum Reach : uint8_t { kNone, kEmOnly, kComplete };
    Reach reach = kNone;       // kEmOnly: unitsPerEm and os2 alone hold
    uint32_t unitsPerEm = 0;
    bool os2 = false;          // an OS/2 table FreeType takes
    uint16_t os2Version = 0, winAscent = 0, winDescent = 0, weightClass = 0, firstChar = 0, lastChar = 0;
    int16_t avgCharWidth = 0, strikeoutSize = 0, strikeoutPosition = 0, familyClass = 0;
    uint32_t unicodeRange[4] = {}, codePageRange[2] = {};
    bool hhea = false;
    int16_t ascender = 0, descender = 0, lineGap = 0;
    uint16_t maxAdvance = 0;
    bool post = false;
    int16_t underlinePosition = 0, underlineThickness = 0;
    bool unicodeMap = false, symbolMap = false;   // character maps FreeType makes
    // FreeType's face-wide values and the advance of 'x' (in font units), used where the tables
    // above leave a metric open; the table reader leaves such faces to FreeType.
    int32_t faceAscender = 0, faceDescender = 0, faceMaxAdvance = 0, xAdvance = 0;
    bool operator==(const FaceTables&) const = default;
};
// Face `index` of font data read from its tables: sfnt data (one font or a collection) give
// every field, a Type 1 program (PFB or PFA) its em from the matrix in its clear text. False
// for other data and for anything unusual, which only FreeType answers.
bool ReadFaceTables(const uint8_t* data, size_t size, int index, FaceTables* out);
// The same fields as FreeType gives them for face `index` of a file; false when it cannot open it.
bool FreeTypeFaceTables(const std::string& path, int index, FaceTables* out);
// The family an alias names, or the name itself.
std::string AliasTarget(const std::string& faceName);

} // namespace os::font
OS_API_END
