// Line layout: gathers a line's objects from the resume position, breaks it between words
// or inside a run at a blank or hyphen, aligns the segments between tabs, stretches
// justified lines and turns the pieces into elements of one line group.
#include "etxegf.h"
#include "etxlayp.h"
#include "etxshplay.h"
#include "etxodraw.h"
#include "etxofld.h"
#include "etxoffld.h"
#include "etxoftn.h"
#include "etxopict.h"
#include "etxofrm.h"
#include "etxofont.h"
#include "etxospc.h"
#include "etxotab.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "os/font.h"
#include "os/gdi.h"
#include "vx/stubs.h"

#include <map>
#include <unordered_map>
#include <vector>
#include <string>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace etx {
namespace {

int32_t Tok(const char* name) {
    const EtxControlWord* w = rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)));
    return w ? w->tokenId : -1;
}
struct Words {
    int32_t tqc = Tok("tqc"), tqr = Tok("tqr"), tqdec = Tok("tqdec"), line = Tok("line"), page = Tok("page"),
            column = Tok("column");
};
const Words& W() {
    static const Words w;
    return w;
}
constexpr int32_t kOptionalHyphen = 807, kNonBreakingSpace = 806, kNonBreakingHyphen = 805;

// One measured unit of a line: a character of a text run or a whole object.
struct Atom {
    EtxObject* object;
    int32_t offset;  // character in a run, 0 for objects
    float width;
    int32_t ascent, descent;
    uint8_t space, breakAfter, optionalHyphen, isRun;
    uint8_t decimal = 0;  // a decimal point or comma of a run
    uint8_t gap = 0;      // room left for a float that covers the pen; nothing is drawn
    int32_t rise = 0;  // twips an ADVANCE field before it moved it up
    float drawn = 0;   // a run's character: its width as the font library draws it
};

// A run's piece or a tab as placed on the line, for the character borders.
struct Placed {
    EtxObject* object;
    int32_t x, width;
};

struct Segment {
    size_t first, last;  // atoms [first, last)
    EtxObject* tab;      // the tab object that ended the segment, or NULL
    int32_t start;       // x of the segment
    int32_t tabKind;     // stop kind of the pending tab that aligns this segment (0 none)
    int32_t tabPos;
    uint16_t leader;
    int32_t tabStartPen;  // pen at the tab that aligns this segment
    EtxObject* alignTab;
};

bool IsEnd(EtxObject* o, EtxObject* end) { return o == end || !o; }

const EtxBorder* CharBorder(EtxObject* o) {
    const TextRun* r = TextRunOf(o);
    const EtxCharFormat* f = r ? etxofont_Format(r->font) : nullptr;
    return f && !(f->border.flags & 1) && f->border.width != 0 ? &f->border : nullptr;
}

const EtxCharFormat* FormatOf(EtxObject* o) {
    if (const TextRun* r = TextRunOf(o)) return etxofont_Format(r->font);
    if (const EtxTab* t = TabOf(o)) return t->font ? etxofont_Format(t->font) : nullptr;
    return nullptr;
}

// The element at (x, y) twips of the line group.
void Put(EEL_OBJECT* group, EEL_OBJECT* e, int32_t x, int32_t y, int32_t resolution) {
    if (!e) return;
    EEL_MoveObject(nullptr, e, EtxToElement(x, resolution), EtxToElement(y, resolution));
    EEL_AppendObject(group, e);
    EEL_MER m;
    if (EGF_GetObjectClass(e) == EEL_CLASS_LINE) m = EGF_CalcLineMer(e);
    else if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) m = e->u.group.mer;
    else m = e->u.polygon.mer;
    EEL_ExpandMer(&group->u.group.mer, &m);
}

// A character background (colour, pattern colour, shading or pattern) as a shading rectangle.
EEL_OBJECT* CharShading(const EtxCharFormat* f, int32_t width, int32_t height) {
    if (!f || width <= 0 || height <= 0) return nullptr;
    const bool given = f->backgroundColour != kPropUnset || f->patternColour != kPropUnset ||
                       f->shading != int32_t(kPropUnset) || f->backgroundPattern > 0;
    if (!given) return nullptr;
    return etxegf_NewShading(nullptr, width, height, etxegf_ShadeRgb(f->backgroundColour), etxegf_ShadeRgb(f->patternColour), f->shading,
                             f->backgroundPattern > 0 ? f->backgroundPattern : int32_t(kUnsetColour), nullptr);
}

EtxPictureChangeQuery gPictureChange = nullptr;

// The tracked-change record of revised or deleted text whose changes are displayed.
const int32_t* ChangeRecord(const EtxCharFormat* f) {
    return f && (f->styleFlags & (3u << 4)) && f->tracked && f->tracked[0] ? f->tracked : nullptr;
}

// One border box for each stretch of runs with equal character borders (and the tabs between
// them), as wide as the stretch and as high as its tallest run.
void MakeCharBorders(const std::vector<Placed>& placed, EEL_OBJECT* lineGroup, int32_t resolution) {
    for (size_t i = 0; i < placed.size();) {
        const EtxBorder* border = CharBorder(placed[i].object);
        if (!border) {
            ++i;
            continue;
        }
        // The stretch: runs of an equal border record and the tabs between them.
        size_t last = i, j = i + 1;
        int32_t h = 0;
        for (; j < placed.size(); ++j) {
            if (placed[j].object->kind == kTab) continue;
            const EtxBorder* b = CharBorder(placed[j].object);
            if (!b || std::memcmp(b, border, sizeof *b) != 0) break;
            last = j;
        }
        for (size_t k = i; k <= last; ++k)
            if (const EtxBox* x = placed[k].object->kind == kTextRun ? EtxTextRunExtent(placed[k].object) : nullptr)
                h = std::max(h, x->ascent + x->descent);
        const int32_t w = placed[last].x + placed[last].width - placed[i].x;
        EEL_OBJECT* box = nullptr;
        if (EtxMakeBorderBox(h, w, etxofont_Format(TextRunOf(placed[i].object)->font), nullptr, &box, nullptr,
                             resolution) == 0 &&
            box) {
            const int32_t dx = EtxToElement(placed[i].x, resolution);
            EEL_MoveObject(nullptr, box, dx, 0);
            // The box's rectangle from its lines where they now lie.
            EEL_InitMer(&box->u.group.mer);
            for (EEL_OBJECT* line = box->u.group.first; line; line = line->next) {
                const EEL_MER m = EGF_CalcLineMer(line);
                EEL_ExpandMer(&box->u.group.mer, &m);
            }
            EEL_AppendObject(lineGroup, box);
            EEL_ExpandMer(&lineGroup->u.group.mer, &box->u.group.mer);
        }
        i = last + 1;
    }
}

float CharWidth(const float* widths, uint8_t c) { return widths ? widths[c] : 0.0f; }

