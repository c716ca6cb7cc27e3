// Glyph and line placement of a font object's strings, and their enclosing rectangles.
#include "fnt_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "os/gdi.h"
#include "vx/mpl.h"

namespace vx::fnt {
namespace {

constexpr double kPerTwip = 2.8444444444;
constexpr double kRadians = 0.001745329251888889;   // per tenth of a degree
constexpr int32_t kEmpty = 0x7fffffff;

struct Angles {
    double e, o, s;   // radians
};

Angles AnglesOf(const FontSpec& s) { return {s.escapement * kRadians, s.orientation * kRadians, s.slant * kRadians}; }

bool VerticalWriting(const FontSpec& s) {
    if (s.orientation == 0 && s.escapement == 0) return false;   // -90 by the rule below
    const int32_t r = (int32_t(s.orientation * 0.1) - int32_t(s.escapement * 0.1) - 90) % 360;
    return std::abs(r) < 2;
}

struct Vec {
    double x, y;
};

// The per-byte widths of one call; a short text's stay on the stack.
struct Widths {
    float local[256];
    std::unique_ptr<float[]> heap;
    const float* v = nullptr;
    bool Make(const WidthContext& c, const uint8_t* t, int32_t length, uint32_t charset) {
        float* w = local;
        if (size_t(length) > sizeof local / sizeof local[0]) {
            heap.reset(new (std::nothrow) float[size_t(length)]);
            w = heap.get();
        }
        v = w;
        return w && StringWidths(c, t, length, charset, w) == 0;
    }
};

// The functions of an angle that is mostly 0, whose values there are exact.
double Sin(double a) { return a == 0 ? a : std::sin(a); }
double Cos(double a) { return a == 0 ? 1.0 : std::cos(a); }
double Tan(double a) { return a == 0 ? a : std::tan(a); }

// The functions of the baseline's normal: a.o + a.s - pi/2, usually -pi/2 itself.
Vec Normal(double b) {
    static const double c0 = std::cos(-M_PI / 2), s0 = std::sin(-M_PI / 2);
    if (b == -M_PI / 2) return {c0, s0};
    return {std::cos(b), std::sin(b)};
}

Vec LineAdvance(const FontSpec& S, const Angles& a, double k, bool vertical) {
    double u, angle;
    if (vertical) {
        u = Truncate(S.widthFactor * S.height * k);
        angle = a.e + M_PI / 2;
    } else {
        u = Truncate(S.height * k) / Cos(a.s);
        angle = a.o + a.s - M_PI / 2;
    }
    const Vec n = Normal(angle);
    return {u * n.x, u * n.y};
}

Vec VerticalStart(const FontObject* f, const Angles& a, double k, double H, double x, double y) {
    const double ap = Truncate(f->ascent * k);
    const double m = -1.5 * f->spec.widthFactor * H;
    const double p = Tan(a.s) * Cos(a.o) + Sin(a.o);
    const double q = Cos(a.o) - Tan(a.s) * Sin(a.o);
    return {x + ap * p + m * q, y - m * p + ap * q};
}

double Sum(const float* w, int32_t n) {
    double s = 0;
    for (int32_t i = 0; i < n; ++i) s += w[i];
    return s;
}

int32_t AlignedShift(int16_t hAlign, double sigma, double k) {
    if (hAlign == 2) return Truncate(sigma * k);
    if (hAlign == 6) return Truncate(sigma * 0.5 * k);
    return 0;
}

// What a glyph walk works out before its first glyph from the font, the resolution and the
// set alone.
struct Setup {
    WidthContext c;
    uint32_t set = 0;
    Angles a{};
    bool vertical = false, level = false, keepBreaks = false, plain = false;
    double k = 0, H = 0, ts = 0, co = 0, so = 0, ce = 0, se = 0, au = 0, ad = 0;
    Vec up{}, down{};
    // The first line's start: vertical, from (ap, m, p, q); else x + n b.x, y - n b.y, where
    // n depends on the text in the CAD set's centred alignment (middle).
    double ap = 0, m = 0, p = 0, q = 0, n = 0;
    Vec b{};
    bool middle = false;
    // The kept byte widths for a level rectangle's walk, NULL when the font asks for more.
    ByteWidths* bytes = nullptr;
};

// What a set-up reads of a font object and a call, in one record compared as bytes: zeros
// of either sign and NaNs stay apart, so a kept set-up is taken only for the same bits.
struct SetupKey {
    uint64_t changes;
    const FontPool* pool;
    double r, ascent, descent, gap;
    float height, charSpacing, wordSpacing, widthFactor, slant, escapement, orientation;
    int32_t weight, italic, unscaled;
    uint32_t flags, set;
    int16_t row, vAlign;
    uint8_t charset, dgn, wide242, unused;
};
static_assert(sizeof(SetupKey) == 104, "no padding between the fields compared as bytes");

// Without the byte table a set-up reads neither the spacings nor the style: a drawing's
// justified lines, each spaced its own way, share one.
SetupKey KeyOf(const FontObject* font, double r, uint32_t set, bool bytes) {
    const FontSpec& S = font->spec;
    SetupKey k;
    k.changes = FontChanges();
    k.pool = font->pool;
    k.r = r, k.ascent = font->ascent, k.descent = font->descent, k.gap = font->gap;
    k.height = S.height, k.charSpacing = S.charSpacing, k.wordSpacing = S.wordSpacing;
    k.widthFactor = S.widthFactor, k.slant = S.slant, k.escapement = S.escapement, k.orientation = S.orientation;
    k.weight = S.weight, k.italic = S.italic, k.unscaled = font->unscaled;
    k.flags = S.flags, k.set = set;
    k.row = font->row, k.vAlign = S.vAlign;
    k.charset = S.charset;
    k.dgn = S.faceName[0] == 'D' && S.faceName[1] == 'G' && S.faceName[2] == 'N';
    k.wide242 = S.charset == 204 && S.italic && WideItalicFace(S.faceName);
    k.unused = 0;
    if (!bytes) k.charSpacing = k.wordSpacing = 0, k.weight = k.italic = 0, k.flags = 0, k.dgn = k.wide242 = 0;
    return k;
}

// The last set-ups of this thread with what they were made from, some for rectangles and some
// for the walks that call out (drawing): a text is mostly measured and drawn in turn, and a
// drawing's texts alternate between a few faces and sizes (a dimension's value, tolerances and
// symbols), which one kept set-up made again at every other text.
struct KeptSetup {
    SetupKey key{};
    bool valid = false;
    uint64_t tableSetups = 0;   // the byte table's set-up count when it was set up for this
    uint64_t used = 0;          // when it was last taken: the longest unused goes first
    Setup s;
};
constexpr int kKeptSetups = 8;
struct KeptSetups {
    KeptSetup kept[kKeptSetups];
    int last = 0;   // the one taken last, looked at first
    uint64_t clock = 0;
};
constinit thread_local KeptSetups t_kept[2];
// The record's address taken once a call: each use of the thread's variable itself would ask
// for it again.
[[gnu::noinline]] KeptSetups* ThreadKept(bool rectangles) { return &t_kept[rectangles ? 1 : 0]; }

[[gnu::noinline]] int32_t MakeSetup(FontObject* font, double r, uint32_t set, bool wantBytes, Setup& u) {
    u = Setup{};
    u.set = set;
    if (PrepareWidthsFor(font, &u.c, set) != 0) return -1;
    const FontSpec& S = font->spec;
    u.a = AnglesOf(S);
    u.vertical = !font->unscaled && VerticalWriting(S);
    u.k = r * kPerTwip;
    u.H = Truncate(S.height * u.k);
    u.ts = Tan(u.a.s), u.co = Cos(u.a.o), u.so = Sin(u.a.o), u.ce = Cos(u.a.e), u.se = Sin(u.a.e);
    const double ts = u.ts, co = u.co, so = u.so;
    u.au = Truncate((font->gap + font->ascent) * u.k);
    u.up = {u.au * (-so - ts * co), u.au * (ts * so - co)};
    u.ad = Truncate(font->descent * u.k);
    u.down = {u.ad * (ts * co + so), u.ad * (co - ts * so)};
    // Upright, unslanted and horizontal: every glyph's box is its pen run between the line's
    // top and bottom (the x parts of up and down are zeros).
    u.level = u.a.o == 0 && u.a.s == 0 && !u.vertical && std::isfinite(u.up.y) && std::isfinite(u.down.y) &&
              std::isfinite(u.au) && std::isfinite(u.ad);
    u.keepBreaks = set == 40 || u.c.row->data.kind == 9 || u.c.row->data.kind == 11;
    // A level rectangle's measuring of single bytes split at CR and LF takes each byte's
    // advance from the kept byte widths, with no width array.
    if (wantBytes && u.level && !u.keepBreaks && set != 39 && strncmp(S.faceName, "DGN", 3) != 0)
        if ((u.bytes = PlainByteWidths(u.c, set))) u.bytes->SetResolution(r);
    if (u.vertical) {
        u.ap = Truncate(font->ascent * u.k);
        u.m = -1.5 * S.widthFactor * u.H;
        u.p = Tan(u.a.s) * Cos(u.a.o) + Sin(u.a.o);
        u.q = Cos(u.a.o) - Tan(u.a.s) * Sin(u.a.o);
    } else {
        u.middle = S.vAlign == 6 && (set & 0xFF) == 36;
        double V = 0;
        if (S.vAlign == 0) V = font->ascent;
        else if (S.vAlign == 6) V = (font->ascent - font->descent) * 0.5;   // MiddleOffset outside the CAD set
        else if (S.vAlign == 8) V = -font->descent;
        u.n = Truncate(V * u.k) / Cos(u.a.s);
        u.b = Normal(u.a.o + u.a.s - M_PI / 2);
    }
    u.plain = PlainBytes(u.c, set);
    return 0;
}

// The set-up of a call, a kept one when the font, the call and the library's tables are as
// they were when it was made. A kept record stays this thread's until kKeptSetups others were
// made after it was last taken.
Setup* SetupFor(FontObject* font, double r, uint32_t set, bool wantBytes) {
    KeptSetups& all = *ThreadKept(wantBytes);
    const SetupKey key = KeyOf(font, r, set, wantBytes);
    // The resolution and height first, as bytes: kept set-ups mostly differ there.
    auto same = [&](const KeptSetup& k) {
        return k.valid && memcmp(&k.key.r, &key.r, sizeof key.r) == 0 &&
               memcmp(&k.key.height, &key.height, sizeof key.height) == 0 && memcmp(&k.key, &key, sizeof key) == 0;
    };
    int at = all.last;
    if (!same(all.kept[at])) {
        at = -1;
        for (int i = 0; i < kKeptSetups && at < 0; ++i)
            if (same(all.kept[i])) at = i;
    }
    if (at >= 0) {
        KeptSetup& kept = all.kept[at];
        kept.used = ++all.clock;
        all.last = at;
        kept.s.c.font = font;
        ByteWidths* b = kept.s.bytes;
        // The byte table serves every call: set it up again for this font when another was
        // set up since (its widths stay as long as their inputs do).
        if (wantBytes && b && b->setups != kept.tableSetups) {
            if (PlainByteWidths(kept.s.c, set) != b) {
                kept.valid = false;
                return nullptr;
            }
            b->SetResolution(r);
            kept.tableSetups = b->setups;
        }
        return &kept.s;
    }
    // A free record, else the one unused longest.
    at = 0;
    for (int i = 0; i < kKeptSetups; ++i) {
        if (!all.kept[i].valid) {
            at = i;
            break;
        }
        if (all.kept[i].used < all.kept[at].used) at = i;
    }
    KeptSetup& kept = all.kept[at];
    kept.valid = false;
    if (MakeSetup(font, r, set, wantBytes, kept.s) != 0) return nullptr;
    kept.key = key;
    // The set-up may have loaded the row, a change noted.
    if (FontChanges() != key.changes) kept.key = KeyOf(font, r, set, wantBytes);
    kept.tableSetups = kept.s.bytes ? kept.s.bytes->setups : 0;
    kept.valid = true;
    kept.used = ++all.clock;
    all.last = at;
    return &kept.s;
}

// A level line's pen and the extremes of its runs.
struct PenRun {
    double px, lo, hi;
};

// The run's loop: a byte runs when it is no control byte and lies in the group (one range
// test), and its entry is current; with one width for the whole group (kOne) that width is
// held here.
template <bool kOne>
[[gnu::always_inline]] inline int32_t RunOf(const ByteWidths& b, const uint8_t* t, int32_t pos, int32_t N, double& px,
                                            double& lo, double& hi) {
    const ByteWidths::Entry* E = b.e;
    const uint64_t stamp = b.Stamp();
    const int16_t* sources = b.sources;
    const int32_t one = kOne && sources ? sources[0] : 0;
    const uint32_t step = b.step, first = b.first;
    const int32_t low = std::max<int32_t>(14, first), high = int32_t(first) + b.span;
    if (high < low) return pos;
    const uint32_t width = uint32_t(high - low);
    for (; pos < N; ++pos) {
        const uint8_t code = t[pos];
        if (uint32_t(code - low) > width) break;
        const ByteWidths::Entry& x = E[code];
        if (x.stamp != stamp || x.source != (kOne ? one : sources[(code - first) * step])) break;
        px += x.advance;
        lo = lo < px ? lo : px, hi = hi > px ? hi : px;
    }
    return pos;
}

// The bytes from pos on whose kept advances are current, the steps and extremes of the loop
// below: with no call on the way the pen stays in registers. Answers where it stopped: a
// control byte (breaks and the zero byte among them), a byte outside the group or an entry
// to refresh, left to the caller. Each pen but the first is the end before it, taken
// already; finite values give the same extremes in any order.
[[gnu::noinline]] int32_t CurrentRun(const ByteWidths& b, const uint8_t* t, int32_t pos, int32_t N, PenRun& r) {
    const int32_t from = pos;
    double px = r.px, lo = r.lo, hi = r.hi;
    pos = b.step == 0 ? RunOf<true>(b, t, pos, N, px, lo, hi) : RunOf<false>(b, t, pos, N, px, lo, hi);
    if (pos > from) lo = lo < r.px ? lo : r.px, hi = hi > r.px ? hi : r.px;
    r = {px, lo, hi};
    return pos;
}

// A level line of kept byte widths from the pen px: the extremes of its pen runs (lo > hi
// when no glyph draws) and the pen at its end. A left-aligned line finds its end on the way
// (CR or LF, with the other one of a pair): N, the bytes it takes, is cut there. The pen
// stays a number (finite steps from a finite start), so the extremes start from the
// infinities without changing what they take, in any order; a level line's pen steps by the
// advance itself (cos 0 is 1).
[[gnu::always_inline]] inline void ByteLine(ByteWidths& b, const uint8_t* t, int32_t length, bool leftBytes,
                                            int32_t& N, double& px, double& lo, double& hi) {
    lo = HUGE_VAL, hi = -HUGE_VAL;
    // The table's look-up with its fields held here (a refresh changes none); the zero byte's
    // entry never matches and takes the slow way.
    const ByteWidths::Entry* E = b.e;
    const uint64_t stamp = b.Stamp();
    const int16_t* sources = b.sources;
    const uint32_t step = b.step, first = b.first, span = b.span;
    for (int32_t pos = 0; pos < N; ++pos) {
        PenRun run{px, lo, hi};
        pos = CurrentRun(b, t, pos, N, run);
        px = run.px, lo = run.lo, hi = run.hi;
        if (pos >= N) break;
        const uint8_t code = t[pos];
        if (code == 10 || code == 13) {
            if (leftBytes) {
                const bool pair = pos + 1 < length && (t[pos + 1] == '\r' || t[pos + 1] == '\n') && t[pos + 1] != code;
                N = pos + (pair ? 2 : 1);
                break;
            }
            continue;
        }
        const uint32_t d = uint32_t(code - first);
        const double adv =
            d <= span && E[code].stamp == stamp && E[code].source == sources[d * step] ? E[code].advance : b.Advance(code);
        const double ex = px + adv;
        if (code != 0) {
            lo = px < lo ? px : lo, hi = px > hi ? px : hi;
            lo = ex < lo ? ex : lo, hi = ex > hi ? ex : hi;
        }
        px = ex;
    }
}

// The rectangle walk of left-aligned single-byte lines with kept widths, by the steps of the
// general walk below without its set-up for other lines: false, with nothing taken, when a
// line's pen leaves the numbers (the general walk then measures glyph by glyph).
template <class Proc>
[[gnu::noinline]] bool LeftByteLines(const Setup& u, const FontSpec& S, double x, double y, const uint8_t* t,
                                     int32_t length, Proc& proc) {
    Proc taken = proc;
    Vec P{x + u.n * u.b.x, y - u.n * u.b.y}, L{0, 0};
    bool haveL = false;
    constexpr double M = 0;   // the shift of a left-aligned line
    while (length > 0) {
        int32_t N = length;
        const Vec pen{P.x - M * u.ce, P.y + M * u.se};
        if (!std::isfinite(pen.x) || !std::isfinite(pen.y)) return false;
        double px = pen.x, lo, hi;
        ByteLine(*u.bytes, t, length, true, N, px, lo, hi);
        if (lo <= hi) taken.Row(lo, hi, pen.y, u.up.y, u.down.y);
        if (length > N) {
            if (!haveL) L = LineAdvance(S, u.a, u.k, false), haveL = true;
            P = {P.x + L.x, P.y - L.y};
        }
        t += N;
        length -= N;
    }
    proc = taken;
    return true;
}

// Every glyph of the text to `proc(code, charset, box)`; inlined for the callers inside.
template <class Proc>
int32_t EnumGlyphs(FontObject* font, double r, double x, double y, const char* text, int32_t length, uint8_t charset,
                   Proc&& proc, const Setup* given = nullptr) {
    if (length <= 0) return 0;
    if (!font || !text) return -1;
    constexpr bool kSpans = requires { std::remove_reference_t<Proc>::kSpans; };
    const uint32_t set = EffectiveCharset(font, charset);
    // A walk that calls out (a caller's callback may measure in turn) works on its own copy.
    Setup own;
    const Setup* kept = given ? given : SetupFor(font, r, set, kSpans);
    if (!kept) return -1;
    if constexpr (!kSpans) own = *kept, kept = &own;
    const Setup& u = *kept;
    // A kept byte table is made only for level lines (never vertical).
    if constexpr (kSpans)
        if (u.bytes && !u.middle && font->spec.hAlign != 2 && font->spec.hAlign != 6 &&
            LeftByteLines(u, font->spec, x, y, reinterpret_cast<const uint8_t*>(text), length, proc))
            return 0;
    const WidthContext& c = u.c;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* const t0 = t;
    const int32_t length0 = length;
    FontSpec& S = font->spec;
    const Angles a = u.a;
    const bool vertical = u.vertical;
    const double k = u.k, H = u.H;
    Vec L{0, 0};
    bool haveL = false;   // the step to the next line, needed only when there is one
    const double ts = u.ts, co = u.co, so = u.so, ce = u.ce, se = u.se;
    const Vec up = u.up, down = u.down;
    [[maybe_unused]] const bool level = u.level;
    const bool keepBreaks = u.keepBreaks;
    ByteWidths* bytes = nullptr;
    if constexpr (kSpans) bytes = u.bytes;
    Widths widths;
    if (!bytes && !widths.Make(c, t, length, set)) return -1;
    Vec P;
    if (vertical) {
        P = {x + u.ap * u.p + u.m * u.q, y - u.m * u.p + u.ap * u.q};
    } else {
        const double n = u.middle ? Truncate(MiddleOffset(t, length, font->ascent, font->descent, set) * k) / Cos(a.s)
                                  : u.n;
        P = {x + n * u.b.x, y - n * u.b.y};
    }
    const float* w = widths.v;
    const bool plain = u.plain;
    // The character at pos of the line's N bytes: its code (in capitals when the font asks)
    // and first byte; false for one that neither draws nor moves the pen (a break, a toggle).
    auto next = [&](int32_t& pos, int32_t N, uint16_t& code, int32_t& at) {
        int32_t n = plain ? (code = t[pos], 1) : DecodeChar(&c.decode, t + pos, N - pos, set, &code);
        if (n <= 0) n = 1;
        at = pos;
        pos += n;
        if ((code == 10 || code == 13) && !keepBreaks) return false;
        if (code == kUnderlineToggle) {
            S.flags = (S.flags & (7u << 4)) ? S.flags & ~(7u << 4) : (S.flags & ~(7u << 4)) | (1u << 4);
            return false;
        }
        if (code == kOverlineToggle) {
            S.flags ^= 1u << 11;
            return false;
        }
        if (S.flags & 0xC) code = FoldToCapitals(code, &S);
        return true;
    };
    while (length > 0) {
        // A left-aligned line of kept byte widths finds its end on the way (the break rule of
        // the single-byte sets: CR or LF, with the other one of a pair); others split first.
        const bool leftBytes = bytes && S.hAlign != 2 && S.hAlign != 6;
        const LineSplit line = leftBytes ? LineSplit{length, length, 0} : SplitLine(t, length, set);
        int32_t N = line.next > 0 ? line.next : length;
        Vec pen;
        if (vertical) {
            double M = S.hAlign == 2 ? line.length * H : S.hAlign == 6 ? line.length * H * 0.5 : 0;
            pen = {P.x + M * ce, P.y + M * se};
        } else {
            double sigma = 0;
            if (!bytes) sigma = Sum(w, N);
            else if (S.hAlign == 2 || S.hAlign == 6)
                for (int32_t i = 0; i < N; ++i) sigma += bytes->Width(t[i]);
            const double M = AlignedShift(S.hAlign, sigma, k);
            pen = {P.x - M * ce, P.y + M * se};
        }
        // A level line of a rectangle's measuring: its glyphs' boxes differ only in x, so
        // the pen's run is followed alone, by the same steps as below.
        bool spans = false;
        if constexpr (kSpans) {
            if (level && std::isfinite(pen.x) && std::isfinite(pen.y)) {
                spans = true;
                double px = pen.x, lo = 0, hi = 0;
                bool hit = false;
                if (bytes) {
                    ByteLine(*bytes, t, length, leftBytes, N, px, lo, hi);
                    hit = lo <= hi;
                }
                for (int32_t pos = 0; !bytes && pos < N;) {
                    uint16_t code = 0;
                    int32_t at = 0;
                    if (!next(pos, N, code, at)) continue;
                    const double adv = Truncate(r * w[at] * kPerTwip);
                    const double ex = px + adv * co;
                    if (code != 0) {
                        const double a0 = px < ex ? px : ex, a1 = px < ex ? ex : px;
                        if (!hit) lo = a0, hi = a1, hit = true;
                        lo = a0 < lo ? a0 : lo, hi = a1 > hi ? a1 : hi;
                    }
                    px = ex;
                }
                if (hit) proc.Row(lo, hi, pen.y, up.y, down.y);
            } else if (!vertical && !bytes && std::isfinite(pen.x) && std::isfinite(pen.y) && std::isfinite(co) &&
                       std::isfinite(so) && std::isfinite(up.x) && std::isfinite(up.y) && std::isfinite(down.x) &&
                       std::isfinite(down.y)) {
                // A turned or slanted line: every glyph's corners are its two pens moved by up
                // and down, so the extremes of the pens alone, moved once, are theirs (adding
                // a number keeps order). Finite pens and vectors keep every corner a number.
                spans = true;
                double px = pen.x, py = pen.y;
                Vec first{0, 0}, lo{0, 0}, hi{0, 0};
                bool hit = false;
                for (int32_t pos = 0; pos < N;) {
                    uint16_t code = 0;
                    int32_t at = 0;
                    if (!next(pos, N, code, at)) continue;
                    const double adv = Truncate(r * w[at] * kPerTwip);
                    const double ex = px + adv * co, ey = py - adv * so;
                    if (code != 0) {
                        if (!hit) first = {px, py}, lo = first, hi = first, hit = true;
                        lo.x = px < lo.x ? px : lo.x, hi.x = px > hi.x ? px : hi.x;
                        lo.y = py < lo.y ? py : lo.y, hi.y = py > hi.y ? py : hi.y;
                        lo.x = ex < lo.x ? ex : lo.x, hi.x = ex > hi.x ? ex : hi.x;
                        lo.y = ey < lo.y ? ey : lo.y, hi.y = ey > hi.y ? ey : hi.y;
                    }
                    px = ex, py = ey;
                }
                if (hit) proc.Pens(first, lo, hi, up, down);
            }
        }
        if (!spans && bytes && !w) {
            // A pen off the numbers: the glyph-by-glyph way needs the width array after all,
            // and the line its end.
            if (!widths.Make(c, t0, length0, set)) return -1;
            w = widths.v + (t - t0);
            if (leftBytes) {
                const LineSplit split = SplitLine(t, length, set);
                N = split.next > 0 ? split.next : length;
            }
        }
        for (int32_t pos = 0; !spans && pos < N;) {
            uint16_t code = 0;
            int32_t at = 0;
            if (!next(pos, N, code, at)) continue;
            const double adv = Truncate(r * w[at] * kPerTwip);
            GlyphBox box{pen.x, pen.y, pen.x + adv * co, pen.y - adv * so, up.x, up.y, down.x, down.y};
            if (code != 0) proc(code, int32_t(set), box);
            if (vertical) pen = {pen.x + (ce - ts * se) * H, pen.y - (ts * ce + se) * H};
            else pen = {box.penEndX, box.penEndY};
        }
        if (length > N) {
            if (!haveL) L = LineAdvance(S, a, k, vertical), haveL = true;
            P = {P.x + L.x, P.y - L.y};
        }
        t += N;
        if (w) w += N;
        length -= N;
    }
    return 0;
}

} // namespace
} // namespace vx::fnt

