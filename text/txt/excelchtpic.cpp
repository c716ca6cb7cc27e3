// The drawing primitives of chart pictures: an enhanced metafile in the units the caller
// draws in, rectangles and lines with their own pens and brushes, and the picture group that
// carries the metafile's bytes into the token stream.
#include "excel.h"
#include "wrd97ids.h"

#include "excelcht.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/metafile.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace txt::xls;
using txt::w97::ids::Id;
namespace gdi = os::gdi;
namespace mf = os::metafile;
namespace fo = os::font;

// Draws chart and control pictures into an enhanced metafile and sends the finished bytes out as
// an RTF picture group. XLS_ChartMetafileCreate gives a device context whose logical units are the
// caller's, and the drawing functions paint on it with a pen, brush or font made for the one call
// and deleted after the old object is selected back. XLS_ChartSheetEmit writes the page and shape
// around a chart, gets a byte count from XLS_ChartRender and passes it to XLS_ChartEmitPicture.
// That function pairs the count with r->pictureBytes, writes the bytes and frees them, so the
// bytes have to be in the reader before it is called.
gdi::HDC XLS_ChartMetafileCreate(float unitsPerInch, float width, float height) {
    // The negated comparisons also turn away NaN, which would pass a plain "less than" test. The
    // upper limit keeps the conversions to int32_t below in range for ordinary unit scales.
    if (!(unitsPerInch > 0) || !(width >= 0) || !(height >= 0) || width > 1e7f || height > 1e7f) return 0;
    const gdi::HDC screen = gdi::GetDC(0);
    // The frame is in hundredths of a millimetre, 2540 to the inch: a width of 720 at 1440 units
    // per inch gives 1270.
    const gdi::Rect frame{0, 0, int32_t(width * 2540 / unitsPerInch), int32_t(height * 2540 / unitsPerInch)};
    static const char kDescription[] = "VEXILOR\0CHART AS ENHANCED METAFILE\0";
    const gdi::HDC dc = mf::CreateEnhMetaFileA(screen, nullptr, &frame, kDescription);
    if (dc) {
        const float horzRes = float(gdi::GetDeviceCaps(screen, gdi::HORZRES)), horzSize = float(gdi::GetDeviceCaps(screen, gdi::HORZSIZE));
        const float vertRes = float(gdi::GetDeviceCaps(screen, gdi::VERTRES)), vertSize = float(gdi::GetDeviceCaps(screen, gdi::VERTSIZE));
        // The mapping mode has to be set before the extents, because GDI ignores extent calls in
        // the fixed-scale modes.
        gdi::SetMapMode(dc, gdi::MM_ANISOTROPIC);
        // The window is the size in caller's units and the viewport the same size in screen
        // pixels. With 1920 pixels over 480 mm, a width of 1440 at 1440 per inch is 25.4 mm, so
        // the viewport is 101 pixels wide.
        gdi::SetWindowExtEx(dc, int32_t(width), int32_t(height), nullptr);
        if (horzSize > 0 && vertSize > 0)
            gdi::SetViewportExtEx(dc, int32_t(horzRes * width * 25.4f / horzSize / unitsPerInch),
                                  int32_t(vertRes * height * 25.4f / vertSize / unitsPerInch), nullptr);
    }
    // The screen context serves as the reference for the metafile and its resolution, so it is
    // released on success and failure alike.
    if (screen) gdi::ReleaseDC(0, screen);
    return dc;
}

void XLS_ChartDrawRect(gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t penStyle,
                       int32_t penWidth, uint32_t penColour, uint32_t fillColour) {
    const gdi::HPEN pen = gdi::CreatePen(penStyle, penWidth, penColour);
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(fillColour);
    const gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, pen), oldBrush = gdi::SelectObject(dc, brush);
    gdi::Rectangle(dc, left, top, right, bottom);
    // The old objects go back before the deletes, since GDI does not delete a pen or brush that is
    // still selected.
    gdi::SelectObject(dc, oldPen);
    gdi::SelectObject(dc, oldBrush);
    gdi::DeleteObject(pen);
    gdi::DeleteObject(brush);
}