// The face's own advances for breaking lines: the font library's widths come from its
// nearest measured size and run about half a percent narrow, enough to move a break by a
// word against every other layout of the same face. Plain formats only (no caps, scaling or
// spacing); the others keep the run widths.
const float* BreakWidthsOf(EtxObject* desc, const float* runWidths);
// A face's kerning pairs at a size (first code in the high byte), for a format that kerns.
using KernPairs = std::unordered_map<uint16_t, float>;
std::map<const float*, KernPairs>& KernsOfTables() {
    static std::map<const float*, KernPairs> kerns;
    return kerns;
}
// The pairs that go with break widths the face's advances gave, or none.
const KernPairs* BreakKerning(const float* breakWidths) {
    const auto& kerns = KernsOfTables();
    const auto it = kerns.find(breakWidths);
    return it == kerns.end() || it->second.empty() ? nullptr : &it->second;
}
float Kern(const KernPairs* kerns, uint8_t first, uint8_t second) {
    if (!kerns) return 0.0f;
    const auto it = kerns->find(uint16_t(first << 8 | second));
    return it == kerns->end() ? 0.0f : it->second;
}
const float* BreakWidths(EtxObject* desc, const float* runWidths) {
    // Runs of a few descriptions follow each other (a note mark's and the body's take turns):
    // the last few answers are kept with what each was for.
    struct Kept {
        EtxObject* desc = nullptr;
        const float* run = nullptr;
        const float* answer = nullptr;
        EtxCharFormat format{};
    };
    static Kept kept[4];
    static size_t next = 0;
    const EtxCharFormat* f = etxofont_Format(desc);
    if (f)
        for (const Kept& k : kept)
            if (k.desc == desc && k.run == runWidths && f->sizeTwips == k.format.sizeTwips &&
                f->styleFlags == k.format.styleFlags && f->sizeFlags == k.format.sizeFlags &&
                f->scaleX == k.format.scaleX && f->spacingTwips == k.format.spacingTwips && f->kerning == k.format.kerning &&
                f->charset == k.format.charset && std::strcmp(f->faceName, k.format.faceName) == 0)
                return k.answer;
    const float* answer = BreakWidthsOf(desc, runWidths);
    if (f) {
        kept[next] = Kept{desc, runWidths, answer, *f};
        next = (next + 1) % (sizeof kept / sizeof kept[0]);
    }
    return answer;
}
const float* BreakWidthsOf(EtxObject* desc, const float* runWidths) {
    const EtxCharFormat* f = etxofont_Format(desc);
    if (!f || !runWidths || !f->faceName[0] || (f->styleFlags & (1u << 9)) || (f->sizeFlags & 0x1F)) return runWidths;
    if (f->scaleX != 0.0f && f->scaleX != 1.0f) return runWidths;
    if (f->spacingTwips != 0 && f->spacingTwips != int32_t(kPropUnset)) return runWidths;
    // A face named for a national variant ("Arial CE") of the default set is drawn in the
    // variant's code page, where the system's face of the default set would give the Western
    // letters' advances to its letters: a piece of a cell split by code page left a gap.
    if (f->charset == 0 || f->charset == 1)
        if (const FontData* drawn = FNT_FontGetFontData(etxofont_Font(desc)))
            for (uint8_t national : {238, 204, 161, 162, 186})
                if (drawn->charset == national) return runWidths;
    const bool bold = (f->styleFlags & (1u << 8)) != 0, italic = (f->styleFlags & (1u << 10)) != 0;
    const std::string key = std::string(f->faceName) + '/' + (bold ? 'b' : '-') + (italic ? 'i' : '-') + '/' +
                            std::to_string(f->charset);
    struct Units {
        bool ok;
        int32_t adv[256];
        std::vector<os::font::KerningPair> kerns;
    };
    static std::map<std::string, Units> faces;
    static std::map<std::pair<std::string, int32_t>, std::vector<float>> sized;
    auto it = faces.find(key);
    if (it == faces.end()) {
        Units u{};
        namespace g = os::gdi;
        const auto font = os::font::CreateFontA(-2048, 0, 0, 0, bold ? 700 : 400, italic ? 1 : 0, 0, 0,
                                                uint32_t(f->charset >= 0 && f->charset < 256 ? f->charset : 0), 0, 0,
                                                0, 0, f->faceName);
        const auto dc = g::CreateCompatibleDC(0);
        if (font && dc) {
            const auto old = g::SelectObject(dc, font);
            u.ok = os::font::GetCharWidth32A(dc, 0, 255, u.adv);
            u.kerns.resize(os::font::GetKerningPairsA(dc, 0, nullptr));
            u.kerns.resize(os::font::GetKerningPairsA(dc, uint32_t(u.kerns.size()), u.kerns.data()));
            g::SelectObject(dc, old);
        }
        if (dc) g::DeleteDC(dc);
        if (font) g::DeleteObject(font);
        // A face the system resolves elsewhere (a fallback) is not the run's: only a face
        // whose advances agree with the run widths within 2 % is taken.
        it = faces.emplace(key, u).first;
    }
    if (!it->second.ok) return runWidths;
    // The size the run is drawn at: superscript, subscript and the size classes scale the
    // format's size, and a table kept under the format's size alone would hand a superscript
    // run's narrow widths to every later run of that size (or the reverse).
    FontSpec spec;
    etxofont_BuildSpec(desc, &spec);
    const double size = spec.height > 0.0f ? double(spec.height) : double(f->sizeTwips);
    // A format kerns pairs from its threshold size up (half-points against twips).
    const bool kerns = f->kerning > 0 && size >= f->kerning * 10.0;
    auto& table = sized[{key + (kerns ? "/k" : ""), int32_t(std::lround(size * 16.0))}];
    if (table.empty()) {
        table.resize(256);
        double run = 0, own = 0;
        for (int c = 'a'; c <= 'z'; ++c) run += runWidths[c], own += it->second.adv[c] * double(size) / 2048.0;
        const bool agrees = run > 0 && std::fabs(own / run - 1.0) < 0.02;
        for (int c = 0; c < 256; ++c)
            table[size_t(c)] = agrees && runWidths[c] > 0 ? float(it->second.adv[c] * double(size) / 2048.0) : runWidths[c];
        if (agrees && kerns) {
            KernPairs& pairs = KernsOfTables()[table.data()];
            for (const os::font::KerningPair& k : it->second.kerns)
                if (k.first < 256 && k.second < 256)
                    pairs[uint16_t(k.first << 8 | k.second)] = float(k.amount * double(size) / 2048.0);
        }
    }
    return table.data();
}

// The width of a run's text [0, n) measured as the run measures it.
float DecimalWidth(const std::vector<Atom>& atoms, size_t first, size_t last) {
    float w = 0;
    for (size_t i = first; i < last; ++i) {
        const Atom& a = atoms[i];
        if (a.decimal) return w;
        w += a.width;
    }
    return w;
}

