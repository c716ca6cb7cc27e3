// Text in shapes: the text's page at creation, outline insets, the fitted, clipped, aligned
// and turned layout of the text, stacked vertical text and the text effects' own treatments.
#include "etxshptext.h"

#include "etxegf.h"
#include "etxlayp.h"
#include "etxocell.h"
#include "etxodoc.h"
#include "etxodraw.h"
#include "etxofont.h"
#include "etxolist.h"
#include "etxopgh.h"
#include "etxosect.h"
#include "etxospc.h"
#include "etxotext.h"
#include "etxbidi.h"

#include "os/text.h"
#include "rtfctlwd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace etx {

namespace {

// The looked-up entry is dereferenced at once, so the word must be one the parser's table knows.
// SetValue uses the id as an index into the reader's values.
int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }
int32_t Tok(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId; }

// Converts toward zero and keeps within 32 bits either way: 2.9 gives 2, -2.9 gives -2, a NaN
// gives 0. The layout sums below depend on this direction of rounding, so replacing it with
// rounding to nearest would move text by a unit.
int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Radians in one degree. Angles in this code are mostly tenths of a degree, so they are divided by
// 10 before this factor is applied.
constexpr double kDegree = 0.01745329251888889;
// Stands for a page side without a bound. LayoutAtScale takes a height limit of this size or more
// as no limit, and the alignment code later has to pull text back from a line this wide.
constexpr int32_t kUnlimited = 32767;
// Text in shapes nests through shapes in the text; deeper text is left out.
constexpr int32_t kMaxTextDepth = 16;

// Describes the latest layout. etxshptext_Layout resets it once its early returns are passed, so a
// call that stops before that leaves the previous report standing.
EtxShapeTextReport g_report{};
// Raised around the layout of a shape's text and lowered after it, per thread, so that shapes
// nested in that text are counted against kMaxTextDepth.
thread_local int32_t g_depth = 0;

// For these types the layout may turn the text with the shape, or turn the margins when the text
// stays upright. Other types get neither.
bool PlainType(int32_t type) { return type == 0 || type == 1 || type == 20 || type == 202; }
bool EffectType(int32_t type) { return type >= 136 && type <= 175; }
// The outline's width is not added to the side insets of these types.
bool CalloutType(int32_t type) { return (type >= 41 && type <= 46) || type == 178 || type == 179; }

// Factor from layout units to element coordinates. A missing output or a resolution of zero or
// less counts as resolution 1, so the factor does not become zero through the resolution.
double Scale(const EtxShapeOutput* out) { return (out && out->resolution > 0 ? out->resolution : 1) * kShapeK; }
int32_t Resolution(const EtxShapeOutput* out) { return out && out->resolution > 0 ? out->resolution : 1; }

// Depends on the page setup being the last child, which is where etxshptext_Prepare appends it.
// Returns null when the text has no children or ends in something else.
EtxObject* PageSetupOfText(EtxObject* text) {
    EtxObject* last = text ? etxobj_LastChild(text) : nullptr;
    return last && last != text && last->kind == kPageSetup ? last : nullptr;
}

// The text's first content object; the page setup closes the text.
EtxObject* FirstContent(EtxObject* text) {
    EtxObject* first = text ? etxobj_FirstChild(text) : nullptr;
    if (!first || first == text) return nullptr;
    return first->kind == kPageSetup ? nullptr : first;
}

// The font of the first content object decides; the first paragraph's font is used when that one
// has no metrics. The result can still be null, and callers check for that.
const FNT_FontSize* MetricsOf(EtxObject* text, EtxObject* first) {
    if (const FNT_FontSize* m = etxofont_Metrics(etxobj_GetFont(first))) return m;
    EtxObject* para = EtxListFirstParagraph(text);
    return para ? etxofont_Metrics(etxobj_GetFont(para)) : nullptr;
}

int32_t FirstAlignment(EtxObject* text) {
    const EtxParaFormat* f = EtxParaFormatOf(EtxListFirstParagraph(text));
    return f ? f->alignment : 0;
}

// A missing object or a failed query gives a box of four zeros. EmptyMer does not count that as
// empty: it is a point at the origin with width 0.
EEL_MER MerOf(EEL_OBJECT* e) {
    EEL_MER m{};
    if (!e || EEL_GetObjectMer(e, &m, nullptr) != 0) m = EEL_MER{0, 0, 0, 0};
    return m;
}

// Empty means edges in the wrong order or both x edges still at the largest integer. A box whose
// edges coincide is not empty.
bool EmptyMer(const EEL_MER& m) { return m.x1 > m.x2 || m.y1 > m.y2 || (m.x1 == 0x7fffffff && m.x2 == 0x7fffffff); }

// Grows the group's bounds by the element's, and skips an element whose bounds are unknown or
// empty, so that it cannot spoil the union.
void Widen(EEL_OBJECT* group, EEL_OBJECT* e) {
    EEL_MER m{};
    if (group && e && EEL_GetObjectMer(e, &m, nullptr) == 0 && !EmptyMer(m)) EEL_ExpandMer(&group->u.group.mer, &m);
}

