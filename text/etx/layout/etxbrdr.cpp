// Paragraph borders and shading: the frame around a paragraph's lines, joined to the frame
// of the paragraph before when both have the same borders and indents.
#include "etxegf.h"
#include "etxlayp.h"

#include <algorithm>

#include <cmath>

namespace etx {
namespace {

// A side can be present with zero width and still add its spacing. w3 is the full depth of the
// border: a double one is line, gap and line, each w wide.
struct Side {
    const EtxBorder* b;
    int32_t w, s, w3;
    bool present() const { return b != nullptr; }
    bool dbl() const { return b && (b->flags & 2); }
};

// Bit 0 of the flags switches a border off and bit 1 makes it double. Negative sizes count as 0. A
// double border of width 20 gives w = 20 and w3 = 60.
Side Take(const EtxBorder* b) {
    Side s{nullptr, 0, 0, 0};
    if (!b || (b->flags & 1)) return s;
    s.b = b;
    s.w = b->width > 0 ? b->width : 0;
    s.s = b->space > 0 ? b->space : 0;
    s.w3 = (b->flags & 2) ? 3 * s.w : s.w;
    return s;
}

thread_local uint64_t g_hiddenLines = 0;

bool ShadingSet(const EtxParaFormat* f) {
    // One set value is enough. The unset mark is narrowed to 16 bits for the two short fields, as
    // it would not compare equal otherwise.
    return f->backgroundColour != kUnsetColour || f->patternColour != kUnsetColour ||
           f->shadingPercent != int16_t(kUnsetColour) || f->pattern != int16_t(kUnsetColour);
}

}  // namespace

// Works out the frame without drawing it. It returns -1 with an empty geometry when there is
// nothing to show, so the caller can measure and draw from the same numbers.
int32_t EtxParaFrameGeometry(EtxParaRange* range, int32_t L, int32_t R, int32_t Hp, int32_t Wd,
                             const EtxParaFormat* f, int32_t joined, int32_t sb, int32_t sa, int32_t withShading,
                             uint32_t mode, EtxFrameGeometry* g) {
    *g = EtxFrameGeometry{};
    if (Hp < 0 || !f) return -1;
    const EtxBorder* between = &f->borders[4];
    // A joined paragraph takes its top from the between border, and only if that has a width.
    // Otherwise it has no top side.
    Side T = joined ? ((between->flags & 1) == 0 && between->width > 0 ? Take(between) : Side{}) : Take(&f->borders[0]);
    Side Lf = Take(&f->borders[1]), B = Take(&f->borders[2]), Rt = Take(&f->borders[3]);
    // A paragraph of no height keeps only its bottom border.
    if (Hp == 0) T = Lf = Rt = Side{};
    // The top side's spacing is always the top record's, also under a between border.
    if (T.present()) {
        const Side top = Take(&f->borders[0]);
        T.s = top.present() ? top.s : (f->borders[0].space > 0 ? f->borders[0].space : 0);
    }
    const bool anyLine = T.w > 0 || Lf.w > 0 || B.w > 0 || Rt.w > 0;
    const bool shade = ShadingSet(f);
    if (!anyLine && !shade) return -1;
    const int32_t off = joined ? 0 : sb, extra = joined ? 50 : 0;
    int32_t gap = 0;
    // Space after lies outside the frame unless the next paragraph has a frame too. Then the gap
    // is 0 and the frame runs on through that space.
    if (sa > 0) {
        EtxObject* nextPara = range ? EtxParaRangeNextParagraph(range) : nullptr;
        const EtxParaFormat* nf = nextPara ? EtxParaFormatOf(nextPara) : nullptr;
        gap = nf && EtxParaHasFrame(nf) ? 0 : sa;
    }
    const int32_t W = Wd - L - R + Lf.s + Rt.s + Lf.w + Rt.w;
    const int32_t H = Hp + T.s + B.s + T.w + B.w - gap - off;
    const int32_t inset = int32_t(std::floor((Lf.w + Rt.w + T.w + B.w) * 0.025 + 0.5));
    g->W = W, g->H = H, g->inset = inset, g->off = off, g->gap = gap;
    if (withShading && shade && (mode & 3) != 1) {
        g->hasShading = 1;
        g->shadeX = L - Lf.s - Lf.w + inset;
        g->shadeY = off - T.s - T.w + inset;
        g->shadeW = W - inset;
        g->shadeH = H;
    }
    // Sides 0 to 3 are top, left, bottom and right, and 4 to 7 the second lines of the same sides.
    // Each is added at most once, so there are never more than eight lines.
    auto add = [&](int32_t side, int32_t x, int32_t y, int32_t length, int32_t width, int32_t horizontal) {
        g->lines[g->count++] = EtxFrameLine{side, x, y, length, width, horizontal};
    };
    // The position is the middle of the line, half its width rounded up: indent 0, spacing 80,
    // inset 2 and width 20 put it at -92.
    if (Lf.w > 0) add(1, L - Lf.s - inset - (Lf.w + 1) / 2, off - T.s - T.w, H, Lf.w, 0);
    if (Rt.w > 0) add(3, Wd - R + Rt.s + inset + (Rt.w + 1) / 2, off - T.s - T.w, H, Rt.w, 0);
    if (T.w > 0) add(0, L - Lf.s - Lf.w, sb - T.s - inset - (T.w + 1) / 2, W, T.w, 1);
    if (B.w > 0) add(2, L - Lf.s - Lf.w, Hp + B.s - sa + inset + (B.w + 1) / 2, W, B.w, 1);
    const int32_t L3 = Lf.w3, R3 = Rt.w3, T3 = T.w3, B3 = B.w3;
    const int32_t sideLength = B3 - off + T3 + B.s + T.s + extra + Hp - 2;
    const int32_t acrossLength = Wd - L - R + L3 + R3 + Lf.s + Rt.s;
    // The second line of a double border sits 2.5 widths out, the middle of the outermost third:
    // for width 20 that is 50, between 40 and 60.
    if (Lf.w > 0 && Lf.dbl())
        add(5, L - Lf.s - int32_t(std::floor(2.5 * Lf.w + 0.5)) - 1, off - T3 - T.s - extra, sideLength, Lf.w, 0);
    if (Rt.w > 0 && Rt.dbl())
        add(7, Wd - R + Rt.s + int32_t(std::floor(2.5 * Rt.w + 0.5)), off - T3 - T.s - extra, sideLength, Rt.w, 0);
    if (T.w > 0 && T.dbl())
        add(4, L - L3 - Lf.s, sb - T.s - extra - int32_t(std::floor(2.5 * T.w + 0.5)), acrossLength, T.w, 1);
    if (B.w > 0 && B.dbl())
        add(6, L - L3 - Lf.s, Hp + B.s - sa + int32_t(std::floor(2.5 * B.w + 0.5)), acrossLength, B.w, 1);
    return 0;
}

uint64_t EtxHiddenFrameLines() { return g_hiddenLines; }

// Records the borders for the next paragraph, then draws the frame if a group is wanted. The group
// is set only on success, and the frame then belongs to the caller.
int32_t EtxParaDrawFrame(EtxParaRange* range, intptr_t callerWord, int32_t L, int32_t R, int32_t Hp, int32_t Wd,
                         const EtxParaFormat* f, const MPL_Map* map, void* descriptor, int32_t resolution,
                         EEL_OBJECT** group, EtxLayoutState* st, int32_t joined, int32_t sb, int32_t sa,
                         int32_t hidePrevious, int32_t withShading) {
    (void)callerWord;
    if (Hp < 0 || !f) return -1;
    // The between border replaces the bottom lines of the paragraph before, so those are hidden.
    // This must precede the block below, which forgets them. The elements are borrowed and must
    // still exist.
    if (st && joined && hidePrevious)
        for (EEL_OBJECT*& e : st->prevBottom)
            if (e) e->flags &= ~3u, ++g_hiddenLines;
    if (st) {
        for (int i = 0; i < 5; ++i) st->prevBorders[i] = f->borders[i];
        st->hasPrevBorders = 1;
        st->prevLeft = L;
        st->prevRight = R;
        st->prevBottom[0] = st->prevBottom[1] = nullptr;
        st->flags = joined ? st->flags | (1u << 13) : st->flags & ~(1u << 13);
    }
    const uint32_t mode = st && st->context ? EtxCtxMode(st->context) : 0;
    EtxFrameGeometry g;
    // Without a frame, an unjoined paragraph withdraws the borders just recorded, so the next one
    // finds none to join.
    if (EtxParaFrameGeometry(range, L, R, Hp, Wd, f, joined, sb, sa, withShading, mode, &g) != 0) {
        if (st && !joined) st->hasPrevBorders = 0;
        return -1;
    }
    // Measuring ends here with the state updated but no bottom lines remembered.
    if (!group) return 0;
    EEL_OBJECT* frame = etxegf_NewGroup(0);
    if (!frame) return -1;
    auto place = [&](EEL_OBJECT* e, int32_t x, int32_t y) {
        if (!e) return;
        EEL_MoveObject(nullptr, e, EtxToElement(x, resolution), EtxToElement(y, resolution));
        EEL_AppendObject(frame, e);
    };
    if (g.hasShading) {
        auto* doc = static_cast<EtxEgfDocument*>(descriptor);
        const int32_t ks = map ? 1 : std::max<int32_t>(1, resolution);
        place(etxegf_NewShading(doc, g.shadeW * ks, g.shadeH * ks, etxegf_ShadeRgb(f->backgroundColour),
                                etxegf_ShadeRgb(f->patternColour), f->shadingPercent,
                                f->pattern, map),
              g.shadeX, g.shadeY);
    }
    // Without a view map the factory sizes at resolution 1: lengths come scaled here, as
    // the placements are, so that lines meet at every resolution.
    const int32_t k = map ? 1 : std::max<int32_t>(1, resolution);
    // Maps the second line of a double border back to the record of its side: 6 and 2 both use the
    // bottom record.
    static const int kRecord[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    for (int32_t i = 0; i < g.count; ++i) {
        const EtxFrameLine& l = g.lines[i];
        const int32_t record = kRecord[l.side];
        // Joined frames draw the between border on top.
        const EtxBorder& b = (record == 0 && joined) ? f->borders[4] : f->borders[record];
        EEL_OBJECT* e = etxegf_NewLine(l.length * k, l.width, b.colour, b.colour, l.horizontal, map);
        if (e && b.styleClass != 0) e->u.line.line.lineStyle = uint32_t(b.styleClass);
        place(e, l.x, l.y);
        // Both lines of the bottom border are kept so that a joined paragraph after this one can
        // hide them together.
        if (st && l.side == 2) st->prevBottom[0] = e;
        if (st && l.side == 6) st->prevBottom[1] = e;
    }
    // The group's bounds are computed last, once all its elements are in place.
    if (map) EEL_CalcGroupMer(map, frame);
    *group = frame;
    return 0;
}

}  // namespace etx
