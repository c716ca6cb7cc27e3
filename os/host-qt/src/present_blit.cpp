/*
 * Turns a window's surface into a Qt image and paints it together with the visible windows nested
 * in it. Blit enters the recursion at offset zero; BlitAt then draws one surface, redraws each
 * child's frame from it and descends into that child. Parents are drawn before children and
 * siblings in list order, so later ones cover earlier ones. Damage stays in the first window's
 * client coordinates throughout, while the origin shifts at each level.
 */
#include "present_blit.h"

#include "os/window.h"

namespace os::present::detail {

QImage ImageOver(const os::gdi::SurfaceView& v) {
    QImage::Format format = QImage::Format_Invalid;
    switch (v.bits) {
    case 32: format = QImage::Format_RGB32; break;
    case 24: format = QImage::Format_BGR888; break;
    case 16: format = QImage::Format_RGB555; break;
    case 8: format = QImage::Format_Indexed8; break;
    case 1: format = QImage::Format_Mono; break;
    default: return QImage();
    }
    // The image borrows the pixels, so it must not outlive the surface's buffer.
    QImage img(static_cast<const uchar*>(v.pixels), v.width, v.height, qsizetype(v.rowBytes), format);
    if (v.bits <= 8) {
        QList<QRgb> table;
        const uint32_t n = 1u << v.bits;
        for (uint32_t i = 0; i < n; ++i) {
            // Indexes past the supplied colours still need an entry: with 16 colours at 8 bits,
            // index 200 becomes grey (200, 200, 200).
            if (i < v.colourCount)
                table.push_back(qRgb(v.colours[i].red, v.colours[i].green, v.colours[i].blue));
            else if (v.bits == 1)
                table.push_back(i ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            else
                table.push_back(qRgb(int(i), int(i), int(i)));
        }
        img.setColorTable(table);
    }
    return img;
}

namespace {

void BlitAt(QPainter& painter, Handle window, const QPoint& origin, const QRect& damage) {
    os::gdi::SurfaceView v;
    // Without a surface the whole subtree is skipped, children included.
    if (!os::gdi::GetWindowSurface(window, &v)) return;
    const QImage img = ImageOver(v);
    QRect area = damage.intersected(QRect(origin, QSize(v.width, v.height)));
    // With origin (30, 20) and damage 50 by 40 from (0, 0), a large enough surface shows 20 by 20
    // pixels at (30, 20), read from its own (0, 0).
    if (!area.isEmpty() && !img.isNull()) painter.drawImage(area.topLeft(), img, area.translated(-origin));
    os::window::Point base{0, 0};
    os::window::ClientToScreen(window, &base);
    for (Handle c = os::window::GetFirstChild(window); c; c = os::window::GetNextSibling(c)) {
        if (!os::window::IsWindowVisible(c)) continue;
        os::window::Point at{0, 0};
        os::window::ClientToScreen(c, &at);
        // A child's frame lies on this window's surface, where a sibling shown before it (a
        // group box round it) would cover it: it shows again just under the child.
        os::window::Rect wr{}, cr{};
        os::window::GetWindowRect(c, &wr);
        os::window::GetClientRect(c, &cr);
        const QRect outer(wr.left - base.x, wr.top - base.y, wr.right - wr.left, wr.bottom - wr.top);
        const QRect inner(at.x - base.x, at.y - base.y, cr.right - cr.left, cr.bottom - cr.top);
        // QRect's corner points are inclusive, hence the ones added and subtracted; a side without
        // a frame gives an empty strip.
        if (!img.isNull() && outer != inner) {
            // Only the ring between the two: the rest is the child's, or a sibling's shown before.
            const QRect strips[4] = {QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)),
                                     QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())),
                                     QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())),
                                     QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom()))};
            for (const QRect& strip : strips) {
                const QRect shown = damage.intersected(strip.translated(origin)).intersected(QRect(origin, img.size()));
                if (!shown.isEmpty()) painter.drawImage(shown.topLeft(), img, shown.translated(-origin));
            }
        }
        BlitAt(painter, c, origin + QPoint(at.x - base.x, at.y - base.y), damage);
    }
}

} // namespace

void Blit(QPainter& painter, Handle window, const QRect& damage) { BlitAt(painter, window, QPoint(0, 0), damage); }

} // namespace os::present::detail