float VisibleWidth(const std::vector<Atom>& atoms, size_t first, size_t last) {
    float w = 0, trailing = 0;
    for (size_t i = first; i < last; ++i) {
        if (atoms[i].space) trailing += atoms[i].width;
        else w += trailing + atoms[i].width, trailing = 0;
    }
    return w;
}
float FullWidth(const std::vector<Atom>& atoms, size_t first, size_t last) {
    float w = 0;
    for (size_t i = first; i < last; ++i) w += atoms[i].width;
    return w;
}

struct Cursor {
    EtxObject* object;
    int32_t offset;
};

// Steps over what a position holds that takes no room in a line.
Cursor Advance(Cursor c) {
    TextRun* r = TextRunOf(c.object);
    if (r && c.offset + 1 < r->length) return {c.object, c.offset + 1};
    return {etxobj_WalkNext(c.object), 0};
}

int32_t SegmentStart(const Segment& s, int32_t pen, float width, float decimal) {
    const Words& w = W();
    int32_t start = s.tabPos;
    if (s.tabKind == w.tqc) start = s.tabPos - int32_t(width / 2);
    else if (s.tabKind == w.tqr) start = s.tabPos - int32_t(width);
    else if (s.tabKind == w.tqdec) start = s.tabPos - int32_t(decimal);
    else if (s.tabKind == 0) start = pen;
    return std::max(start, pen);
}

struct Buffers {
    static constexpr size_t kKeep = 1u << 14;
    std::vector<Atom> atoms;
    std::vector<Segment> segs;
    std::vector<Placed> placed;
};
Buffers& SpareBuffers() {
    static Buffers b;
    return b;
}

