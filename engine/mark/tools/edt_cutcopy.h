// Area cut and copy onto the clipboard.
#pragma once

#include "edt_tools.h"
#include "os/gmem.h"

VX_BEGIN_DECLS
VX_EXPORT void* iEDT_CutCopyArea(COM_GUI* gui, OBJ_Object* layer, EEL_OBJECT* area, int32_t command,
                                 SEL_DSP* viewDescriptor);
// The clipboard owns its blocks; there is nothing of ours to free.
VX_EXPORT int32_t iEDT_DestroyProprietaryClipboardData(void* data);
VX_END_DECLS

namespace vx::edt {
// Puts the area on the clipboard; for a cut outside the measurement link, and only when the
// clipboard took the data, adds the area shape to the layer as new and answers it.
EEL_OBJECT* CutCopyArea(Ctx& c, OBJ_Object* layer, EEL_OBJECT* area, int32_t command);
// The page under a display rectangle of the window as an enhanced metafile block (the
// clipboard's form of it); 0 when it cannot be made.
os::gmem::HGLOBAL MetafileBlock(Ctx& c, const MPL_Rect& disp);
// The area's raster block: its shape and a TIFF of the page merged over its page rectangle;
// 0 when it cannot be made (a merge for a table deeper than bilevel among them).
os::gmem::HGLOBAL RasterBlock(Ctx& c, OBJ_Object* layer, const MPL_Map* map, const EEL_OBJECT* area, const EEL_MER& mer);
// The selected elements onto the clipboard: the vector hub's symbol of them (when it writes
// one) and the pictures of their frame an area copy leaves; a cut then deletes them with
// undo, but only once the clipboard took the data. 0, or -1 when nothing was put.
int32_t CutCopySelection(Ctx& c, OBJ_Object* layer, int32_t command);
// Whether the clipboard holds what a paste can use: our element format or a packed bitmap.
bool ClipboardHasData();
} // namespace vx::edt