// The text laid out at a text scale: as wide as width / scale and then drawn at the scale;
// scale 0 lays out nothing.
EEL_OBJECT* LayoutAtScale(EtxObject* text, EtxObject* first, int32_t res, int32_t width, int32_t limit, float scale,
                          int32_t* height) {
    *height = 0;
    // An empty group rather than null, so that the caller can tell "nothing fits" from a failed
    // layout. etxshptext_Layout destroys it later because it has no first object.
    if (scale <= 0.0f) {
        EEL_OBJECT* g = etxegf_NewGroup(0);
        if (g) EEL_InitMer(&g->u.group.mer);
        return g;
    }
    EtxLayoutContext* c = EtxLayoutContextCreate(first, int16_t(res));
    if (!c) return nullptr;
    // The low two bits of the mode are replaced together with the value 1; the other bits stay as
    // created.
    c->mode = (c->mode & ~3u) | 1u;
    // A smaller scale gives longer lines: width 4000 at scale 0.5 is laid out at 8000 and shrinks
    // back to 4000 when drawn. The cap keeps very small scales from giving huge widths.
    const int32_t w = Trunc(std::min(double(kUnlimited) * 8, width / double(scale)));
    const int32_t l = limit >= kUnlimited ? kLineUnbounded / 4 : Trunc(std::min(double(kLineUnbounded / 4), limit / double(scale)));
    int32_t used = 0;
    EEL_OBJECT* g = etxodraw_LayoutText(text, first, res, c, w, l, &used);
    // Objects anchored in the text stand where their lines put them.
    if (g) {
        // The order matters: anchors are first tied to their lines, then sorted, and the placement
        // below reads the sorted list. All of it must happen before the context is released.
        EtxCtxAnchorsToLine(c);
        EtxCtxSortAnchors(c);
        EEL_OBJECT* extra = etxegf_NewGroup(0);
        if (extra) {
            EEL_InitMer(&extra->u.group.mer);
            EtxPlaceAnchoredObjects(&c->anchorsSorted, 0, 0, &c->state, res, extra, nullptr);
            // The extra group joins the text only if something was placed in it; otherwise it is
            // destroyed here, as nothing else owns it.
            if (extra->u.group.first) {
                EEL_CalcObjectMer(nullptr, extra);
                EEL_AppendObject(g, extra);
                Widen(g, extra);
            } else {
                EEL_DestroyObject(extra);
            }
        }
    }
    EtxLayoutContextRelease(c);
    // Scaling is about the origin, so the text must not have been shifted to its margins yet.
    // Callers add the margins afterwards, unscaled.
    if (g && scale != 1.0f) {
        const EEL_POINT origin{0, 0};
        EEL_ScaleObject(nullptr, g, &origin, scale, scale);
        EEL_CalcObjectMer(nullptr, g);
    }
    *height = Trunc(used * double(scale));
    return g;
}

// Writes to the top level of the reader's state, so callers push a level first. Words whose id
// lies outside the property table are ignored.
void SetValue(EtxReaderState* st, const char* word, uint16_t value) {
    const int32_t id = Prop(word);
    if (st && st->top && id >= 0 && id < kPropertyCount) st->top->values[id] = value;
}

// Limits to the signed 16-bit range and keeps the bits: 40000 becomes 32767, and -1 is stored as
// 65535.
uint16_t Clamp16(int64_t v) { return uint16_t(int16_t(std::clamp<int64_t>(v, -32768, 32767))); }

bool EastAsian(int32_t charset) {
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

// The width of a character (twips) in a description.
int32_t CharWidth(EtxObject* font, uint8_t c) {
    const float* w = etxofont_Widths(font);
    return w ? Trunc(w[c]) : 0;
}

// Over the text's runs: the font size for East Asian text, else the run's widest character.
double WidestSum(EtxObject* text, EtxObject* first, bool eastAsian, int32_t z) {
    // Each run counts as one line of the effect. Runs whose widest characters are 200 and 260 give
    // 460; two East Asian runs at size 300 give 600.
    double sum = 0;
    for (EtxObject* o = first; o && o != text; o = etxobj_Next(o)) {
        if (o->kind != kTextRun) continue;
        if (eastAsian) {
            sum += z;
            continue;
        }
        int32_t n = 0, cs = 0, widest = 0;
        const char* t = EtxTextRunText(o, &n, &cs);
        EtxObject* font = etxobj_GetFont(o);
        for (int32_t i = 0; t && i < n; ++i) widest = std::max(widest, CharWidth(font, uint8_t(t[i])));
        sum += widest;
    }
    return sum;
}

// A vertical effect: its letters placed one by one down the lines, the lines left to right.
// NULL when the sizes give no line step.
EEL_OBJECT* VerticalEffect(ShapeObject* s, EtxObject* first, const EtxShapeOutput* out, int32_t x, int32_t y) {
    EtxObject* text = s->text;
    EtxObject* font = etxobj_GetFont(first);
    const EtxCharFormat* f = etxofont_Format(font);
    const FNT_FontSize* metrics = etxofont_Metrics(font);
    if (!f || !metrics) return nullptr;
    // A is the room across the lines and B the room along them. Both come from etxshptext_Prepare,
    // which has already swapped them for a turned effect.
    const int32_t A = s->frame.contentWidth, B = s->frame.contentHeight;
    const int32_t n = std::max<int32_t>(1, s->textEffect->lineCount);
    const int32_t z = f->sizeTwips, p = metrics->v[6];
    const bool ea = EastAsian(f->charset);
    const double T = WidestSum(text, first, ea, z);
    if (z <= 0 || !(T > 0)) return nullptr;
    double scale = 0;
    int32_t P = 0;
    // For East Asian text the scale makes the summed line widths fill A, and the step P follows
    // from it. For other text the step is found first and the scale is that step over the font
    // size.
    if (ea) {
        scale = A / T;
        P = Trunc(p * scale);
    } else {
        P = etxshptext_EffectLineStep(A, T, p, n, s->textEffect->normalize);
        scale = double(P) / z;
    }
    if (P <= 0 || !(scale > 0)) return nullptr;
    EtxCharFormat scaled = *f;
    // The size is kept at 1 twip or more, however small the box is.
    scaled.sizeTwips = std::max(1, Trunc(z * scale));
    EtxObject* desc = etxofont_Create(&scaled, FontDescOf(font) ? FontDescOf(font)->fontTable : nullptr, nullptr);
    if (!desc) return nullptr;
    // The new description takes over the old one's colour here, before etxofont_Colour reads it
    // below.
    if (FontDesc* d = FontDescOf(desc)) d->colour = FontDescOf(font) ? FontDescOf(font)->colour : d->colour;
    // The text gets its own clone, while desc stays in use for measuring and is released at the
    // end. This must come before T2, which measures the runs in the font they now have.
    EtxListSetFont(text, etxobj_Clone(desc));
    const double T2 = WidestSum(text, first, ea, z);
    const double k = Scale(out);
    const uint32_t colour = etxofont_Colour(desc);  // already as elements take it
    const uint32_t codePage = uint32_t(EtxCodePageOfCharset(scaled.charset));
    EEL_OBJECT* g = etxegf_NewGroup(0);
    if (g) EEL_InitMer(&g->u.group.mer);
    int32_t lineX = 10;
    for (EtxObject* o = first; g && o && o != text; o = etxobj_Next(o)) {
        if (o->kind != kTextRun) continue;
        int32_t len = 0, cs = 0;
        const char* t = EtxTextRunText(o, &len, &cs);
        if (!t || len <= 0) continue;
        // The letters, a double-byte letter of an East Asian font as one.
        std::vector<std::pair<int32_t, int32_t>> letters;
        for (int32_t i = 0; i < len;) {
            // A lead byte takes the next byte with it only if there is one, so a run that ends in
            // a lead byte is not read past its end.
            const int32_t w = ea && i + 1 < len && os::text::IsDBCSLeadByteEx(codePage, uint8_t(t[i])) ? 2 : 1;
            letters.emplace_back(i, w);
            i += w;
        }
        const int32_t m = int32_t(letters.size());
        // The widest letter of this line in the new font. An East Asian line takes the font size
        // instead, without measuring.
        int32_t cmax = ea ? z : 0, spaces = 0;
        for (const auto& [at, w] : letters) {
            if (!ea) cmax = std::max(cmax, CharWidth(desc, uint8_t(t[at])));
            spaces += w == 1 && t[at] == ' ';
        }
        const EtxEffectAdvance adv = etxshptext_EffectAdvance(s->textEffect->align, B, m, z, spaces);
        // Twips become points by the division by 20. The height of letters that are not East Asian
        // is 1.2 times the line step.
        const EEL_MEAS height{MPL_UNIT_POINTS, 0, (ea ? P : P * 1.2) / 20.0},
            width{MPL_UNIT_POINTS, 0, adv.advance / 20.0};
        int32_t along = adv.start;
        for (int32_t idx = 0; idx < m; ++idx) {
            const auto [at, w] = letters[size_t(idx)];
            EEL_OBJECT* e = etxegf_NewTextPiece(t + at, w, &height, &width, &scaled, colour);
            if (e) {
                const int32_t cw = w == 1 ? CharWidth(desc, uint8_t(t[at])) : z;
                const int32_t px = Trunc((cmax - cw) * 0.6) + lineX;
                e->u.text.anchor = {Trunc((x + px) * k), Trunc((y + along) * k)};
                EGF_CalcTextMer(e, nullptr);
                EEL_AppendObject(g, e);
                Widen(g, e);
            }
            // Spare room goes either between letters or onto single-byte spaces, depending on
            // which of the two fields etxshptext_EffectAdvance filled.
            along += adv.advance + adv.extra + (w == 1 && t[at] == ' ' ? adv.perSpace : 0);
        }
        lineX += ea ? Trunc(cmax * scale) : etxshptext_EffectNextLine(A, T2, n, cmax);
    }
    etxobj_Release(desc);
    // No letter was placed, so the group is dropped and the caller gets null instead of an empty
    // drawing.
    if (g && !g->u.group.first) {
        EEL_DestroyObject(g);
        g = nullptr;
    }
    return g;
}

}  // namespace

