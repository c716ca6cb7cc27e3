// The mark library's colour stages: depth and palette conversions, error diffusion, colour
// scaling, the colour and window painters and the turned painters into bitmaps. Callers,
// this library included, reach them through the core's stubs of the same name without the
// leading "i" (vx/stubs.h); these declarations serve the library and programs that link the
// stages directly.
#pragma once

#include "vx/com.h"
#include "vx/icl.h"
#include "vx/mpl.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// Depth and palettes.
VX_EXPORT int32_t iTRL_Open24BitToPal(PipeLine* p, SEL_CLOR* map);
VX_EXPORT int32_t iTRL_Open24BitTo8Bit(PipeLine* p, int32_t width, SEL_CLOR* map, int32_t diffuse);
VX_EXPORT int32_t iTRL_OpenRGBTo8Bit(PipeLine* p, SEL_CLOR* map, int32_t rgbOrder);
VX_EXPORT int32_t iTRL_Open8Bit2MSB(PipeLine* p, int32_t width, int32_t threshold, SEL_CLOR* map);
VX_EXPORT int32_t iTRL_Open8Bit2RGB(PipeLine* p, int32_t width, const SEL_CLOR_Entry* entries,
                                    int32_t count);
VX_EXPORT int32_t iTRL_Open8BitShift(PipeLine* p);
VX_EXPORT int32_t iTRL_OpenPalToPal(PipeLine* p, int32_t width, SEL_CLOR* source, SEL_CLOR* target);
VX_EXPORT int32_t iTRL_OpenTBLto8BIT(PipeLine* p, int32_t width);

// Error diffusion to run tables or to a target palette.
VX_EXPORT int32_t iTRL_OpenDiffuse(PipeLine* p, int32_t width, SEL_CLOR* source, SEL_CLOR* target,
                                   int32_t level);

// Nearest-sample colour scaling with ink-preserving merges.
VX_EXPORT int32_t iTRL_OpenScale8Bit(PipeLine* p, const MPL_Rect* comp, const MPL_Rect* disp,
                                     const MPL_Map* map, const SEL_CLOR* colours, int32_t background,
                                     int32_t copy);
VX_EXPORT int32_t iTRL_OpenScale24Bit(PipeLine* p, const MPL_Rect* comp, const MPL_Rect* disp,
                                      const MPL_Map* map, uint32_t background, int32_t copy);

// Painters: planes into a 24-bit bitmap, lines into a window, turned lines into bitmaps.
VX_EXPORT int32_t iTRL_OpenPaint24Bit(PipeLine* p, const MPL_Rect* rect, int32_t rotation, SEL_BMAP* bitmap);
VX_EXPORT int32_t iTRL_OpenPaintDC(PipeLine* p, const MPL_Rect* rect, int32_t rotation, const COM_GUI* window,
                                   int32_t band, const SEL_CLOR* colours, int32_t form, int32_t scroll);
VX_EXPORT int32_t iTRL_Open8BitToRotBMP(PipeLine* p, SEL_BMAP* bitmap, const MPL_Xform* xform,
                                        int32_t width, int32_t height, int32_t copy);
VX_EXPORT int32_t iTRL_Open24BP_To_RotBMP(PipeLine* p, SEL_BMAP* bitmap, const MPL_Xform* xform);

VX_END_DECLS

namespace vx::mark {

// The library's one pseudo-random sequence (15-bit values), shared by every diffusion stage.
int32_t LibraryRandom();
// Puts the sequence back to its state at load; for tests only. The plug-in's own copy is
// reset through its exported "vxmark_ResetRandomForTest".
void ResetLibraryRandomForTest();

// The window painter's direction change (1 top-down, 0 bottom-up) for the scan's modify call.
void PaintDCSetDirection(void* painter, int32_t direction);

// n pixels of three planes as 24-bit pixels (blue, green, red), in order.
void InterleavePlanes(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* px, uint32_t n);

} // namespace vx::mark
