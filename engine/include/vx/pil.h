// Saving whole rasters: a store into an open file under a header (the load is in vx/pil_load.h).
//
// Ownership: the save borrows everything it is given.
#pragma once

#include <cstdint>

#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/obj.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// (store, open file, header, colour map (not read), format, progress, view description,
// out store, out header, page number, TIFF chain position) -> 0 or -1. The file's position is
// where the header goes. The chain position (NULL or 0 for the first page) is where the
// previous TIFF directory's next-pointer lies; it comes back as this page's.
VX_EXPORT int32_t PIL_SaveRast(OBJ_Object* store, OBJ_Object* file, OBJ_Object* header, void* colours,
                               int32_t format, int32_t progress, void* viewDescription,
                               OBJ_Object** outStore, OBJ_Object** outHeader, int32_t page,
                               int32_t* chainPosition);

// A raster layer (a layer of kind 1 and its store), copied as PIL_SaveRast does, or rendered
// as the active document window shows its page when the format cannot keep its resolutions,
// rotation or mirror, or the layer has no store.
VX_EXPORT int32_t PIL_SaveRastLayer(OBJ_Object* layer, OBJ_Object* file, OBJ_Object* header, void* colours,
                                    int32_t format, int32_t progress, void* viewDescription,
                                    OBJ_Object** outStore, OBJ_Object** outHeader, int32_t page,
                                    int32_t* chainPosition);
// Every visible layer of the page as the document window shows it, rendered into one raster
// and saved under a header made from `header`; as viewed keeps one resolution for both axes.
VX_EXPORT int32_t PIL_MergeAndSave(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* file, OBJ_Object* header,
                                   void* colours, int32_t format, int32_t progress, void* viewDescription,
                                   OBJ_Object** outStore, OBJ_Object** outHeader, int32_t pageNumber,
                                   int32_t* chainPosition);
VX_EXPORT int32_t PIL_SaveRastAsViewed(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* file, OBJ_Object* header,
                                       void* colours, int32_t format, int32_t progress, void* viewDescription,
                                       OBJ_Object** outStore, OBJ_Object** outHeader, int32_t pageNumber,
                                       int32_t* chainPosition);

// One page of a PDF of `total` pages: the store (PIL_SaveRast) or the raster layer
// (PIL_SaveRastLayer) under a PDF format, `header` the page's own header. `*pdf` is NULL
// before the first page (index 0) and carries the file's objects from page to page; the
// last page writes the cross-reference table. PIL_EndPdf lets `*pdf` go, after the last page
// or when the pages stop early. A single-strip G4 store is written as its coded data.
VX_EXPORT int32_t PIL_SavePdfPage(OBJ_Object* store, OBJ_Object* layer, OBJ_Object* file, OBJ_Object* header,
                                  int32_t format, int32_t index, int32_t total, void** pdf);
VX_EXPORT void PIL_EndPdf(void** pdf);

VX_END_DECLS

// The raster save's shared steps, which the mark library's save with page operations runs too.
VX_BEGIN_DECLS

// A copy of the header object for the family, resolutions of 0 set to 200; NULL on failure.
VX_EXPORT OBJ_Object* pil_CreateHeader(OBJ_Object* header, int32_t family);
// Writes the header at the file's position; the first strip offset becomes the position
// after it, from the header position.
VX_EXPORT int32_t pil_SaveHeader(Header* header, OBJ_Object* file, int64_t headerPosition);
// Pads the image for the format with a clip stage when it needs more than it has.
VX_EXPORT int32_t pil_ClipHeader(PipeLine* pipeline, Header* header, int32_t* lines, int32_t* width, int32_t form);
// Fixes offsets and byte counts after the data and writes the header again; the data start
// is where the data began, from the header position.
VX_EXPORT int32_t pil_RewriteHeader(Header* header, OBJ_Object* file, int64_t headerPosition, int64_t dataStart,
                          int32_t rewrite);
// Adds the stages that code the pipeline's current form for the header's sub-format and
// write it; strip tables the index stage fills come back through offsets and counts.
VX_EXPORT int32_t pil_SaveData(PipeLine* pipeline, Header* header, int32_t* lines, int32_t* width, int32_t* cancelled,
                     int32_t form, OBJ_Object* file, OBJ_Object** outStore, int32_t progress, const char* name,
                     int32_t* offsets, int32_t* counts);
// Appends the reduced copy of the image and rewrites the header for it.
VX_EXPORT int32_t pil_WritePreviewImage(OBJ_Object* header, OBJ_Object* file, OBJ_Object* stores, int32_t progress);

VX_END_DECLS