int32_t Layout(EtxLinePos* pos, EtxObject* end, intptr_t callerWord, const EtxLineContext* lc, uint32_t flags,
               EtxBox* extent, EtxLayoutState* st, EEL_OBJECT** group, int32_t* emptyLine, bool rtl) {
    const Words& w = W();
    EtxLayoutContext* ctx = st->context;
    *extent = EtxBox{lc->leftOffset, lc->leftOffset, lc->leftOffset, kSentinel, kSentinel, 0};
    st->flags &= ~1u;
    st->flags = rtl ? st->flags | (1u << 8) : st->flags & ~(1u << 8);
    std::fill(std::begin(st->lineExtra), std::end(st->lineExtra), 0);
    st->penX = st->currentX;
    const bool unlimited = (flags & 2) != 0;
    // A limit below one twip is one twip: the line still takes its first character.
    const int32_t available = std::max(lc->width, 1);
    int32_t limit = unlimited ? kLineUnbounded : lc->leftOffset + available;
    bool limitOpen = unlimited;
    const int32_t alignment = lc->format ? lc->format->alignment : 0;

    // The buffers of the last line are used again: a line costs no allocation of its own.
    std::vector<Atom> atoms;
    std::vector<Segment> segs;
    std::vector<Placed> placed;
    Buffers& spare = SpareBuffers();
    atoms.swap(spare.atoms), segs.swap(spare.segs), placed.swap(spare.placed);
    atoms.clear(), segs.clear(), placed.clear();
    struct GiveBack {
        Buffers& to;
        std::vector<Atom>& atoms;
        std::vector<Segment>& segs;
        std::vector<Placed>& placed;
        ~GiveBack() {
            if (atoms.capacity() <= Buffers::kKeep) to.atoms.swap(atoms);
            if (segs.capacity() <= Buffers::kKeep) to.segs.swap(segs);
            if (placed.capacity() <= Buffers::kKeep) to.placed.swap(placed);
        }
    } giveBack{spare, atoms, segs, placed};
    atoms.reserve(128);
    segs.push_back(Segment{0, 0, nullptr, lc->leftOffset, 0, 0, 0, lc->leftOffset, nullptr});
    Cursor cur{pos->current, int32_t(pos->spare3)};
    // Best break so far: atoms before it stay on the line; the cursor where the next line starts.
    size_t breakAt = 0;
    Cursor breakCursor{nullptr, 0};
    size_t breakSeg = 0;
    bool ended = false, reachedEnd = false;
    Cursor stop = cur;
    EtxObject* lastObject = nullptr;
    int32_t rise = 0, highest = 0;
    EtxObject* widthsFor = nullptr;
    const float* runWidths = nullptr;
    const float* drawnWidths = nullptr;
    const KernPairs* runKerns = nullptr;
    const char* runText = nullptr;
    int32_t runLength = 0, runAscent = 0, runDescent = 0;
    float runShare = 1.0f;  // a run's drawn width over the sum of its bytes' widths

    auto segmentRight = [&](const Segment& s, size_t last) {
        const float vis = VisibleWidth(atoms, s.first, last);
        const float dec = DecimalWidth(atoms, s.first, last);
        return SegmentStart(s, s.tabStartPen, vis, dec) + int32_t(std::ceil(vis - 0.01f));
    };
    // The current segment's widths, carried forward atom by atom.
    struct Acc {
        size_t segment = ~size_t(0), first = 0, upTo = 0;
        float full = 0, trailing = 0, decimal = 0;
        bool decimalFound = false;
    } acc;
    auto carry = [&]() {
        const Segment& s = segs.back();
        if (acc.segment != segs.size() - 1 || acc.first != s.first || acc.upTo > atoms.size())
            acc = Acc{segs.size() - 1, s.first, s.first, 0, 0, 0, false};
        for (; acc.upTo < atoms.size(); ++acc.upTo) {
            const Atom& a = atoms[acc.upTo];
            acc.full += a.width;
            acc.trailing = a.space ? acc.trailing + a.width : 0;
            if (a.decimal) acc.decimalFound = true;
            else if (!acc.decimalFound) acc.decimal += a.width;
        }
    };
    auto overflow = [&]() {
        if (limitOpen) return false;
        const Segment& s = segs.back();
        carry();
        // A segment starts at the latest at its stop or its pen: far from the limit, nothing
        // more is needed.
        if (float(std::max(s.tabPos, s.tabStartPen)) + acc.full + 1.0f <= float(limit)) return false;
        const float vis = acc.full - acc.trailing;
        return SegmentStart(s, s.tabStartPen, vis, acc.decimal) + int32_t(std::ceil(vis - 0.01f)) > limit;
    };

    // Layout mode 2: where a placed float covers the pen, or the next atom would run into one,
    // a gap as wide as the float's reach past the pen goes first.
    const bool floatsHere = ctx && (ctx->mode & 3) == 2 && ctx->floats && !unlimited;
    bool hasGap = false;
    auto stepOverFloats = [&](const Atom& next) {
        if (!floatsHere) return;
        for (int32_t k = 0; k < 8; ++k) {
            const Segment& sg = segs.back();
            // The segment's widths so far, carried forward rather than summed again per atom.
            carry();
            const float full = acc.full;
            const int32_t pen = SegmentStart(sg, sg.tabStartPen, full, acc.decimal) + int32_t(full);
            const int32_t reach = std::max(1, int32_t(std::ceil(next.width)));
            EtxRect band{st->currentX + pen, st->currentX + pen + reach, st->lineTop,
                         st->lineTop + std::max(1, next.ascent + next.descent)};
            int32_t lo = 0, hi = 0;
            if (!EtxCtxBlockedSpan(ctx, &band, &lo, &hi, 0, nullptr, nullptr, nullptr, 0) || lo >= reach || hi <= 0)
                return;
            Atom g{next.object, next.offset, float(hi), 0, 0, 0, 0, 0, 0};
            g.gap = 1;
            atoms.push_back(g);
            hasGap = true;
        }
    };

    while (!ended) {
        if (IsEnd(cur.object, end)) {
            reachedEnd = true;
            ended = true;
            lastObject = end;
            stop = {end, 0};
            break;
        }
        EtxObject* o = cur.object;
        if (TextRun* r = TextRunOf(o)) {
            // A run's text, widths and extent are looked up once for all its characters.
            if (o != widthsFor) {
                widthsFor = o;
                runText = EtxTextRunText(o, &runLength, nullptr);
                drawnWidths = etxofont_Widths(r->font);
                runWidths = BreakWidths(r->font, drawnWidths);
                runKerns = BreakKerning(runWidths);
                const EtxBox* box = EtxTextRunExtent(o);
                runAscent = box ? box->ascent : 0, runDescent = box ? box->descent : 0;
                // A run with a 16-bit form is drawn as wide as the shaping measures it, not as
                // its bytes' widths add up: each byte takes its share of that width, or the run
                // after it was placed over its end.
                runShare = 1.0f;
                if (EtxTextRunIsWide(o) && box && runText && drawnWidths) {
                    double bytes = 0;
                    for (int32_t k = 0; k < runLength; ++k) bytes += CharWidth(drawnWidths, uint8_t(runText[k]));
                    if (bytes > 0 && box->width2 > 0) {
                        runShare = float(box->width2 / bytes);
                        runWidths = drawnWidths;
                        runKerns = nullptr;
                    }
                }
            }
            const int32_t n = runLength;
            const char* text = runText;
            const float* widths = runWidths;
            const int32_t asc = runAscent, desc = runDescent;
            if (!text || cur.offset >= n) {
                cur = {etxobj_WalkNext(o), 0};
                continue;
            }
            const uint8_t c = uint8_t(text[cur.offset]);
            Atom a{o, cur.offset, CharWidth(widths, c) * runShare, asc, desc, uint8_t(c == ' '), 0, 0, 1};
            // A kerned pair narrows (or widens) its first character.
            if (runKerns && cur.offset + 1 < n) a.width += Kern(runKerns, c, uint8_t(text[cur.offset + 1]));
            a.drawn = CharWidth(drawnWidths, c) * runShare;
            a.breakAfter = c == ' ' || c == '-';
            a.decimal = c == '.' || c == ',';
            stepOverFloats(a);
            atoms.push_back(a);
        } else if (o->kind == kTab) {
            // The tab ends the segment; the next stop decides where the next one starts.
            Segment& s = segs.back();
            s.last = atoms.size();
            s.tab = o;
            const int32_t right = segmentRight(s, s.last);
            const int32_t segEnd = std::max(right, SegmentStart(s, s.tabStartPen, FullWidth(atoms, s.first, s.last),
                                                                DecimalWidth(atoms, s.first, s.last)) +
                                                       int32_t(FullWidth(atoms, s.first, s.last)));
            int32_t p = segEnd;
            uint16_t kind = kPropUnset, leader = kPropUnset;
            int32_t isDefault = 1;
            const EtxTab* tab = TabOf(o);
            if (tab && tab->kind == 2) {
                p = limitOpen ? segEnd : limit;
                kind = uint16_t(w.tqr), isDefault = 0;
            } else if (tab && tab->kind == 1) {
                p = lc->leftIndent + ((limitOpen ? segEnd : limit) + lc->rightOffset - lc->rightIndent - lc->leftIndent) / 2;
                kind = uint16_t(w.tqc), isDefault = 0;
            } else if (tab && (tab->flags & 5) == 5 && st->indentCount > 0) {
                // Release to a margin: the indent pushed last ends; the line takes its edges.
                --st->indentCount;
                const int32_t l = st->indentLeft[st->indentCount], r = st->indentRight[st->indentCount];
                p = l;
                if (!limitOpen) limit = std::max(r, l + 1);
            } else if (tab && (tab->flags & 4)) {
                // Release: the pen stays; the stop's kind and leader are the tab's own with the
                // indent flag, else those of the stop before the limit.
                p = segEnd;
                if (tab->flags & 8) {
                    kind = tab->stopKind, leader = tab->leader;
                } else if (lc->formatObject) {
                    int32_t q = limit;
                    EtxPrevTabStop(lc->formatObject, st->currentX, lc->rightIndent, &q, &kind, &leader, &isDefault);
                }
                isDefault = 1;
            } else if (tab && (tab->flags & 1) && st->indentCount < kIndentStackMax) {
                // Margin: an indent is pushed for the rest of the paragraph, from the hanging
                // position or the next stop to the limit or, with both, the stop before it.
                int32_t r = limitOpen ? segEnd : limit;
                if ((tab->flags & 2) && lc->formatObject) {
                    int32_t q = r;
                    uint16_t k2 = kPropUnset, l2 = kPropUnset;
                    int32_t d2 = 1;
                    if (EtxPrevTabStop(lc->formatObject, st->currentX, lc->leftIndent, &q, &k2, &l2, &d2) == 0) r = q;
                }
                int32_t l = segEnd;
                if (tab->flags & 8) {
                    l = tab->hanging + lc->leftOffset;
                } else if (lc->formatObject) {
                    EtxNextTabStop(lc->formatObject, st->currentX, lc->leftIndent, &l, &kind, &leader, &isDefault);
                }
                st->indentLeft[st->indentCount] = l;
                st->indentRight[st->indentCount] = r;
                ++st->indentCount;
                p = l;
                if (!limitOpen) limit = std::max(r, l + 1);
                isDefault = 1;
            } else if (lc->formatObject) {
                int32_t q = segEnd;
                const int32_t hanging = tab && (tab->flags & 8) ? tab->hanging + lc->leftOffset : lc->leftIndent;
                EtxNextTabStop(lc->formatObject, st->currentX, hanging, &q, &kind, &leader, &isDefault);
                p = q;
            } else {
                p = ((segEnd + 720) / 720) * 720;
            }
            if (!limitOpen && p >= limit) {
                if (isDefault && !atoms.empty()) {
                    // The tab starts the next line.
                    ended = true;
                    breakAt = atoms.size();
                    breakSeg = segs.size() - 1;
                    breakCursor = cur;
                    s.tab = nullptr;
                    break;
                }
                if (!isDefault) limitOpen = true;
            }
            const bool aligned = kind == w.tqc || kind == w.tqr || kind == w.tqdec;
            Segment next{atoms.size(), atoms.size(), nullptr, p, aligned ? int32_t(kind) : 0, p,
                         leader == kPropUnset ? uint16_t(0) : leader, segEnd, o};
            // A left stop moves the pen at once.
            if (!aligned) next.tabKind = 0, next.tabStartPen = p;
            else next.tabStartPen = segEnd;
            next.start = p;
            segs.push_back(next);
            // The tab's width: from where the segment before it ends to the next start.
            breakAt = atoms.size();
            breakSeg = segs.size() - 1;
            cur = {etxobj_WalkNext(o), 0};
            breakCursor = cur;
            continue;
        } else if (o->kind == kSpecialChar) {
            const uint32_t word = EtxSpecialWord(o);
            if (int32_t(word) == w.line || int32_t(word) == w.column || int32_t(word) == w.page) {
                if (int32_t(word) == w.column) st->flags |= 5u;
                if (int32_t(word) == w.page && !(lc->format && (lc->format->flags & 8))) st->flags |= 7u;
                const EtxBox* b = etxobj_GetBox(o);
                if (atoms.empty() && b) {
                    extent->ascent = std::max(extent->ascent, b->ascent);
                    extent->descent = std::max(extent->descent, b->descent);
                }
                lastObject = o;
                ended = true;
                stop = {etxobj_WalkNext(o), 0};
                breakAt = atoms.size();
                breakCursor = stop;
                breakSeg = segs.size() - 1;
                break;
            }
            const EtxBox* b = etxobj_GetBox(o);
            Atom a{o, 0, b ? float(b->width2) : 0.0f, b ? b->ascent : 0, b ? b->descent : 0, 0, 1, 0, 0};
            if (int32_t(word) == kOptionalHyphen) a.optionalHyphen = 1, a.width = 0;
            if (int32_t(word) == kNonBreakingSpace || int32_t(word) == kNonBreakingHyphen || (b && (b->flags & 1)))
                a.breakAfter = 0;
            stepOverFloats(a);
            atoms.push_back(a);
        } else if (o->kind == kParagraph || o->kind == kTableCell || o->kind == kTableRow || o->kind == kSection ||
                   o->kind == kPageSetup) {
            // An end that is not the range's: nothing more on this line.
            reachedEnd = true;
            ended = true;
            lastObject = o;
            stop = {o, 0};
            break;
        } else if (o->kind == kDocument) {
            st->flags |= 1u << 11;
            st->separatorPos = st->currentY;
            cur = {etxobj_WalkNext(o), 0};
            continue;
        } else if (o->kind == kFootnote) {
            if (ctx && !etxoftn_KeptForTheEnd(o, ctx)) EtxCtxQueueFootnote(ctx, o, st->lineTop);
            // The automatic mark is made where the layout first meets the note; the body
            // shows the footnote as its mark.
            etxoftn_MakeMark(o, ctx);
            const EtxBox* b = etxobj_GetBox(o);
            if (!b || (b->width2 <= 0 && b->ascent <= 0)) {
                cur = {etxobj_WalkNext(o), 0};
                continue;
            }
            Atom a{o, 0, float(b->width2), b->ascent, b->descent, 0, 1, 0, 0};
            stepOverFloats(a);
            atoms.push_back(a);
        } else if (o->kind == kShape || o->kind == kFrame || o->kind == kDrawingObject) {
            const Segment& sg = segs.back();
            const float full = FullWidth(atoms, sg.first, atoms.size());
            const int32_t pen = SegmentStart(sg, sg.tabStartPen, full, DecimalWidth(atoms, sg.first, atoms.size())) +
                                int32_t(full);
            st->penX = st->currentX + pen;
            int32_t refused = 0;
            if (o->kind == kShape) refused = EtxShapePosition(o, callerWord, st, group != nullptr);
            else if (o->kind == kFrame) refused = EtxFramePosition(o, st);
            else if (DrawingOf(o) && ctx && ctx->page) {
                // A drawing lies at its position from its anchor origin on the page.
                etxodraw_Place(o, st, group != nullptr);
                cur = {etxobj_WalkNext(o), 0};
                continue;
            }
            if (refused && (st->flags & 4u)) return -1;
            // Anchored where the pen stands on the line, in element units.
            // A laid-out frame stands where its placement put its content on the page.
            if (ctx && group && o->kind == kFrame && FrameOf(o) && FrameOf(o)->elements && ctx->page)
                EtxCtxPushAnchor(ctx, o, nullptr, EtxToElement(FrameOf(o)->contentX, st->resolution),
                                 EtxToElement(FrameOf(o)->contentY, st->resolution), 0);
            else if (ctx && group && o->kind != kShape)
                EtxCtxPushAnchor(ctx, o, nullptr, EtxToElement(pen, st->resolution),
                                 EtxToElement(st->lineTop, st->resolution), 0);
            cur = {etxobj_WalkNext(o), 0};
            continue;
        } else if (o->kind == kField && EtxFieldAdvanceDirection(o) != 0) {
            // ADVANCE moves what follows it on the line up (height below) or down (above).
            // Kept within what element coordinates can hold.
            constexpr int64_t kMaxRise = int64_t(1) << 22;
            if (const EtxBox* b = etxobj_GetBox(o))
                rise = int32_t(std::clamp<int64_t>(int64_t(rise) + b->descent - b->ascent, -kMaxRise, kMaxRise));
            cur = {etxobj_WalkNext(o), 0};
            continue;
        } else {
            // A picture decodes where the line first places it.
            if (o->kind == kPicture) etxopict_Place(o, callerWord, st, nullptr, nullptr);
            const EtxBox* b = o->kind == kGroup ? nullptr : etxobj_GetBox(o);
            if (b && (b->width2 > 0 || b->ascent > 0)) {
                Atom a{o, 0, float(b->width2), b->ascent, b->descent, 0, uint8_t((b->flags & 1) == 0), 0, 0};
                stepOverFloats(a);
                atoms.push_back(a);
            } else {
                cur = {etxobj_WalkNext(o), 0};
                continue;
            }
        }
        if (rise != 0 && !atoms.empty()) {
            Atom& moved = atoms.back();
            moved.rise = rise;
            highest = std::max(highest, rise);
            if (rise > 0) moved.ascent = int32_t(std::min<int64_t>(int64_t(moved.ascent) + rise, INT32_MAX));
            else moved.descent = int32_t(std::min<int64_t>(int64_t(moved.descent) - rise, INT32_MAX));
        }
        // The atom just added: does the line still fit?
        if (overflow()) {
            if (breakAt > 0 || (breakAt == 0 && breakCursor.object)) {
                // Back to the last break that fits; trailing blanks stay on the line.
                ended = true;
                break;
            }
            // Nothing breaks: the word is cut after the characters that fit, at least one.
            if (atoms.size() > 1) {
                atoms.pop_back();
                breakAt = atoms.size();
                breakCursor = cur;
            } else {
                breakAt = 1;
                breakCursor = Advance(cur);
            }
            breakSeg = segs.size() - 1;
            ended = true;
            break;
        }
        if (atoms.back().breakAfter) {
            breakAt = atoms.size();
            breakCursor = Advance(cur);
            breakSeg = segs.size() - 1;
        }
        cur = Advance(cur);
    }
    if (reachedEnd || (stop.object && breakCursor.object == nullptr)) {
        breakAt = atoms.size();
        breakCursor = stop;
        breakSeg = segs.size() - 1;
    }
    // Blanks after a wrap stay on this line: a wrapped line never starts with one. After a line,
    // column or page break the file's blanks open the next line.
    atoms.resize(breakAt);
    segs.resize(breakSeg + 1);
    segs.back().last = atoms.size();
    for (size_t i = 0; i + 1 < segs.size(); ++i) segs[i].last = std::min(segs[i].last, atoms.size());
    while (!ended && breakCursor.object && !IsEnd(breakCursor.object, end)) {
        TextRun* r = TextRunOf(breakCursor.object);
        if (!r) break;
        int32_t n = 0;
        const char* t = EtxTextRunText(breakCursor.object, &n, nullptr);
        if (!t || breakCursor.offset >= n) {
            breakCursor = {etxobj_WalkNext(breakCursor.object), 0};
            continue;
        }
        if (t[breakCursor.offset] != ' ' || reachedEnd) break;
        Atom a{breakCursor.object, breakCursor.offset, 0, 0, 0, 1, 1, 0, 1};
        atoms.push_back(a);
        segs.back().last = atoms.size();
        breakCursor = Advance(breakCursor);
    }

    // Place the segments.
    if (ctx) ctx->pieces.clear();
    EEL_OBJECT* lineGroup = nullptr;
    if (group) {
        lineGroup = etxegf_NewGroup(0);
        if (!lineGroup) return -1;
    }
    const int32_t* changeBar = nullptr;
    // A changed picture's own bar position and colour, in the places of a tracked-change record.
    int32_t pictureRecord[9] = {1, 0, 0, 0, 0, 0, 0, 8, 0xFFFFFF};
    // The elements each run added to the line group and the run's ascent without its rise.
    struct Hung {
        EEL_OBJECT *first, *last;
        int32_t ascent;
    };
    std::vector<Hung> hung;
    int32_t penAfter = lc->leftOffset, visibleEnd = lc->leftOffset;
    int32_t asc = extent->ascent == kSentinel ? 0 : extent->ascent;
    int32_t desc = extent->descent == kSentinel ? 0 : extent->descent;
    int32_t minLeft = kLineUnbounded;
    const bool endsRange = reachedEnd && !breakCursor.object ? true : (breakCursor.object == end);
    const uint8_t light = st->darkShading ? 1 : 0;
    for (size_t si = 0; si < segs.size(); ++si) {
        Segment& s = segs[si];
        const float vis = VisibleWidth(atoms, s.first, s.last);
        const int32_t start = SegmentStart(s, std::max(s.tabStartPen, penAfter), vis, DecimalWidth(atoms, s.first, s.last));
        // The tab before this segment reaches from where the last one ended to here.
        if (s.alignTab) {
            const int32_t tabWidth = std::max(0, start - penAfter);
            EtxTabPlace(s.alignTab, tabWidth, s.leader);
            if (lineGroup) {
                placed.push_back(Placed{s.alignTab, penAfter, tabWidth});
                const EtxCharFormat* tf = FormatOf(s.alignTab);
                const EtxBox* tb = etxobj_GetBox(s.alignTab);
                const int32_t ta = tb ? tb->ascent : 0, td = tb ? tb->descent : 0;
                Put(lineGroup, CharShading(tf, tabWidth, ta + td), penAfter, 0, st->resolution);
                // A hidden tab shows as a dotted line below the baseline.
                if ((etxobj_Flags(s.alignTab) & 2) && tabWidth > 0) {
                    if (EEL_OBJECT* mark = etxegf_NewLine(tabWidth, 10, tf ? tf->colour : 0xFFFFFF, 0, 1, nullptr)) {
                        mark->u.line.line.lineStyle = 2;
                        Put(lineGroup, mark, penAfter, ta + td * 3 / 4, st->resolution);
                    }
                }
                if (!changeBar) changeBar = ChangeRecord(tf);
            }
            if (ctx) ctx->pieces.push_back(EtxLinePiece{s.alignTab, 0, 0, penAfter, tabWidth, 1.0f, 0, 0});
        }
        float factor = 1.0f;
        const bool lastSeg = si + 1 == segs.size();
        const bool justify = alignment == 3 || (alignment == 4 && !endsRange && !(st->flags & 4u));
        if (justify && lastSeg && vis > 0 && s.tabKind == 0 && !limitOpen) {
            bool single = true;
            for (size_t i = s.first; i < s.last; ++i)
                if (atoms[i].space && i + 1 < s.last && !atoms[i + 1].space) single = false;
            int32_t right = limit;
            if (ctx && (ctx->mode & 3) == 2) {
                EtxRect band{st->currentX + start, st->currentX + limit, st->lineTop, st->lineTop + 1};
                int32_t lo = 0, hi = 0;
                if (EtxCtxBlockedSpan(ctx, &band, &lo, &hi, 0, nullptr, nullptr, nullptr, 1) && lo <= 0)
                    right = limit - hi;
            }
            if (!single && right > start) factor = float(right - start) / vis;
        }
        // Pieces: consecutive characters of one run.
        float x = float(start);
        for (size_t i = s.first; i < s.last;) {
            const Atom& a = atoms[i];
            if (a.gap) {
                x += a.width;
                ++i;
                continue;
            }
            size_t j = i + 1;
            float pw = a.width;
            if (a.isRun)
                while (j < s.last && atoms[j].isRun && atoms[j].object == a.object &&
                       atoms[j].offset == atoms[j - 1].offset + 1)
                    pw += atoms[j].width, ++j;
            const bool hyphenHere = a.optionalHyphen && j == s.last && lastSeg && !endsRange;
            if (!a.optionalHyphen || hyphenHere) {
                float drawn = pw * factor;
                if (hyphenHere) {
                    const EtxSpecialChar* sc = SpecialCharOf(a.object);
                    const float* widths = sc ? etxofont_Widths(sc->font) : nullptr;
                    drawn = widths ? widths[uint8_t('-')] : 0.0f;
                }
                EtxLinePiece piece{a.object, a.isRun ? a.offset : 0, a.isRun ? int32_t(j - i) : 0, int32_t(x),
                                   int32_t(drawn), factor, light, uint8_t(hyphenHere)};
                if (ctx) ctx->pieces.push_back(piece);
                minLeft = std::min(minLeft, int32_t(x));
                EEL_OBJECT* const before = lineGroup ? lineGroup->u.group.last : nullptr;
                if (lineGroup) {
                    EtxObject* shown = nullptr;
                    if (a.isRun) {
                        int32_t n = 0;
                        const char* t = EtxTextRunText(a.object, &n, nullptr);
                        shown = EtxTextRunCreate(t + a.offset, int32_t(j - i), TextRunOf(a.object)->font, 0);
                    } else if (hyphenHere) {
                        const EtxSpecialChar* sc = SpecialCharOf(a.object);
                        shown = sc && sc->font ? EtxTextRunCreate("-", 1, sc->font, 0) : nullptr;
                    } else {
                        if (a.object->kind == kFormField) EtxFormFieldBuild(a.object, st, nullptr);
                        shown = etxobj_Clone(a.object);
                    }
                    if (a.isRun) {
                        placed.push_back(Placed{a.object, int32_t(x), int32_t(drawn)});
                        const EtxCharFormat* rf = FormatOf(a.object);
                        const EtxBox* rb = EtxTextRunExtent(a.object);
                        Put(lineGroup, CharShading(rf, int32_t(drawn), rb ? rb->ascent + rb->descent : 0), int32_t(x), 0,
                            st->resolution);
                        if (!changeBar) changeBar = ChangeRecord(rf);
                    } else if (a.object->kind == kPicture && !changeBar && gPictureChange &&
                               gPictureChange(a.object, &pictureRecord[7], &pictureRecord[8])) {
                        changeBar = pictureRecord;
                    }
                    if (shown && light && (a.isRun || hyphenHere)) EtxTextRunSetLightText(shown, 1);
                    if (shown) {
                        // Made where it goes: each move would measure its glyphs again.
                        EEL_OBJECT* e =
                            etxegf_NewTextElement(shown, EtxToElement(int32_t(x), st->resolution),
                                                  -EtxToElement(a.rise, st->resolution), st->resolution, 0);
                        if (e) {
                            EEL_AppendObject(lineGroup, e);
                        } else {
                            etxobj_Release(shown);
                        }
                    }
                    EEL_OBJECT* const made = before ? before->next : lineGroup->u.group.first;
                    if (a.isRun && made) hung.push_back(Hung{made, lineGroup->u.group.last, a.ascent - std::max(a.rise, 0)});
                }
                x += drawn;
            }
            for (size_t k = i; k < j; ++k) {
                asc = std::max(asc, atoms[k].ascent);
                desc = std::max(desc, atoms[k].descent);
            }
            i = j;
        }
        penAfter = int32_t(std::lround(x));
        if (vis > 0) visibleEnd = start + int32_t(std::lround(vis * factor));
    }
    // Each run's elements hang from the line's top by its own ascent: runs of smaller type
    // come down to the baseline of the tallest.
    int32_t baseline = 0;
    for (const Hung& h : hung) baseline = std::max(baseline, h.ascent);
    for (const Hung& h : hung) {
        const int32_t down = EtxToElement(baseline - h.ascent, st->resolution);
        for (EEL_OBJECT* e = h.first; down > 0 && e; e = e == h.last ? nullptr : e->next) {
            etxegf_Shift(e, 0, down);
            EEL_MER m;
            if (EEL_GetObjectMer(e, &m, nullptr) == 0) EEL_ExpandMer(&lineGroup->u.group.mer, &m);
        }
    }
    if (lineGroup) MakeCharBorders(placed, lineGroup, st->resolution);
    // Elements hang from the line's top: the room raised text takes is made above the rest.
    if (lineGroup && highest > 0) etxegf_Shift(lineGroup, 0, EtxToElement(highest, st->resolution));
    // The paragraph mark shares the last line's baseline.
    if (endsRange && lc->paragraph && breakCursor.object == end) {
        EtxBox mark{};
        if (EtxParaMarkExtent(lc->paragraph, &mark) == 0) {
            if (atoms.empty() || asc == 0) asc = std::max(asc, mark.ascent), desc = std::max(desc, mark.descent);
        }
    }
    extent->left = minLeft == kLineUnbounded ? lc->leftOffset : minLeft;
    extent->width = visibleEnd;
    extent->width2 = std::max(penAfter, visibleEnd);
    extent->ascent = asc;
    extent->descent = desc;
    if (emptyLine) *emptyLine = (asc == 0 && desc == 0 && extent->width2 == lc->leftOffset) ? 1 : 0;
    // Alignment.
    const bool alignOpen = unlimited && (flags & 16);
    if ((!limitOpen || alignOpen) && (alignment == 1 || alignment == 2)) {
        int32_t lim = alignOpen ? lc->leftOffset + available : limit;
        if (ctx && !hasGap) lim = EtxLineShrinkForObstacle(st, lim, st->lineTop, asc + desc);
        // The runs are drawn with the font library's widths, which differ from the face's own
        // advances the line was measured with (mostly narrower): the line is aligned by what is
        // drawn of it, so that a centred line's ink is centred and a right-aligned one's ends
        // at the edge.
        float narrower = 0;
        if (!segs.empty() && !rtl) {
            size_t visible = segs.back().last;
            while (visible > segs.back().first && atoms[visible - 1].space) --visible;
            for (const Segment& s : segs)
                for (size_t i = s.first; i < std::min(s.last, visible); ++i)
                    if (atoms[i].isRun && !atoms[i].gap && atoms[i].drawn > 0) narrower += atoms[i].width - atoms[i].drawn;
        }
        int32_t shift = lim - extent->width + int32_t(std::lround(narrower));
        if (alignment == 2) shift /= 2;
        if (rtl) shift = -shift;
        if (shift < 0 && !rtl && !alignOpen) shift = 0;
        if (shift != 0) {
            if (ctx)
                for (EtxLinePiece& p : ctx->pieces) p.x += shift;
            if (lineGroup) etxegf_Shift(lineGroup, EtxToElement(shift, st->resolution), 0);
            extent->left += shift, extent->width += shift, extent->width2 += shift;
        }
    } else if ((flags & 8) && !limitOpen && extent->width > limit && lineGroup) {
        const EEL_POINT origin{0, 0};
        EEL_ScaleObject(nullptr, lineGroup, &origin, double(limit) / extent->width, 1.0);
        extent->width = extent->width2 = limit;
    }
    if (lineGroup && changeBar) {
        const bool unsetHeight = extent->ascent == kSentinel || extent->descent == kSentinel;
        EtxAddChangeBar(lineGroup, changeBar, lc, st, ctx ? ctx->mode & 3 : 0, unsetHeight ? 400 : asc + desc);
    }
    if (lineGroup) *group = lineGroup;
    st->lastObject = lastObject ? lastObject : (atoms.empty() ? nullptr : atoms.back().object);
    pos->current = breakCursor.object ? breakCursor.object : end;
    pos->spare3 = breakCursor.object ? breakCursor.offset : 0;
    if (reachedEnd && !breakCursor.object) pos->current = end;
    if (!atoms.empty() || pos->current != end) pos->firstLinePending = 0;
    if (!(st->flags & 1u)) st->flags |= 1u;
    return 0;
}

}  // namespace

