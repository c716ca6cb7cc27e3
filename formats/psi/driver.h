// The output driver: the interpreter's device on the engine's side. It makes the interpreter
// context of a document, runs one page at a time into an edit descriptor and turns every
// painting request of the device callback into edit elements.
//
// Element fields the element library has no name for: a polygon's fill opacity record index
// in rendererWord, its gradient record index in open5 and open6 (fill and outline), its fill
// kind in hatchStyle, its second style word in curveFlags, its gradient points in
// extraPointCount/extraPoints; a polyline's line opacity record index in rendererWord.
#pragma once
#include <cstdint>
#include <string>
#include <ctime>

#include "cspace.h"
#include "gfx.h"
#include "pdf.h"
#include "pdfannot.h"
#include "ops.h"
#include "ps.h"
#include "psimage.h"
#include "pspag.h"
#include "pstext.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/obj.h"

struct SEL_CLOR;
struct MPL_Map;

// The module-level words of the interpreter that each document keeps a copy of between calls.
struct PsDocState {
    PsDevice* device;
    PsGState* gstate;
    PsContext* context;
    PsInterpState* objects;  // the live-object list words, a block of the document entry
    // A document whose context lives from page to page also keeps the PDF layer's words (its
    // cross-reference table with the parsed objects, page list, file record): they are in the
    // module words only between a load and the next save, so other documents never see them.
    int32_t keepsPdfLayer;
    PdfLayerState pdfLayer;
    PdfReaderState pdfReader;
};
void psdrv_LoadInterpState(PsDocState* s);
void psdrv_SaveInterpState(PsDocState* s);

struct PsPageTarget {
    MPL_Map* map;
    OBJ_Object* document;
    OBJ_Object* page;
    EEL_EDTDESC* data;
    EEL_OBJECT* root;
    EEL_OBJECT* target;        // the root group or the current clip group
    void* pasteBuilder;
    EEL_PASTE paste;           // the paste header under construction
    SEL_CLOR* pasteColours;
    EEL_TextParms text;        // current text attributes
    EEL_OBJECT* cellGroup;     // the pattern cell being collected
    int32_t annotationNumber;  // names the annotations' hotspot groups; nothing changes it
    // The layer's colour map, looked up at the run's first colour (nothing replaces it during
    // a run), and the colour added to it last.
    SEL_CLOR* viewColours;
    int32_t viewColoursFound;
    int32_t colourAdded;
    uint32_t lastColour;
};

enum { PSDRV_FONT_NAME = 48, PSDRV_DASH_CACHE = 21 };
struct PsDriver {
    uint32_t flags;            // bit 0: stop the page run (the interpreter sets it at showpage)
    char fileName[1024];
    OBJ_Object* storage;
    double heightRatio;
    float fontMatrix[6];
    // images
    uint32_t maskColour;
    int32_t imageRows, imageRowLength, imageMode;
    // the font table
    int32_t fontCapacity, fontCount, currentFont;
    char (*fontNames)[PSDRV_FONT_NAME];
    char (*baseNames)[PSDRV_FONT_NAME];
    float* fontFloats[2];
    double* heightRatios;
    uint8_t codeMap[256];
    uint8_t charset;
    float textWidthFactor;
    PsPageTarget page;
    // the dash cache
    int32_t dashId, dashCount;
    float dashValues[PSDRV_DASH_CACHE];
    // the page run
    int32_t pageIndexed;       // 1: pages run one by one from their byte ranges
    PsPageIndex* index;
    int32_t timedOut;          // the last run ended past its budget
    int32_t polygonOutline;
    int32_t outOfPage;         // message 3751 was reported for the last page
    // PDF documents: the file the object layer reads, and its record.
    PsStream* pdfStream;
    void* pdfRecord;
    // The document's colour management (a ColourManagementBlock), or NULL.
    const void* colour;
    // Images pre-scanned at the document's entry: rasters the engine keeps on demand from
    // the file. The entry's context owns the table until the document takes it; page runs
    // borrow the document's.
    int32_t prescan;           // images come from the table
    struct PdfPrescanEntry* prescanned;
    int32_t prescanCount;
    int32_t ownsPrescan;
};

// The per-page budget of a run: past either the run ends with timeout and the elements made
// so far stay.
constexpr int64_t PSDRV_PAGE_STEPS = 200000000;
constexpr int64_t PSDRV_PAGE_MILLISECONDS = 60000;
// Tests and fuzzing lower the budget; 0 keeps a value.
void psdrv_SetPageBudget(int64_t steps, int64_t milliseconds);

// The document's storage (an open handle of the engine's file layer); NULL when the context
// cannot be made.
PsContext* psdrv_CreateContext(OBJ_Object* storage, PsDocState* state);
// 1 when at least one run of the execution stack ended without finishing the job, else 0.
int psdrv_RunPage(PsContext* c, OBJ_Object* page, OBJ_Object* editData, int32_t pageNumber, PsDocState* state);
void psdrv_DestroyContext(PsContext* c, PsDocState* state);
// The page size a run takes, in points: the requested size, else the "PostScript Page Size"
// setting.
void psdrv_PagePoints(float requestedWidth, float requestedHeight, double* width, double* height);
PsDriver* psdrv_Driver(PsContext* c);

