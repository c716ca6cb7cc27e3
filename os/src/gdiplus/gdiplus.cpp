// The 2-D drawing interface on cairo. A graphics keeps no cairo state between calls: each
// drawing call looks up its context's surface again (the selected bitmap may change or go)
// and wraps the 32-bit rows in an image surface for the call, so pixels are drawn in place
// and the output depends only on the calls. Coordinates follow the platform: pixel centres
// lie on whole numbers, so the device transform moves by half a pixel onto cairo's grid.
#include "gdiplus_internal.h"

namespace os::gdiplus {

State g;
FT_Face FaceOf(const GpFont* f) {
    if (!g.ft && ftlib::FT_Init_FreeType(&g.ft) != 0) return nullptr;
    auto key = std::make_pair(f->path, f->index);
    if (auto it = g.faces.find(key); it != g.faces.end()) return it->second;
    FT_Face face = nullptr;
    if (ftlib::FT_New_Face(g.ft, f->path.c_str(), f->index < 0 ? 0 : f->index, &face) != 0) return nullptr;
    g.faces[key] = face;
    return face;
}

bool LayOut(const GpFont* f, const char16_t* text, int length, Line* out) {
    FT_Face face = FaceOf(f);
    if (!face || ftlib::FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::clamp(f->em, 1.0, 4096.0))) != 0) return false;
    // The face is shared with cairo, which leaves its own transform on it after drawing turned
    // text: the advances are measured untransformed.
    ftlib::FT_Set_Transform(face, nullptr, nullptr);
    double scale = f->em / std::max<double>(1, face->size->metrics.y_ppem);
    out->ascent = face->size->metrics.ascender / 64.0 * scale;
    out->height = (face->size->metrics.ascender - face->size->metrics.descender) / 64.0 * scale;
    double x = 0;
    for (int i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        FT_UInt index = ftlib::FT_Get_Char_Index(face, c);
        if (ftlib::FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        out->glyphs.push_back({index, x, 0});
        x += face->glyph->advance.x / 64.0 * scale;
    }
    out->width = x;
    return true;
}

// The line's box for a layout rectangle and format.
RectF Place(const Line& l, const RectF& r, const GpStringFormat* fmt) {
    StringAlignment a = fmt ? fmt->align : StringAlignmentNear, v = fmt ? fmt->line : StringAlignmentNear;
    bool rtl = fmt && (fmt->flags & StringFormatFlagsDirectionRightToLeft);
    if (rtl && a != StringAlignmentCenter) a = a == StringAlignmentNear ? StringAlignmentFar : StringAlignmentNear;
    auto at = [](StringAlignment k, double origin, double span, double size) {
        return k == StringAlignmentNear ? origin : k == StringAlignmentCenter ? origin + (span - size) / 2 : origin + span - size;
    };
    RectF box;
    box.X = float(at(a, r.X, r.Width, l.width));
    box.Y = float(at(v, r.Y, r.Height, l.height));
    box.Width = float(l.width);
    box.Height = float(l.height);
    return box;
}


bool Started() { return !g.tokens.empty(); }

void ToCairo(cairo_t* cr, ARGB c) {
    lib::cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          (c >> 24) / 255.0);
}

bool Finite(REAL v) { return std::isfinite(v); }

// The source of a pen or brush: its pattern, or its colour.
void SetSource(cairo_t* cr, const GpBrush* brush, ARGB colour) {
    cairo_matrix_t ctm;
    lib::cairo_get_matrix(cr, &ctm);
    cairo_surface_t* target = lib::cairo_get_target(cr);
    cairo_pattern_t* p = brush ? brush->Pattern(ctm, lib::cairo_image_surface_get_width(target),
                                                lib::cairo_image_surface_get_height(target))
                               : nullptr;
    if (!p) {
        ToCairo(cr, colour);
        return;
    }
    lib::cairo_set_source(cr, p);
    lib::cairo_pattern_destroy(p);
}


uint32_t Premultiplied(ARGB c) {
    uint32_t a = c >> 24;
    auto ch = [a](uint32_t v) { return (v * a + 127) / 255; };
    return a << 24 | ch((c >> 16) & 0xFF) << 16 | ch((c >> 8) & 0xFF) << 8 | ch(c & 0xFF);
}

void AddStop(cairo_pattern_t* p, double at, ARGB c) {
    lib::cairo_pattern_add_color_stop_rgba(p, at, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                      (c >> 24) / 255.0);
}

