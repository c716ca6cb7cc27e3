// Drawing of the elements that are not vector shapes (pastes, highlight markers, metafiles,
// paths), the blink of highlight markers and search matches, the transparent blit, and the
// edit feedback of a selection (handles, frames) with the private clipboard format.
//
// Ownership: nothing drawn here keeps a GDI object past the call; a blink timer belongs to
// the (view, page) pair whose display parameter record holds its handle.
#pragma once

#include "vx/types.h"
#include "vx/com.h"
#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

// Words of the display parameter record's view-owned part (SEL_DSP::more) read here.
enum {
    EGF_DSP_PLACEHOLDER = 40,    // pasted rasters are drawn as striped boxes
    EGF_DSP_COLOUR_LOCK = 41,    // colours are locked to the override
    EGF_DSP_BLINK_TIMER = 42,    // the handle of the blink timer of the page in this view
    EGF_DSP_BLINK_ACTIVE = 43,   // a blink timer runs for the page in this view
};

// Timer ids of the blink: the page's highlight markers, the current text-search match.
enum { EEL_TIMER_HIGHLIGHT = 4661, EEL_TIMER_MATCH = 4662 };

// Highlight kinds of the "CAD Entity Indexing" bit set; 0x20 shows every kind.
enum { EEL_HIGHLIGHT_ALL_KINDS = 0x20 };

// The words of a highlight element's open block: the kind byte, the active word.
enum { EEL_HIGHLIGHT_KIND = 0, EEL_HIGHLIGHT_ACTIVE = 1 };

// Options of the highlight text search.
enum { EEL_HLSEARCH_WHOLE_WORDS = 0x1, EEL_HLSEARCH_CASE = 0x4 };

// The path style record: a polygon's attributes from its area attributes to its pen number.
typedef struct EGF_PATHSTYLE {
    EEL_AreaParms area;
    uint32_t fillRule;
    uint32_t curveFlags;
    uint32_t hatchStyle;
    uint32_t open1;
    uint32_t rop;
    int16_t penNumber;
} EGF_PATHSTYLE;

typedef struct CFG_DashRecord CFG_DashRecord;
typedef struct HatchPattern HatchPattern;

VX_BEGIN_DECLS

// Handles and frames: rectangles are display pixels (x1 xmin, x2 xmax, y1 ymin, y2 ymax).
VX_EXPORT int32_t EGF_GetHandleSize(const COM_GUI* gui);
VX_EXPORT void EGF_DefineControl(COM_GUI* gui, const MPL_Rect* frame, uint32_t position, MPL_Rect* out);
VX_EXPORT int32_t EGF_DefineCenterControl(COM_GUI* gui, const MPL_Point* centre, MPL_Rect* out);
VX_EXPORT void EGF_DrawScaleControl(COM_GUI* gui, const MPL_Rect* handle);
VX_EXPORT void EGF_DrawRotateControl(COM_GUI* gui, const MPL_Rect* handle, uint32_t position);
VX_EXPORT void EGF_DrawCenterControl(COM_GUI* gui, const MPL_Point* centre);
VX_EXPORT void EGF_DrawFrame(COM_GUI* gui, const MPL_Rect* frame, uint32_t lineStyle, uint32_t colour,
                             int32_t outset);
VX_EXPORT uint32_t EGF_RegisterProprietaryClipboardFormat(void);
VX_EXPORT uint32_t EGF_GetProprietaryClipboardFormat(void);
// Tests: the handle size is fixed again by the next context; the format id is forgotten.
VX_EXPORT void EGF_ResetHandleSizeForTests(void);
VX_EXPORT void EGF_ForgetClipboardFormatForTests(void);

// Pastes, highlight markers and the blink.
VX_EXPORT int32_t EGF_DrwPaste(COM_GUI* gui, EEL_OBJECT* paste, const EEL_CADLAYER* cad, const MPL_Map* map,
                               SEL_DSP* display, int32_t position);
VX_EXPORT int32_t EGF_DrwHighlight(COM_GUI* gui, EEL_OBJECT* highlight, CFG_DashRecord* dashes,
                                   HatchPattern* hatches, VXLPARAM edit, const EEL_CADLAYER* cad, const MPL_Map* map,
                                   SEL_DSP* display, int32_t position);
VX_EXPORT int32_t EGF_DrawHighlightMark(COM_GUI* gui, EEL_OBJECT* highlight, const EEL_CADLAYER* cad,
                                        const MPL_Map* map, SEL_DSP* display);
// Every highlight element of the layer whose active word is set, drawn once more in
// exclusive-or and its area invalidated.
VX_EXPORT int32_t EEL_DrwLayerHighlights(COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, SEL_DSP* display);
VX_EXPORT int32_t EEL_StartTimer(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page, uint32_t id);
VX_EXPORT int32_t EEL_KillTimer(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT void EEL_BlinkTimerProc(VXHANDLE window, uint32_t message, uintptr_t id, uint32_t time);
VX_EXPORT int32_t EEL_BlinkRedraw(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t EEL_SearchHighlightText(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page, const char* text,
                                          uint32_t mask, uint32_t options);
VX_EXPORT int32_t EEL_SearchHighlightStep(void* object, EEL_OBJECT* element, VXLPARAM context,
                                          EEL_ENUMCTX* state);
VX_EXPORT int32_t EEL_HighlightTextMatches(const EEL_OBJECT* highlight, const char* text, uint32_t options);
VX_EXPORT int32_t EEL_DrawTransparentBitmap(VXHANDLE dest, VXHANDLE src, int32_t x, int32_t y, int32_t width,
                                            int32_t height, const SEL_DSP* display, uint32_t transparent,
                                            VXLPARAM unused1, VXLPARAM unused2);

// Metafiles and paths.
VX_EXPORT int32_t EGF_DrwMetafile(COM_GUI* gui, EEL_OBJECT* metafile, const EEL_CADLAYER* cad, const MPL_Map* map,
                                  SEL_DSP* display, int32_t position);
VX_EXPORT VXHANDLE EGF_MakeMetafilePalette(VXHANDLE metafile);
// The turn (degrees) a metafile of the rotation (tenths) is played with in the view of map.
VX_EXPORT double EGF_MetafileTurn(int32_t rotation, const MPL_Map* map);
VX_EXPORT int32_t EGF_DrwPath(COM_GUI* gui, EEL_OBJECT* path, EGF_PATHSTYLE* style, CFG_DashRecord* dashes,
                              HatchPattern* hatches, VXLPARAM edit, const EEL_CADLAYER* cad, const MPL_Map* map,
                              SEL_DSP* display, const EEL_MER* work, int32_t position);

VX_END_DECLS
