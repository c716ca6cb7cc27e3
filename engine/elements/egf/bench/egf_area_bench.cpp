// A layer of 10^4 random 50-point polygons (a third hatched) and 5,000 texts drawn by the
// layer drawing into a 2000 by 1500 bitmap, beside cairo (antialias none, the same FreeType
// face) drawing the same shapes, lattice lines and strings, in one run; each side's fastest
// of three rounds, ours / cairo.
#include "os/gdi.h"
#include "vx/doc.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace gdi = os::gdi;

namespace {

constexpr int kW = 2000, kH = 1500, kPolygons = 10000, kTexts = 5000, kPoints = 50;
// Pixel positions are multiplied by this to make element coordinates and divided by it again for
// cairo. The largest x, near 1990 pixels, becomes about 81.5 million, well inside int32_t.
constexpr double kPx = 40960.0;   // extended work units a pixel at the map's scale of 0.1
const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One polygon as both sides draw it. The points are in extended work units, the same integers the
// layer's element holds, so cairo divides them by kPx and starts from equally rounded vertices.
struct Shape {
    std::vector<EEL_POINT> pts;
    bool hatched;
};
// The anchor is in extended work units too. The layer takes it as it is, while the cairo loop
// moves it down to a baseline.
struct Label {
    EEL_POINT at;
    std::string text;
};

} // namespace