const EtxShapeTextReport& etxshptext_LastReport() { return g_report; }

// Works in stages: content box, insets, fitting of an effect's font, then a page setup appended to
// the text. Box and insets are updated even when the page part is left out, and etxshptext_Layout
// reads both.
void etxshptext_Prepare(EtxObject* o, EtxReaderState* st) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !s->text || !s->textBox) return;
    const int32_t type = s->typeInfo ? s->typeInfo->shapeType : kShapeTypeGroup;
    const bool effect = EffectType(type) && s->textEffect;
    // The rotation is in 1/65536 degree: 5898240 is 90 degrees.
    float rot = float(s->frame.rotation / 65536.0);
    // Section sizes are 16-bit: a larger shape keeps the largest page.
    const int32_t w = int32_t(std::clamp<int64_t>(int64_t(s->frame.right) - s->frame.left + 1, -32767, 32767));
    const int32_t h = int32_t(std::clamp<int64_t>(int64_t(s->frame.bottom) - s->frame.top + 1, -32767, 32767));
    // The edges are inclusive, so 0 to 999 is 1000 wide. The absolute value allows for a frame
    // with its edges the wrong way round, and the lower clamp of -32767 keeps the result within 16
    // bits.
    s->frame.contentWidth = std::abs(w);
    s->frame.contentHeight = std::abs(h);
    ShapeTextBox& tb = *s->textBox;
    // A vertical effect reads a quarter turn away from the shape, so that quarter is taken off
    // before asking whether the sides swap. The font is then fitted to the sides as the text sees
    // them.
    if (effect) {
        if (s->textEffect->vertical) rot -= 90.0f;
        if (etxshp_RotationSwaps(o, rot)) std::swap(s->frame.contentWidth, s->frame.contentHeight);
    }
    if (tb.autoTextMargin || effect) tb.dxTextLeft = tb.dyTextTop = tb.dxTextRight = tb.dyTextBottom = 0;
    const bool lined = s->line && s->typeInfo && s->typeInfo->fLine;
    const int32_t l = lined && !effect && !CalloutType(type) ? s->line->lineWidth / 635 : 0;
    // A turned shape of any other type wraps its text inside the shape, whatever the document set.
    // The layout reads this flag later.
    if (s->frame.rotation != 0 && !PlainType(type)) tb.inShapeWrap = 1;
    if (effect) {
        EtxShapeText e{};
        const ShapeTextEffect& fx = *s->textEffect;
        e.fontName = fx.font;
        e.fontNameBytes = fx.font[0] == 0 ? 0 : int32_t(sizeof fx.font);
        // A name that starts with the bytes FF FE keeps the size of the whole field, because its
        // two-byte characters can contain zero bytes. Any other name ends at its first zero byte.
        if (!(uint8_t(fx.font[0]) == 0xFF && uint8_t(fx.font[1]) == 0xFE)) e.fontNameBytes = int32_t(strnlen(fx.font, sizeof fx.font));
        e.bold = uint8_t(fx.bold != 0), e.italic = uint8_t(fx.italic != 0), e.underline = uint8_t(fx.underline != 0);
        e.shadow = uint8_t(fx.shadow != 0), e.smallCaps = uint8_t(fx.smallcaps != 0), e.strike = uint8_t(fx.strike != 0);
        e.alignment = fx.align;
        e.vertical = fx.vertical;
        e.width = s->frame.contentWidth, e.height = s->frame.contentHeight;
        e.filled = s->fill && s->typeInfo && s->typeInfo->fFilled;
        e.fillColour = s->fill ? s->fill->fillColor : 0;
        e.lined = lined;
        e.lineColour = s->line ? s->line->lineColor : 0;
        // The line count is written back only when the fit succeeds. Its readers take at least 1,
        // so an unset count does no harm.
        if (EtxListFitShapeText(s->text, &e) == 0) s->textEffect->lineCount = e.lineCount;
    }
    // Without a reader state, or when the text already has its page, there is nothing to create.
    // Past this point a level has been pushed, and it must be popped on the way out.
    if (!st || PageSetupOfText(s->text) || EtxPushLevel(st) != 0) return;
    SetValue(st, "pgwsxn", Clamp16(s->frame.contentWidth));
    SetValue(st, "pghsxn", Clamp16(s->frame.contentHeight));
    // 635 stored units make one twip, so an inset of 91440 becomes 144. The outline's width is
    // added at the left and right, not at the top and bottom.
    SetValue(st, "marglsxn", Clamp16(int64_t(tb.dxTextLeft / 635) + l));
    SetValue(st, "margrsxn", Clamp16(int64_t(tb.dxTextRight / 635) + l));
    SetValue(st, "margtsxn", Clamp16(tb.dyTextTop / 635));
    SetValue(st, "margbsxn", Clamp16(tb.dyTextBottom / 635));
    // These values are set explicitly so that whatever the pushed level holds for them does not
    // end up in the shape's page.
    for (const char* z : {"guttersxn", "headery", "footery", "pgnstarts"}) SetValue(st, z, 0);
    SetValue(st, "cols", 1);
    for (const char* u : {"quorelpgexpandx", "quorelpgexpandy", "lndscpsxn", "sbknone", "sbkcol", "sbkeven", "sbkodd",
                          "sbkpage", "pgnrestart"})
        SetValue(st, u, kPropUnset);
    if (EtxObject* setup = etxPageSetupCreate(st)) {
        // Appended last, since PageSetupOfText and FirstContent recognise the page by its place at
        // the end. If the append fails, the setup is still owned here and is released.
        if (etxobj_AppendChild(s->text, setup) != 0) etxobj_Release(setup);
    }
    EtxPopLevel(st);
}

