// PDF page content: the content-stream operators, their text state, the resources a run
// names, the fonts it shows with, and the runs of pages, forms and glyph procedures.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx.h"
#include "ops.h"
#include "pdf.h"

// Content runs nest at most this deep (forms, Type 3 glyphs, pattern cells); deeper runs
// are skipped.
enum { PDF_RUN_NESTING = 32, PDF_FONT_ENTRIES_MAX = 10000, PDF_GLYPH_NAME_MAX = 32 };

struct PsFontRecord;
struct PsCMap;

// A composite font's native codes from 256 on with their widths: one width for the range, or
// one per code.
struct PdfWideWidth {
    PdfWideWidth* next;
    uint16_t first, last;
    int32_t single;
    int32_t width;
    int32_t* widths;  // last - first + 1 widths when not single
};

// What a composite font's character set and CMaps are (the driver decodes its text with it).
struct PdfCIDInfo {
    int32_t flags;          // 0x1 composite, 0x2 character set derived, 0x4 two-byte codes without a
                            // built-in table, 0x6 from WinCharSet, 0x8 Unicode CMap name, 0x10
                            // ToUnicode held, 0x20 CIDToGIDMap held, 0x40 W read
    int32_t charset;        // Windows character set: 128 Shift-JIS, 129 Hangul, 134 GB2312, 136 Big Five, 2 symbol
    int32_t cmapNumber;     // built-in CMap of the text codes
    int32_t registryFlag;   // 0 when Registry begins with "Adobe"
    int32_t ordering;       // 0 Identity, 1 GB1, 2 CNS1, 3 Korea1, 4 Japan1, 5 other
    int32_t supplement;
    int32_t cidCMapNumber;  // built-in CMap of the collection's CIDs
    int32_t defaultWidth;
    int32_t widths[256];    // by native code below 256; 500 once W exists
    PdfWideWidth* wideWidths;
    PsCMap* toUnicode;
    PsCMap* cidToGidMap;
};
void pdf_InitCIDInfo(PdfCIDInfo* info);
// Frees the wide widths and the CMaps the block holds, leaving it as initialised.
void pdf_FreeCIDInfo(PdfCIDInfo* info);
// 0, or 1 when CIDSystemInfo or one of its three entries is missing.
int pdf_ReadCIDSystemInfo(const PsObject* cidFont, PdfCIDInfo* info);
void pdf_CharsetFromCMapName(const char* name, PdfCIDInfo* info);
void pdf_CharsetFromOrdering(PdfCIDInfo* info, const char* baseFont);
// The native code of a composite font's code (a CID for Identity fonts), or -1.
int32_t pdf_MapCIDCode(const PdfCIDInfo* info, uint32_t code);
// Parses the ToUnicode stream's text into info (flags 0x10) with the character set its rules
// give; 0 parsed, 1 not. *privateUse is set when it maps into the private-use area.
int pdf_LoadToUnicode(const uint8_t* text, size_t length, PdfCIDInfo* info, const char* baseFont, int* privateUse);

// The reader's record of a font resource, from which the driver maps the codes of its text.
struct PdfFontSlot {
    char name[128];          // the resource name ("Times-Roman" after reset)
    char baseFont[128];
    int32_t codeCount;       // 256
    int32_t winMap[256];     // code -> extended Windows ANSI (or Symbol or ZapfDingbats) code
    int32_t fontMap[256];    // code -> code to show in the chosen font
    int32_t widths[256];     // 1/1000 em
    int32_t embedded, serif, fixedPitch, italic, symbol, substitute;
    int32_t kind;            // 4 after reset; 8 simple, 9 embedded TrueType, 11 set by the device
    PdfCIDInfo cid;          // composite fonts (the CMaps belong to the font, not the slot)
};
enum { PDF_SLOT_RESET = 4, PDF_SLOT_SIMPLE = 8, PDF_SLOT_TRUETYPE = 9, PDF_SLOT_DEVICE = 11 };

// One Differences entry of a font description.
struct PdfDifference {
    int32_t code;
    char name[84];
};
// The font description sent to the device with code 18.
struct PdfFontSpec {
    int16_t ascent, descent;
    int16_t firstChar, lastChar;
    char fontName[81];
    char subtype[16];
    uint8_t kind;            // 8 simple, 9 embedded TrueType
    uint8_t charset;
    int16_t missingWidth;
    int16_t averageWidth;
    int32_t deviceFont;
    int32_t serif, fixedPitch, italic, allCap, forceBold, nonsymbolic, symbol, script, smallCap, substitute;
    int32_t capHeight, leading;
    PdfDifference* differences;
    int32_t differenceCount;
    char encodingName[84];
    const uint8_t* program;
    int32_t programSize;
    int32_t embedded;
    int32_t spaceCode;       // 32
    int32_t cff;
    PdfCIDInfo cid;
};