using namespace vx::fnt;

int32_t FNT_FontEnumStringGlyphs(FontObject* font, double r, double x, double y, const char* text, int32_t length,
                                 uint8_t charset, FNT_GlyphCallback proc, void* context) try {
    return EnumGlyphs(font, r, x, y, text, length, charset, [&](int32_t code, int32_t set, const GlyphBox& box) {
        if (proc) proc(context, code, set, &box);
    });
}
catch (...) {
    return -1;
}

int32_t FNT_FontCalcStringInfo(FontObject* font, double r, double x, double y, const char* text, int32_t length,
                               uint8_t charset, FNT_LineCallback proc, void* context) {
    if (length <= 0) return 0;
    WidthContext c;
    if (!font || !text || PrepareWidths(font, &c) != 0) return -1;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    const FontSpec& S = font->spec;
    const uint32_t set = EffectiveCharset(font, charset);
    const Angles a = AnglesOf(S);
    const bool vertical = VerticalWriting(S);
    const double k = r * kPerTwip;
    const double H = Truncate(S.height * k);
    Widths widths;
    if (!widths.Make(c, t, length, set)) return -1;
    const Vec L = LineAdvance(S, a, k, vertical);
    const double ce = Cos(a.e), se = Sin(a.e);
    Vec P;
    if (vertical) {
        P = VerticalStart(font, a, k, H, x, y);
    } else {
        double V = 0;
        if (S.vAlign == 0) V = font->ascent;
        else if (S.vAlign == 6) V = (font->ascent - font->descent) * 0.5;
        else if (S.vAlign == 8) V = -font->descent;
        const double g = Sin(S.orientation * double(0.1f) * 0.01745329251888889) * S.height * 0.75;
        P = {x + Truncate(int32_t(g) * k), y + Truncate(V * k) / Cos(a.s) - Truncate(std::abs(int32_t(g)) * k)};
    }
    Vec R{x, y};
    const float* w = widths.v;
    for (int32_t i = 0; length > 0; ++i) {
        const LineSplit line = SplitLine(t, length, set);
        const int32_t N = line.next > 0 ? line.next : length;
        double X, M;
        Vec start;
        if (vertical) {
            X = line.length * H;
            M = S.hAlign == 2 ? X : S.hAlign == 6 ? X * 0.5 : 0;
            start = {P.x + M * ce, P.y + M * se};
        } else {
            const double sigma = Sum(w, N);
            X = Truncate(sigma * k);
            M = AlignedShift(S.hAlign, sigma, k);
            start = {P.x - M * ce, P.y + M * se};
        }
        if (proc && proc(context, i, start.x, start.y, R.x, R.y, X, vertical ? 1 : 0, reinterpret_cast<const char*>(t),
                         N - line.kind) == -1)
            break;
        P = {P.x + L.x, P.y - L.y};
        R = {R.x + L.x, R.y - L.y};
        t += N;
        w += N;
        length -= N;
    }
    return 0;
}