// Builds a new group that the caller owns, with a run and a paragraph for each line. The font
// comes from slot 6 of the reader's state; without a format for it there is no text.
EtxObject* etxshptext_EffectText(const uint16_t* u, int32_t n, EtxReaderState* st) {
    EtxObject* font = st ? EtxGetSlot(st, 6) : nullptr;
    const EtxCharFormat* f = etxofont_Format(font);
    if (!u || n <= 0 || !f) return nullptr;
    // A leading byte order mark is not text. If nothing follows it, the loop still runs once and
    // makes one empty paragraph.
    if (u[0] == 0xFEFF) ++u, --n;
    EtxObject* text = etxgroup_Create();
    if (!text) return nullptr;
    const uint32_t codePage = uint32_t(EtxCodePageOfCharset(f->charset));
    // A line of the effect for each line of its text.
    for (int32_t i = 0; i <= n;) {
        int32_t j = i;
        while (j < n && u[j] != 0x0A && u[j] != 0x0D) ++j;
        const std::u16string line(reinterpret_cast<const char16_t*>(u + i), size_t(j - i));
        const std::string bytes = os::text::FromUtf16(codePage, line);
        // An empty line gets no run but still gets its paragraph, so blank lines keep their place.
        // A break at the very end therefore adds one more empty paragraph.
        if (!bytes.empty()) {
            EtxObject* run = EtxTextRunCreate(bytes.data(), int32_t(std::min<size_t>(bytes.size(), 32767)), font, 0);
            if (run && etxobj_AppendChild(text, run) != 0) etxobj_Release(run);
        }
        int32_t failed = 0;
        EtxObject* para = EtxParaCreate(st, &failed, 0);
        if (para && etxobj_AppendChild(text, para) != 0) etxobj_Release(para);
        // A carriage return followed by a line feed is one break, not two.
        if (j + 1 < n && u[j] == 0x0D && u[j + 1] == 0x0A) ++j;
        i = j + 1;
        if (j >= n) break;
    }
    if (!etxobj_FirstChild(text)) {
        etxobj_Release(text);
        return nullptr;
    }
    return text;
}

// The margins are in the order left, right, top, bottom, and t is in tenths of a degree. With t
// 900, margins 10, 20, 30, 40 become 40, 30, 10, 20. Angles below 450 or from 3150 up leave them
// as they are.
void etxshptext_TurnMargins(int32_t t, int32_t m[4]) {
    // All four are copied first, because the assignments below overwrite the array while its old
    // values are still needed.
    const int32_t L = m[0], R = m[1], T = m[2], B = m[3];
    if (t >= 450 && t < 1350) m[0] = B, m[1] = T, m[2] = L, m[3] = R;
    else if (t >= 1350 && t < 2250) m[0] = R, m[1] = L, m[2] = B, m[3] = T;
    else if (t >= 2250 && t < 3150) m[0] = T, m[1] = B, m[2] = R, m[3] = L;
}

// Adds what the shape's outline takes from its box, in the order left, right, top, bottom. A box
// with both sides zero changes nothing; a type without a case just loses the line width at left
// and right.
void etxshptext_AddInsets(int32_t type, int32_t W, int32_t H, int32_t lw, int32_t flipH, int32_t flipV, int32_t m[4]) {
    if (std::sqrt((W / 2.0) * (W / 2.0) + (H / 2.0) * (H / 2.0)) == 0.0) return;
    int32_t add[4] = {-lw, -lw, 0, 0};
    // About 0.293: the share of a half axis lying outside the largest rectangle of the same
    // proportions in an ellipse. With W 2000 each side gets 292, less four line widths.
    const double root = 1.0 - 1.0 / std::sqrt(2.0);
    switch (type) {
    case 2:
        add[0] = add[1] = W / 25, add[2] = add[3] = H / 20;
        break;
    case 3:
    case 63: {
        const int32_t k = Trunc(root * W / 2);
        add[0] = add[1] = k - 4 * lw;
        add[2] = add[3] = Trunc(root * H / 2);
        break;
    }
    case 4:
    case 110: {
        // With W 4000 and lw 20 the sides get 1000 and the correction is 110. A margin of 144 gets
        // 890 instead, while a margin of 100 keeps the full 1000.
        add[0] = add[1] = W / 4, add[2] = add[3] = H / 4;
        // The line correction only where the margin can take it.
        const double c = 5.5 * lw;
        for (int32_t i = 0; i < 4; ++i)
            if (m[i] > c) add[i] -= Trunc(c);
        break;
    }
    case 62:
        add[0] = add[1] = W / 20 - Trunc(W * 0.02);
        add[2] = add[3] = H / 20;
        break;
    case 106: {
        // The two sides are unequal, a sixth and a quarter, and a flip exchanges them so that the
        // wider inset follows the outline.
        const int32_t a = flipH ? W / 4 : W / 6, b = flipH ? W / 6 : W / 4;
        const int32_t c = flipV ? H / 4 : H / 6, d = flipV ? H / 6 : H / 4;
        add[0] = a - Trunc(W * 0.06) - lw;
        add[1] = b - Trunc(W * 0.06) - lw;
        add[2] = c + Trunc(H * -0.03);
        add[3] = d;
        break;
    }
    case 111:
    case 117:
        add[0] = add[1] = Trunc(W * double(0.2f)) - 4 * lw, add[2] = add[3] = 0;
        break;
    case 112:
        add[0] = add[1] = W / 8 - 4 * lw, add[2] = add[3] = 0;
        break;
    case 116:
        // About an eighteenth of the width and a sixth of the height: W 1800, H 1200 and lw 5 give
        // 80 at the sides and 180 at top and bottom.
        add[0] = add[1] = Trunc(W * double(0.055555556f)) - 4 * lw;
        add[2] = add[3] = Trunc(H * double(0.16666667f)) - 4 * lw;
        break;
    default:
        break;
    }
    // The sum is taken in 64 bits before the clamp, so it cannot overflow. A result may be
    // negative.
    for (int32_t i = 0; i < 4; ++i) m[i] = int32_t(std::clamp<int64_t>(int64_t(m[i]) + add[i], -kShapeCoordMax, kShapeCoordMax));
}