int32_t EtxChangeBarX(const int32_t* tracked, const EtxLineContext* lc, const EtxLayoutState* st, uint32_t mode) {
    int32_t position = tracked ? tracked[7] : 8;
    if (position == 10) {
        // Outside: right on odd pages, left on even ones, the reverse for a section begun on
        // an even page; left without facing pages.
        const bool odd = (st->printedPage & 1) != 0;
        position = !(st->docFlags & 1) ? 8 : (odd != ((st->docFlags & 2) != 0)) ? 9 : 8;
    }
    const int32_t right = lc->leftOffset + lc->rightOffset + lc->width;
    if (position == 8) return mode == 1 ? 0 : -250;
    if (position == 9) return mode == 1 ? right : right + 300;
    return 0;
}

void EtxAddChangeBar(EEL_OBJECT* lineGroup, const int32_t* tracked, const EtxLineContext* lc, EtxLayoutState* st,
                     uint32_t mode, int32_t height) {
    if (!lineGroup || !lc || !st) return;
    // Inside a table the row draws the bar.
    if (lc->format && (lc->format->flags & 8)) {
        st->flags2 |= 1u;
        st->rowTracked = tracked;
        return;
    }
    const uint32_t colour = tracked ? uint32_t(tracked[8]) : 0xFFFFFFu;
    if (EEL_OBJECT* bar = etxegf_NewLine(height, 15, colour, 0, 0, nullptr))
        Put(lineGroup, bar, EtxChangeBarX(tracked, lc, st, mode), 0, st->resolution);
}