void XLS_ChartDrawLine(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t penStyle, int32_t penWidth,
                       uint32_t penColour) {
    const gdi::HPEN pen = gdi::CreatePen(penStyle, penWidth, penColour);
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
    gdi::MoveToEx(dc, x1, y1, nullptr);
    gdi::LineTo(dc, x2, y2);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(pen);
}

void XLS_ChartDrawPolygon(gdi::HDC dc, const gdi::Point* points, int32_t count, uint32_t penStyle, int32_t penWidth,
                          uint32_t penColour, uint32_t fillColour) {
    // Fewer than two points make no polygon. The test stands before the pen and brush are made, so
    // the early return leaves nothing to delete.
    if (!points || count < 2) return;
    const gdi::HPEN pen = gdi::CreatePen(penStyle, penWidth, penColour);
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(fillColour);
    const gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, pen), oldBrush = gdi::SelectObject(dc, brush);
    gdi::Polygon(dc, points, count);
    gdi::SelectObject(dc, oldPen);
    gdi::SelectObject(dc, oldBrush);
    gdi::DeleteObject(pen);
    gdi::DeleteObject(brush);
}

void XLS_ChartDrawPieSlice(gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2, uint32_t penStyle, int32_t penWidth, uint32_t penColour, uint32_t fillColour) {
    const gdi::HPEN pen = gdi::CreatePen(penStyle, penWidth, penColour);
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(fillColour);
    const gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, pen), oldBrush = gdi::SelectObject(dc, brush);
    // The two points fix the radial lines from the centre of the bounding box. The slice runs from
    // the first to the second in the context's arc direction, counterclockwise by default.
    gdi::Pie(dc, left, top, right, bottom, x1, y1, x2, y2);
    gdi::SelectObject(dc, oldPen);
    gdi::SelectObject(dc, oldBrush);
    gdi::DeleteObject(pen);
    gdi::DeleteObject(brush);
}

void XLS_ChartDrawText(gdi::HDC dc, const char* text, int32_t x, int32_t y, int32_t height, int32_t weight, int32_t rotation,
                       int32_t italic, const char* face, uint32_t colour) {
    if (!text) return;
    const uint32_t oldColour = gdi::SetTextColor(dc, colour);
    // A negative height asks for the character height rather than the cell height. GDI takes
    // angles in tenths of a degree, so a rotation of 90 is passed as 900. The background mode and
    // text alignment stay as the caller set them.
    const fo::HFONT font = fo::CreateFontA(-height, 0, rotation * 10, 0, weight, uint32_t(italic), 0, 0, 0, 0, 0, 0, 0, face);
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
    fo::TextOutA(dc, x, y, text, int(strlen(text)));
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(font);
    gdi::SetTextColor(dc, oldColour);
}