// Code maps: each changes the entries of a 256-entry map where the named encoding and the
// extended Windows ANSI codes differ.
void pdf_StandardToWinAnsi(int32_t map[256]);
void pdf_MacRomanToWinAnsi(int32_t map[256]);
void pdf_PdfDocToWinAnsi(int32_t map[256]);
void pdf_MacExpertToWinAnsi(int32_t map[256]);
void pdf_IdentityCodeMap(int32_t map[256]);
// The two maps of a font from its encoding's glyph names (256 cells, null for none), its
// description and base font; 0.
int pdf_BuildCodeMaps(int32_t winMap[256], int32_t fontMap[256], const PdfFontSpec* spec, const char* const* names,
                      const char* baseFont);
// The face an embedded font is defined and shown under: the base font, "_Emb_" and the
// resource name, the base font cut so that the whole fits a text element's face (63
// characters).
enum { PDF_EMB_FACE_MAX = 63 };
void pdf_EmbeddedFaceName(const char* baseFont, const char* resourceName, char* out, size_t room);
// Resets the context's slots from first to the last.
void pdf_InitFontSlots(int32_t first);
// Stores slot index + 1 from the device entry (widths), the request and the description; 0, or
// 1 when the device index is out of range.
int pdf_StoreFontSlot(int32_t slot, int32_t deviceIndex, const PsFontRequest* request, const PdfFontSpec* spec,
                      const int32_t widths[256], const char* const* names);
// The slot of the font being shown as device text (the driver reads its maps); null outside.
extern const PdfFontSlot* g_pdfCurrentSlot;

// A font a page shows with, as the resources' font dictionary made it.
enum PdfFontKind { PDF_FONT_DEVICE, PDF_FONT_OUTLINE, PDF_FONT_TRUETYPE, PDF_FONT_TYPE3 };
struct PdfCidCff;
struct PdfFont {
    int32_t ref[2];               // the font dictionary's object, 0 0 when direct or made up
    char resourceName[PS_NAME_MAX + 1];
    char baseFont[128];
    char subtype[16];
    char kindName[16];            // "Type 1", "Type 1C", "TrueType", "Type 3", "CID TrueType", "CID Type 0C"
    char encodingName[84];
    char substitute[32];          // the standard font a device font shows in
    int32_t kind;
    int32_t embedded;
    int32_t composite;            // two-byte codes
    int32_t flags;                // the descriptor's Flags
    int32_t slot;                 // its slot index in the context's table (stored at slot + 1)
    int32_t deviceIndex;          // the device's font-table index
    int32_t textElements;         // shown as device text, its codes decoded by the driver
    PsObject descriptor;          // FontDescriptor (null none)
    PsObject deviceFont;          // PDF_FONT_DEVICE: the font dictionary of the text engine
    PsFontRecord* record;         // PDF_FONT_OUTLINE
    PdfCidCff* cidCff;            // CID-keyed CFF: records by font dictionary, CIDs to glyphs
    PdfFont* strokeFont;          // render mode 1 of a font without a program: the outlines stroked
    int32_t strokeTried;
    PsObject subrs;               // a Type 1 program's Private Subrs (null none) and lenIV
    int32_t lenIV;
    std::vector<uint8_t> program; // PDF_FONT_TRUETYPE: the font program
    void* trueType;               // its PsTTOutlineFont
    char names[256][PDF_GLYPH_NAME_MAX + 1];
    float widths[256];            // glyph-space units (1/1000 em; Type 3 its own)
    float missingWidth;
    float fontMatrix[6];          // glyph space to text space
    PsObject charProcs, resources;  // Type 3
    // Type 3: each glyph procedure's bytes by its object, read once; a string shows its
    // glyphs one by one, each of which would read and decode its stream again.
    std::unordered_map<uint64_t, std::vector<uint8_t>> charProcBytes;
    std::vector<PdfDifference> differences;
    // Composite fonts.
    float defaultWidth;
    std::vector<std::pair<uint32_t, float>> cidWidths;  // sorted by CID
    std::vector<uint16_t> cidToGid;
    int32_t identityGid;
    int32_t embeddedCMap;         // Encoding is a CMap stream: codes by its code space, CIDs by its ranges
    std::vector<uint32_t> cidRanges;         // (low, high, first CID) of the embedded CMap, sorted
    std::vector<uint8_t> oneByteSpace;       // (low, high) one-byte code-space ranges; empty: two bytes
    PdfCIDInfo cid;
    // Outlines already built, by code: points in glyph units and their kinds.
    struct Outline {
        std::vector<float> xy;
        std::vector<uint8_t> kinds;
        double scale;
    };
    std::unordered_map<uint32_t, Outline> outlines;
    // Those outlines flattened for a size: the size's bucket above, the code below.
    std::unordered_map<uint64_t, Outline> sizedOutlines;
    // What the two maps hold as pdf_ContextBytes counts it, kept as entries come: walking
    // them for every page touched every node.
    int64_t outlineBytes = 0;
    template <class Entry>
    void countOutline(const Entry& e) {
        outlineBytes += int64_t(sizeof e + e.second.xy.size() * sizeof(float) + e.second.kinds.size());
    }
    // Sized outlines through the linear part of the few text matrices the font is shown with
    // (as a path takes the points): a glyph shown again at the same size and turn is only moved.
    struct Placed {
        const Outline* sized;  // null: the glyph has no points
        float scale;           // its outline's units per glyph-space unit
        std::vector<float> xy;
        int32_t plain;         // every point finite, every kind a move or a line
        float box[4];          // their extremes
        std::vector<float> steps;  // each point's larger distance from the one before, rounded down
        float leastStep;           // the least of the lines' steps
    };
    struct PlacedSet {
        float linear[4];
        uint64_t lastUse;
        std::unordered_map<uint32_t, Placed> glyphs;
    };
    std::vector<std::unique_ptr<PlacedSet>> placed;
    uint64_t placedUses;
};

