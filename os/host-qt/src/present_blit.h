// The one blit of a presented window: its surface, and the surfaces of its visible
// children over it, through a QImage over the layer's pixels (no copy). Shared by the
// display windows and the presenting benchmark.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include "os/gdi.h"

namespace os::present::detail {

// The surface as an image that reads the layer's pixels where they are.
QImage ImageOver(const os::gdi::SurfaceView& v);
// Paints the part `damage` (client coordinates of `window`) of the window and its children.
void Blit(QPainter& painter, Handle window, const QRect& damage);

} // namespace os::present::detail