EtxEffectTurn etxshptext_EffectTurn(int32_t rotation, int32_t vertical, int32_t W, int32_t H, int32_t cw, int32_t ch,
                                    int32_t n) {
    // From 1/65536 degree to tenths of a degree: 5898240 becomes 900.
    int32_t r10 = Trunc(rotation * 0.000152587890625);
    // Taken before the quarter turn for vertical text, so the choice of case below follows the
    // shape's own angle while P and Q use the turned one. In float, the cosine at 90 degrees comes
    // out just below zero and falls on the negative side.
    const float sigma = float(std::sin(float(r10 / 10.0 * kDegree))), kappa = float(std::cos(float(r10 / 10.0 * kDegree)));
    if (vertical) r10 -= 900;
    int32_t R = 0;
    if (r10 < 0) {
        R = -r10;
    } else {
        // The turn goes the opposite way, as what is left to the next full circle: 900 gives 2700.
        // An angle of 0 gives 3600, which is why the caller tests the angle modulo 3600.
        const int64_t k = std::max<int64_t>(1, (int64_t(r10) + 3599) / 3600);
        R = int32_t(3600 * k - r10);
    }
    // Half the difference of the sides, the offset between the corners of a box and of the same
    // box with its sides swapped about one centre. W 4000 and H 1000 give 1500.
    const int32_t e = W / 2 - H / 2;
    const double a = R / 10.0 * kDegree;
    const int32_t P = Trunc(std::abs(e) * (std::abs(std::sin(a)) + std::abs(std::cos(a))));
    const int32_t Q = Trunc(std::abs(e) * (std::abs(std::sin(a)) - std::abs(std::cos(a))));
    EtxEffectTurn t{R, 0, 0};
    const bool same = cw == W && ch == H;
    if (vertical) {
        if (same) t.dx = 0, t.dy = 0;
        else if (sigma <= 0 && kappa <= 0) t.dx = Q, t.dy = -P;
        else if (sigma >= 0 && kappa > 0) t.dx = -Q, t.dy = -P;
        else if (sigma > 0 && kappa <= 0) t.dx = P, t.dy = Q;
        else if (sigma < 0 && kappa > 0) t.dx = -P, t.dy = -Q;
    } else {
        if (same) {
            // Only text turned past a quarter is moved, by one and a half line heights at most: at
            // 180 degrees and H 1000, one line moves up 1500 and three lines move up 500.
            if (kappa <= 0) t.dy = Trunc(std::abs(std::cos(a)) * H * -1.5 / std::max(1, n));
        } else if (sigma > 0 && kappa > 0) {
            t.dx = -P, t.dy = -Q;
        } else if (sigma > 0 && kappa <= 0) {
            t.dx = -Q, t.dy = -P - W / 4;
        } else if (sigma <= 0 && kappa >= 0) {
            t.dx = Q, t.dy = -P;
        } else if (sigma <= 0 && kappa < 0) {
            t.dx = P, t.dy = Q - W / 4;
        }
    }
    return t;
}

EtxEffectAdvance etxshptext_EffectAdvance(int32_t align, int32_t B, int32_t m, int32_t z, int32_t spaces) {
    EtxEffectAdvance a{z, 0, 0, 0};
    if (m <= 0) return a;
    // What is left along the line after m letters of size z. It is negative when the letters
    // overrun, and then the cases below pull them back or closer together.
    const int64_t room = int64_t(B) - int64_t(m) * z;
    switch (align) {
    // With B 1000, four letters and z 200 the room is 200. Case 0 steps by 250, case 1 starts at
    // 100, case 3 starts at 200, and case 4 adds 50 after each letter.
    case 0: a.advance = B / m, a.start = 0; break;
    case 1: a.start = Trunc(room * 0.5); break;
    case 2: a.start = 0; break;
    case 3: a.start = Trunc(double(room)); break;
    case 4: a.extra = Trunc(double(room) / m); break;
    case 5:
        // The room goes onto the spaces if there are some; a line without spaces spreads it over
        // its letters as in case 4.
        if (spaces > 0) a.perSpace = Trunc(double(room) / spaces);
        else a.extra = Trunc(double(room) / m);
        break;
    default: break;
    }
    return a;
}

int32_t etxshptext_EffectLineStep(int32_t A, double T, int32_t p, int32_t n, int32_t normalize) {
    if (p == 0 || !(T > 0)) return 0;
    // With A 1200, T 600, p 300 and three lines, the step is 600 when normalised; otherwise the
    // two further lines count too and it is 300.
    const double d = normalize ? T / p : T / p + n - 1;
    return d > 0 ? Trunc(A / d) : 0;
}

int32_t etxshptext_EffectNextLine(int32_t A, double T2, int32_t n, int32_t cmax) {
    // Also keeps the division below from having a zero divisor; with a single line there is no
    // next one to place.
    if (n <= 1) return 0;
    // Eight tenths of the spare width per gap, plus the line's own width: A 1000, T2 600, n 3 and
    // cmax 200 give 360.
    return Trunc((A - T2) / (n - 1) * 0.8 + cmax);
}

