// The renderer's exports: GDI+ start and stop, the per-element dispatcher, outline text and
// the matrix operations. Nothing throws out of them.
#include "ObjectBuilder.h"

#include "vx/alloc_guard.h"

#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/stubs.h"
#include "vx/types.h"

#include <cstring>
#include <memory>
#include <new>

namespace gp = os::gdiplus;

namespace {

constexpr const char* kSource = "vectorengine/nve_interface";

// The token from GdiplusStartup. iNVE_Startup stores it only after a successful start, and
// iNVE_Shutdown hands it back and clears it.
struct Module {
    uintptr_t token = 0;
} g_nve;

void Log(int32_t id) { MSG_LogMsg_Named(-1, id, 0, 0, kSource, __LINE__); }

// The graphics of an entry: made from the holder's context with the smoothing asked for;
// nullptr (34037 logged) when either step fails.
gp::GpGraphics* OpenGraphics(const void* holder, bool smooth) {
    // The holder is read as a bare handle, so the device context must be its first member. A null
    // holder turns into context 0, and GdipCreateFromHDC decides what becomes of that.
    gp::HDC dc = holder ? gp::HDC(*static_cast<const VXHANDLE*>(holder)) : 0;
    gp::GpGraphics* g = nullptr;
    if (gp::GdipCreateFromHDC(dc, &g) != gp::Ok || !g) {
        Log(34037);
        // The caller sees only nullptr on this path, so a graphics that came back along with a
        // failing status has to be deleted here or it would leak.
        if (g) gp::GdipDeleteGraphics(g);
        return nullptr;
    }
    if (gp::GdipSetSmoothingMode(g, smooth ? gp::SmoothingModeAntiAlias : gp::SmoothingModeHighSpeed) != gp::Ok) {
        Log(34037);
        gp::GdipDeleteGraphics(g);
        return nullptr;
    }
    return g;
}

// Deletes the graphics on each way out of an export, whether by return or by exception. It is set
// up once OpenGraphics has succeeded, and from then on the export must not delete g itself.
struct GraphicsGuard {
    gp::GpGraphics* g;
    ~GraphicsGuard() {
        if (g) gp::GdipDeleteGraphics(g);
    }
};

// Prepares and draws one element with a drawing class; a failure stays with the element.
template <class Factory>
void DrawWith(gp::GpGraphics* g, const EEL_OBJECT* e, const DOC_StyleRecord* styles, CFG_DashRecord* dashes,
              const void* hatches, const void* fills, const EEL_CADLAYER* pen, const MPL_Map* map,
              const SEL_DSP* display) {
    nve::ObjectBuilder builder;
    // The non-throwing new turns a lack of memory into a logged, undrawn element. A nonzero result
    // from Prepare also leaves the element undrawn, and a GpFailure from either step travels up to
    // the inner try of iNVE_DrawObjects.
    std::unique_ptr<Factory> o(new (std::nothrow) Factory());
    if (!o) {
        Log(34038);
        return;
    }
    if (builder.Prepare(o.get(), e, styles, dashes, hatches, fills, pen, map, display) == 0) o->Draw(g);
}

// Returns the address of the word rather than its value, so that EnsureStarted can test it and
// store the new state through the same pointer. Without system settings the result is nullptr and
// EnsureStarted does nothing.
int32_t* RendererState() {
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return sys ? &sys->vectorRendererStarted : nullptr;
}

// Starts the renderer through the core when the system's word says it is not started.
void EnsureStarted() {
    // The result goes back into the word, so a successful start happens once, while a stored 0
    // makes the next call try again. The matrix operations and iNVE_CalcPathMer pass through here;
    // the drawing exports do not, so GDI+ must already be running for them.
    if (int32_t* s = RendererState(); s && *s == 0) *s = NVE_Startup();
}

// Runs one change on a GDI+ matrix built from the six floats m11, m12, m21, m22, dx, dy. The op
// returns true on success. The result is 1 when the floats were replaced and 0 when they were left
// alone.
template <class Op> int32_t MatrixOp(float* six, Op op) {
    EnsureStarted();
    if (!six) return 0;
    gp::GpMatrix* m = nullptr;
    if (gp::GdipCreateMatrix2(six[0], six[1], six[2], six[3], six[4], six[5], &m) != gp::Ok || !m) return 0;
    float out[6];
    // The elements are read into a local array and copied over only after both steps succeeded and
    // the matrix was deleted, so a failing op never leaves the caller with a half-changed matrix.
    bool ok = op(m) && gp::GdipGetMatrixElements(m, out) == gp::Ok;
    gp::GdipDeleteMatrix(m);
    if (!ok) return 0;
    for (int i = 0; i < 6; ++i) six[i] = out[i];
    return 1;
}

} // namespace

