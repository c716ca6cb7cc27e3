// The OpenGL information report (once per process, into the log at log level 2 and above),
// the stippled outline of the viewport's box and the axis triad of a frame.
#pragma once

#include <stdint.h>

#include "vx/en3d.h"
#include "vx/sel_os.h"

struct COM_GUI;

// The report of the current context and the pixel formats of the window's device context
// (window: the render target's second field); the last log call's result, 0 when not written.
int32_t e3dinfo_Report(struct COM_GUI* target, uint32_t window);
int32_t e3dinfo_DrawBoxOutline(const E3D_Viewport* viewport, const SEL_DSP* params);
// Three labelled arrows in a 70 x 70 corner, turned by the row-order rotation.
int32_t e3dinfo_DrawAxisTriad(const double rotation[16]);
// The report's lines as they are formatted (tests), and its switch cleared.
int32_t e3dinfo_ReportLines(uint32_t window, void (*line)(const char* text, void* user), void* user);
void e3dinfo_ResetForTests(void);
