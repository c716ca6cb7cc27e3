// The OpenGL set-up of the view window: the pixel format every view of the process asks
// for, palette ramps, and the palette of a palette-based format.
#pragma once

#include <cstdint>

#include "os/gl.h"

namespace vx::view {

// 1 when a format was found, described into the request and set on the device context.
int32_t ChooseViewPixelFormat(os::gl::HDC dc);
// The 0..255 level of index i's colour component of `bits` bits at `shift`.
uint8_t PaletteComponent(uint32_t i, uint32_t bits, uint32_t shift);
// The request the next view makes: the first format obtained, once there was one.
const os::gl::PixelFormatDescriptor& RequestedViewPixelFormat();
void ResetViewPixelFormatForTests();

} // namespace vx::view
