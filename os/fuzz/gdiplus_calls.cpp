// Outside bytes as a stream of the 2-D drawing interface's flat calls into a 48 by 48
// context: paths built of lines, Béziers, curves, arcs and other paths (point counts the
// bytes give, coordinates out to the float range's ends, NaN and infinities), pens with dash
// arrays, caps and widths, gradient and hatch brushes with blends and surround colours,
// transforms, clip paths, nested containers, strings, images and image attributes. Each call
// answers a status; objects never outlive the run.
#include "byte_reader.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gdiplus.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace gp = os::gdiplus;
namespace gdi = os::gdi;

namespace {

// Each run makes a small bitmap context with a graphics on it, then loops. A step fills four
// scratch arrays from the input, picks a path, a pen, a brush, a matrix and an image from the
// pools in Objects, reads a count that may be negative or too large, and lets one byte choose
// among forty actions. Some actions add to the pools and others use, change or delete what is
// there, so later steps build on earlier ones. At the end the pools are emptied and the number of
// live objects has to be back at its starting value.
struct Reader : osfuzz::ByteReader {
    // Mostly inside the context, sometimes anywhere a float reaches.
    float Real() {
        // 200 of the 256 values give -64 to just under 192 in steps of 1/256. The other 56 fall
        // evenly on k % 8, seven to each remainder.
        const uint8_t k = Byte();
        if (k < 200) return float(int(Byte()) - 64) + float(Byte()) / 256.0f;
        switch (k % 8) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return std::numeric_limits<float>::max();
        case 4: return -std::numeric_limits<float>::max();
        case 5: return std::numeric_limits<float>::denorm_min();
        // Remainders 6 and 7 take four bytes as a raw bit pattern, so subnormals and unusual NaNs
        // turn up too. The memcpy reads the bits as a float without breaking the aliasing rules.
        default: {
            const uint32_t bits = U32();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        }
    }
    // A count of the points read, or negative, or up to the array's end past them.
    int Count(int have) {
        const uint8_t k = Byte();
        // The + 1 makes have itself a possible answer and keeps the divisor from being zero when
        // have is 0.
        if (k < 240) return k % (have + 1);
        // An odd k gives 0 down to -255, an even one have + 1 to have + 7. With have at its most,
        // 64, the largest count is 71, which still fits arrays of 72.
        return k & 1 ? -int(Byte()) : have + 1 + Byte() % 7;
    }
};

// The most points a step reads from the input. The arrays are 8 longer, and Count's upper limit
// relies on that margin: change one and the other has to follow.
constexpr int kPoints = 64;

// The pools own their handles until an action or the teardown deletes them. Creating actions check
// a size limit first, so a long input can't pile up objects.
struct Objects {
    std::vector<gp::GpPath*> paths;
    std::vector<gp::GpPen*> pens;
    std::vector<gp::GpBrush*> brushes;
    // Runs in step with brushes, index for index, so whatever adds or removes a brush has to do
    // the same here; otherwise a brush would be cast to the wrong type.
    std::vector<int> kinds;   // of each brush: the calls of a kind take only their own
    std::vector<gp::GpMatrix*> matrices;
    std::vector<gp::GpImage*> images;
    std::vector<uint32_t> containers;
    template <typename T>
    static T* Pick(const std::vector<T*>& v, Reader& r) {
        // An empty pool gives null and takes no byte, so how the rest of the input is decoded
        // depends on what the pools hold.
        return v.empty() ? nullptr : v[r.Byte() % v.size()];
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Startup happens once, in the first run, and the interface stays up for the runs after it. It
    // has to come before the baseline below, so that whatever it leaves alive is part of that
    // count.
    static uintptr_t token = [] {
        uintptr_t t = 0;
        gp::GdiplusStartupInput in;
        gp::GdiplusStartup(&t, &in, nullptr);
        return t;
    }();
    (void)token;
    static const int baseline = gp::LiveObjects();
    if (size > 8192) return 0;
    Reader r{{data, size}};
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(48, 48, 1, (r.Byte() & 1) ? 8 : 32, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    gp::GpGraphics* g = nullptr;
    // Without a graphics the run still goes on: the drawing calls then get a null g, and the
    // teardown skips it.
    if (gp::GdipCreateFromHDC(gp::HDC(dc), &g) != gp::Ok) g = nullptr;
    Objects o;
    gp::PointF pts[kPoints + 8];
    gp::ARGB colours[kPoints + 8];
    gp::REAL reals[kPoints + 8];
    char16_t text[kPoints + 8];
    for (int steps = 0; r.n && steps < 200; ++steps) {
        const int have = r.Byte() % (kPoints + 1);
        // Eight slots past the input's own are set as well, so a count of up to have + 7 reads
        // defined values: points at the origin, colour 0, reals of 1 and zero characters. It also
        // means the first eight slots are set even when have is 0.
        for (int i = 0; i < have + 8; ++i) {
            pts[i] = {i < have ? r.Real() : 0.0f, i < have ? r.Real() : 0.0f};
            colours[i] = i < have ? r.U32() : 0;
            // A byte over 255 lands in 0 to 1, the range that blend factors and positions use; 255
            // gives exactly 1.
            reals[i] = i < have ? float(r.Byte()) / 255.0f : 1.0f;
            text[i] = i < have ? char16_t(r.Byte() | (r.Byte() << 8)) : u'\0';
        }
        gp::GpPath* path = Objects::Pick(o.paths, r);
        gp::GpPen* pen = Objects::Pick(o.pens, r);
        // The index is worked out here, not in Pick, because the brush and its kind have to come
        // from the same slot.
        const size_t pickedBrush = o.brushes.empty() ? 0 : r.Byte() % o.brushes.size();
        gp::GpBrush* brush = o.brushes.empty() ? nullptr : o.brushes[pickedBrush];
        const int brushKind = o.brushes.empty() ? -1 : o.kinds[pickedBrush];
        gp::GpMatrix* matrix = Objects::Pick(o.matrices, r);
        gp::GpImage* image = Objects::Pick(o.images, r);
        const int count = r.Count(have);
        switch (r.Byte() % 40) {
        case 0: {
            gp::GpPath* p = nullptr;
            // The remainder can be 2, one past the two fill modes, so an invalid value is tried as
            // well. Many of the enum arguments below go past their last value in the same way.
            if (o.paths.size() < 8 && gp::GdipCreatePath(gp::FillMode(r.Byte() % 3), &p) == gp::Ok) o.paths.push_back(p);
            break;
        }
        case 1: gp::GdipAddPathLine2(path, pts, count); break;
        case 2: gp::GdipAddPathPolygon(path, pts, count); break;
        case 3: gp::GdipAddPathBeziers(path, pts, count); break;
        case 4: gp::GdipAddPathCurve2(path, pts, count, r.Real()); break;
        case 5: gp::GdipAddPathClosedCurve2(path, pts, count, r.Real()); break;
        case 6: gp::GdipAddPathArc(path, r.Real(), r.Real(), r.Real(), r.Real(), r.Real(), r.Real()); break;
        case 7: gp::GdipAddPathEllipse(path, r.Real(), r.Real(), r.Real(), r.Real()); break;
        case 8: gp::GdipAddPathPie(path, r.Real(), r.Real(), r.Real(), r.Real(), r.Real(), r.Real()); break;
        // The second pick is from the same pool, so a path may be added to itself.
        case 9: gp::GdipAddPathPath(path, Objects::Pick(o.paths, r), r.Byte() & 1); break;
        case 10: (r.Byte() & 1) ? gp::GdipStartPathFigure(path) : gp::GdipClosePathFigure(path); break;
        case 11: gp::GdipFlattenPath(path, matrix, r.Real()); break;
        case 12: {
            int n = 0;
            // The point count decides how much is allocated, so it is held below 1 << 20. The
            // extra element keeps both vectors from being empty when n is 0.
            if (gp::GdipGetPointCount(path, &n) == gp::Ok && n >= 0 && n < (1 << 20)) {
                std::vector<gp::PointF> ps(size_t(n) + 1);
                std::vector<uint8_t> ts(size_t(n) + 1);
                gp::PathData d;
                d.Count = n;
                d.Points = ps.data();
                d.Types = ts.data();
                gp::GdipGetPathData(path, &d);
            }
            gp::Rect box;
            gp::GdipGetPathWorldBoundsI(path, &box, matrix, pen);
            break;
        }
        case 13: {
            gp::GpPen* p = nullptr;
            if (o.pens.size() < 6) {
                // A pen is made from a brush only if the byte is odd and there is a brush to use;
                // otherwise it is made from a colour.
                const gp::Status s = (r.Byte() & 1) && brush ? gp::GdipCreatePen2(brush, r.Real(), gp::Unit(r.Byte() % 8), &p)
                                                             : gp::GdipCreatePen1(r.U32(), r.Real(), gp::Unit(r.Byte() % 8), &p);
                if (s == gp::Ok) o.pens.push_back(p);
            }
            break;
        }
        case 14: gp::GdipSetPenDashArray(pen, reals, count); break;
        case 15: {
            gp::GdipSetPenDashStyle(pen, gp::DashStyle(r.Byte() % 7));
            gp::GdipSetPenDashOffset(pen, r.Real());
            gp::GdipSetPenLineCap197819(pen, gp::LineCap(r.Byte()), gp::LineCap(r.Byte()), gp::DashCap(r.Byte() % 5));
            gp::GdipSetPenLineJoin(pen, gp::LineJoin(r.Byte() % 5));
            gp::GdipSetPenMiterLimit(pen, r.Real());
            gp::GdipSetPenWidth(pen, r.Real());
            gp::GdipSetPenMode(pen, gp::PenAlignment(r.Byte() % 3));
            if (brush) gp::GdipSetPenBrushFill(pen, brush);
            int n = 0;
            // The dash count comes from the pen, so it is checked against kPoints before the pen
            // writes into reals. The overwritten values last only for this step: the next one
            // refills each slot its count can reach.
            if (gp::GdipGetPenDashCount(pen, &n) == gp::Ok && n > 0 && n <= kPoints) gp::GdipGetPenDashArray(pen, reals, n);
            break;
        }
        case 16: {
            gp::GpBrush* b = nullptr;
            if (o.brushes.size() >= 6) break;
            // Kind 3 is a second way to make a line gradient, and kind 5 makes a path gradient or
            // a texture, so the number stored at the end can differ from the one read here.
            int kind = r.Byte() % 6;
            switch (kind) {
            case 0: gp::GdipCreateSolidFill(r.U32(), reinterpret_cast<gp::GpSolidFill**>(&b)); break;
            case 1:
                gp::GdipCreateHatchBrush(gp::HatchStyle(r.Byte() % 60), r.U32(), r.U32(), reinterpret_cast<gp::GpHatch**>(&b));
                break;
            case 2:
                // Both points are set even if the step read none: with have at 0 they are both the
                // origin, a line of no length.
                gp::GdipCreateLineBrush(&pts[0], &pts[1], r.U32(), r.U32(), gp::WrapMode(r.Byte() % 6),
                                        reinterpret_cast<gp::GpLineGradient**>(&b));
                break;
            case 3: {
                gp::RectF rect{r.Real(), r.Real(), r.Real(), r.Real()};
                gp::GdipCreateLineBrushFromRectWithAngle(&rect, r.U32(), r.U32(), r.Real(), r.Byte() & 1,
                                                         gp::WrapMode(r.Byte() % 6),
                                                         reinterpret_cast<gp::GpLineGradient**>(&b));
                break;
            }
            case 4:
                gp::GdipCreatePathGradient(pts, count, gp::WrapMode(r.Byte() % 6), reinterpret_cast<gp::GpPathGradient**>(&b));
                break;
            default:
                if (path) {
                    gp::GdipCreatePathGradientFromPath(path, reinterpret_cast<gp::GpPathGradient**>(&b));
                    // What was made is a path gradient, so it is filed as one; only the texture
                    // branch keeps 5.
                    kind = 4;
                } else if (image) {
                    gp::GdipCreateTexture(image, gp::WrapMode(r.Byte() % 6), reinterpret_cast<gp::GpTexture**>(&b));
                }
                break;
            }
            // The creation statuses aren't looked at: b is still null if nothing was made, and
            // then neither list grows.
            if (b) {
                o.brushes.push_back(b);
                o.kinds.push_back(kind == 3 ? 2 : kind);
            }
            break;
        }
        case 17: {
            // At most one of the three casts is not null, the one that fits the brush's real type.
            // The calls for the other types run with null, and for a solid or hatch brush all of
            // them do.
            auto* lg = brushKind == 2 ? reinterpret_cast<gp::GpLineGradient*>(brush) : nullptr;
            auto* pg = brushKind == 4 ? reinterpret_cast<gp::GpPathGradient*>(brush) : nullptr;
            auto* tx = brushKind == 5 ? reinterpret_cast<gp::GpTexture*>(brush) : nullptr;
            gp::GdipSetLinePresetBlend(lg, colours, reals, count);
            // Positions are the factors shifted by one. With have 64 and count 71 they run from
            // reals[1] to reals[71], the last slot.
            gp::GdipSetLineBlend(lg, reals, reals + 1, count);
            gp::GdipSetLineWrapMode(lg, gp::WrapMode(r.Byte() % 6));
            gp::GdipSetLineGammaCorrection(lg, r.Byte() & 1);
            gp::GdipMultiplyLineTransform(lg, matrix, gp::MatrixOrder(r.Byte() % 3));
            // The call takes its count through a pointer, so it gets a copy and count stays as it
            // was for the calls that follow.
            int n = count;
            gp::GdipSetPathGradientSurroundColorsWithCount(pg, colours, &n);
            gp::GdipSetPathGradientPresetBlend(pg, colours, reals, count);
            gp::GdipSetPathGradientCenterPoint(pg, &pts[2]);
            gp::GdipSetPathGradientCenterColor(pg, r.U32());
            gp::GdipSetPathGradientFocusScales(pg, r.Real(), r.Real());
            gp::GdipSetPathGradientWrapMode(pg, gp::WrapMode(r.Byte() % 6));
            gp::GdipMultiplyPathGradientTransform(pg, matrix, gp::MatrixOrder(r.Byte() % 3));
            gp::GdipScaleTextureTransform(tx, r.Real(), r.Real(), gp::MatrixOrderAppend);
            gp::GdipTranslateTextureTransform(tx, r.Real(), r.Real(), gp::MatrixOrderPrepend);
            gp::GdipSetTextureWrapMode(tx, gp::WrapMode(r.Byte() % 6));
            break;
        }
        case 18: {
            gp::GpMatrix* m = nullptr;
            // The limit is tested first, so a full pool leaves the six numbers unread.
            if (o.matrices.size() < 4 &&
                gp::GdipCreateMatrix2(r.Real(), r.Real(), r.Real(), r.Real(), r.Real(), r.Real(), &m) == gp::Ok)
                o.matrices.push_back(m);
            break;
        }
        case 19:
            gp::GdipInvertMatrix(matrix);
            gp::GdipRotateMatrix(matrix, r.Real(), gp::MatrixOrder(r.Byte() % 3));
            // The second matrix may be the first one again, a product of a matrix with itself.
            gp::GdipMultiplyMatrix(matrix, Objects::Pick(o.matrices, r), gp::MatrixOrder(r.Byte() % 3));
            // The points are changed in place, up to 71 of them; the next step fills them anew.
            gp::GdipTransformMatrixPoints(matrix, pts, count);
            break;
        case 20:
            // The transform stays on g for later steps, and so do the page settings, the clip and
            // the modes set in the cases below.
            if (r.Byte() & 1) gp::GdipSetWorldTransform(g, matrix);
            else gp::GdipMultiplyWorldTransform(g, matrix, gp::MatrixOrder(r.Byte() % 3));
            gp::GdipRotateWorldTransform(g, r.Real(), gp::MatrixOrderAppend);
            gp::GdipScaleWorldTransform(g, r.Real(), r.Real(), gp::MatrixOrderPrepend);
            break;
        case 21:
            gp::GdipSetPageUnit(g, gp::Unit(r.Byte() % 8));
            gp::GdipSetPageScale(g, r.Real());
            // The byte becomes an int before 1 is taken off, so the values run from -1 to 6.
            gp::GdipSetSmoothingMode(g, gp::SmoothingMode(int(r.Byte() % 8) - 1));
            gp::GdipSetCompositingMode(g, gp::CompositingMode(r.Byte() % 3));
            break;
        case 22: gp::GdipDrawPath(g, pen, path); break;
        case 23: gp::GdipFillPath(g, brush, path); break;
        case 24: gp::GdipDrawLines(g, pen, pts, count); break;
        case 25: gp::GdipDrawPolygon(g, pen, pts, count); break;
        case 26: gp::GdipFillPolygon(g, brush, pts, count, gp::FillMode(r.Byte() % 3)); break;
        case 27: gp::GdipDrawBeziers(g, pen, pts, count); break;
        case 28: gp::GdipDrawCurve2(g, pen, pts, count, r.Real()); break;
        case 29:
            gp::GdipDrawClosedCurve2(g, pen, pts, count, r.Real());
            gp::GdipFillClosedCurve2(g, brush, pts, count, r.Real(), gp::FillMode(r.Byte() % 3));
            break;
        case 30: {
            // Read into locals so that the five calls below share one shape.
            const float x = r.Real(), y = r.Real(), w = r.Real(), h = r.Real(), a = r.Real(), s = r.Real();
            gp::GdipDrawArc(g, pen, x, y, w, h, a, s);
            gp::GdipDrawPie(g, pen, x, y, w, h, a, s);
            gp::GdipFillPie(g, brush, x, y, w, h, a, s);
            gp::GdipDrawEllipse(g, pen, x, y, w, h);
            gp::GdipFillEllipse(g, brush, x, y, w, h);
            break;
        }
        case 31:
            if (r.Byte() & 1) gp::GdipSetClipPath(g, path, gp::CombineMode(r.Byte() % 7));
            else gp::GdipResetClip(g);
            break;
        case 32: {
            uint32_t state = 0;
            // With 16 states held, an odd byte too goes to the branch that ends a container.
            if ((r.Byte() & 1) && o.containers.size() < 16) {
                if (gp::GdipBeginContainer2(g, &state) == gp::Ok) o.containers.push_back(state);
            } else {
                // Any state: a known one, one ended already or none at all.
                state = o.containers.empty() || (r.Byte() & 1) ? r.U32() : o.containers.back();
                // A successful end drops the newest entry, whichever state was named. With A and
                // then B held, ending A by its number removes B and leaves A in the list, to be
                // tried again later.
                if (gp::GdipEndContainer(g, state) == gp::Ok && !o.containers.empty()) o.containers.pop_back();
            }
            break;
        }
        case 33: {
            gp::GpFont* font = nullptr;
            if (gp::GdipCreateFontFromDC(gp::HDC(dc), &font) != gp::Ok) break;
            gp::GpStringFormat* format = nullptr;
            // The status isn't checked: if no format is made, the calls below get a null one.
            gp::GdipCreateStringFormat(r.Byte() & 3, 0, &format);
            gp::GdipSetStringFormatAlign(format, gp::StringAlignment(r.Byte() % 4));
            gp::GdipSetStringFormatLineAlign(format, gp::StringAlignment(r.Byte() % 4));
            gp::GdipSetTextRenderingHint(g, gp::TextRenderingHint(r.Byte() % 7));
            gp::RectF rect{r.Real(), r.Real(), r.Real(), r.Real()}, box;
            // A length of -1 reads to the terminator the array ends with.
            const int length = (r.Byte() & 1) ? -1 : count;
            // A count past have takes in the zero characters: have 5 and count 12 pass five
            // characters and seven zeros.
            gp::GdipMeasureString(g, text, length, font, &rect, format, &box, nullptr, nullptr);
            gp::GdipDrawString(g, text, length, font, &rect, format, brush);
            gp::GdipDeleteStringFormat(format);
            gp::GdipDeleteFont(font);
            break;
        }
        case 34: {
            if (o.images.size() >= 3) break;
            // Sides run from 1 to 24, so an image is never empty and takes at most 576 pixels,
            // 2304 bytes of input.
            const int w = 1 + r.Byte() % 24, h = 1 + r.Byte() % 24;
            std::vector<uint32_t> bits(size_t(w * h));
            for (auto& b : bits) b = r.U32();
            auto hb = os::bitmap::CreateBitmap(w, h, 1, 32, bits.data());
            gp::GpBitmap* b = nullptr;
            if (hb && gp::GdipCreateBitmapFromHBITMAP(hb, 0, &b) == gp::Ok) o.images.push_back(reinterpret_cast<gp::GpImage*>(b));
            // The source bitmap goes whether or not an image was made from it, so the image has to
            // hold its own pixels.
            if (hb) gdi::DeleteObject(hb);
            break;
        }
        // The image is turned in place, so later draws and textures see the new width and height.
        case 35: gp::GdipImageRotateFlip(image, gp::RotateFlipType(r.Byte() % 9)); break;
        case 36: {
            gp::GpImageAttributes* a = nullptr;
            // On an even byte a stays null, and the draws below run without attributes.
            if ((r.Byte() & 1) && gp::GdipCreateImageAttributes(&a) == gp::Ok) {
                gp::GdipSetImageAttributesColorKeys(a, gp::ColorAdjustType(r.Byte() % 3), r.Byte() & 1, r.U32(), r.U32());
                gp::ColorMatrix cm{};
                for (auto& row : cm.m)
                    for (float& v : row) v = r.Real();
                gp::GdipSetImageAttributesColorMatrix(a, gp::ColorAdjustTypeBitmap, r.Byte() & 1, &cm, nullptr, r.Byte());
                // Eight more entries than have, the same margin as the other arrays, because count
                // may reach have + 7.
                std::vector<gp::ColorMap> maps(size_t(have) + 8);
                for (auto& m : maps) m = {r.U32(), r.U32()};
                // The parameter is unsigned: a count of -1 would turn into 4294967295 entries, so
                // negative counts become 0.
                gp::GdipSetImageAttributesRemapTable(a, gp::ColorAdjustTypeBitmap, 1, uint32_t(count < 0 ? 0 : count), maps.data());
            }
            gp::GdipSetInterpolationMode(g, gp::InterpolationMode(r.Byte() % 9));
            gp::GdipDrawImageRectRect(g, image, r.Real(), r.Real(), r.Real(), r.Real(), r.Real(), r.Real(), r.Real(),
                                      r.Real(), gp::Unit(r.Byte() % 8), a, nullptr, nullptr);
            // Positions and the source rectangle take any 32-bit value, but the target's width and
            // height stay below 4096.
            gp::GdipDrawImageRectRectI(g, image, int(r.U32()), int(r.U32()), int(r.U32() % 4096), int(r.U32() % 4096),
                                       int(r.U32()), int(r.U32()), int(r.U32()), int(r.U32()), gp::UnitPixel, a, nullptr,
                                       nullptr);
            gp::GdipDrawImageRect(g, image, r.Real(), r.Real(), r.Real(), r.Real());
            gp::GdipDisposeImageAttributes(a);
            break;
        }
        case 37: gp::GdipGraphicsClear(g, r.U32()); break;
        case 38:
            // Objects go again in any order: a brush a pen was made from among them.
            if (!o.brushes.empty() && (r.Byte() & 1)) {
                gp::GdipDeleteBrush(o.brushes.back());
                o.brushes.pop_back();
                o.kinds.pop_back();
            } else if (!o.paths.empty()) {
                gp::GdipDeletePath(o.paths.back());
                o.paths.pop_back();
            }
            break;
        default: gp::GdipDrawLine(g, pen, r.Real(), r.Real(), r.Real(), r.Real()); break;
        }
    }
    // Pens, brushes and the rest go first, then the graphics, and only then the context and the
    // bitmap it draws on, which is swapped out before it is deleted.
    for (auto* p : o.paths) gp::GdipDeletePath(p);
    for (auto* p : o.pens) gp::GdipDeletePen(p);
    for (auto* b : o.brushes) gp::GdipDeleteBrush(b);
    for (auto* m : o.matrices) gp::GdipDeleteMatrix(m);
    for (auto* i : o.images) gp::GdipDisposeImage(i);
    if (g) gp::GdipDeleteGraphics(g);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    if (gp::LiveObjects() != baseline) __builtin_trap();
    return 0;
}