ARGB Mix(ARGB a, ARGB b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    ARGB out = 0;
    for (int s = 0; s < 32; s += 8) {
        double v = ((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t;
        out |= ARGB(std::lround(v)) << s;
    }
    return out;
}


double Dpi(const GpGraphics* gr) { return os::gdi::GetDeviceCaps(gr->dc, os::gdi::LOGPIXELSX); }

// Device pixels per page unit, the page scale included.
double PagePixels(const GpGraphics* gr) {
    double dpi = Dpi(gr), per = 1;
    switch (gr->pageUnit) {
    case UnitPoint: per = dpi / 72; break;
    case UnitInch: per = dpi; break;
    case UnitDocument: per = dpi / 300; break;
    case UnitMillimeter: per = dpi / 25.4; break;
    default: break;
    }
    return per * gr->pageScale;
}

// A bitmap's rows of 1 to 24 bits as 0x00RRGGBB, top-down; 16 bits are 5-5-5.
bool ToScratch(const os::bitmap::detail::SurfaceRef& s, std::vector<uint32_t>* out) {
    auto quad = [&](uint32_t i) -> uint32_t {
        if (s.colours && i < s.colourCount)
            return uint32_t(s.colours[i].red) << 16 | uint32_t(s.colours[i].green) << 8 | s.colours[i].blue;
        return s.bits == 1 && !s.colours ? (i ? 0xFFFFFFu : 0) : 0;
    };
    for (int32_t y = 0; y < s.height; ++y) {
        const uint8_t* row = s.Row(y);
        uint32_t* o = out->data() + static_cast<size_t>(y) * s.width;
        for (int32_t x = 0; x < s.width; ++x) {
            switch (s.bits) {
            case 1: o[x] = quad((row[x / 8] >> (7 - x % 8)) & 1); break;
            case 4: o[x] = quad((row[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
            case 8: o[x] = quad(row[x]); break;
            case 16: {
                uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
                uint32_t r = v >> 10 & 31, g5 = v >> 5 & 31, b = v & 31;
                o[x] = (r << 3 | r >> 2) << 16 | (g5 << 3 | g5 >> 2) << 8 | (b << 3 | b >> 2);
                break;
            }
            case 24: o[x] = uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]; break;
            default: return false;
            }
        }
    }
    return true;
}

// A world transform that flattens the plane to a line or a point (its smaller scale under a
// millionth of a millionth of its larger): what it draws covers nothing, and cairo, working
// through its inverse, would take minutes over a single stroke.
bool Flattened(const GpGraphics* gr) {
    const cairo_matrix_t& w = gr->world;
    const double det = w.xx * w.yy - w.xy * w.yx;
    const double norm = std::max({std::fabs(w.xx), std::fabs(w.xy), std::fabs(w.yx), std::fabs(w.yy)});
    return !(std::fabs(det) > 1e-12 * norm * norm);
}

Status Open(GpGraphics* gr, Target* t) {
    os::bitmap::detail::DcRef ref;
    if (!os::bitmap::detail::DcInfo(gr->dc, &ref)) return Win32Error;
    os::bitmap::detail::SurfaceRef s;
    if (os::gdi::GetDeviceCaps(gr->dc, os::gdi::TECHNOLOGY) == os::gdi::DT_METAFILE) {
        s.width = os::gdi::GetDeviceCaps(gr->dc, os::gdi::HORZRES);
        s.height = os::gdi::GetDeviceCaps(gr->dc, os::gdi::VERTRES);
        if (s.width <= 0 || s.height <= 0 || int64_t(s.width) * s.height > (int64_t(1) << 26)) return NotImplemented;
        t->recording = true;
    } else if (ref.screen || !ref.selected || !os::bitmap::detail::BitmapSurface(ref.selected, &s) || !s.pixels) {
        return NotImplemented;
    }
    if (s.width <= 0 || s.height <= 0) return NotImplemented;
    s.Mark(0, s.height);   // drawn through the 2-D library, anywhere on it
    if (t->recording) {
        t->dc = gr->dc;
        t->width = s.width;
        t->height = s.height;
        t->scratch.assign(static_cast<size_t>(s.width) * s.height, 0);
        t->surface = lib::cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(t->scratch.data()),
                                                         CAIRO_FORMAT_ARGB32, s.width, s.height, s.width * 4);
    } else if (s.bits == 32) {
        // Bottom-up rows are drawn as they lie in memory, through a flip of the device space.
        t->surface = lib::cairo_image_surface_create_for_data(s.pixels, CAIRO_FORMAT_RGB24, s.width, s.height,
                                                         static_cast<int>(s.rowBytes));
    } else {
        t->dc = gr->dc;
        t->width = s.width;
        t->height = s.height;
        t->scratch.assign(static_cast<size_t>(s.width) * s.height, 0);
        if (!ToScratch(s, &t->scratch)) {
            t->scratch.clear();
            return NotImplemented;
        }
        t->before = t->scratch;
        s.bottomUp = false;
        t->surface = lib::cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(t->scratch.data()),
                                                         CAIRO_FORMAT_RGB24, s.width, s.height, s.width * 4);
    }
    if (lib::cairo_surface_status(t->surface) != CAIRO_STATUS_SUCCESS) return OutOfMemory;
    t->cr = lib::cairo_create(t->surface);
    if (lib::cairo_status(t->cr) != CAIRO_STATUS_SUCCESS) return OutOfMemory;
    cairo_t* cr = t->cr;
    cairo_matrix_t device;
    if (s.bottomUp)
        lib::cairo_matrix_init(&device, 1, 0, 0, -1, 0.5, s.height - 0.5);
    else
        lib::cairo_matrix_init_translate(&device, 0.5, 0.5);
    // The context's clip, in device pixels.
    os::gdi::HRGN rgn = os::gdi::CreateRectRgn(0, 0, 0, 0);
    if (rgn && os::gdi::GetClipRgn(gr->dc, rgn) == 1) {
        uint32_t n = os::gdi::GetRegionData(rgn, 0, nullptr);
        std::vector<uint8_t> data(n);
        if (n >= 32 && os::gdi::GetRegionData(rgn, n, data.data()) == n) {
            uint32_t count;
            std::memcpy(&count, data.data() + 8, 4);
            for (uint32_t i = 0; i < count && 32 + (i + 1) * 16 <= n; ++i) {
                int32_t r[4];
                std::memcpy(r, data.data() + 32 + i * 16, 16);
                double y0 = s.bottomUp ? s.height - r[3] : r[1], y1 = s.bottomUp ? s.height - r[1] : r[3];
                lib::cairo_rectangle(cr, r[0], y0, r[2] - r[0], y1 - y0);
            }
        }
        lib::cairo_clip(cr);
    }
    if (rgn) os::gdi::DeleteObject(rgn);
    if (gr->clipped) {
        lib::cairo_set_matrix(cr, &device);
        for (const GpGraphics::ClipPath& c : gr->clip) {
            for (const Figure& f : c.figures) {
                if (f.points.empty()) continue;
                lib::cairo_move_to(cr, f.points[0].X, f.points[0].Y);
                for (size_t i = 1; i < f.points.size(); ++i) lib::cairo_line_to(cr, f.points[i].X, f.points[i].Y);
                lib::cairo_close_path(cr);
            }
            lib::cairo_set_fill_rule(cr, c.mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            lib::cairo_clip(cr);
        }
        lib::cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    double page = PagePixels(gr);
    cairo_matrix_t pageM, wp, m;
    lib::cairo_matrix_init_scale(&pageM, page, page);
    lib::cairo_matrix_multiply(&wp, &gr->world, &pageM);
    lib::cairo_matrix_multiply(&m, &wp, &device);
    lib::cairo_set_matrix(cr, &m);
    if (gr->compositing == CompositingModeSourceCopy) lib::cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    bool smooth = gr->smoothing == SmoothingModeAntiAlias || gr->smoothing == SmoothingModeHighQuality ||
                  gr->smoothing == SmoothingModeAntiAlias8x8;
    lib::cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    return Ok;
}

// Whether an arc of radii (rx, ry) spans more device pixels than cairo should split into
// segments: the number it makes grows with the size, so a huge one would hold the caller
// for minutes. Such an arc is drawn by its chords.
bool HugeOnDevice(cairo_t* cr, double rx, double ry) {
    constexpr double kMaxPixels = 1 << 16;
    double ax = rx, ay = 0, bx = 0, by = ry;
    lib::cairo_user_to_device_distance(cr, &ax, &ay);
    lib::cairo_user_to_device_distance(cr, &bx, &by);
    const double major = std::max(std::hypot(ax, ay), std::hypot(bx, by));
    return !(major <= kMaxPixels);
}

void AddFigure(cairo_t* cr, const Figure& f) {
    if (f.points.empty()) return;
    if (f.curve.on && !HugeOnDevice(cr, f.curve.rx, f.curve.ry)) {
        const Figure::Curve& c = f.curve;
        if (c.pie) lib::cairo_move_to(cr, c.cx, c.cy);
        else lib::cairo_new_sub_path(cr);
        lib::cairo_save(cr);
        lib::cairo_translate(cr, c.cx, c.cy);
        lib::cairo_scale(cr, c.rx, c.ry);
        if (c.dt >= 0) lib::cairo_arc(cr, 0, 0, 1, c.t0, c.t0 + c.dt);
        else lib::cairo_arc_negative(cr, 0, 0, 1, c.t0, c.t0 + c.dt);
        lib::cairo_restore(cr);
        if (f.closed) lib::cairo_close_path(cr);
        return;
    }
    lib::cairo_move_to(cr, f.points[0].X, f.points[0].Y);
    for (size_t i = 1; i < f.points.size(); ++i) lib::cairo_line_to(cr, f.points[i].X, f.points[i].Y);
    if (f.closed) lib::cairo_close_path(cr);
}

cairo_line_cap_t CapOf(int cap) {
    switch (cap) {
    case LineCapSquare: case LineCapSquareAnchor: return CAIRO_LINE_CAP_SQUARE;
    case LineCapRound: case LineCapRoundAnchor: return CAIRO_LINE_CAP_ROUND;
    default: return CAIRO_LINE_CAP_BUTT;
    }
}

// The pattern of a dash style in pen widths.
std::vector<double> DashesOf(const GpPen& p) {
    switch (p.dash) {
    case DashStyleDash: return {3, 1};
    case DashStyleDot: return {1, 1};
    case DashStyleDashDot: return {3, 1, 1, 1};
    case DashStyleDashDotDot: return {3, 1, 1, 1, 1, 1};
    case DashStyleCustom: return {p.dashes.begin(), p.dashes.end()};
    default: return {};
    }
}

// A triangle cap's point, half a width beyond the end, drawn as a fill with the stroke.
void TriangleCap(cairo_t* cr, PointF end, PointF from, double half) {
    double dx = end.X - from.X, dy = end.Y - from.Y, len = std::hypot(dx, dy);
    if (len <= 0) return;
    dx /= len;
    dy /= len;
    lib::cairo_move_to(cr, end.X - dy * half, end.Y + dx * half);
    lib::cairo_line_to(cr, end.X + dx * half, end.Y + dy * half);
    lib::cairo_line_to(cr, end.X + dy * half, end.Y - dx * half);
    lib::cairo_close_path(cr);
}

// A dashed stroke with more dashes than a target could show apart (a path far larger than
// the target): cairo would lay every one of them, for minutes. Only the parts of the
// figures' chords near the target are stroked then, in device units, each run from the
// phase its dashes have there. `m` takes the figures' points to the device; width, dashes
// and offset are in device units.
constexpr double kMaxDashes = 1 << 20;

double DeviceLength(const cairo_matrix_t& m, const std::vector<Figure>& figures) {
    double length = 0;
    for (const Figure& f : figures)
        for (size_t i = 1; i < f.points.size(); ++i) {
            const double dx = f.points[i].X - double(f.points[i - 1].X), dy = f.points[i].Y - double(f.points[i - 1].Y);
            length += std::hypot(m.xx * dx + m.xy * dy, m.yx * dx + m.yy * dy);
        }
    return length;
}

// Whether every point of the figure lies within 2^22 device pixels of the origin.
bool WithinClipRange(const cairo_matrix_t& m, const Figure& f) {
    constexpr double kRange = 1 << 22;
    for (const PointF& p : f.points) {
        const double x = m.xx * p.X + m.xy * p.Y + m.x0, y = m.yx * p.X + m.yy * p.Y + m.y0;
        if (!(std::fabs(x) <= kRange && std::fabs(y) <= kRange)) return false;
    }
    return true;
}

void StrokeDashesNearTarget(cairo_t* cr, const Target& t, const cairo_matrix_t& m, const std::vector<Figure>& figures,
                            const std::vector<double>& dashes, double offset, double width) {
    double period = 0;
    for (double d : dashes) period += d;
    const double margin = width + period + 2;
    int32_t w = lib::cairo_image_surface_get_width(t.surface), h = lib::cairo_image_surface_get_height(t.surface);
    if (w <= 0 || h <= 0) w = t.width, h = t.height;
    const double lo[2] = {-margin, -margin}, hi[2] = {w + margin, h + margin};
    cairo_matrix_t identity;
    lib::cairo_matrix_init_identity(&identity);
    lib::cairo_set_matrix(cr, &identity);
    lib::cairo_set_line_width(cr, width);
    lib::cairo_new_path(cr);
    double runOffset = 0;
    bool open = false;
    auto finish = [&] {
        if (!open) return;
        lib::cairo_set_dash(cr, dashes.data(), int(dashes.size()), std::fmod(runOffset, period));
        lib::cairo_stroke(cr);
        open = false;
    };
    for (const Figure& f : figures) {
        std::vector<std::array<double, 2>> pts;
        for (const PointF& p : f.points) pts.push_back({m.xx * p.X + m.xy * p.Y + m.x0, m.yx * p.X + m.yy * p.Y + m.y0});
        if (f.closed && !pts.empty()) pts.push_back(pts.front());
        double along = offset;
        for (size_t i = 1; i < pts.size(); ++i) {
            const auto& a = pts[i - 1];
            const auto& b = pts[i];
            const double d[2] = {b[0] - a[0], b[1] - a[1]}, length = std::hypot(d[0], d[1]);
            // The part of the segment inside the box (Liang and Barsky).
            double t0 = 0, t1 = 1;
            bool inside = std::isfinite(length);
            for (int k = 0; inside && k < 2; ++k) {
                if (d[k] == 0) {
                    inside = a[k] >= lo[k] && a[k] <= hi[k];
                    continue;
                }
                double ta = (lo[k] - a[k]) / d[k], tb = (hi[k] - a[k]) / d[k];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                inside = t0 <= t1;
            }
            if (!inside) {
                finish();
                along += length;
                continue;
            }
            if (open && t0 > 0) finish();
            if (!open) {
                lib::cairo_move_to(cr, a[0] + t0 * d[0], a[1] + t0 * d[1]);
                runOffset = along + t0 * length;
                open = true;
            }
            lib::cairo_line_to(cr, a[0] + t1 * d[0], a[1] + t1 * d[1]);
            if (t1 < 1) finish();
            along += length;
        }
        finish();
    }
}

// Whether cairo's own dashing would go astray under this transform: it measures each
// segment by taking its device delta, rounded to a fraction of a pixel, back through the
// inverse, so under a nearly flattening transform that rounding alone stands for many
// periods and cairo lays them all, for minutes. `period` is in user units.
bool DashInWorld(const cairo_matrix_t& m, double period) {
    const double det = std::fabs(m.xx * m.yy - m.xy * m.yx);
    const double norm = std::max({std::fabs(m.xx), std::fabs(m.xy), std::fabs(m.yx), std::fabs(m.yy)});
    return !(det > 1e-6 * norm * norm) || !(norm / det < 64 * period);
}

// The figures' dashes laid by hand in user units along their points (an arc's chords), as
// open sub-paths in place of the current path (a dash over a corner keeps its join), for an
// undashed stroke. Only the parts of segments near the target are laid, each from the phase
// it has there; a visible stretch with more dashes than the budget left is laid solid (its
// dashes would be far below a pixel apart). `m` takes user points to the device; `reach`
// is how far, in device pixels, the stroke may reach beyond its path.
void LayDashesInWorld(cairo_t* cr, const Target& t, const cairo_matrix_t& m, const std::vector<Figure>& figures,
                      const std::vector<double>& dashes, double offset, double reach) {
    double period = 0;
    for (double d : dashes) period += d;
    lib::cairo_new_path(cr);
    lib::cairo_set_dash(cr, nullptr, 0, 0);
    if (!(period > 0) || !std::isfinite(period)) return;
    int32_t w = lib::cairo_image_surface_get_width(t.surface), h = lib::cairo_image_surface_get_height(t.surface);
    if (w <= 0 || h <= 0) w = t.width, h = t.height;
    const double margin = (std::isfinite(reach) ? reach : 1e300) + 2;
    const double lo[2] = {-margin, -margin}, hi[2] = {w + margin, h + margin};
    double budget = kMaxDashes;
    double phase0 = std::fmod(std::fmod(offset, period) + period, period);
    if (!std::isfinite(phase0)) phase0 = 0;
    // Which dash a phase in [0, period) falls in, and how far to that dash's end.
    auto locate = [&](double phase, size_t* k, double* left) {
        double at = 0;
        for (size_t i = 0; i < dashes.size(); ++i) {
            if (phase < at + dashes[i] || i + 1 == dashes.size()) {
                *k = i;
                *left = std::max(0.0, at + dashes[i] - phase);
                return;
            }
            at += dashes[i];
        }
    };
    std::vector<std::array<double, 2>> pts;
    auto layFigure = [&] {
        bool open = false;   // a dash's sub-path is being laid
        double along = phase0;
        for (size_t i = 1; i < pts.size(); ++i) {
            const auto& a = pts[i - 1];
            const auto& b = pts[i];
            const double u[2] = {b[0] - a[0], b[1] - a[1]}, length = std::hypot(u[0], u[1]);
            if (!std::isfinite(length)) break;
            const double pa[2] = {m.xx * a[0] + m.xy * a[1] + m.x0, m.yx * a[0] + m.yy * a[1] + m.y0};
            const double d[2] = {m.xx * u[0] + m.xy * u[1], m.yx * u[0] + m.yy * u[1]};
            double t0 = 0, t1 = 1;
            bool inside = true;
            for (int c = 0; inside && c < 2; ++c) {
                if (d[c] == 0) {
                    inside = pa[c] >= lo[c] && pa[c] <= hi[c];
                    continue;
                }
                double ta = (lo[c] - pa[c]) / d[c], tb = (hi[c] - pa[c]) / d[c];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                inside = t0 <= t1;
            }
            if (!inside || length == 0) {
                if (!inside) open = false;
                along += length;
                continue;
            }
            if (t0 > 0) open = false;
            const double s0 = t0 * length, s1 = t1 * length;
            auto at = [&](double s, double* x, double* y) {
                *x = a[0] + u[0] * (s / length);
                *y = a[1] + u[1] * (s / length);
            };
            double x, y;
            if ((s1 - s0) / period * double(dashes.size()) > budget || s1 * 1e-9 > period) {
                // Too dense to lay apart, or past the precision that tells dashes apart:
                // the stretch solid.
                at(s0, &x, &y);
                if (!open) lib::cairo_move_to(cr, x, y);
                at(s1, &x, &y);
                lib::cairo_line_to(cr, x, y);
                open = t1 >= 1;
                along += length;
                continue;
            }
            double s = s0;
            size_t k = 0;
            double left = 0;
            locate(std::fmod(along + s0, period), &k, &left);
            if (k % 2) open = false;   // a gap: what was laid before (a solid stretch) ends here
            while (s < s1 && budget > 0) {
                const double e = std::min(s1, s + left);
                if (k % 2 == 0) {
                    if (!open) {
                        at(s, &x, &y);
                        lib::cairo_move_to(cr, x, y);
                        open = true;
                    }
                    at(e, &x, &y);
                    lib::cairo_line_to(cr, x, y);
                    --budget;
                }
                if (e < s + left) {
                    left -= e - s;
                    s = e;
                    break;
                }
                s = e;
                if (k % 2 == 0) open = false;
                k = (k + 1) % dashes.size();
                left = dashes[k];
            }
            if (t1 < 1) open = false;
            along += length;
        }
    };
    for (const Figure& f : figures) {
        pts.clear();
        for (const PointF& p : f.points) pts.push_back({p.X, p.Y});
        if (f.closed && !pts.empty()) pts.push_back(pts.front());
        layFigure();
    }
}

// A pen wider than half its figure's extent: cairo's stroker offsets the path by half the
// width to each side, and where that offset folds over itself (a curve tighter than the
// half width, short segments) the folds cancel and leave holes in what the pen covers; a
// circle stroked wider than its diameter painted nothing. Such a stroke is laid as the union
// of its pieces instead, each a convex polygon of the same orientation filled together by
// the winding rule: a rectangle a segment, the outer wedge of each join (the sector of a
// round join, a miter or a bevel), the caps of open figures. In user units, as cairo's pen.
// Not under a transform that all but flattens the plane: the pieces' device images are
// slivers there, rounded apart from the figure's own.
bool WideForFigures(const std::vector<Figure>& figures, double width, const cairo_matrix_t& m) {
    const double det = std::fabs(m.xx * m.yy - m.xy * m.yx);
    const double norm = std::max({std::fabs(m.xx), std::fabs(m.xy), std::fabs(m.yx), std::fabs(m.yy)});
    if (!(det > 1e-6 * norm * norm)) return false;
    for (const Figure& f : figures) {
        // A lone segment has no join to fold.
        if (f.points.size() < 3 && !f.closed) continue;
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (const PointF& p : f.points) {
            x0 = std::min(x0, double(p.X)), x1 = std::max(x1, double(p.X));
            y0 = std::min(y0, double(p.Y)), y1 = std::max(y1, double(p.Y));
        }
        if (f.points.size() >= 2 && width > std::hypot(x1 - x0, y1 - y0) / 2) return true;
    }
    return false;
}

struct Vec {
    double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }

// One convex piece, always of the same orientation.
void Piece(cairo_t* cr, std::vector<Vec>& pts) {
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vec& a = pts[i];
        const Vec& b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (!(std::fabs(area) > 0)) return;
    if (area < 0) std::reverse(pts.begin(), pts.end());
    lib::cairo_move_to(cr, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) lib::cairo_line_to(cr, pts[i].x, pts[i].y);
    lib::cairo_close_path(cr);
}

// The sector of radius h about c from direction a through `sweep` radians, its arc's chords
// within a tenth of a device pixel (`perUnit` device pixels a user unit at most).
void Sector(cairo_t* cr, Vec c, double h, double a, double sweep, double perUnit) {
    // A thousandth of a turn over its neighbours' edges: coincident edges leave seams a
    // shade short of full cover.
    const double over = std::copysign(1e-3, sweep);
    a -= over;
    sweep += 2 * over;
    const double r = h * perUnit, step = r > 0.1 ? 2 * std::acos(1 - 0.1 / r) : M_PI / 4;
    const int n = int(std::clamp(std::ceil(std::fabs(sweep) / step), 1.0, 16384.0));
    std::vector<Vec> pts{c};
    for (int i = 0; i <= n; ++i) {
        const double t = a + sweep * i / n;
        pts.push_back({c.x + h * std::cos(t), c.y + h * std::sin(t)});
    }
    Piece(cr, pts);
}

void AddWidePieces(cairo_t* cr, const GpPen& pen, const std::vector<Figure>& figures, double width) {
    cairo_matrix_t m;
    lib::cairo_get_matrix(cr, &m);
    const double perUnit = std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy)) * std::sqrt(2.0);
    const double h = width / 2, nudge = perUnit > 0 ? 1 / (64 * perUnit) : 0;
    lib::cairo_new_path(cr);
    for (const Figure& f : figures) {
        // An arc's points within it are chords of a curve, not corners: each is joined on
        // both sides by the normals between its chords', as the curve's own normals sweep
        // (beyond the centre of a curve tighter than the pen, the chords' rectangles part).
        const size_t count = f.points.size();
        const bool whole = f.curve.on && std::fabs(f.curve.dt) >= 2 * M_PI;
        std::vector<Vec> p;
        std::vector<bool> smooth;
        for (size_t i = 0; i < count; ++i) {
            const Vec v{f.points[i].X, f.points[i].Y};
            const size_t first = f.curve.pie ? 1 : 0;
            const bool inArc = f.curve.on && i > first && i + 1 < count;
            if (p.empty() || v.x != p.back().x || v.y != p.back().y) {
                p.push_back(v);
                smooth.push_back(inArc || (whole && i == 0));
            }
        }
        if (f.closed && p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
        if (p.size() < 2) continue;
        const size_t segments = f.closed ? p.size() : p.size() - 1;
        std::vector<Vec> dir(segments);
        for (size_t i = 0; i < segments; ++i) {
            const Vec d = p[(i + 1) % p.size()] - p[i];
            dir[i] = (1 / std::hypot(d.x, d.y)) * d;
            const Vec n{-dir[i].y * h, dir[i].x * h};
            // Into the joins by a sixty-fourth of a pixel, against seams there.
            const Vec back = (f.closed || i > 0 ? nudge : 0) * dir[i];
            const Vec ahead = (f.closed || i + 1 < segments ? nudge : 0) * dir[i];
            const Vec a = p[i] - back, b = p[(i + 1) % p.size()] + ahead;
            std::vector<Vec> rect{a + n, b + n, b - n, a - n};
            Piece(cr, rect);
        }
        // The joins: on the outer side of each turn.
        for (size_t j = f.closed ? 0 : 1; j < segments; ++j) {
            const Vec u1 = dir[(j + segments - 1) % segments], u2 = dir[j], at = p[j];
            const double cross = u1.x * u2.y - u1.y * u2.x, dot = u1.x * u2.x + u1.y * u2.y;
            if (cross == 0 && dot > 0) continue;
            const double side = cross > 0 ? -1 : 1;   // the outer normals' side
            const Vec m1{-u1.y * side, u1.x * side}, m2{-u2.y * side, u2.x * side};
            if (smooth[j] && cross != 0) {
                const double sweep = std::atan2(m1.x * m2.y - m1.y * m2.x, m1.x * m2.x + m1.y * m2.y);
                Sector(cr, at, h, std::atan2(m1.y, m1.x), sweep, perUnit);
                Sector(cr, at, h, std::atan2(-m1.y, -m1.x), sweep, perUnit);
                continue;
            }
            if (pen.join == LineJoinRound) {
                const double sweep = std::atan2(m1.x * m2.y - m1.y * m2.x, m1.x * m2.x + m1.y * m2.y);
                // A turn back: the half disc ahead of the incoming segment.
                Sector(cr, at, h, std::atan2(m1.y, m1.x), cross == 0 ? -M_PI : sweep, perUnit);
                continue;
            }
            if (cross == 0) continue;   // a turn back: a bevel or miter adds nothing
            const Vec sum = m1 + m2;
            const double len2 = sum.x * sum.x + sum.y * sum.y;
            std::vector<Vec> wedge{at, at + h * m1};
            if (pen.join != LineJoinBevel && len2 > 0 && 2 / std::sqrt(len2) <= std::max(1.0, double(pen.miter)))
                wedge.push_back(at + (2 * h / len2) * sum);
            wedge.push_back(at + h * m2);
            Piece(cr, wedge);
        }
        if (f.closed) continue;
        // The caps, facing out of each end.
        const struct {
            int cap;
            Vec at, out;
        } ends[2] = {{pen.start, p.front(), -1 * dir.front()}, {pen.end, p.back(), dir.back()}};
        for (const auto& e : ends) {
            const Vec n{-e.out.y * h, e.out.x * h};
            std::vector<Vec> cap;
            if (e.cap == LineCapTriangle) {
                cap = {e.at + n, e.at + h * e.out, e.at - n};
            } else if (CapOf(e.cap) == CAIRO_LINE_CAP_SQUARE) {
                cap = {e.at + n, e.at + n + h * e.out, e.at - n + h * e.out, e.at - n};
            } else if (CapOf(e.cap) == CAIRO_LINE_CAP_ROUND) {
                Sector(cr, e.at, h, std::atan2(-e.out.x, e.out.y), M_PI, perUnit);
                continue;
            } else {
                continue;
            }
            Piece(cr, cap);
        }
    }
}

Status Stroke(GpGraphics* gr, GpPen* pen, const std::vector<Figure>& figures) {
    Target t;
    if (Flattened(gr)) return Ok;
    if (Status s = Open(gr, &t); s != Ok) return s;
    cairo_t* cr = t.cr;
    SetSource(cr, pen->fill.get(), pen->colour);
    // A pen thinner than a device pixel draws one pixel wide, dashes scaled alike.
    double wx = pen->width, wy = 0;
    lib::cairo_user_to_device_distance(cr, &wx, &wy);
    double deviceWidth = std::hypot(wx, wy);
    double width = pen->width, unit = pen->width;
    bool hairline = pen->width == 0 || deviceWidth < 1;
    // A pen wider than cairo's fixed-point coordinates hold (its stroker faults on one) draws as
    // a pen at that range's edge, which covers any target alike; its dashes scale with it.
    constexpr double kWidestPen = 1 << 22;
    if (!hairline && !(deviceWidth <= kWidestPen)) {
        double sx = 1, sy = 0;
        lib::cairo_user_to_device_distance(cr, &sx, &sy);
        const double perUnit = std::hypot(sx, sy);
        if (perUnit > 0 && std::isfinite(perUnit)) width = unit = kWidestPen / perUnit, deviceWidth = kWidestPen;
    }
    cairo_matrix_t userMatrix;
    lib::cairo_get_matrix(cr, &userMatrix);
    for (const Figure& f : figures) AddFigure(cr, f);
    if (hairline) {
        cairo_matrix_t device;
        lib::cairo_matrix_init_identity(&device);
        lib::cairo_set_matrix(cr, &device);
        width = 1;
        unit = 1;
    }
    lib::cairo_set_line_width(cr, width);
    lib::cairo_set_miter_limit(cr, pen->miter < 1 ? 1 : pen->miter);
    lib::cairo_set_line_join(cr, pen->join == LineJoinBevel  ? CAIRO_LINE_JOIN_BEVEL
                            : pen->join == LineJoinRound ? CAIRO_LINE_JOIN_ROUND
                                                         : CAIRO_LINE_JOIN_MITER);
    std::vector<Figure> figuresOpen;
    const std::vector<Figure>* strokeFigures = &figures;
    std::vector<double> dashes = DashesOf(*pen);
    bool dashed = !dashes.empty();
    for (double& d : dashes) d *= unit;
    if (dashed) lib::cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), pen->dashOffset * unit);
    // Device units per unit of the dashes: the pen's own scale, or 1 for a hairline.
    const double scale = hairline ? 1 : deviceWidth / width;
    double period = 0;
    for (double d : dashes) period += d;
    // Under a nearly flattening transform the dashes are laid in user units by hand; else
    // cairo lays them, or only those near the target when there are too many.
    const bool inWorld = dashed && !hairline && DashInWorld(userMatrix, period);
    const bool nearOnly = dashed && !inWorld && period * scale > 0 &&
                          !(DeviceLength(userMatrix, figures) / (period * scale) <= kMaxDashes);
    // How far a stroke of the given width may reach beyond its path, in device pixels.
    auto reach = [&](double w) {
        const double across = std::max(std::hypot(userMatrix.xx, userMatrix.yx), std::hypot(userMatrix.xy, userMatrix.yy));
        return across * w * std::max(1.0, double(pen->miter)) + 1;
    };
    std::vector<double> deviceDashes = dashes;
    for (double& d : deviceDashes) d *= scale;
    const double deviceOffset = pen->dashOffset * unit * scale;
    if (pen->alignment == PenAlignmentInset && !hairline) {
        // Closed figures: twice the width, clipped to the figure; open ones stay centred.
        std::vector<Figure> open;
        lib::cairo_new_path(cr);
        for (const Figure& f : figures) {
            // A figure past the range cairo's clipping holds (it faults on such a clip) is
            // stroked centred, as an open one is.
            if (!f.closed || !WithinClipRange(userMatrix, f)) {
                open.push_back(f);
                continue;
            }
            // Clipped to a figure of fewer than three points, the stroke has no area to show
            // (and cairo may stroke such a sliver for minutes).
            if (!f.curve.on && f.points.size() < 3) continue;
            lib::cairo_save(cr);
            AddFigure(cr, f);
            lib::cairo_clip_preserve(cr);
            if (!dashed && WideForFigures({f}, 2 * width, userMatrix)) {
                AddWidePieces(cr, *pen, {f}, 2 * width);
                lib::cairo_fill(cr);
            } else if (inWorld) {
                LayDashesInWorld(cr, t, userMatrix, {f}, dashes, pen->dashOffset * unit, reach(2 * width));
                lib::cairo_set_line_width(cr, 2 * width);
                lib::cairo_stroke(cr);
            } else if (nearOnly) {
                lib::cairo_new_path(cr);
                StrokeDashesNearTarget(cr, t, userMatrix, {f}, deviceDashes, deviceOffset, 2 * width * scale);
            } else {
                lib::cairo_set_line_width(cr, 2 * width);
                lib::cairo_stroke(cr);
            }
            lib::cairo_restore(cr);
        }
        if (open.empty()) return Ok;
        for (const Figure& f : open) AddFigure(cr, f);
        figuresOpen = std::move(open);
        strokeFigures = &figuresOpen;
    }
    if (!dashed && !hairline && WideForFigures(*strokeFigures, width, userMatrix)) {
        AddWidePieces(cr, *pen, *strokeFigures, width);
        lib::cairo_fill(cr);
        return Ok;
    }
    if (dashed) {
        lib::cairo_set_line_cap(cr, pen->dashCap == DashCapRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        if (inWorld) LayDashesInWorld(cr, t, userMatrix, *strokeFigures, dashes, pen->dashOffset * unit, reach(width));
        if (nearOnly) {
            StrokeDashesNearTarget(cr, t, userMatrix, *strokeFigures, deviceDashes, deviceOffset, width * scale);
            return Ok;
        }
        lib::cairo_stroke(cr);
        return Ok;
    }
    // One cairo cap serves both ends when they agree; otherwise the ends are drawn in a
    // group beside a flat-ended stroke, so a translucent pen covers their overlap once.
    cairo_line_cap_t start = CapOf(pen->start), end = CapOf(pen->end);
    bool triangles = pen->start == LineCapTriangle || pen->end == LineCapTriangle;
    if (start == end && !triangles) {
        lib::cairo_set_line_cap(cr, start);
        lib::cairo_stroke(cr);
        return Ok;
    }
    // The group holds only the stroke's own pixels: unbounded, it would clear and blend the
    // whole target for every such stroke (each dash of a pattern drawn dash by dash). The
    // box is whole device pixels with room for the ends, joins and smoothing, so the mask
    // inside it is what a whole-surface group holds and outside it is empty; the path is
    // laid again as it was, in the caller's space.
    {
        double x0, y0, x1, y1;
        lib::cairo_path_extents(cr, &x0, &y0, &x1, &y1);
        double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        double dx0 = HUGE_VAL, dy0 = HUGE_VAL, dx1 = -HUGE_VAL, dy1 = -HUGE_VAL;
        for (int k = 0; k < 4; ++k) {
            lib::cairo_user_to_device(cr, &xs[k], &ys[k]);
            dx0 = std::min(dx0, xs[k]), dx1 = std::max(dx1, xs[k]);
            dy0 = std::min(dy0, ys[k]), dy1 = std::max(dy1, ys[k]);
        }
        double across = 1;
        if (!hairline) {
            double ax = width, ay = 0, bx = 0, by = width;
            lib::cairo_user_to_device_distance(cr, &ax, &ay);
            lib::cairo_user_to_device_distance(cr, &bx, &by);
            across = std::max({1.0, std::hypot(ax, ay), std::hypot(bx, by)});
        }
        const double pad = across * std::max(1.0, double(pen->miter)) + 2;
        if (std::isfinite(dx0) && std::isfinite(dy0) && std::isfinite(dx1) && std::isfinite(dy1) &&
            dx1 - dx0 < 1e7 && dy1 - dy0 < 1e7) {
            cairo_matrix_t now;
            lib::cairo_get_matrix(cr, &now);
            lib::cairo_new_path(cr);
            lib::cairo_identity_matrix(cr);
            const double left = std::floor(dx0 - pad), top = std::floor(dy0 - pad);
            lib::cairo_rectangle(cr, left, top, std::ceil(dx1 + pad) - left, std::ceil(dy1 + pad) - top);
            lib::cairo_clip(cr);
            lib::cairo_set_matrix(cr, &userMatrix);
            for (const Figure& f : *strokeFigures) AddFigure(cr, f);
            lib::cairo_set_matrix(cr, &now);
        }
    }
    lib::cairo_push_group(cr);
    lib::cairo_set_source_rgb(cr, 0, 0, 0);
    lib::cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    lib::cairo_stroke(cr);
    double half = width / 2;
    const std::vector<Figure> none;   // a hairline's ends are its stroke's own
    for (const Figure& f : hairline ? none : *strokeFigures) {
        if (f.closed || f.points.size() < 2) continue;
        struct End {
            int cap;
            PointF at, from;
        } ends[2] = {{pen->start, f.points.front(), f.points[1]},
                     {pen->end, f.points.back(), f.points[f.points.size() - 2]}};
        for (const End& e : ends) {
            cairo_line_cap_t c = CapOf(e.cap);
            if (e.cap == LineCapTriangle) {
                TriangleCap(cr, e.at, e.from, half);
                lib::cairo_fill(cr);
            } else if (c != CAIRO_LINE_CAP_BUTT) {
                // The cap alone: a zero-length stroke's cap would be a dot, so a short
                // stroke from the end backwards along the line, capped at its far end only.
                double dx = e.at.X - e.from.X, dy = e.at.Y - e.from.Y, len = std::hypot(dx, dy);
                if (len <= 0) continue;
                double k = std::min(half, len) / len;
                lib::cairo_set_line_cap(cr, c);
                lib::cairo_move_to(cr, e.at.X - dx * k, e.at.Y - dy * k);
                lib::cairo_line_to(cr, e.at.X, e.at.Y);
                lib::cairo_stroke(cr);
            }
        }
    }
    lib::cairo_set_matrix(cr, &userMatrix);
    cairo_pattern_t* mask = lib::cairo_pop_group(cr);
    SetSource(cr, pen->fill.get(), pen->colour);
    lib::cairo_mask(cr, mask);
    lib::cairo_pattern_destroy(mask);
    return Ok;
}

void Multiply(cairo_matrix_t* target, const cairo_matrix_t& by, MatrixOrder order) {
    cairo_matrix_t r;
    // Points are rows: prepend applies `by` first.
    if (order == MatrixOrderPrepend)
        lib::cairo_matrix_multiply(&r, &by, target);
    else
        lib::cairo_matrix_multiply(&r, target, &by);
    *target = r;
}

bool OrderOk(MatrixOrder o) { return o == MatrixOrderPrepend || o == MatrixOrderAppend; }

// The one step of every transform family (the world's, a matrix's, a brush's): *target
// takes a translation, a scale, a turn in degrees or a matrix before or after itself.
Status Transform(cairo_matrix_t* target, MatrixOrder order, Step step, double a, double b) {
    if (!target || !OrderOk(order)) return InvalidParameter;
    cairo_matrix_t m;
    if (step == Step::Translate)
        lib::cairo_matrix_init_translate(&m, a, b);
    else if (step == Step::Scale)
        lib::cairo_matrix_init_scale(&m, a, b);
    else
        lib::cairo_matrix_init_rotate(&m, a * M_PI / 180.0);
    Multiply(target, m, order);
    return Ok;
}
Status Transform(cairo_matrix_t* target, MatrixOrder order, const GpMatrix* by) {
    if (!target || !by || !OrderOk(order)) return InvalidParameter;
    Multiply(target, by->m, order);
    return Ok;
}
cairo_matrix_t* MatrixOf(GpMatrix* m) { return m ? &m->m : nullptr; }

// ---- start-up ----
Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
    if (!token || !input) return InvalidParameter;
    *token = 0;
    if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
    // Output is only for callers who run the background thread themselves.
    if (input->SuppressBackgroundThread && !output) return InvalidParameter;
    if (g.failures & kFailStartup) return GenericError;
    if (output) *output = GdiplusStartupOutput{};
    *token = g.nextToken++;
    g.tokens.insert(*token);
    return Ok;
}
void GdiplusShutdown(uintptr_t token) { g.tokens.erase(token); }
void SetFailures(int kinds) { g.failures = kinds; }
int LiveObjects() { return g.live; }

// ---- graphics ----
Status GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
    if (!graphics) return InvalidParameter;
    *graphics = nullptr;
    if (!Started()) return GdiplusNotInitialized;
    os::bitmap::detail::DcRef ref;
    if (!dc || !os::bitmap::detail::DcInfo(dc, &ref)) return OutOfMemory;   // the platform's answer
    if (g.failures & kFailGraphics) return GenericError;
    GpGraphics* gr = Make<GpGraphics>();
    if (!gr) return OutOfMemory;
    gr->dc = dc;
    lib::cairo_matrix_init_identity(&gr->world);
    *graphics = gr;
    return Ok;
}
Status GdipDeleteGraphics(GpGraphics* graphics) {
    if (!graphics) return InvalidParameter;
    Drop(graphics);
    return Ok;
}
Status GdipGetDC(GpGraphics* graphics, HDC* dc) {
    if (!graphics || !dc) return InvalidParameter;
    *dc = graphics->dc;
    return Ok;
}
Status GdipReleaseDC(GpGraphics* graphics, HDC dc) {
    if (!graphics || dc != graphics->dc) return InvalidParameter;
    return Ok;
}
Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
    if (!graphics || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8) return InvalidParameter;
    // Default and high speed draw aliased, high quality anti-aliased, as the platform does.
    graphics->smoothing = mode == SmoothingModeDefault || mode == SmoothingModeHighSpeed ? SmoothingModeNone
                          : mode == SmoothingModeHighQuality                             ? SmoothingModeAntiAlias
                                                                                         : mode;
    return Ok;
}
Status GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode) {
    if (!graphics || !mode) return InvalidParameter;
    *mode = graphics->smoothing;
    return Ok;
}
Status GdipSetWorldTransform(GpGraphics* graphics, const GpMatrix* matrix) {
    if (!graphics || !matrix) return InvalidParameter;
    graphics->world = matrix->m;
    return Ok;
}
Status GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix) {
    if (!graphics || !matrix) return InvalidParameter;
    matrix->m = graphics->world;
    return Ok;
}
Status GdipResetWorldTransform(GpGraphics* graphics) {
    if (!graphics) return InvalidParameter;
    lib::cairo_matrix_init_identity(&graphics->world);
    return Ok;
}
VX_GDIP_TRANSFORM_ENTRIES(GpGraphics, WorldOf, GdipMultiplyWorldTransform, GdipTranslateWorldTransform,
                          GdipScaleWorldTransform, GdipRotateWorldTransform)