void EtxLineSetPictureChangeQuery(EtxPictureChangeQuery query) { gPictureChange = query; }

int32_t EtxShapePosition(EtxObject* shape, intptr_t, EtxLayoutState* st, int32_t flag) {
    if (!shape || !st) return 0;
    EtxLayoutContext* c = st->context;
    // A shape with its own anchor lies where its placement puts it on the page.
    if (ShapeObject* s = ShapeOf(shape); s && s->anchor && c && c->page) {
        etxshp_Place(shape, nullptr, st, flag);
        int32_t x = 0, y = 0;
        if (flag && etxshp_PagePosition(shape, &x, &y) == 0 && s->element)
            EtxCtxPushAnchor(c, shape, nullptr, EtxToElement(x, st->resolution), EtxToElement(y, st->resolution), 0);
        return 0;
    }
    // A shape without an instance stands where the pen is, laid out first.
    if (ShapeOf(shape) && flag) etxshp_Place(shape, nullptr, st, 1);
    const EtxBox* b = etxobj_GetBox(shape);
    const int32_t h = b ? std::max(0, b->ascent) + std::max(0, b->descent) : 0;
    if (c && flag)
        EtxCtxPushAnchor(c, shape, nullptr, EtxToElement(st->penX - st->currentX, st->resolution),
                         EtxToElement(st->lineTop, st->resolution), 0);
    // It fits when it ends above the page's bottom margin, or nothing is on the column yet.
    if (!c || !c->page || (st->flags & 32u)) return 0;
    if (int64_t(st->lineTop) + h <= int64_t(c->page->pageHeight) - st->bottomMargin) return 0;
    if (flag) {
        EtxCtxRemoveAnchor(c, shape, 0);
        st->flags |= 4u;
    }
    return 1;
}