namespace {

struct MerContext {
    MPL_Rect* mer;
    const FontObject* font;
    double xworkX, xworkY, dispX, dispY;
    bool display;
    bool chained = false;   // the last glyph ended at (endX, endY)
    double endX = 0, endY = 0;
};


[[gnu::always_inline]] inline void Grow(MPL_Rect& m, double x, double y) {
    const int32_t ix = Truncate(x), iy = Truncate(y);
    if (ix < m.x1) m.x1 = ix;
    else if (ix > m.x2) m.x2 = ix;
    if (iy < m.y1) m.y1 = iy;
    else if (iy > m.y2) m.y2 = iy;
}

[[gnu::always_inline]] inline void Collect(MerContext* c, const GlyphBox* box) {
    GlyphBox b = *box;
    if (c->display && c->font->unscaled) {
        b.penStartX = c->dispX + (b.penStartX - c->xworkX) / 4096;
        b.penEndX = c->dispX + (b.penEndX - c->xworkX) / 4096;
        b.penStartY = c->dispY + (b.penStartY - c->xworkY) / 4096;
        b.penEndY = c->dispY + (b.penEndY - c->xworkY) / 4096;
        b.upX /= 4096, b.upY /= 4096, b.downX /= 4096, b.downY /= 4096;
    }
    MPL_Rect& m = *c->mer;
    bool counted = c->chained && box->penStartX == c->endX && box->penStartY == c->endY;
    if (m.x1 == kEmpty) {
        m = {Truncate(b.penStartX), Truncate(b.penStartX), Truncate(b.penStartY), Truncate(b.penStartY)};
        counted = false;
    }
    // A glyph starting where the last ended has its start corners counted already (the up
    // and down vectors stay the same through a call).
    if (!counted) {
        Grow(m, b.penStartX + b.upX, b.penStartY + b.upY);
        Grow(m, b.penStartX + b.downX, b.penStartY + b.downY);
    }
    Grow(m, b.penEndX + b.upX, b.penEndY + b.upY);
    Grow(m, b.penEndX + b.downX, b.penEndY + b.downY);
    c->chained = true;
    c->endX = box->penEndX;
    c->endY = box->penEndY;
}

// The rectangle of a call without the display conversion, kept unrounded: truncation keeps
// order, so truncating the extremes once gives what truncating every corner gives. A NaN
// corner breaks that order; the caller measures such a text again the corner-by-corner way.
struct Extremes {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    bool any = false, nan = false;
    [[gnu::always_inline]] inline void Take(double x, double y) {
        if (!(x == x) || !(y == y)) nan = true;
        x1 = x < x1 ? x : x1, x2 = x > x2 ? x : x2;
        y1 = y < y1 ? y : y1, y2 = y > y2 ? y : y2;
    }
    static constexpr bool kSpans = true;
    // A level line's glyphs with their pen runs between lo and hi on the baseline at y.
    void Row(double lo, double hi, double y, double upY, double downY) {
        if (!any) {
            x1 = x2 = lo, y1 = y2 = y;
            any = true;
        }
        x1 = lo < x1 ? lo : x1, x2 = hi > x2 ? hi : x2;
        Take(lo, y + upY);
        Take(lo, y + downY);
    }
    // A line's glyphs from the first one's pen, with the extremes of all their pens: the
    // corners Collect takes of each glyph, taken of the extremes (finite corners give the same
    // extremes in any order).
    [[gnu::always_inline]] inline void Pens(Vec first, Vec lo, Vec hi, Vec up, Vec down) {
        if (!any) {
            x1 = x2 = first.x, y1 = y2 = first.y;
            any = true;
        }
        Take(lo.x + up.x, lo.y + up.y);
        Take(hi.x + up.x, hi.y + up.y);
        Take(lo.x + down.x, lo.y + down.y);
        Take(hi.x + down.x, hi.y + down.y);
    }
    void operator()(int32_t, int32_t, const GlyphBox& box) { Collect(box); }
    // A glyph is a line of one: its two pens are its extremes.
    [[gnu::always_inline]] inline void Collect(const GlyphBox& b) {
        const Vec start{b.penStartX, b.penStartY};
        Pens(start, start, {b.penEndX, b.penEndY}, {b.upX, b.upY}, {b.downX, b.downY});
    }
};

int32_t TextLength(const char* text, int32_t length) {
    if (length >= 1) return length;
    return text ? int32_t(strnlen(text, 0x7fffffff)) : 0;
}

} // namespace