void XLS_ChartDrawMarker(gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t penStyle,
                         int32_t penWidth, uint32_t fillColour, uint32_t penColour, uint32_t kind, uint32_t flags) {
    // Kinds outside 1 to 9 leave before any GDI object exists.
    if (kind == 0 || kind > 9) return;
    const int32_t cx = left + (right - left) / 2, cy = top + (bottom - top) / 2;
    gdi::HBRUSH brush = 0;
    gdi::HPEN pen = 0;
    gdi::HGDIOBJ oldBrush = 0, oldPen = 0;
    // Bit 0x10 leaves out the fill brush and bit 0x20 the outline pen. Whichever is left out, the
    // caller's object stays selected and the shape is drawn with it.
    if (!(flags & 0x10)) {
        brush = gdi::CreateSolidBrush(fillColour);
        oldBrush = gdi::SelectObject(dc, brush);
        // These kinds consist of crossing strokes and have no interior, so their background is
        // painted first as a borderless rectangle. The null pen is a stock object and is not
        // deleted.
        if (kind == 4 || kind == 5 || kind == 9) {
            const gdi::HGDIOBJ none = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_PEN));
            gdi::Rectangle(dc, left, top, right + 1, bottom + 1);
            gdi::SelectObject(dc, none);
        }
    }
    if (!(flags & 0x20)) {
        pen = gdi::CreatePen(penStyle, penWidth, penColour);
        oldPen = gdi::SelectObject(dc, pen);
    }
    const auto line = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        gdi::MoveToEx(dc, x1, y1, nullptr);
        gdi::LineTo(dc, x2, y2);
    };
    switch (kind) {
    case 1: gdi::Rectangle(dc, left, top, right + 1, bottom + 1); break;
    case 2: {
        // The diamond joins the middles of the four sides. From a box of 0,0 to 10,10 its points
        // are 0,5, 5,0, 10,5 and 5,10.
        const gdi::Point p[5] = {{left, cy}, {cx, top}, {right, cy}, {cx, bottom}, {left, cy}};
        gdi::Polygon(dc, p, 5);
        break;
    }
    case 3: {
        const gdi::Point p[4] = {{left, bottom - 1}, {cx, top}, {right, bottom - 1}, {left, bottom - 1}};
        gdi::Polygon(dc, p, 4);
        break;
    }
    case 4:
        if (pen) line(left, top, right, bottom), line(right, top, left, bottom);
        break;
    case 5: line(left, top, right, bottom), line(right, top, left, bottom), line(cx, top, cx, bottom); break;
    case 6: line(left + 1, cy, right - 1, cy); break;
    case 7: line(cx, cy, right - 1, cy); break;
    case 8: gdi::Ellipse(dc, left, top, right, bottom); break;
    case 9: line(left + 1, cy, right - 1, cy), line(cx, top + 1, cx, bottom - 1); break;
    }
    // A handle of 0 means that the object was left out above, so there is nothing to restore or
    // delete.
    if (pen) gdi::SelectObject(dc, oldPen), gdi::DeleteObject(pen);
    if (brush) gdi::SelectObject(dc, oldBrush), gdi::DeleteObject(brush);
}

int32_t XLS_ChartEmitPicture(int32_t width, ExcelReader* r, int32_t height, uint32_t size) {
    ExcelTokenBuffer* t = r->tokens;
    const auto word = [&](int32_t id) { XLS_TokAppend(t, id, nullptr, 0, id == ETX_TOKEN_GROUP_START || id == ETX_TOKEN_GROUP_END ? 0 : -1); };
    // Values are held to the 16-bit range instead of wrapping: a width of 40000 is written as
    // 32767, where a bare cast would make it negative.
    const auto value = [&](int32_t id, int32_t v) { XLS_TokAppendValue(t, id, int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v)); };
    word(ETX_TOKEN_GROUP_START);
    word(Id("sp"));
    word(ETX_TOKEN_GROUP_START);
    word(Id("sn"));
    XLS_TokAppendText(t, "pib", 3);
    word(ETX_TOKEN_GROUP_END);
    word(ETX_TOKEN_GROUP_START);
    word(Id("sv"));
    word(ETX_TOKEN_GROUP_START);
    word(Id("pict"));
    value(Id("picscalex"), 100);
    value(Id("picscaley"), 100);
    for (int32_t id : {Id("piccropl"), Id("piccropr"), Id("piccropt"), Id("piccropb")}) value(id, 0);
    value(Id("picw"), width);
    value(Id("pich"), height);
    value(Id("picwgoal"), width);
    value(Id("pichgoal"), height);
    word(Id("emfblip"));
    // Without bytes the picture group is still written and closed, so the group tokens stay
    // balanced.
    if (r->pictureBytes && size) XLS_TokAppendBinary(t, r->pictureBytes, int32_t(size));
    word(ETX_TOKEN_GROUP_END);
    word(ETX_TOKEN_GROUP_END);
    word(ETX_TOKEN_GROUP_END);
    // The flush precedes the free so that no pending token can refer to the picture bytes once
    // they are gone. Clearing the pointer lets later code free the field again without harm.
    XLS_TokFlush(t);
    RMM_Free(r->pictureBytes);
    r->pictureBytes = nullptr;
    return 0;
}