int32_t EtxSystemIsBidi() {
    static const int32_t bidi = WIN_InBidi() ? 1 : 0;
    return bidi;
}

int32_t EtxLineLayout(EtxLinePos* pos, EtxObject* end, intptr_t callerWord, const EtxLineContext* line, uint32_t flags,
                      EtxBox* extent, EtxLayoutState* state, EEL_OBJECT** group, int32_t*, int32_t* emptyLine) {
    if (!pos || !line || !extent || !state) return -1;
    return Layout(pos, end, callerWord, line, flags, extent, state, group, emptyLine, false);
}

int32_t EtxLineLayoutRtl(EtxLinePos* pos, EtxObject* end, intptr_t callerWord, const EtxLineContext* line, uint32_t flags,
                         EtxBox* extent, EtxLayoutState* state, EEL_OBJECT** group, int32_t* emptyLine) {
    if (!pos || !line || !extent || !state) return -1;
    EtxLineContext mirrored = *line;
    mirrored.leftOffset = line->rightOffset == -1 ? line->rightIndent : line->rightOffset;
    return Layout(pos, end, callerWord, &mirrored, flags, extent, state, group, emptyLine, true);
}

void EtxLineAppend(int32_t resolution, EEL_OBJECT* lineGroup, EtxBox* line, EEL_OBJECT* elements,
                   const EtxBox* object) {
    if (!lineGroup || !line || !elements || !object) return;
    const int32_t la = line->ascent == kSentinel ? 0 : line->ascent;
    if (object->ascent > la) {
        EEL_MoveObject(nullptr, lineGroup, 0, EtxToElement(object->ascent - la, resolution));
        line->ascent = object->ascent;
    } else if (object->ascent < la) {
        EEL_MoveObject(nullptr, elements, 0, EtxToElement(la - object->ascent, resolution));
    }
    line->descent = std::max(line->descent == kSentinel ? 0 : line->descent, object->descent);
    EEL_AppendObject(lineGroup, elements);
}