// A PDF document's context: the interpreter started with the PDF operators, the trailer (with
// the password, then the empty one), the cross-reference data and the page tree read. NULL when
// the file is not a readable PDF (or the password does not open it).
PsContext* psdrv_CreatePdfContext(OBJ_Object* storage, PsDocState* state, const char* password, int32_t length,
                                  int32_t prescan);
// Runs page position `page` (from 0) into the descriptor; the result of the page run (0, 1, 32).
int psdrv_RunPdfPage(PsContext* c, OBJ_Object* layer, OBJ_Object* editData, int32_t page, PsDocState* state);
void psdrv_DestroyPdfContext(PsContext* c, PsDocState* state);
// The page budget the page runs take (steps, milliseconds).
void psdrv_PageBudget(int64_t* steps, int64_t* milliseconds);

int psdrv_DeviceCallback(int32_t code, void* request);
// The page box (20.12 device values); the interpreter's setpagedevice reaches it through its
// psdrv_SetPageBox hook.
int psdrv_ApplyPageBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void psdrv_PageEnd(PsDriver* d, const PsPageRequest* r);
void psdrv_ResetPageState(PsContext* c);
uint32_t psdrv_ColourWord(const int16_t rgb[3]);
uint32_t psdrv_SelColour(uint32_t colour);
void psdrv_AddViewColour(PsDriver* d, uint32_t colour);

// Paths, clips, fills and shadings.
// Appends an element to the current target group (the root or a clip group), widening its MER
// and the root's; without a target the element is destroyed.
void psdrv_AppendToTarget(PsDriver* d, EEL_OBJECT* e, const EEL_MER& mer);
// Widens the page (the root's MER) with an element put into the target group: with what of it
// the group's clip lets through, when the target is a clip group.
void psdrv_WidenPage(PsDriver* d, const EEL_OBJECT* target, const EEL_MER& mer);
int psdrv_Clip(PsDriver* d, const PsClipMessage* m);
int psdrv_Stroke(PsDriver* d, const PsPolyline* l);
int psdrv_Fill(PsDriver* d, const PsPolygon* p);
int psdrv_ShadingFill(PsDriver* d, const PsShading* s);
int32_t psdrv_DashStyle(PsDriver* d, int32_t count, const float* values);
void psdrv_AddBoundingBoxFrame(PsDriver* d, const EEL_MER& box);
// The records of the root object's style lists, from their templates.
enum { PSDRV_LINE_OPACITY = 56, PSDRV_FILL_OPACITY = 64, PSDRV_GRADIENT = 204, PSDRV_GRADIENT_STOPS = 16 };
void psdrv_LineOpacityRecord(double opacity, uint8_t out[PSDRV_LINE_OPACITY]);
void psdrv_FillOpacityRecord(double strokeOpacity, double fillOpacity, uint8_t out[PSDRV_FILL_OPACITY]);
void psdrv_GradientRecord(int32_t count, const uint32_t* colours, const float* positions,
                          uint8_t out[PSDRV_GRADIENT]);
// The stops a gradient record keeps of n (at most PSDRV_GRADIENT_STOPS): the first, the last
// and the rest picked evenly; their indexes in out.
int32_t psdrv_PickStops(int32_t n, int32_t out[PSDRV_GRADIENT_STOPS]);
// A fill colour darkened for a blend mode other than Normal or a translucent fill.
uint32_t psdrv_Darken(uint32_t colour);

// Text.
int psdrv_Font(PsDriver* d, PsFontRequest* r);
int psdrv_ShowText(PsDriver* d, PsTextRequest* r);
int psdrv_GlyphInfo(PsDriver* d, PsGlyphRequest* r);
// Code 18: a PDF font's description defined in the font library (its "_Emb_" face for an
// embedded font); the description's kind 9 becomes 11 when the library draws the program
// itself. The slot being stored is the current PDF slot. Gives 0.
struct PdfFontSpec;
int psdrv_DefinePdfFont(PsDriver* d, PdfFontSpec* spec);
int psdrv_IsBlank(const uint8_t* bytes, int32_t count);
// Bold (bit 0) and italic (bit 1) from a font name.
uint32_t psdrv_StyleFromName(const char* name);
// 2 (symbol) when a font's glyph names place better in the Symbol table than in ANSI, else 0.
uint8_t psdrv_ChooseCharset(const char* const* names, const int16_t* lengths, uint8_t map[256]);
void psdrv_FontFromAbbreviation(const char* abbreviation, EEL_TextParms* parms);
// A PDF font's text in the bytes of the code page it shows in, through its slot: its character
// set, and the face of that script (empty when the slot's face stays).
struct PdfFontSlot;
std::string psdrv_PdfText(const PdfFontSlot& slot, const uint8_t* bytes, int32_t length, uint8_t* charset, char* face,
                          size_t faceRoom);

