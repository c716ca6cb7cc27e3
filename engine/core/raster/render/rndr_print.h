// Page printing: the band figures of a page, the print state fields printing reads, and the
// band renderer that draws each band onto the printer through the page render core.
#pragma once

#include "vx/rndr.h"

#include "vx/com.h"
#include "vx/obj.h"
#include "vx/prn_state.h"
#include "vx/sel_bmap.h"
#include "vx/sel_os.h"
#include "vx/types.h"

// What printing reads of a print state's private data (object type 386): the print state
// record the printing plug-ins fill; tests build one of their own.
typedef PrintState RNDR_PrintStateData;

// The figures a page's bands come from.
typedef struct RNDR_BandInput {
    int64_t lines;        // L: lines of the chosen layer (or of the printable area)
    int64_t rowBytes;     // F: its row bytes
    int64_t outRowBytes;  // row bytes of its width at the output depth, same alignment
    int32_t bufferKb;     // band buffer size
    int64_t physicalKb;   // physical memory
    int32_t minimumBands; // the Print settings' "Number Of Bands"
    int32_t watermark;    // a printed watermark triples F
    int32_t extent;       // R's height (horizontal bands) or width (vertical), in pixels
} RNDR_BandInput;

typedef struct RNDR_Bands {
    int64_t total;   // T
    int32_t count;   // N
    int32_t thickness; // B
} RNDR_Bands;

// What a band renderer gets of the page beside the band itself (the display record's
// update rectangle).
typedef struct RNDR_BandContext {
    SEL_UPDATE_Level* level;  // the page's progress level, or NULL
    int32_t* abort;           // a Cancel seen during the band goes here
    int32_t area[4];          // P: the printable area before the bands, left, top, right, bottom
} RNDR_BandContext;

// Renders one band of the page onto the printer at the print depth; 0 or -1.
typedef int32_t (*RNDR_BandRenderer)(const COM_GUI* printer, OBJ_Object* state, RNDR_PrintStateData* data,
                                     OBJ_Object* page, int32_t depth, const RNDR_BandContext* band);

namespace vx::rndr {

RNDR_Bands BandsFor(const RNDR_BandInput& in);
// The buffer size in kilobytes for a printer with these raster capabilities.
int32_t BufferKb(int32_t rasterCaps);
// The band renderer of printing: the page render core with the printer blit.
int32_t RenderBand(const COM_GUI* printer, OBJ_Object* state, RNDR_PrintStateData* data, OBJ_Object* page,
                   int32_t depth, const RNDR_BandContext* band);
// Tests that script what a band does set their own renderer; NULL puts RenderBand back.
void SetBandRenderer(RNDR_BandRenderer renderer);
// Physical memory in kilobytes as printing sees it; 0 puts back /proc/meminfo.
void SetPhysicalKb(int64_t kb);
RNDR_PrintStateData* PrintStateData(OBJ_Object* state);
// The raster blit of printers that can take bitmaps: the rendered bitmap onto the layer's
// extents cut to the update rectangle (both left, top, right, bottom in device pixels),
// stretched when the bitmap is smaller than the update rectangle. `drawn`: something lies
// below already, so a one-bit raster goes on transparently. `colour`: the print state whose
// colour-profile switch and printer profile manage the colours of deeper bitmaps (NULL:
// none). 0 or -1.
int32_t PrinterBlit(const COM_GUI* printer, SEL_BMAP* bitmap, const int32_t extents[4], const int32_t update[4],
                    int32_t drawn, const char* deviceName, const RNDR_PrintStateData* colour = nullptr);
// Printers without bitmaps: a one-bit bitmap drawn as segments at the update's corner.
int32_t RunBlit(const COM_GUI* printer, SEL_BMAP* bitmap, const int32_t update[4]);

} // namespace vx::rndr