int main() {
    OBJ_ResetRegistry();
    DOC_InstallObjectHooks();
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    // The descriptor is reached through the handle that EEL_CreateEdtDesc returns. Everything
    // below hangs elements and the hatch table on it, so a null one ends the run.
    EEL_EDTDESC* d = EEL_GetEdtDesc(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__));
    if (!d) {
        fprintf(stderr, "no edit data\n");
        return 1;
    }
    MPL_Map* map = MPL_AllocMap();
    MPL_SetMap(0.1, 1.0, 0, 0, map);
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
    // The table starts as null and is passed by address, so the first EGF_AddHatchPattern can set
    // its head. Eight fillers go in ahead of DIAGONAL, which puts it at position 8 counting from
    // zero, the number the polygons carry in hatchStyle. Changing the filler count means changing
    // that number as well.
    HatchPattern* table = nullptr;
    for (int i = 0; i < 8; ++i) {
        HatchPattern filler{};
        snprintf(filler.name, sizeof filler.name, "FILL%d", i);
        EGF_AddHatchPattern(&table, &filler);
    }
    HatchPattern fam{};
    snprintf(fam.name, sizeof fam.name, "DIAGONAL");
    fam.angle = 45;
    fam.spacing = 2;
    fam.offsetUnit = MPL_UNIT_MM;
    fam.penWidth = {14, 0, 1};
    fam.colour = 0xFFFFFF;
    EGF_AddHatchPattern(&table, &fam);
    // The table the descriptor came with is destroyed before its pointer is overwritten, since
    // nothing here would reach it afterwards.
    EGF_DestroyHatchTable(static_cast<HatchPattern*>(d->hatchTable));
    d->hatchTable = table;

    // The fixed seed makes a build draw the same shapes on each run. Polygons and labels share the
    // one generator, so an extra draw in the polygon loop would also move every label.
    std::mt19937 rng(2026);
    // Centres keep 60 pixels from the edges and radii stop at 50, so each vertex lies at least 10
    // pixels inside the bitmap and no polygon is cut by its border.
    std::uniform_real_distribution<double> cx(60, kW - 60), cy(60, kH - 60), ang(0, 2 * M_PI), rad(10, 50);
    std::vector<Shape> shapes(kPolygons);
    for (int i = 0; i < kPolygons; ++i) {
        double x = cx(rng), y = cy(rng);
        std::vector<double> a(kPoints);
        for (double& v : a) v = ang(rng);
        // Sorted angles make the outline walk once round its centre. Unsorted, the 50 points would
        // give a tangle of crossing edges, a quite different load for fill and clip.
        std::sort(a.begin(), a.end());
        for (double t : a) {
            double r = rad(rng);
            shapes[i].pts.push_back({int32_t((x + r * std::cos(t)) * kPx), int32_t((y + r * std::sin(t)) * kPx)});
        }
        // Indices 0, 3, 6 up to 9999 are hatched, 3,334 polygons in all.
        shapes[i].hatched = i % 3 == 0;
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
        EEL_POLYGON& g = e->u.polygon;
        // The element gets its own copy in RMM memory, because the vector in shapes has to survive
        // for the cairo rounds.
        g.points = static_cast<EEL_POINT*>(RMM_AllocName(kPoints, sizeof(EEL_POINT), __FILE__, __LINE__));
        memcpy(g.points, shapes[i].pts.data(), kPoints * sizeof(EEL_POINT));
        g.pointCount = kPoints;
        g.area.width = {14, 0, 1};
        g.area.lineColour = g.area.fillColour = 0xFFFFFF;
        g.area.lineStyle = 0;
        g.area.areaFlags = shapes[i].hatched ? 4 : 1;
        g.hatchStyle = 8;
        g.fillRule = 1;
        g.curveFlags = 1;
        EEL_AppendObject(d->root, e);
        EEL_CalcObjectMer(map, e);
    }
    std::vector<Label> labels(kTexts);
    for (int i = 0; i < kTexts; ++i) {
        labels[i].at = {int32_t(cx(rng) * kPx), int32_t(cy(rng) * kPx)};
        labels[i].text = "Label " + std::to_string(i) + " gq";
        EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
        t->u.text.anchor = labels[i].at;
        // One zeroed byte more than the text is allocated, so copying only size() bytes still
        // leaves a terminated string: "Label 0 gq" has 10 characters and gets 11 bytes.
        t->u.text.text = static_cast<char*>(RMM_CallocName(labels[i].text.size() + 1, 1, __FILE__, __LINE__));
        memcpy(t->u.text.text, labels[i].text.data(), labels[i].text.size());
        snprintf(t->u.text.parms.fontName, sizeof t->u.text.parms.fontName, "DejaVu Sans");
        t->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 144.0};   // 12 pixels here
        t->u.text.parms.width = {MPL_UNIT_TWIPS, 0, 0.0};
        t->u.text.parms.colour = 0xFFFFFF;
        EEL_AppendObject(d->root, t);
        EEL_CalcObjectMer(map, t);
    }
    // The group's MER is worked out last, once every polygon and text has been appended and has
    // had its own calculated.
    EEL_CalcGroupMer(map, d->root);

    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
    // The bitmap selected before is kept, because bm must be deselected again before it can be
    // deleted at the end.
    auto old = gdi::SelectObject(dc, bm);
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    COM_GUI gui{};
    gui.dc = dc;
    SEL_DSP dsp{};
    // 0x8000000 stands for no colour: the arc code's override test ignores an override that holds
    // it.
    dsp.overrideColour = 0x8000000;
    // The update rectangle includes its last column and row, hence 1999 and 1499. Left and top
    // stay 0 from the initialiser.
    dsp.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
    dsp.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    // Each side draws the page three times and its fastest round counts, so the face each
    // side opens and its glyphs are warm on both sides alike; the first rounds are printed too.
    constexpr int kRounds = 3;
    // The start value is far above any real round, so the first time measured replaces it.
    double ours = 1e9, oursFirst = 0;
    for (int r = 0; r < kRounds; ++r) {
        // The repaint comes before the clock is read, so clearing the page is not counted for this
        // side, just as for cairo.
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        auto t0 = std::chrono::steady_clock::now();
        EEL_DrwLayer(&gui, nullptr, layer, &dsp);
        const double t = Seconds(t0);
        if (r == 0) oursFirst = t;
        ours = std::min(ours, t);
    }

    // The peer gets the same lattice lines (made untimed) to clip and stroke.
    std::vector<std::vector<MPL_Point>> lattices(kPolygons);
    {
        EEL_OBJECT* cursor = nullptr;
        int i = 0;
        // The counter i advances for polygons only and so matches the index in shapes, which
        // relies on the walk returning elements in the order they were appended. Texts are
        // skipped.
        while (EEL_GetNextObject(d->root, &cursor, EEL_FILTER_ALL) && cursor && i < kPolygons) {
            if (cursor->type != EEL_TYPE_POLYGON) continue;
            if (shapes[size_t(i)].hatched) {
                int32_t n = 0;
                // The lines come back as a flat list of end points in extended work units, with n
                // as the number of points. The list belongs to this loop, which converts each
                // point to display pixels and then frees it with RMM_Free.
                EEL_POINT* l = EGF_CalcHatchLines(cursor, nullptr, map, &fam, &n, nullptr);
                for (int32_t k = 0; k < n; ++k) {
                    MPL_Point in{l[k].x, l[k].y}, out{};
                    MPL_PT_XWORKtoDISP(&in, &out, map);
                    lattices[size_t(i)].push_back(out);
                }
                RMM_Free(l);
            }
            ++i;
        }
    }
    FT_Library ft;
    FT_Face face;
    if (FT_Init_FreeType(&ft) || FT_New_Face(ft, kFace, 0, &face)) {
        fprintf(stderr, "no face %s\n", kFace);
        return 1;
    }
    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(cs);
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_NONE);
    double peer = 1e9, peerFirst = 0;
    for (int r = 0; r < kRounds; ++r) {
        // Saving here and restoring after the clock stops keeps source, line width, font and the
        // other settings of one round from reaching the next.
        cairo_save(cr);
        // White before the clock starts, as the layer's bitmap is.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        auto t1 = std::chrono::steady_clock::now();
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(cr, 1);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        for (int i = 0; i < kPolygons; ++i) {
            const auto& p = shapes[size_t(i)].pts;
            // The path is built by a lambda because a hatched polygon needs it twice: cairo_clip
            // uses up the current path, so the outline has to be traced again.
            auto path = [&] {
                cairo_move_to(cr, p[0].x / kPx, p[0].y / kPx);
                for (size_t k = 1; k < p.size(); ++k) cairo_line_to(cr, p[k].x / kPx, p[k].y / kPx);
                cairo_close_path(cr);
            };
            if (shapes[size_t(i)].hatched) {
                // A cairo clip can only shrink. Without this save and the restore after the
                // lattice, each later shape would be cut to the overlap of all hatched polygons
                // before it.
                cairo_save(cr);
                path();
                cairo_clip(cr);
                const auto& l = lattices[size_t(i)];
                // Points are taken in pairs, one lattice line for each pair, and the bound on k +
                // 1 leaves out an unpaired last point.
                for (size_t k = 0; k + 1 < l.size(); k += 2) {
                    // Lattice points are whole display pixels, so half a pixel moves them to pixel
                    // centres: column 7 is stroked at 7.5.
                    cairo_move_to(cr, l[k].x + 0.5, l[k].y + 0.5);
                    cairo_line_to(cr, l[k + 1].x + 0.5, l[k + 1].y + 0.5);
                }
                cairo_stroke(cr);
                cairo_restore(cr);
                path();
                cairo_stroke(cr);
            } else {
                path();
                cairo_fill_preserve(cr);
                cairo_stroke(cr);
            }
        }
        cairo_set_font_face(cr, cf);
        cairo_set_font_options(cr, fo);
        cairo_set_font_size(cr, 12);
        for (const Label& l : labels) {
            // cairo places text by its baseline, so the anchor is lowered by the font size: an
            // anchor at y 100 gives a baseline at 112.
            cairo_move_to(cr, l.at.x / kPx, l.at.y / kPx + 12);
            cairo_show_text(cr, l.text.c_str());
        }
        // The flush stands before the clock is read, so any drawing cairo still holds back is
        // counted.
        cairo_surface_flush(cs);
        const double t = Seconds(t1);
        cairo_restore(cr);
        if (r == 0) peerFirst = t;
        peer = std::min(peer, t);
    }
    printf("egf_area_bench: %d polygons (a third hatched) and %d texts on %dx%d, fastest of %d rounds\n", kPolygons,
           kTexts, kW, kH, kRounds);
    // A ratio above 1 means the layer drawing was slower. The two fastest times may come from
    // different rounds.
    printf("  EEL_DrwLayer %.3f s, cairo %.3f s, ratio %.2f (first rounds %.3f s and %.3f s, ratio %.2f)\n", ours, peer,
           ours / peer, oursFirst, peerFirst, oursFirst / peerFirst);
    // Release runs from user to used: the cairo font face goes before the FreeType face it was
    // made from, and that face before its library.
    cairo_font_options_destroy(fo);
    cairo_font_face_destroy(cf);
    cairo_destroy(cr);
    cairo_surface_destroy(cs);
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return 0;
}