// PDF annotations (device code 21).
int psdrv_Annotation(PsDriver* d, PdfAnnotRecord* r);
// The text broken into lines (CR LF between them) that fit between x1 and x2 (extended work
// units) in the attributes' font; a new block, NULL for NULL text.
char* psdrv_WrapAnnotText(const char* text, int32_t x1, int32_t x2, int32_t y1, int32_t y2, EEL_TextParms* parms,
                          PsPageTarget* page);
// A free-text annotation's DA: its "[r g b]" colour, font abbreviation and size.
void psdrv_ParseDefaultAppearance(const char* da, EEL_TextParms* parms);
// The year, month and day of the record's date, when it has at least eight digits.
void psdrv_AnnotDate(const PdfAnnotRecord* r, std::tm* t);
// 0 with the four numbers, 1 when one object is neither integer nor real.
int psdrv_ReadFourNumbers(const PsObject* objects, float out[4]);

// Images.
int psdrv_ImageBegin(PsDriver* d, const PsImageBegin* b);
int psdrv_ImageRow(PsDriver* d, const PsImageRow* r);
// psdrv_WidenImageColours hook.
void psdrv_WidenPasteColours(int32_t bits);
int psdrv_ImageEnd(PsDriver* d);
void psdrv_PlaceRotatedImage(PsDriver* d, const PsImageBegin* b);
// The placement code of an image's corners (0 unless one of the axis cases holds).
int32_t psdrv_PlacementCode(const float corners[4][2], float tolerance);
void psdrv_SetCmykPaletteEntry(int32_t managed, void* transform, uint8_t* entry, uint32_t cmyk);
// The placement, colour map and resolution count of a paste from its begin record.
int psdrv_PlacePaste(PsDriver* d, const PsImageBegin* b);
// Appends a finished paste to the current target group, widening the groups by its box;
// false when there is none (the paste is destroyed).
bool psdrv_AppendPaste(PsDriver* d, EEL_OBJECT* e);

// PDF images as rasters the core loads from the document's coded data.
struct Header;
struct PdfRasterLoad;
int psdrv_BeginPaste(PsDriver* d, const PsImageBegin* b);
int psdrv_LoadPdfRaster(PsDriver* d, const PdfRasterLoad* r);
int psdrv_FinishPaste(PsDriver* d, EEL_OBJECT* e);
struct PdfCachedImage;
int psdrv_PlaceCachedImage(PsDriver* d, const PdfCachedImage* c);
// `uniform` and `colour` (may be NULL) tell a small uncompressed RGB image of one colour.
int psdrv_LoadRasterFromDict(PsDriver* d, OBJ_Object* storage, EEL_OBJECT* e, const PsObject* dict,
                             int32_t compression, int32_t length, int32_t* uniform, uint32_t* colour);
int psdrv_FillRasterHeader(Header* h, OBJ_Object* storage, const PsObject* dict, int32_t compression,
                           int32_t* uniform, uint32_t* colour);
int psdrv_BuildIndexedPalette(const PsObject* space, Header* h);
// An ICCBased image's own transform to the output profile, when the document's colour
// management asks for embedded profiles: 0, or -1 when the profile cannot be used.
int psdrv_SetPasteTransform(PsDriver* d, EEL_PASTE* p, int32_t components);
// The page box {x1, y1, x2, y2} framed in light grey when the settings ask for page frames.
int psdrv_PageFrame(PsDriver* d, const int32_t box[4]);

// The pre-scan of a PDF file's image objects, found by their text.
struct PdfPrescanEntry {
    char name[100];            // the image's Name, empty without one
    int32_t width, height;
    int64_t position;          // where its data starts in the file
    OBJ_Object* raster;        // kept on demand from the document's file
};
// Finds the next image object of `file` from its position, reading its dictionary from
// `dictionary` (the same stream, or one over the same bytes), and loads its raster into the
// driver's table: 0 after one object, -1 at the end of the file.
int psdrv_ScanPdfImage(PsStream* file, PsStream* dictionary);
// The raster of the image whose dictionary `dict` lies at the storage's position, kept on
// demand; NULL when the engine cannot read it.
// Drops the rasters the page's loads kept for images drawn again (all drivers' for NULL).
void psdrv_ForgetLoadedRasters(const PsDriver* d);
OBJ_Object* psdrv_PrescanLoadRaster(OBJ_Object* storage, const PsObject* dict, int32_t compression);
// The table's raster for an image XObject: by its Name, else by its size; of those, the one
// whose data lies at `position` when that is known (not -1). NULL when none.
OBJ_Object* psdrv_FindPrescannedRaster(const PsDriver* d, const PsObject* dict, int32_t width, int32_t height,
                                       int64_t position);
// Destroys the table's rasters and frees it.
void psdrv_FreePrescanTable(PdfPrescanEntry* table, int32_t count);
