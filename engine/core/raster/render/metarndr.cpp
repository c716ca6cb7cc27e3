// A page drawn straight into a caller's device context: metafiles, the clipboard and
// vector export. No back buffer, highlights, grid or pen mask table.
#include "rndr_internal.h"

#include "vx/com.h"
#include "vx/isl.h"

extern "C" {

VX_EXPORT int32_t RNDR_PageMetafile(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page) {
    using namespace vx::render;
    if (!gui || !IsType(docwin, OBJ_TYPE_DOCWIN) || !page) return -1;
    RenderParams* rp = rndr_CreateParams(docwin, page, 0);
    if (!rp) return -1;
    rndr_CountLayers(rp);
    int32_t result = 0;
    if (rp->rasterCount + rp->otherCount) {
        rp->ropMode = 0;
        rp->editFilter = DocwinEditFilter;
        rp->rasterBlit = MetafileBlit;
        if (rndr_AllocRenderBitmap(rp) != 0) {
            result = -1;
        } else {
            RNDR_SelectRasterOp(rp);
            PageBackground(gui, rp);
            result = rndr_DrawLayers(gui, rp) == 0 ? 0 : -1;
        }
    } else {
        PageBackground(gui, rp);
    }
    rndr_FreeParams(rp);
    CheckFloatingPoint();
    return result;
}

VX_EXPORT int32_t RNDR_WinPageMetafile(VXHANDLE window, VXHANDLE dc, OBJ_Object* docwin, OBJ_Object* page) {
    if (!docwin) docwin = COM_GetActiveDocwin();
    if (docwin && !page) page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    if (!docwin || !page) return -1;
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = dc;
    g.hwnd = window;
    return RNDR_PageMetafile(&g, docwin, page);
}

} // extern "C"
