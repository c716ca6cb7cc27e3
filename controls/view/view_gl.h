// The OpenGL set-up of the view window: the pixel format every view of the process asks
// for, and the palette of a palette-based format (os/gl's ramps).
#pragma once

#include <cstdint>

#include "os/gl.h"

namespace vx::view {

// 1 when a format was found, described into the request and set on the device context.
int32_t ChooseViewPixelFormat(os::gl::HDC dc);
using os::gl::PaletteComponent;   // the palette ramps are os/gl's
// The request the next view makes: the first format obtained, once there was one.
const os::gl::PixelFormatDescriptor& RequestedViewPixelFormat();
void ResetViewPixelFormatForTests();

} // namespace vx::view