Status GdipGraphicsClear(GpGraphics* graphics, ARGB colour) {
    if (!graphics) return InvalidParameter;
    Target t;
    if (Status s = Open(graphics, &t); s != Ok) return s;
    lib::cairo_set_operator(t.cr, CAIRO_OPERATOR_SOURCE);
    ToCairo(t.cr, colour | 0xFF000000u);
    lib::cairo_paint(t.cr);
    return Ok;
}

Status GdipSetPageUnit(GpGraphics* graphics, Unit unit) {
    if (!graphics || unit < UnitWorld || unit > UnitMillimeter || unit == UnitWorld) return InvalidParameter;
    graphics->pageUnit = unit;
    return Ok;
}
Status GdipGetPageUnit(GpGraphics* graphics, Unit* unit) {
    if (!graphics || !unit) return InvalidParameter;
    *unit = graphics->pageUnit;
    return Ok;
}
Status GdipSetPageScale(GpGraphics* graphics, REAL scale) {
    if (!graphics || !Finite(scale) || scale <= 0 || scale > 1e9f) return InvalidParameter;
    graphics->pageScale = scale;
    return Ok;
}
Status GdipGetPageScale(GpGraphics* graphics, REAL* scale) {
    if (!graphics || !scale) return InvalidParameter;
    *scale = graphics->pageScale;
    return Ok;
}
Status GdipGetDpiX(GpGraphics* graphics, REAL* dpi) {
    if (!graphics || !dpi) return InvalidParameter;
    *dpi = static_cast<REAL>(Dpi(graphics));
    return Ok;
}
Status GdipGetDpiY(GpGraphics* graphics, REAL* dpi) {
    if (!graphics || !dpi) return InvalidParameter;
    *dpi = static_cast<REAL>(os::gdi::GetDeviceCaps(graphics->dc, os::gdi::LOGPIXELSY));
    return Ok;
}
Status GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode) {
    if (!graphics || (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy))
        return InvalidParameter;
    graphics->compositing = mode;
    return Ok;
}
Status GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode) {
    if (!graphics || !mode) return InvalidParameter;
    *mode = graphics->compositing;
    return Ok;
}
Status GdipSetCompositingQuality(GpGraphics* graphics, CompositingQuality quality) {
    if (!graphics || quality < CompositingQualityDefault || quality > CompositingQualityAssumeLinear)
        return InvalidParameter;
    graphics->quality = quality;
    return Ok;
}
Status GdipGetCompositingQuality(GpGraphics* graphics, CompositingQuality* quality) {
    if (!graphics || !quality) return InvalidParameter;
    *quality = graphics->quality;
    return Ok;
}

} // namespace os::gdiplus