int32_t XLS_ChartSheetEmit(ExcelReader* r, const ExcelSheetEntry* sheet) {
    if (!r) return -1;
    ExcelTokenBuffer* t = r->tokens;
    const auto word = [&](int32_t id) { XLS_TokAppend(t, id, nullptr, 0, id == ETX_TOKEN_GROUP_START || id == ETX_TOKEN_GROUP_END ? 0 : -1); };
    const auto value = [&](int32_t id, int64_t v) { XLS_TokAppendValue(t, id, int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v)); };
    const auto text = [&](const char* s) { XLS_TokAppendText(t, s, int32_t(std::strlen(s))); };
    // The chart's own rectangle in twips; stored sizes far outside a page are cut to 16 bits.
    const auto twips = [](float points) {
        const double v = double(points) * 20;
        // The bounds are applied while the value is still a double, because converting an
        // out-of-range double to an integer is undefined. NaN and infinity become 0; 36 points
        // become 720.
        return int64_t(std::isfinite(v) ? (v < -1e9 ? -1e9 : v > 1e9 ? 1e9 : v) : 0);
    };
    const ChartModel* m = r->charts;
    const int64_t x1 = m ? twips(m->x) : 0, y1 = m ? twips(m->y) : 0;
    const int64_t x2 = m ? twips(m->width + m->x) : 0, y2 = m ? twips(m->height + m->y) : 0;
    // Shape coordinates are taken as remainders of this number, so 40000 is written as 8319. The
    // page size below uses the full difference of the edges.
    constexpr int64_t kSplit = 31681;
    value(Id("quorelpgexpandx"), kSplit);
    value(Id("quorelpgexpandy"), kSplit);
    value(Id("pgwsxn"), x2 - x1 + 350);
    value(Id("pghsxn"), y2 - y1 + 350);
    value(Id("quorelspreadsht"), 2);
    if (sheet) {
        word(ETX_TOKEN_GROUP_START);
        word(Id("title"));
        // The length is bounded by the field, so a name that fills it without a terminator is not
        // read past its end.
        XLS_TokAppendText(t, sheet->name, int32_t(strnlen(sheet->name, sizeof sheet->name)));
        word(ETX_TOKEN_GROUP_END);
    }
    word(ETX_TOKEN_GROUP_START);
    word(Id("shp"));
    word(ETX_TOKEN_GROUP_START);
    word(Id("shpinst"));
    value(Id("shpleft"), x1 % kSplit);
    value(Id("shptop"), y1 % kSplit);
    value(Id("shpright"), x2 % kSplit);
    value(Id("shpbottom"), y2 % kSplit);
    word(Id("shpbxmargin"));
    word(Id("shpbymargin"));
    word(ETX_TOKEN_GROUP_START);
    word(Id("sp"));
    word(ETX_TOKEN_GROUP_START);
    word(Id("sn"));
    text("shapeType");
    word(ETX_TOKEN_GROUP_END);
    word(ETX_TOKEN_GROUP_START);
    word(Id("sv"));
    text("75");
    word(ETX_TOKEN_GROUP_END);
    word(ETX_TOKEN_GROUP_END);
    // The size belongs to the bytes the reader holds at this moment, so nothing may replace
    // r->pictureBytes before the next call.
    const uint32_t size = XLS_ChartRender(r, 0, 0);
    XLS_ChartEmitPicture(int32_t(std::clamp<int64_t>(x2 - x1, INT32_MIN, INT32_MAX)), r, int32_t(std::clamp<int64_t>(y2 - y1, INT32_MIN, INT32_MAX)),
                         size);
    word(ETX_TOKEN_GROUP_END);
    word(ETX_TOKEN_GROUP_END);
    word(Id("pard"));
    value(Id("sl"), -1);
    word(Id("par"));
    value(Id("intbl"), 1);
    value(Id("sl"), 0);
    word(Id("sect"));
    word(Id("pgnrestart"));
    value(Id("pgnstarts"), 1);
    word(Id("sbkpage"));
    // In view mode 0 the page words are written a second time. They come after the section words,
    // so the chart's own page size still applies to the shape above.
    if (r->viewMode == 0) {
        value(Id("quorelpgexpandx"), 1);
        value(Id("quorelpgexpandy"), 1);
        value(Id("pgwsxn"), 381);
        value(Id("pghsxn"), 381);
        value(Id("quorelspreadsht"), 1);
    }
    XLS_TokFlush(t);
    return 0;
}