namespace {

// The rectangle of a text that is one left-aligned line of kept byte widths, every byte of it
// current in the table: its pen run between the line's top and bottom, as the glyph walk's
// level line takes it (the same steps and extremes). False, with nothing measured, for any
// other text (the walk then measures it, with the rectangle set-up left in kept).
bool OneRunMer(FontObject* font, double r, const MPL_Point& point, const uint8_t* t, int32_t length, uint8_t charset,
               MPL_Rect& mer, const Setup*& kept) {
    const FontSpec& S = font->spec;
    kept = SetupFor(font, r, EffectiveCharset(font, charset), true);
    if (!kept || !kept->bytes || kept->middle || S.hAlign == 2 || S.hAlign == 6) return false;
    const Setup& u = *kept;
    constexpr double M = 0;   // the shift of a left-aligned line
    const double x = point.x, y = point.y;
    const Vec P{x + u.n * u.b.x, y - u.n * u.b.y}, pen{P.x - M * u.ce, P.y + M * u.se};
    if (!std::isfinite(pen.x) || !std::isfinite(pen.y)) return false;
    PenRun run{pen.x, HUGE_VAL, -HUGE_VAL};
    if (CurrentRun(*u.bytes, t, 0, length, run) < length) return false;
    Extremes e;
    e.Row(run.lo, run.hi, pen.y, u.up.y, u.down.y);
    if (e.nan) return false;
    mer = {Truncate(e.x1), Truncate(e.x2), Truncate(e.y1), Truncate(e.y2)};
    return true;
}

} // namespace