// First gathers the characters into columns, breaking at paragraphs, line words and the available
// height; then aligns the columns and makes one element per character. Returns null when there is
// nothing to place.
EEL_OBJECT* etxshptext_Stacked(EtxObject* text, EtxObject* first, int32_t res, int32_t width, int32_t height,
                               const int32_t m[4], int32_t vertAlign, std::vector<EtxStackedChar>* placed) {
    if (!text || !first) return nullptr;
    static const int32_t lineToken = Tok("line");
    const double k = res * kShapeK;
    const int32_t avail = height - m[2] - m[3];
    const int32_t availWidth = width - m[0] - m[1];
    struct Char {
        EtxObject* font;
        char c;
        int32_t width, pitch, x, y;
    };
    struct Column {
        std::vector<Char> chars;
        // lastSpace is the index of the column's latest space, the point where a full column can
        // be broken; -1 means there is none.
        int32_t height = 0, pitch = 0, width = 0, lastSpace = -1;
    };
    std::vector<Column> done;
    Column col;
    int32_t widest = 0, alignment = 0;
    const auto close = [&] {
        done.push_back(std::move(col));
        col = Column{};
    };
    // Places a character at the foot of the open column, centred in the widest width read so far.
    // The order matters: y and the space index are taken before the height and the list grow.
    const auto place = [&](Char ch) {
        ch.x = m[0] + Trunc((widest - ch.width) * 0.5);
        ch.y = col.height + m[2];
        if (ch.c == ' ') col.lastSpace = int32_t(col.chars.size());
        col.height += ch.pitch;
        col.pitch = std::max(col.pitch, ch.pitch);
        col.width = widest;
        col.chars.push_back(ch);
    };
    int32_t guard = 0;
    for (EtxObject* o = first; o && o != text && guard < 100000; o = etxobj_Next(o), ++guard) {
        if (o->kind == kParagraph) {
            // The latest paragraph that has a format decides the alignment of all the columns.
            if (const EtxParaFormat* f = EtxParaFormatOf(o)) alignment = f->alignment;
            if (!col.chars.empty()) close();
            continue;
        }
        if (const EtxSpecialChar* sc = SpecialCharOf(o)) {
            // A column is closed only if it holds something, so consecutive breaks do not leave
            // empty columns.
            if (int32_t(sc->word) == lineToken && !col.chars.empty()) close();
            continue;
        }
        if (o->kind != kTextRun) continue;
        int32_t n = 0, cs = 0;
        const char* t = EtxTextRunText(o, &n, &cs);
        EtxObject* font = etxobj_GetFont(o);
        const EtxBox* box = EtxTextRunExtent(o);
        const float* widths = etxofont_Widths(font);
        if (!t || n <= 0 || !font) continue;
        const int32_t pitch = box ? std::max(0, box->ascent + box->descent) : 0;
        for (int32_t i = 0; i < n; ++i) {
            const char c = t[i];
            const int32_t w = widths ? Trunc(widths[uint8_t(c)]) : 0;
            widest = std::max(widest, w);
            bool dropped = false;
            // A column always takes one character, however tall.
            while (!col.chars.empty() && int64_t(col.height) + pitch > avail) {
                // A space that does not fit ends the column and is dropped, so the next column
                // does not start with it. A word without a space before it is broken where it
                // stands.
                if (c == ' ' || col.lastSpace < 0) {
                    close();
                    dropped = c == ' ';
                    break;
                }
                // The word after the column's last space goes on to the next column.
                std::vector<Char> moved(col.chars.begin() + col.lastSpace + 1, col.chars.end());
                // The column keeps its space and its height is summed again. With pitch 100 and
                // room for 500, "ab cd" followed by "e" leaves "ab " at height 300 and carries
                // "cd" over, and "e" then fits below it.
                col.chars.resize(size_t(col.lastSpace + 1));
                col.height = 0;
                for (const Char& ch : col.chars) col.height += ch.pitch;
                close();
                for (const Char& ch : moved) place(ch);
                if (moved.empty()) break;
            }
            if (!dropped) place(Char{font, c, w, pitch, 0, 0});
        }
    }
    if (!col.chars.empty()) close();
    if (done.empty()) return nullptr;
    EEL_OBJECT* columns = etxegf_NewGroup(0);
    if (!columns) return nullptr;
    EEL_InitMer(&columns->u.group.mer);
    int32_t P = 0;
    for (const Column& c : done) P = std::max(P, c.pitch);
    const int32_t n = int32_t(done.size());
    const int32_t e = done.back().pitch - done.back().width;
    int32_t x0 = 0, step = P;
    const int64_t used = int64_t(n) * P;
    // With 1000 available, three columns of pitch 200 and e 50, alignment 1 starts at 450 and
    // alignment 2 at 225. Alignment 4 keeps the start at 0 and widens the step to 350.
    if (alignment == 1) x0 = int32_t(std::max<int64_t>(0, availWidth - used + e));
    else if (alignment == 2) x0 = int32_t(std::max<int64_t>(0, availWidth - used + e) / 2);
    else if (alignment == 4 && used - e < availWidth) step = Trunc(double(int64_t(availWidth) + e) / n);
    for (int32_t ci = 0; ci < n; ++ci) {
        const Column& c = done[size_t(ci)];
        EEL_OBJECT* g = etxegf_NewGroup(0);
        if (!g) break;
        EEL_InitMer(&g->u.group.mer);
        const int32_t dx = Trunc(double(x0) + double(step) * ci);
        // Each column is aligned by its own height: with 1000 available and a height of 600 it
        // moves down 200 for value 2 and 400 for value 3.
        const int32_t dy = vertAlign == 2 ? Trunc((avail - c.height) * 0.5) : vertAlign == 3 ? avail - c.height : 0;
        for (size_t i = 0; i < c.chars.size(); ++i) {
            const Char& ch = c.chars[i];
            // Recorded before the element is made, so the list also has characters for which no
            // element could be created.
            if (placed) placed->push_back(EtxStackedChar{ci, int32_t(i), ch.x + dx, ch.y + dy, ch.c});
            EtxObject* one = EtxTextRunCreate(&ch.c, 1, ch.font, 0);
            EEL_OBJECT* el = one ? etxegf_NewTextElement(one, Trunc((ch.x + dx) * k), Trunc((ch.y + dy) * k), res, 0) : nullptr;
            if (!el) {
                etxobj_Release(one);
                continue;
            }
            EEL_AppendObject(g, el);
            Widen(g, el);
        }
        EEL_AppendObject(columns, g);
        Widen(columns, g);
    }
    g_report.columns = n;
    // The columns are seen through the available area.
    EEL_OBJECT* clip = ClipBox(columns, std::max(1, availWidth), std::max(1, avail), res);
    // Only a newly made clip group is shifted to the margins and has its bounds rebuilt; when the
    // columns come back themselves there is nothing to adjust.
    if (clip != columns) {
        etxegf_Shift(clip->u.group.first, Trunc(m[0] * k), Trunc(m[2] * k));
        EEL_InitMer(&clip->u.group.mer);
        Widen(clip, clip->u.group.first);
    }
    return clip;
}

