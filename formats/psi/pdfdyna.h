// A PDF document as a dynamic page resource of the core: pages load, unload and load again in
// any order. One context over the open file serves the pages one after another, so the font
// programs a page loaded, their glyph outlines and the objects it parsed serve later pages; each
// page starts from the context's first state, and the context is made afresh once it holds
// more than its bound (and after a page that ran out of memory or time).
//
// Ownership: the document owns its interpreter state, its context and the file it reads, its
// page descriptors and its colour block. The core's resource owns the document and sends
// operation 1 once.
#pragma once
#include <cstdint>
#include <vector>

#include "driver.h"
#include "psidyna.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/types.h"

enum { PDF_PASSWORD_MAX = 32 };

struct PdfDocument {
    uint32_t busy;              // bit 0 while the page callback works
    FLR_FileSpec spec;
    int16_t currentPage;
    OBJ_Object** pages;         // counted list (LST_), one descriptor per page
    int32_t pageCount;
    PsDocState* state;
    int16_t resolution;
    char password[PDF_PASSWORD_MAX + 1];
    int32_t passwordLength;
    ColourManagementBlock colour;
    int32_t lastStatus;         // 0, or -6403 after a page that ran out of memory
    int32_t savedMessageMode;
    uint32_t options;           // bit 0: the pre-scan flag
    // The images pre-scanned at the entry: their rasters read the file through descriptors of
    // their own, so the entry's storage may close; page loads borrow the table.
    PdfPrescanEntry* prescanned;
    int32_t prescanCount;
    char fontPrefix[8];
    // The page boxes as the pages were drawn (work units, after any rotation), by page.
    std::vector<EEL_MER> pageBoxes;
    // The context the pages run in and the storage it reads; NULL until a page needs one.
    PsContext* context;
    OBJ_Object* storage;
};
// The context is made afresh after a page that leaves it holding more than this: interpreter
// memory with the fonts' programs and outlines in bytes, fonts loaded.
enum : int64_t { PDF_CONTEXT_BYTES = int64_t(16) << 20, PDF_CONTEXT_FONTS = 512 };
// Tests lower the bound; 0 keeps a value at its default.
void pdf_SetContextBound(int64_t bytes, int32_t fonts);

// The document without its resource (the entry's steps up to the registration); NULL when the
// file cannot be read as PDF.
PdfDocument* pdf_CreateDocument(const FLR_FileSpec* spec, int16_t resolution);
int32_t pdf_PageCallback(int32_t operation, void* instance, intptr_t argument);
int32_t pdf_LoadPage(PdfDocument* doc, PsiPageRequest* r);
int32_t pdf_DestroyDocument(PdfDocument* doc);
// The seven-character prefix of a file name ("%8x" of its hash without the first two
// characters, then '+').
void pdf_MakeFontPrefix(const char* fileName, char out[8]);
// Copies the name; 0 when it already has a subset prefix, 1 when the prefix was put before it.
int pdf_PrefixFontName(const PdfDocument* doc, const char* name, char* out, size_t room);
// 1 for a record without glyph dictionary; else its glyph cache made afresh, 0.
int pdf_ResetGlyphCache(PsFontRecord* record);

VX_BEGIN_DECLS
VX_EXPORT OBJ_Object* iPDF_CreateDynaLoadResource(FLR_FileSpec* spec, int32_t resolution);
VX_END_DECLS
