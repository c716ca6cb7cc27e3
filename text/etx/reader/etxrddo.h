// The drawing-object reader (frame type 12): the points and the text-box content of a \do
// group, ending in a drawing object added to its container.
//
// Ownership: the frame holds one reference of its container and owns its points and text-box
// content until the drawing object takes them.
#pragma once

#include "etxodraw.h"
#include "etxsrc.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kFrameDrawing = 12;

// A reader over the container, with the state's drawing properties set to their initial
// values; NULL when memory fails.
EtxReaderFrame* EtxOpenDrawingObject(EtxObject* container, EtxReaderState* state);
FrameRoutine EtxDrawingFrameRoutine(int32_t type);
FrameCleanup EtxDrawingFrameCleanup(int32_t type);

}  // namespace etx