// The categories of one resource dictionary, resolved; null where absent.
struct PdfResources {
    PsObject fonts, xobjects, extGStates, colorSpaces, patterns, shadings;
    int32_t pushed;  // dictionaries this run put on the dictionary stack
};

// The text parameters that q and Q save with the graphics state.
struct PdfTextParams {
    float charSpacing, wordSpacing, horizScale, leading, fontSize, rise;
    int32_t renderMode;
    PdfFont* font;
};

// Decoded content of one stream is read up to this many bytes.
constexpr int64_t PDF_CONTENT_BYTES_MAX = int64_t(64) << 20;

// A small image XObject loaded once on the page and placed again by copying its element.
struct PdfImageCacheEntry {
    int64_t data;      // where its data starts in the file: one stream, one entry
    int32_t length;
    char space[20];    // its colour space's name
    void* element;     // the paste the driver made for it, null while none
    int32_t uniform;   // the image is all of one colour (0xRRGGBB)
    uint32_t colour;
};
// ICCBased spaces set up from a profile stream, by the file and stream number, and CalRGB
// spaces, by their gamma and matrix, for the output profile and intent they were made for (a
// null link: the space was refused); holds a reference on each link.
struct PsIccLink;
struct PdfIccSpace {
    const void* reader;  // the file the numbers are of
    int32_t number, generation;  // number -1: a CalRGB space
    float cal[12];               // a CalRGB space's three gammas and nine matrix values
    void* outputProfile;
    int32_t intent;
    PsIccLink* link;
};
struct PdfIccCache {
    std::vector<PdfIccSpace> entries;
    PdfIccCache() = default;
    PdfIccCache(const PdfIccCache&) = delete;
    PdfIccCache& operator=(const PdfIccCache&) = delete;
    ~PdfIccCache() { clear(); }
    void clear();
};
struct PdfRunState {
    uint32_t clipFlags;          // bit 0 nonzero clip pending, bit 1 even-odd
    PdfTextParams text;
    PsMatrix textMatrix, lineMatrix;
    std::vector<PdfTextParams> saved;  // by q
    int32_t inText;
    int32_t textEnabled;         // the text operators are registered
    int32_t depth;               // content runs now running
    int32_t skippedRuns;         // runs refused for their nesting
    std::vector<PdfResources> resources;
    std::vector<PdfFont*> fonts;  // every font loaded by this context (owned)
    std::vector<PdfFontSlot> slots;  // slot 0 unused
    std::string* textLog;        // tests: the characters of shown strings, as UTF-8
    float logEnd[2];             // where the last logged string ended (device space)
    int32_t fontsLoaded;
    int32_t lastError;           // the error that ended the last content run, 0 none
    int32_t type3Glyph;          // a Type 3 glyph procedure is running
    float type3Width[2];         // what its d0 or d1 said
    int32_t deviceBaseDicts;     // dictionary stack depth below the operator dictionary
    size_t qFloor;               // the q depth at the start of the run now running
    int32_t timedOut;            // a run ended past the page's budget
    int32_t rotation, rotated;   // the page's own Rotate, and whether it has one
    std::vector<PsMatrix> baseMatrices;  // the matrix each running content started with
    PsPath* pendingClip;         // the path W or W* saw, applied by the next painting operator
    PsPath* textClip = nullptr;  // the glyph outlines of clipping render modes, applied at ET
    PsObject opDict;             // the operator dictionary
    int32_t annotKind;           // the kind of the annotation being read, 0 none
    int32_t annotInProgress;     // an annotation is being read (its appearance drawn)
    std::vector<PdfImageCacheEntry> imageCache;  // this page's small images
    PdfIccCache iccSpaces;       // the job's ICCBased set-ups
};
extern PdfRunState* g_pdfRun;