int32_t FNT_FontCalcStringMer(FontObject* font, double r, const MPL_Point* point, const char* text, int32_t length,
                              uint8_t charset, MPL_Rect* mer) {
    if (!point || !mer) return -1;
    length = TextLength(text, length);
    if (length == 0) {
        *mer = {point->x, point->x, point->y, point->y};
        return -1;
    }
    MPL_Rect m{kEmpty, kEmpty, kEmpty, kEmpty};
    // A measurement that failed answers so, rather than an empty box callers would divide by.
    int32_t rc = -1;
    // The glyph walk changes the font's description at underline and overline codes: a second walk
    // starts from the font description the first one started from.
    const uint32_t flags = font ? font->spec.flags : 0;
    Extremes x;
    try {
        const Setup* kept = nullptr;
        if (font && text && OneRunMer(font, r, *point, reinterpret_cast<const uint8_t*>(text), length, charset, m, kept)) {
            *mer = m;
            return 0;
        }
        rc = EnumGlyphs(font, r, point->x, point->y, text, length, charset, x, kept);
    } catch (...) {
        rc = -1;
    }
    if (x.nan) {
        font->spec.flags = flags;
        MerContext c{&m, font, 0, 0, 0, 0, false};
        try {
            rc = EnumGlyphs(font, r, point->x, point->y, text, length, charset,
                            [&](int32_t, int32_t, const GlyphBox& box) { Collect(&c, &box); });
        } catch (...) {
            rc = -1;
        }
    } else if (x.any) {
        m = {Truncate(x.x1), Truncate(x.x2), Truncate(x.y1), Truncate(x.y2)};
    }
    *mer = m;
    return rc < 0 ? -1 : 0;
}

int32_t FNT_FontCalcUnscaledStringMer(FontObject* font, const MPL_Map* map, const MPL_Point* point, const char* text,
                                      int32_t length, uint8_t charset, MPL_Rect* mer) {
    if (!font || !point || !mer) return -1;
    MPL_Point d = *point;
    if (map) MPL_PT_XWORKtoDISP(point, &d, map);
    *mer = {d.x, d.x, d.y, d.y};
    font->unscaled = 1;
    length = TextLength(text, length);
    os::gdi::HDC screen = os::gdi::GetDC(0);
    const double r = screen ? os::gdi::GetDeviceCaps(screen, os::gdi::LOGPIXELSY) : 96;
    if (screen) os::gdi::ReleaseDC(0, screen);
    MPL_Rect m{d.x, d.x, d.y, d.y};
    MerContext c{&m, font, double(point->x), double(point->y), double(d.x), double(d.y), true};
    try {
        EnumGlyphs(font, r, point->x, point->y, text, length, charset,
                   [&](int32_t, int32_t, const GlyphBox& box) { Collect(&c, &box); });
    } catch (...) {
    }
    if (map) MPL_DISPtoXWORK(&m, mer, map);
    else *mer = m;
    return 0;
}