// Chooses the page size and margins, lays the text out by one of four ways, then aligns, turns and
// shifts it and appends it to the group. W, H and the margins are relative to the shape; x and y
// come in near the end.
void etxshptext_Layout(EtxObject* o, const EtxShapeOutput* out, int32_t x, int32_t y, int32_t W, int32_t H,
                       int32_t t, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !s->text || !s->textBox || !s->typeInfo || !group || g_depth >= kMaxTextDepth) return;
    const int32_t type = s->typeInfo->shapeType;
    const bool effect = EffectType(type) && s->textEffect;
    // An effect is drawn through its fill and its line, so with neither there is nothing to lay
    // out.
    if (effect && !s->typeInfo->fFilled && !s->typeInfo->fLine) return;
    EtxObject* first = FirstContent(s->text);
    if (!first) return;
    g_report = EtxShapeTextReport{};
    g_report.scale = 1.0f;
    const ShapeTextBox& tb = *s->textBox;
    const int32_t res = Resolution(out);
    const double k = Scale(out);
    const FNT_FontSize* metrics = MetricsOf(s->text, first);
    const int32_t m1 = metrics ? metrics->v[1] : 0;
    int32_t ga = 0, ta = 0;
    etxshp_NormaliseRotation(type, &s->frame, s->frame.rotation, W, H, &ga, &ta);
    const bool swap = etxshp_RotationSwaps(o, float(ga) / 10.0f) != 0;
    const bool rotated = s->frame.rotation != 0;
    // The section's margins; a text without its page has the insets the preparation gives.
    int32_t mg[4];
    const EtxSectionProps* sec = EtxSectionPropsOf(etxPageSetupSection(PageSetupOfText(s->text)));
    if (sec) {
        mg[0] = sec->marginLeft, mg[1] = sec->marginRight, mg[2] = sec->marginTop, mg[3] = sec->marginBottom;
    } else {
        const bool lined = s->line && s->typeInfo->fLine;
        const int32_t l = lined && !effect && !CalloutType(type) ? s->line->lineWidth : 0;
        mg[0] = tb.dxTextLeft / 635 + l, mg[1] = tb.dxTextRight / 635 + l;
        mg[2] = tb.dyTextTop / 635, mg[3] = tb.dyTextBottom / 635;
    }
    int32_t pw = 0, ph = 0;
    if (effect) {
        // An effect has its page as it reads, so the sides are exchanged for a quarter turn. The
        // cases below give unlimited height where text may run over, and unlimited width where it
        // does not wrap.
        pw = swap ? H : W, ph = swap ? W : H;
    } else if (tb.overflowControl) {
        pw = tb.inShapeWrap ? W : kUnlimited, ph = H;
    } else if (tb.fitShapeToText) {
        pw = W, ph = H;
    } else {
        ph = kUnlimited;
        pw = tb.inShapeWrap ? (tb.rotateText && swap ? H : W) : kUnlimited;
    }
    if (!effect) {
        // Text that stays upright in a turned shape needs the insets of the sides that now lie
        // around it.
        if (PlainType(type) && !tb.rotateText) etxshptext_TurnMargins(t, mg);
        const int32_t lw = s->line && s->typeInfo->fLine ? s->line->lineWidth : 0;
        etxshptext_AddInsets(type, W, H, lw, s->frame.flipH, s->frame.flipV, mg);
    }
    g_report.pageWidth = pw, g_report.pageHeight = ph;
    std::copy(mg, mg + 4, g_report.margins);
    // A fitted effect line is as wide as its box: a little room keeps rounding from breaking it.
    const int32_t slack = effect ? std::max(20, pw / 50) : 0;
    // The report above already holds the margins without this room. A page 4000 wide gives up 40
    // on each side; a narrow one gives up 10.
    if (slack) mg[0] -= slack / 2, mg[1] -= slack - slack / 2;
    const int32_t textWidth = int32_t(std::clamp<int64_t>(int64_t(pw) - mg[0] - mg[1], 1, kShapeCoordMax));
    const int32_t available = int32_t(std::clamp<int64_t>(int64_t(ph) - mg[2] - mg[3] + m1, 1, kShapeCoordMax));
    // No return may come between this and the matching decrement, or the thread's depth would stay
    // raised and later text would be left out.
    ++g_depth;
    EEL_OBJECT* text = nullptr;
    int32_t used = 0;
    const bool stacked = tb.textFlow == 5;
    if (stacked) {
        text = etxshptext_Stacked(s->text, first, res, W, H - 1, mg, tb.vertAlign, nullptr);
    } else if (effect && s->textEffect->vertical) {
        // Laid out at the origin, because the common shift by x and y further down applies to this
        // text too.
        text = VerticalEffect(s, first, out, 0, 0);
        g_report.layouts = text ? 1 : 0;
    } else if (tb.overflowControl) {
        float scale = 1.0f;
        text = LayoutAtScale(s->text, first, res, textWidth, kUnlimited, scale, &used);
        g_report.layouts = 1;
        for (int32_t guard = 0; text && used > available && scale != 0.0f && guard < 16; ++guard) {
            EEL_DestroyObject(text);
            // Tries 1, 0.5, 0.25 and 0.125, then 0, which draws nothing. Each try is a new layout,
            // since a smaller scale fits more on a line and changes the breaks.
            scale = scale > 0.125f ? scale / 2 : 0.0f;
            text = LayoutAtScale(s->text, first, res, textWidth, kUnlimited, scale, &used);
            ++g_report.layouts;
        }
        g_report.scale = scale;
        if (text) etxegf_Shift(text, Trunc(mg[0] * k), Trunc(mg[2] * k));
    } else {
        text = LayoutAtScale(s->text, first, res, textWidth, available, 1.0f, &used);
        g_report.layouts = 1;
        if (text) etxegf_Shift(text, Trunc(mg[0] * k), Trunc(mg[2] * k));
        // The text was laid out for a box with its sides exchanged. This brings both centres
        // together before the turn: W 2000 and H 1000 move it 500 right and 500 up.
        if (text && rotated && tb.rotateText && swap && PlainType(type))
            etxegf_Shift(text, Trunc((W - H) * 0.5 * k), Trunc((H - W) * 0.5 * k));
        // The bounds are converted back to layout units, and the clip is made only when the text
        // really runs beyond the page.
        if (text && !rotated && (tb.fitShapeToText || tb.inShapeWrap)) {
            const EEL_MER mer = MerOf(text);
            const double right = EmptyMer(mer) ? 0 : mer.x2 * kShapeInvK / res;
            const double bottom = EmptyMer(mer) ? 0 : mer.y2 * kShapeInvK / res;
            if (right > pw || bottom > ph) {
                text = ClipBox(text, std::max(1, pw - mg[1]), std::max(1, ph - mg[3]), res);
                g_report.clipped = 1;
            }
        }
    }
    --g_depth;
    if (!text) return;
    if (!text->u.group.first) {
        EEL_DestroyObject(text);
        return;
    }
    // Alignment in the box.
    if (!stacked && !effect && !(tb.fitShapeToText && tb.inShapeWrap)) {
        const int32_t al = FirstAlignment(s->text);
        const int32_t Wt = swap ? H : W, Ht = swap ? W : H;
        const int32_t mL = mg[0], mR = mg[1], mT = mg[2], mB = mg[3];
        const EEL_MER mer = MerOf(text);
        const int32_t laidWidth = EmptyMer(mer) ? 0 : Trunc((double(mer.x2) - mer.x1) * kShapeInvK / res);
        // hw is half the free width of the shape and U the free width of the unlimited page. With
        // Wt 2000 and margins of 100 these are 900 and 32567.
        const int64_t hw = (int64_t(Wt) - mR - mL) / 2, U = int64_t(kUnlimited) - mR - mL;
        const int64_t o2 = laidWidth / 2, q = used / 2;
        // Half the spare height: Ht 2000, margins of 100 and used 800 give 500. Anchors 1 and 4
        // move by this, 2 and 5 by twice as much.
        const int64_t v = (int64_t(Ht) - mB - mT) / 2 - q;
        int64_t d = hw - o2, mx = 0, my = 0;
        if (!tb.inShapeWrap) {
            // Unwrapped text was aligned on the very wide page and must be pulled back to the
            // shape. With the widths above, alignment 1 moves by -30767 and alignment 2 by -15383.
            // The other anchors centre the block as a whole.
            if (tb.anchorText >= 0 && tb.anchorText <= 2) mx = al == 1 ? 2 * hw - U : al == 2 ? hw - U / 2 : 0;
            else mx = al == 1 ? o2 - U + hw : al == 2 ? hw - U / 2 : d;
            // The centring is already in mx, so the cases below must not add it again.
            d = 0;
        }
        switch (tb.anchorText) {
        case 1: my += v; break;
        case 2: my += 2 * v; break;
        // Text at the left moves right by d and text at the right moves left by d, which centres
        // the block; centred text is there already.
        case 3: mx += al == 0 ? d : al == 1 ? -d : 0; break;
        case 4: mx += al == 0 ? d : al == 1 ? -d : 0, my += v; break;
        case 5: mx += al == 0 ? d : al == 1 ? -d : 0, my += 2 * v; break;
        default: break;
        }
        if (mx || my) etxegf_Shift(text, Trunc(double(mx) * k), Trunc(double(my) * k));
    }
    // Turned with the shape, kept on its baseline near upside down.
    if (t != 0 && tb.rotateText && PlainType(type)) {
        int32_t turn = t;
        // One flip alone mirrors the shape and adds half a turn; two flips cancel out.
        if ((s->frame.flipH != 0) != (s->frame.flipV != 0)) turn += 1800;
        const EEL_POINT c{Trunc(Trunc(W / 2) * k), Trunc(Trunc(H / 2) * k)};
        EEL_RotateObject(nullptr, text, &c, 3600 - turn, 0);
        g_report.rotation = 3600 - turn;
        // Brings the angle into 0 to 3599, also for a negative one, so that the range test holds.
        const int32_t reduced = ((turn % 3600) + 3600) % 3600;
        if (reduced >= 1400 && reduced <= 2100 && metrics) {
            const int32_t S = metrics->v[1] + metrics->v[2] + metrics->v[3];
            const double g = std::sqrt(std::max(0.0, S * 0.01)) * 0.7;
            const int32_t a = t / 10;
            // The correction uses the angle without the half turn of a flip. With S 240 and t
            // 1800, dx is 0 and dy is -260.
            const int32_t dx = Trunc(std::sin(a * kDegree) * g * S * 0.9);
            const int32_t dy = -Trunc(std::abs(std::cos(a * kDegree)) * g * S);
            g_report.shiftX = dx, g_report.shiftY = dy;
            EEL_MoveObject(nullptr, text, Trunc(dx * k), Trunc(dy * k));
        }
    }
    // Comes after the turn, whose centre is given in the shape's own coordinates; shifting first
    // would make the text swing around the wrong point.
    if (x || y) etxegf_Shift(text, Trunc(x * k), Trunc(y * k));
    EEL_AppendObject(group, text);
    Widen(group, text);
    if (effect) {
        const EtxEffectTurn turn = etxshptext_EffectTurn(s->frame.rotation, s->textEffect->vertical, W, H,
                                                         s->frame.contentWidth, s->frame.contentHeight,
                                                         std::max<int32_t>(1, s->textEffect->lineCount));
        if (turn.angle % 3600 != 0) {
            // The text has been moved by x and y by now, so the centre includes them. The whole
            // group is turned here, with everything already in it.
            const EEL_POINT c{Trunc(Trunc(W / 2) * k) + Trunc(x * k), Trunc(Trunc(H / 2) * k) + Trunc(y * k)};
            EEL_RotateObject(nullptr, group, &c, turn.angle, 0);
        }
        if (turn.dx || turn.dy) EEL_MoveObject(nullptr, group, Trunc(turn.dx * k), Trunc(turn.dy * k));
    }
}

}  // namespace etx