extern "C" {

VX_EXPORT int32_t iNVE_Startup(void) try {
    gp::GdiplusStartupInput in;
    uintptr_t token = 0;
    if (gp::GdiplusStartup(&token, &in, nullptr) != gp::Ok) {
        Log(34036);
        return 0;
    }
    // Stored after the status check, so a failed start leaves the earlier token in place.
    g_nve.token = token;
    return 1;
} VX_ON_ALLOC_FAILURE(0) catch (...) {
    return 0;
}

VX_EXPORT int32_t iNVE_Shutdown(void) try {
    gp::GdiplusShutdown(g_nve.token);
    g_nve.token = 0;
    return 1;
} VX_ON_ALLOC_FAILURE(1) catch (...) {
    return 1;
}

VX_EXPORT int32_t iNVE_DrawObjects(const void* holder, const EEL_OBJECT* e, const DOC_StyleRecord* styles,
                                   CFG_DashRecord* dashes, const void* hatches, const void* fills,
                                   const EEL_CADLAYER* pen, const MPL_Map* map, const SEL_DSP* display,
                                   const void* /*clip*/, int32_t /*containment*/) try {
    // Without a display record the element is drawn unsmoothed. A 0 from this export means that
    // the graphics could not be set up; once that is done the result is 1, even when the element
    // itself fails to draw.
    gp::GpGraphics* g = OpenGraphics(holder, display && display->more[EGF_DSP_SMOOTHING]);
    if (!g) return 0;
    GraphicsGuard guard{g};
    if (gp::GdipSetCompositingQuality(g, gp::CompositingQualityHighQuality) != gp::Ok) {
        Log(34037);
        return 0;
    }
    // Checked after the graphics has been opened, so a call without an element or a map still
    // reports whether the context can be drawn on.
    if (!e || !map) return 1;
    try {
        switch (EGF_GetObjectClass(e)) {
        case EEL_CLASS_LINE: DrawWith<nve::LineFactory>(g, e, styles, dashes, hatches, fills, pen, map, display); break;
        case EEL_CLASS_POLYLINE:
            DrawWith<nve::PolylineFactory>(g, e, styles, dashes, hatches, fills, pen, map, display);
            break;
        case EEL_CLASS_ARC:
            // Either of the two low flag bits selects the arc class; with both clear the element
            // is a pie, whose outline runs through the centre. For example arcFlags 1 is an open
            // arc and 0 a pie.
            if (e->u.arc.arcFlags & 3) DrawWith<nve::ArcFactory>(g, e, styles, dashes, hatches, fills, pen, map, display);
            else DrawWith<nve::PieFactory>(g, e, styles, dashes, hatches, fills, pen, map, display);
            break;
        case EEL_CLASS_ELLIPSE:
            DrawWith<nve::EllipseFactory>(g, e, styles, dashes, hatches, fills, pen, map, display);
            break;
        case EEL_CLASS_POLYGON:
            DrawWith<nve::PolygonFactory>(g, e, styles, dashes, hatches, fills, pen, map, display);
            break;
        case EEL_CLASS_PATH:
            if (e->type == EEL_TYPE_PATH) DrawWith<nve::PathFactory>(g, e, styles, dashes, hatches, fills, pen, map, display);
            break;
        case EEL_CLASS_PASTE: {
            std::unique_ptr<nve::PasteFactory> o(new (std::nothrow) nve::PasteFactory());
            if (!o) {
                Log(34038);
                break;
            }
            // Pastes do not fit DrawWith: their Prepare takes the holder and writable element and
            // display pointers, and no styles, dashes or pen. Its result is not looked at, so Draw
            // runs after it unless Prepare throws.
            nve::ObjectBuilder builder;
            // The paste's rendering takes the caller's display record for its own rectangle.
            builder.Prepare(o.get(), holder, const_cast<EEL_OBJECT*>(e), map, const_cast<SEL_DSP*>(display));
            o->Draw(g);
            break;
        }
        case EEL_CLASS_METAFILE:
            DrawWith<nve::MetafileFactory>(g, e, styles, dashes, hatches, fills, pen, map, display);
            break;
        default: break;   // the other classes come with their drawing classes
        }
    } catch (const nve::GpFailure&) {
    } catch (const std::bad_alloc&) {
    }
    return 1;
} VX_ON_ALLOC_FAILURE(1) catch (...) {
    return 1;
}

// A bitmap into a rectangle with its transparent colour keyed out.
VX_EXPORT int32_t iNVE_DrawImage(const void* holder, uintptr_t bitmap, uintptr_t palette, int32_t x, int32_t y,
                                 int32_t width, int32_t height, uint32_t transparent, int32_t /*unused*/,
                                 const SEL_DSP* display) try {
    // Allocated before the graphics is opened, so this early return has nothing to release. Being
    // declared before the guard, the object is also destroyed after the graphics.
    std::unique_ptr<nve::ImageObject> o(new (std::nothrow) nve::ImageObject());
    if (!o) {
        Log(34038);
        return 0;
    }
    gp::GpGraphics* g = OpenGraphics(holder, display && display->more[nve::kDspSmoothImages]);
    if (!g) return 0;
    GraphicsGuard guard{g};
    if (gp::Status s = gp::GdipSetInterpolationMode(g, gp::InterpolationModeHighQualityBicubic); s != gp::Ok) return s;
    try {
        o->keySwitch = 1;
        uint32_t key = transparent & 0xFFFFFF;
        // Compared while the key is still a COLORREF with its top byte masked off; white reads the
        // same in either byte order.
        if (display && display->invert && key == 0xFFFFFF) key = 0;   // white keys become black
        // The key is a COLORREF; the attributes take ARGB.
        gp::ARGB argb = 0xFF000000u | (key & 0xFF) << 16 | (key & 0xFF00) | ((key >> 16) & 0xFF);
        // Equal low and high bounds key out exactly one colour. A COLORREF of 0x0000FF, which is
        // red, becomes 0xFFFF0000 here.
        o->keyLow = o->keyHigh = argb;
        gp::GpBitmap* b = nullptr;
        nve::Check(gp::GdipCreateBitmapFromHBITMAP(os::bitmap::HBITMAP(bitmap), os::bitmap::HPALETTE(palette), &b));
        o->image = reinterpret_cast<gp::GpImage*>(b);
        o->destX = float(x), o->destY = float(y), o->destWidth = float(width), o->destHeight = float(height);
        o->Draw(g);
    } catch (const nve::GpFailure&) {
        return 0;
    }
    return 1;
} VX_ON_ALLOC_FAILURE(0) catch (...) {
    return 0;
}

// The font library's glyph outlines as one path, drawn by the polygon class as its prepared
// path: fill by the record's fill kind, a hairline outline in the pen colour.
VX_EXPORT int32_t iNVE_DrawPolyText(const void* holder, const int32_t* points, const int32_t* counts, int32_t figures,
                                    NVE_TextRecord record, const SEL_DSP* display) try {
    std::unique_ptr<nve::PolygonFactory> o(new (std::nothrow) nve::PolygonFactory());
    if (!o) return 0;
    gp::GpGraphics* g = OpenGraphics(holder, display && display->more[nve::kDspSmoothImages]);
    if (!g) return 0;
    GraphicsGuard guard{g};
    const uint32_t* w = record.words;
    // Fill kind 3 makes the pen and fill colours half transparent, while the hatch background
    // below stays opaque. The same word is passed on as the fill kind itself.
    uint8_t alpha = w[39] == 3 ? 128 : 255;
    auto argb = [](uint32_t ref, uint8_t a) {
        return gp::ARGB(a) << 24 | (ref & 0xFF) << 16 | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
    };
    try {
        o->penColour = argb(w[35], alpha);
        o->fillColour = argb(w[36], alpha);
        o->hatchBackColour = argb(w[37], 255);
        o->penKind = 1;
        o->fillKind = int32_t(w[39]);
        o->fillHatch = nve::HatchStyleFromCode(w[41]);
        nve::Check(gp::GdipCreatePath(gp::FillModeAlternate, &o->path));
        // Index of the next point over all figures, not reset between them. Counts of 3, 0 and 4
        // read points 0 to 2 for the first figure and 3 to 6 for the last, from an array of x, y
        // pairs. A count of zero or less consumes no points, and null arrays give an empty path.
        size_t at = 0;
        std::vector<gp::PointF> pts;
        for (int32_t f = 0; points && counts && f < figures; ++f) {
            int32_t n = counts[f];
            if (n <= 0) continue;
            pts.resize(size_t(n));
            for (int32_t i = 0; i < n; ++i, ++at) pts[i] = {float(points[2 * at]), float(points[2 * at + 1])};
            // Begins a new figure for each outline; without it GDI+ would join the end of one
            // glyph contour to the start of the next with a line.
            gp::GdipStartPathFigure(o->path);
            gp::GdipAddPathLine2(o->path, pts.data(), n);
        }
        gp::GdipClosePathFigure(o->path);
        o->pathFlag = 1;
        o->penWidth = 0;
        o->Draw(g);
    } catch (const nve::GpFailure&) {
        return 0;
    }
    return 1;
} VX_ON_ALLOC_FAILURE(0) catch (...) {
    return 0;
}

// One string with a GDI+ font: alignment, direction and origin from the text drawing record.
VX_EXPORT int32_t iNVE_DrawText(const void* holder, int32_t x, int32_t y, const char16_t* text, int32_t length,
                                uintptr_t font, NVE_TextRecord record, const SEL_DSP* display) try {
    std::unique_ptr<nve::TextObject> o(new (std::nothrow) nve::TextObject());
    bool smooth = display && display->more[nve::kDspSmoothImages];
    gp::GpGraphics* g = OpenGraphics(holder, smooth);
    if (!g || !o) {
        // The guard does not exist yet, so a graphics opened without a text object to go with it
        // is deleted by hand.
        if (g) gp::GdipDeleteGraphics(g);
        return 0;
    }
    GraphicsGuard guard{g};
    if (smooth && gp::GdipSetTextRenderingHint(g, gp::TextRenderingHintAntiAliasGridFit) != gp::Ok) {
        Log(34037);
        return 0;
    }
    const uint32_t* w = record.words;
    uint32_t ref = w[35];
    uint8_t alpha = w[39] == 3 ? 128 : 255;
    o->colour = gp::ARGB(alpha) << 24 | (ref & 0xFF) << 16 | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
    gp::HDC dc = gp::HDC(*static_cast<const VXHANDLE*>(holder));
    o->CreateFont(dc, font);
    o->text = text;
    o->length = length;
    float angle;
    // The word holds the bits of a float, so it is copied rather than converted: 0x42700000 is
    // 60.0, which the next line turns into 90. Direction modes 1 and 2 replace the angle further
    // down.
    std::memcpy(&angle, &w[32], 4);
    o->angle = angle == 0.0f ? 0.0f : angle + 30.0f;
    auto* f = new (std::nothrow) nve::TextObject::FormatWrapper();
    if (!f) return 0;
    o->format = f;
    if ((f->status = gp::GdipCreateStringFormat(0, 0, &f->format)) != gp::Ok) return 0;
    int32_t mode = display ? display->more[nve::kDspTextDirection] : 0;
    int flags = 0;
    if (mode == 1 || mode == 3) flags |= gp::StringFormatFlagsDirectionVertical;
    if (mode == 1 || mode == 2) o->angle = 180.0f;
    bool reversed = (w[23] & 0x200) != 0;
    // One word carries both alignments, the horizontal one in its upper half. 0x00020008 gives
    // horizontal 2 and vertical 8, which is far along the line and near across it when the text is
    // not reversed. Values not listed below keep the defaults of the new format.
    uint32_t horizontal = w[24] >> 16, vertical = w[24] & 0xFFFF;
    gp::StringAlignment near = gp::StringAlignmentNear, far = gp::StringAlignmentFar;
    if (horizontal == 0) gp::GdipSetStringFormatAlign(f->format, reversed ? far : near);
    else if (horizontal == 2) gp::GdipSetStringFormatAlign(f->format, reversed ? near : far);
    else if (horizontal == 6) gp::GdipSetStringFormatAlign(f->format, gp::StringAlignmentCenter);
    if (vertical == 0)
        gp::GdipSetStringFormatLineAlign(f->format, mode == 3 ? near : (mode == 1 || mode == 2) ? gp::StringAlignmentCenter : far);
    else if (vertical == 6) gp::GdipSetStringFormatLineAlign(f->format, gp::StringAlignmentCenter);
    else if (vertical == 8) gp::GdipSetStringFormatLineAlign(f->format, near);
    else if (vertical == 24)
        gp::GdipSetStringFormatLineAlign(f->format, mode == 3 ? near : mode == 2 ? far : gp::StringAlignmentCenter);
    if (reversed) flags = gp::StringFormatFlagsDirectionRightToLeft;
    gp::GdipSetStringFormatFlags(f->format, flags);
    gp::RectF at{float(x), float(y), 0, 0}, box{};
    // Stays 0 when there is no font or text or when measuring fails, and the origin is then
    // exactly x, y.
    float h = 0;
    if (o->font && o->font->font && text &&
        gp::GdipMeasureString(g, text, length, o->font->font, &at, f->format, &box, nullptr, nullptr) == gp::Ok)
        h = box.Height;
    // The origin moves by shares of the measured height. With x 100, y 50 and a height of 20,
    // vertical 24 gives 97, 45, and vertical 0 gives 97 and about 56.7.
    float ox = float(x) - 0.15f * h, oy = float(y);
    if (vertical == 0) oy = float(y) + h / 3;
    else if (vertical == 24) oy = float(y) - h / 4;
    o->x = o->centreX = ox;
    o->y = o->centreY = oy;
    o->Draw(g);
    return 1;
} VX_ON_ALLOC_FAILURE(0) catch (...) {
    return 0;
}

// The rectangle of a path element's members as GDI+ lays them out, without the pen.
VX_EXPORT int32_t iNVE_CalcPathMer(EEL_OBJECT* path, const MPL_Map* map) try {
    EnsureStarted();
    gp::GpPath* p = nullptr;
    if (gp::GdipCreatePath(gp::FillModeAlternate, &p) != gp::Ok || !p) return 0;
    if (!map || !path || path->type != EEL_TYPE_PATH) {
        gp::GdipDeletePath(p);
        return 0;
    }
    try {
        // Without a display record, dash table or style only the outline is laid out, and no dash
        // list is needed. Running out of memory is swallowed, so whatever reached the path by then
        // is what gets measured.
        nve::BuildPathGeometry(p, path, 0, map, nullptr, nullptr, nullptr);
    } catch (const std::bad_alloc&) {
    }
    gp::Rect b;
    if (gp::GdipGetPathWorldBoundsI(p, &b, nullptr, nullptr) != gp::Ok) b = gp::Rect{};
    gp::GdipDeletePath(p);
    // MPL_Rect takes both x values before the y values. The sums are made in 64 bits, since a left
    // edge plus a width may exceed the 32-bit range.
    MPL_Rect disp{b.X, int32_t(int64_t(b.X) + b.Width), b.Y, int32_t(int64_t(b.Y) + b.Height)}, work{};
    MPL_DISPtoXWORK(&disp, &work, map);
    path->u.path.mer = work;
    return 1;
} VX_ON_ALLOC_FAILURE(0) catch (...) {
    return 0;
}

VX_EXPORT int32_t iNVE_MatrixRotateAt(float* six, const double* centre, const float* angle) try {
    return MatrixOp(six, [&](gp::GpMatrix* m) {
        float a = angle ? *angle : 0.0f;
        if (!centre) return gp::GdipRotateMatrix(m, a, gp::MatrixOrderAppend) == gp::Ok;
        // Each step is appended, so points are first moved to bring the centre to the origin, then
        // turned, then moved back. With centre 10, 0 and 90 degrees the point 20, 0 goes to 10, 0,
        // then 0, 10, then 10, 10, while the centre itself stays put. Another order would turn
        // about a different point.
        return gp::GdipTranslateMatrix(m, float(-centre[0]), float(-centre[1]), gp::MatrixOrderAppend) == gp::Ok &&
               gp::GdipRotateMatrix(m, a, gp::MatrixOrderAppend) == gp::Ok &&
               gp::GdipTranslateMatrix(m, float(centre[0]), float(centre[1]), gp::MatrixOrderAppend) == gp::Ok;
    });
} VX_ON_ALLOC_FAILURE(0) catch (...) {
    return 0;
}

VX_EXPORT int32_t iNVE_MatrixScale(float* six, const double* scale) try {
    if (!scale) return 0;
    return MatrixOp(six, [&](gp::GpMatrix* m) {
        // Appending scales the translation as well: 1, 0, 0, 1, 5, 7 scaled by 2 and 3 becomes 2,
        // 0, 0, 3, 10, 21.
        return gp::GdipScaleMatrix(m, float(scale[0]), float(scale[1]), gp::MatrixOrderAppend) == gp::Ok;
    });
} VX_ON_ALLOC_FAILURE(0) catch (...) {
    return 0;
}

VX_EXPORT int32_t iNVE_MatrixTranslate(float* six, const double* offset) try {
    if (!offset) return 0;
    return MatrixOp(six, [&](gp::GpMatrix* m) {
        // Appended, so the offset is added as it is and not scaled by the matrix: 2, 0, 0, 2, 5, 7
        // moved by 3, 4 ends in 8, 11.
        return gp::GdipTranslateMatrix(m, float(offset[0]), float(offset[1]), gp::MatrixOrderAppend) == gp::Ok;
    });
} VX_ON_ALLOC_FAILURE(0) catch (...) {
    return 0;
}

} // extern "C"