int32_t EtxLineShrinkForObstacle(const EtxLayoutState* st, int32_t limit, int32_t top, int32_t height) {
    EtxLayoutContext* c = st ? st->context : nullptr;
    if (!c || (c->mode & 3) == 1 || !c->floats || limit <= 0) return limit;
    const int32_t step = std::max(1, int32_t(limit * 0.005));
    int32_t w = limit;
    for (int32_t guard = 0; guard < 200 && w > step; ++guard) {
        EtxRect band{st->currentX, st->currentX + w, top, top + std::max(height, 1)};
        int32_t lo = 0, hi = 0;
        if (!EtxCtxBlockedSpan(c, &band, &lo, &hi, 0, nullptr, nullptr, nullptr, 0)) break;
        w -= step;
    }
    return w;
}

int32_t EtxPlaceAnchoredObjects(EtxAnchorNode** list, int32_t dx, int32_t dy, const EtxLayoutState* st,
                                int32_t resolution, EEL_OBJECT* group, EtxBox* extent) {
    if (!list) return -1;
    (void)st;
    while (EtxAnchorNode* n = *list) {
        *list = n->next;
        EEL_OBJECT* e = static_cast<EEL_OBJECT*>(etxegf_CopyStdObj(n->object, resolution));
        if (e && group) {
            EEL_MoveObject(nullptr, e, n->x + EtxToElement(dx, resolution), n->y + EtxToElement(dy, resolution));
            const EtxBox* b = etxobj_GetBox(n->object);
            EtxBox box = b ? *b : EtxBox{};
            if (extent) EtxLineAppend(resolution, group, extent, e, &box);
            else EEL_AppendObject(group, e);
        } else if (e) {
            EEL_DestroyObject(e);
        }
        if (n->owned) etxobj_Release(n->object);
        delete n;
    }
    return 0;
}

}  // namespace etx
