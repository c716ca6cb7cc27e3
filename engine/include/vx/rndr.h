// Page display: a document page rendered into document, detail and reference windows, into
// a caller's device context (metafiles), into an engine bitmap (merges) and onto a printer,
// and the merge stage that turns a page as shown into pipeline lines.
//
// Ownership: nothing a call makes survives it but what it draws and the window data it
// updates (back buffer, view box, displayed area); the merge stage's context belongs to its
// pipeline and the colour table it gives back to the caller.
#pragma once

#include "vx/com.h"
#include "vx/icl.h"
#include "vx/obj.h"
#include "vx/sel_bmap.h"
#include "vx/sel_os.h"
#include "vx/types.h"

// What the page renderer reads and writes of a window (document 384, reference 385, detail
// 390); the views own the record and hand it out through vx::later::Views::renderWindow.
typedef struct RNDR_Window {
    int32_t waitCursor;       // document: 1 shows the hourglass during a full render
    int32_t oneBit;           // document: the window is a one-bit device
    OBJ_Object* search;       // document: the text search whose hits are highlighted
    int32_t compareMode;      // document: 0 none, 1 intersection, 2 union, 3 difference
    int32_t windowRect[4];    // document: left, top, right + 1, bottom + 1
    VXHANDLE palette;         // document: the window's palette (0: the stock one)
    VXHANDLE backBuffer;      // memory context of the window's off-screen bitmap (property 153)
    OBJ_Object* linked;       // detail and reference: the document window they follow
    int32_t bufferValid;      // detail: the off-screen bitmap is current
    int32_t detailX, detailY; // detail: the point shown, page coordinates
    int32_t halfWidth, halfHeight;  // detail: half the window, also its centre
    int32_t pageArea[4];      // reference: left, top, right, bottom of the page, display pixels
    int32_t viewBox[4];       // reference: left, top, right, bottom of the box last drawn
    int32_t separateLayers;   // document: merges draw each layer in bands of their own
} RNDR_Window;

// Words of the display parameter record's view-owned part (SEL_DSP::more) the page renderer
// keeps beside the drawing's (EGF_DSP_*) and painting's (PIL_DSP_*) words.
enum {
    RNDR_DSP_SHOW_ANNOTATIONS = 24,
    RNDR_DSP_SHOW_HOTSPOTS = 25,
    RNDR_DSP_NO_GREY = 26,        // with a depth above 1: no scale to grey, depth 1
    RNDR_DSP_NO_DITHER = 27,      // the dither option switched off (on by default)
    RNDR_DSP_MIN_TEXT_WIDTH = 28, // work units; the line width is EGF_DSP_MIN_LINE_WIDTH
    RNDR_DSP_WATERMARK = 29,      // watermark switch
    RNDR_DSP_HAIRLINE = 30,
    RNDR_DSP_GRID = 31,           // grid display
    RNDR_DSP_PEN_MASK = 32,       // two words: the pen mask table (pointer)
    RNDR_DSP_DOC_ATTRIBUTE = 34,  // two words: the document's property 169 (pointer)
};

VX_BEGIN_DECLS

VX_EXPORT int32_t RNDR_WinPageDocwinDisplay(VXHANDLE window, VXHANDLE dc, OBJ_Object* docwin, OBJ_Object* page,
                                            int32_t repaintOnly);
VX_EXPORT int32_t RNDR_PageDocwinDisplay(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page, int32_t repaintOnly);
VX_EXPORT int32_t RNDR_WinPageDetailDisplay(VXHANDLE window, VXHANDLE dc, OBJ_Object* detail, OBJ_Object* page,
                                            int32_t repaintOnly);
VX_EXPORT int32_t RNDR_PageDetailDisplay(COM_GUI* gui, OBJ_Object* detail, OBJ_Object* page, int32_t repaintOnly);
VX_EXPORT int32_t RNDR_WinPageReferenceDisplay(VXHANDLE window, VXHANDLE dc, OBJ_Object* reference,
                                               OBJ_Object* page, int32_t repaintOnly);
VX_EXPORT int32_t RNDR_PageReferenceDisplay(COM_GUI* gui, OBJ_Object* reference, OBJ_Object* page,
                                            int32_t repaintOnly);
VX_EXPORT int32_t RNDR_WinPageReferenceScroll(VXHANDLE window, VXHANDLE dc, OBJ_Object* reference, OBJ_Object* page,
                                              int32_t x, int32_t y);
VX_EXPORT int32_t RNDR_PageReferenceScroll(COM_GUI* gui, OBJ_Object* reference, OBJ_Object* page, int32_t x,
                                           int32_t y);
VX_EXPORT int32_t RNDR_WinPageReferenceRefresh(VXHANDLE window, VXHANDLE dc, OBJ_Object* reference,
                                               OBJ_Object* page);
VX_EXPORT int32_t RNDR_WinPageMetafile(VXHANDLE window, VXHANDLE dc, OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT int32_t RNDR_PageMetafile(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page);
// `object` is a print state or a page utility object; `target` receives the page, drawn
// through `deviceBitmap` when anything but one bilevel raster layer is on it.
VX_EXPORT int32_t RNDR_WinMergeDocwin(COM_GUI* gui, OBJ_Object* object, OBJ_Object* page, SEL_BMAP* target,
                                      VXHANDLE palette, VXHANDLE deviceBitmap, void* band);
VX_EXPORT int32_t RNDR_PaintBackground(COM_GUI* gui, OBJ_Object* window, int32_t invert);

// One page onto a printer in bands (direction 0 horizontal, else vertical); `state` is a print
// state. 0, or -1 when it could not start or a band failed. The abort flag is -2 after a Cancel.
VX_EXPORT int32_t RNDR_PrintPage(const COM_GUI* printer, OBJ_Object* state, OBJ_Object* page, int32_t direction,
                                 void* parentProgress);
VX_EXPORT int32_t RNDR_GetPrintUserAbort(void);

// Depth 0 bilevel (TBL), 1 8-bit grey (8BIT), 2 8-bit palette (8BIT), 3 24-bit (PLANES).
VX_EXPORT int32_t TRL_OpenMerge(OBJ_Object* docwin, PipeLine* pipeline, OBJ_Object* layerOrPage, int32_t* lines,
                                int32_t* width, int32_t* form, int32_t depth, SEL_CLOR** colours, void* band);

VX_END_DECLS