// Operators.
int pdf_InitOperators();
int pdf_EnableTextOperators();
// Takes the text operators out again (a page without text resources has none).
void pdf_DisableTextOperators();
int pdf_RegisterOperator(int32_t slot, const char* name, PsOperatorHandler handler);
int pdf_OpBeginPage(int resumed);

// Runs.
void pdf_RunExecStack();
int PS_ExecuteObject(const PsObject* object);
// Runs decoded content bytes with the resources dictionary (null: none of its own); 0 run,
// 1 not run (nesting, memory).
int pdf_RunContentBytes(const uint8_t* bytes, int32_t length, const PsObject* resources);
// A form XObject's content with its matrix, box and resources, in a saved state.
int pdf_RunForm(const PsObject* stream, const PsObject* dict);
void pdf_EndInterpreter(PsContext* c);
int PS_AllocCells(PsObject** first, PsObject** end, int32_t n);
void PS_FreeBlock(void* block);
// The decoded bytes of the stream object n and its dictionary; false when it is none.
// `status`, when given, gets what pdf_ReadDecoded gave.
bool pdf_StreamBytes(int32_t n, int32_t g, std::vector<uint8_t>* bytes, PsObject* dict, int32_t* status = nullptr);
// The dictionary of the stream a reference names; 0 when it names one.
int pdf_StreamDict(const PsObject* reference, PsObject* out);
// A fetched value for a cell that may be a reference (the cell itself otherwise).
bool pdf_Resolve(const PsObject* in, PsObject* out);
// A dictionary entry resolved; false when absent or unresolvable.
bool pdf_Get(const PsObject* dict, const char* key, PsObject* out);
bool pdf_Number(const PsObject* o, double* v);

// Pages.
int pdf_LoadResources(PsContext* c, const PsObject* resources, PdfResources* out);
void pdf_PopResources(const PdfResources* r);
// A resource of a category by name, looked up from the innermost run outwards.
enum { PDF_RES_FONT, PDF_RES_XOBJECT, PDF_RES_EXTGSTATE, PDF_RES_COLORSPACE, PDF_RES_PATTERN, PDF_RES_SHADING };
bool pdf_LookupResource(int category, const PsObject* name, PsObject* out);

// The page boxes of page position p (points, x0 y0 x1 y1 normalised), its Rotate (of the
// page only) and whether it has Contents or Annots; false when the page is not there.
struct PdfPageGeometry {
    float media[4];
    float crop[4];
    int32_t rotate;
    int32_t hasRotate;
    int32_t hasContents;
    int32_t hasAnnots;
};
bool pdf_PageGeometry(PsContext* c, int32_t position, PdfPageGeometry* out);
// A context that ran a page starts the next one as a new context would: run state, text
// state and text operators as after the start (fonts and fetched objects stay).
void pdf_ResetPageRun(PsContext* c);
// What a context holds: its interpreter memory with the fonts' programs and outlines, in bytes;
// the fonts it loaded.
int64_t pdf_ContextBytes(const PsContext* c);
int32_t pdf_ContextFonts(const PsContext* c);
// Runs page position p: geometry to the device (code 17), resources, contents. 0, 1 when
// resources or Contents cannot be used, or the error of the last content run (32).
int pdf_RunPage(PsContext* c, int32_t position);

// Fonts.
PdfFont* pdf_LoadFont(PsContext* c, const PsObject* fontDict, const char* resourceName);
void pdf_FreeFont(PdfFont* f);
// Shows the string with the current font and text state (render modes included), moving the
// text matrix; 0, or 1 with the error word set.
int pdf_ShowString(const uint8_t* bytes, int32_t length);
// Moves the text matrix by -n/1000 of the font size (scaled).
void pdf_TextAdjust(double thousandths);
// The document's seven-character font-name prefix ("" when none was made).
extern char g_pdfFontPrefix[8];
