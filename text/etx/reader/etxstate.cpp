// The reader state. Property classes and border owners come from etxpropcls.inc, written by
// tools/etxgen/gen_ctlwords.py beside the control-word table.
#include "etxstate.h"
#include "etxostyl.h"
#include "etxofont.h"

#include "etxofntt.h"
#include "etxoctbl.h"
#include "etxlayp.h"
#include "etxodoc.h"
#include "etxofrm.h"
#include "etxoftn.h"
#include "etxorow.h"
#include "rtfctlwd.h"

#include "os/clock.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

namespace etx {
namespace {

const uint8_t kClasses[kPropertyCount] = {
#define ETX_PROPERTY_CLASSES
#include "etxpropcls.inc"
#undef ETX_PROPERTY_CLASSES
};

const uint16_t kOwners[][8] = {
#define ETX_BORDER_OWNERS
#include "etxpropcls.inc"
#include "vx/fmt.h"
#undef ETX_BORDER_OWNERS
};

enum { kMain, kWidth, kColour, kSpace, kShadow, kPattern, kMultiple };

// A word's record: the resets name their words on every \\pard and \\plain, and a search of
// the table each time costs more than the reading.
const EtxControlWord* Record(const char* name) { return rtfparse_WordRecord(name); }
int32_t Tok(const char* name) { return Record(name)->tokenId; }
int32_t Prop(const char* name) { return Record(name)->propertyId; }

// A literal's word, looked up once for the program: the character formats and the resets
// ask for the same few dozen words at every run.
template <size_t N>
struct Literal {
    char text[N];
    constexpr Literal(const char (&s)[N]) { std::copy_n(s, N, text); }
};
template <Literal L>
int32_t PropOf() {
    static const int32_t id = Prop(L.text);
    return id;
}
template <Literal L>
int32_t TokOf() {
    static const int32_t id = Tok(L.text);
    return id;
}

bool On(uint16_t v) { return v != kPropUnset && v != 0; }
int32_t Signed(uint16_t v) { return int16_t(v); }

EtxPropertySet* Level(EtxReaderState* s) {
    EtxPropertySet* l = s->top;
    for (int32_t i = 0; i < s->styleSheetDepth && l->below; ++i) l = l->below;
    return l;
}

void ResetIndents(EtxIndentsTabs* t) {
    std::memset(t, 0, sizeof *t);
    t->defTab = 720;
}

void ReleaseSlots(EtxPropertySet* l) {
    for (EtxObject*& o : l->slots) {
        if (o) etxobj_Release(o);
        o = nullptr;
    }
}

void FreeLevel(EtxPropertySet* l) {
    ReleaseSlots(l);
    RMM_Free(l->cells);
    RMM_Free(l);
}

// Room for n cell definitions; false when memory runs out.
bool ReserveCells(EtxPropertySet* l, int32_t n) {
    if (n <= l->cellCapacity) return true;
    int32_t grown = l->cellCapacity ? l->cellCapacity * 2 : 16;
    while (grown < n) grown *= 2;
    if (grown > kMaxCellDefs) grown = kMaxCellDefs;
    void* a = l->cells ? RMM_ReAllocName(l->cells, size_t(grown), sizeof(EtxCellDef), "etxstate.c", __LINE__)
                       : RMM_AllocName(size_t(grown), sizeof(EtxCellDef), "etxstate.c", __LINE__);
    if (!a) return false;
    l->cells = static_cast<EtxCellDef*>(a);
    l->cellCapacity = grown;
    return true;
}

ColourTable* Colours(EtxReaderState* s) { return ColourTableOf(EtxGetSlot(s, 3)); }

uint32_t LookUp(EtxReaderState* s, uint16_t index, uint32_t none) {
    uint32_t c;
    if (index == kPropUnset || etxoctbl_Get(Colours(s), Signed(index), &c) != 0) return none;
    return c;
}

void SetRaw(EtxReaderState* s, int32_t id, uint16_t value) {
    if (id < 0 || id >= kPropertyCount) return;
    EtxPropertySet* l = Level(s);
    if (l->flags & 4) l->givenProps[id / 32] |= 1u << (id % 32);
    l->values[id] = value;
}

// The associated format reads the associated words in place of their plain counterparts
// and shares only the properties from \dn upward.
struct Source {
    const uint16_t* values;
    bool associated;
    // For each property, the one the associated format reads in its place; -1 none.
    static const int16_t* Associated() {
        static const auto table = [] {
            std::array<int16_t, kPropertyCount> t{};
            const int32_t plain[] = {PropOf<"b">(),    PropOf<"i">(),    PropOf<"caps">(),  PropOf<"scaps">(),
                                     PropOf<"outl">(), PropOf<"shad">(), PropOf<"strike">(), PropOf<"ul">(),
                                     PropOf<"cf">(),   PropOf<"f">(),    PropOf<"fs">(),    PropOf<"expnd">()};
            const int32_t assoc[] = {PropOf<"ab">(),    PropOf<"ai">(),    PropOf<"acaps">(),  PropOf<"ascaps">(),
                                     PropOf<"aoutl">(), PropOf<"ashad">(), PropOf<"astrike">(), PropOf<"aul">(),
                                     PropOf<"acf">(),   PropOf<"af">(),    PropOf<"afs">(),    PropOf<"aexpnd">()};
            for (int32_t p = 0; p < kPropertyCount; ++p) t[size_t(p)] = int16_t(p >= PropOf<"dn">() ? p : -1);
            for (size_t i = 0; i < std::size(plain); ++i)
                if (plain[i] >= 0 && plain[i] < kPropertyCount) t[size_t(plain[i])] = int16_t(assoc[i]);
            return t;
        }();
        return table.data();
    }
    uint16_t operator()(int32_t p) const {
        if (!associated) return values[p];
        const int16_t q = Associated()[p];
        return q < 0 ? kPropUnset : values[q];
    }
};

void BuildCharFormat(EtxReaderState* s, const Source& v, EtxCharFormat* f) {
    const int32_t trueType = f->trueType;
    std::memset(f, 0, sizeof *f);
    f->trueType = trueType;
    static const int32_t sizes[] = {PropOf<"quorelfine">(), PropOf<"quorelsmall">(), PropOf<"quorellarge">(),
                                    PropOf<"quorelvlarge">(), PropOf<"quorelxlarge">()};
    for (int32_t i = 0; i < 5; ++i)
        if (v(sizes[i]) == 1) f->sizeFlags |= 1u << i;
    static const int32_t kSub = TokOf<"sub">(), kSuper = TokOf<"super">(), kRtl = TokOf<"rtlch">();
    uint32_t st = 0;
    if (v(PropOf<"sub">()) == kSub) st |= 1u << 0;
    if (v(PropOf<"super">()) == kSuper) st |= 1u << 1;
    if (On(v(PropOf<"scaps">()))) st |= 1u << 2;
    if (On(v(PropOf<"shad">()))) st |= 1u << 3;
    if (On(v(PropOf<"v">()))) st |= 1u << 7;
    if (On(v(PropOf<"b">()))) st |= 1u << 8;
    if (On(v(PropOf<"caps">()))) st |= 1u << 9;
    if (On(v(PropOf<"i">()))) st |= 1u << 10;
    if (On(v(PropOf<"outl">()))) st |= 1u << 11;
    if (On(v(PropOf<"strike">()))) st |= 1u << 12;
    if (v(PropOf<"rtlch">()) == kRtl) st |= 1u << 13;
    if (On(v(PropOf<"quorelascii">()))) st |= 1u << 14;
    if (On(v(PropOf<"striked">()))) st |= 1u << 15;
    if (On(v(PropOf<"impr">()))) st |= 1u << 16;
    if (On(v(PropOf<"embo">()))) st |= 1u << 17;
    f->styleFlags = st;
    const uint16_t ul = v(PropOf<"ul">());
    static const int32_t kUld = TokOf<"uld">(), kUldb = TokOf<"uldb">(), kUlw = TokOf<"ulw">(), kUlnone = TokOf<"ulnone">();
    f->underline = ul == kUld ? 3 : ul == kUldb ? 2 : ul == kUlw ? 4 : ul == kUlnone ? 0 : On(ul) ? 1 : 0;
    const uint16_t font = v(PropOf<"f">());
    f->fontNumber = font == kPropUnset ? 0 : Signed(font);
    const uint16_t tw = v(PropOf<"quorelfstw">()), fs = v(PropOf<"fs">());
    f->sizeTwips = tw != kPropUnset ? Signed(tw) : (fs == kPropUnset ? 24 : Signed(fs)) * 10;
    const uint16_t ex = v(PropOf<"expnd">()), extw = v(PropOf<"expndtw">());
    f->spacingTwips = extw != kPropUnset ? Signed(extw) : ex != kPropUnset ? Signed(ex) * 5 : 0;
    const uint16_t kern = v(PropOf<"kerning">());
    f->kerning = kern == kPropUnset ? 0 : std::max(0, Signed(kern));
    const uint16_t sc = v(PropOf<"charscalex">());
    f->scaleX = sc == kPropUnset || sc == 0 ? 1.0f : float(Signed(sc)) / 100.0f;
    const uint16_t shd = v(PropOf<"chshdng">());
    f->shading = shd == kPropUnset || shd == 0 ? kPropUnset : Signed(shd) / 100;
    f->patternColour = LookUp(s, v(PropOf<"chcfpat">()), kPropUnset);
    const uint16_t hl = v(PropOf<"highlight">());
    f->backgroundColour = LookUp(s, v(PropOf<"chcbpat">()), kPropUnset);
    if (hl != kPropUnset) f->backgroundColour = hl == 0 ? kPropUnset : LookUp(s, hl, kPropUnset);
    const uint16_t bg = v(PropOf<"chbgbdiag">());
    f->backgroundPattern = bg == kPropUnset ? 0 : bg;
    const uint16_t dn = v(PropOf<"dn">()), up = v(PropOf<"up">());
    f->lowering = dn == kPropUnset ? 60 : Signed(dn) * 20;
    f->raising = up == kPropUnset ? 60 : Signed(up) * 20;
    f->charset = EtxCharsetRule(v(PropOf<"fcharset">()));
    const uint16_t fam = v(PropOf<"froman">());
    static const int32_t families[] = {TokOf<"froman">(), TokOf<"fswiss">(), TokOf<"fmodern">(),
                                       TokOf<"fscript">(), TokOf<"fdecor">(), TokOf<"fbidi">()};
    for (int32_t i = 0; i < 6; ++i)
        if (fam == families[i]) f->pitchFamily = 16 * (i + 1);
    const uint16_t cf = v(PropOf<"cf">()), cb = v(PropOf<"cb">());
    f->colourIndex = cf == kPropUnset ? -1 : cf;
    f->backIndex = cb == kPropUnset ? -1 : cb;
    f->colour = LookUp(s, cf, 0xFFFFFF);
    f->fillColour = LookUp(s, v(PropOf<"quoreltextfillcolor">()), kPropUnset);
    const uint16_t fillStyle = v(PropOf<"quoreltextfillstyle">());
    f->fillStyle = fillStyle == kPropUnset || On(v(PropOf<"outl">())) ? 0 : Signed(fillStyle);
    f->highlight = s->showHighlight;
    // Revised, deleted and author-marked text carry the record their display follows.
    if (s->trackedChanges) {
        if (On(v(PropOf<"revised">()))) f->styleFlags |= 1u << 4;
        if (On(v(PropOf<"deleted">()))) f->styleFlags |= 1u << 5;
        if (v(PropOf<"crauth">()) != kPropUnset) f->styleFlags |= 1u << 6;
        if (f->styleFlags & (7u << 4)) f->tracked = s->trackedChanges;
    }
}

void FillBorder(EtxReaderState* s, const uint16_t* v, const uint16_t* owner, bool grid, EtxBorder* b);
const uint16_t* Owner(const char* word);

// The last format of each kind a state built and all it was built from: the properties the
// format reads, the colours and the settings. A run's words mostly give again the format in
// force before them.
constexpr int32_t kFormatReadsRoom = 128;
struct FormatReads {
    int32_t count = 0;
    int16_t ids[kFormatReadsRoom];
};
const FormatReads& ReadsOfFormats() {
    static const FormatReads reads = [] {
        FormatReads r;
        const int32_t plain[] = {
            PropOf<"quorelfine">(), PropOf<"quorelsmall">(), PropOf<"quorellarge">(), PropOf<"quorelvlarge">(),
            PropOf<"quorelxlarge">(), PropOf<"sub">(), PropOf<"super">(), PropOf<"scaps">(), PropOf<"shad">(),
            PropOf<"v">(), PropOf<"b">(), PropOf<"caps">(), PropOf<"i">(), PropOf<"outl">(), PropOf<"strike">(),
            PropOf<"rtlch">(), PropOf<"quorelascii">(), PropOf<"striked">(), PropOf<"impr">(), PropOf<"embo">(),
            PropOf<"ul">(), PropOf<"f">(), PropOf<"quorelfstw">(), PropOf<"fs">(), PropOf<"expnd">(),
            PropOf<"expndtw">(), PropOf<"kerning">(), PropOf<"charscalex">(), PropOf<"chshdng">(),
            PropOf<"chcfpat">(), PropOf<"highlight">(), PropOf<"chcbpat">(), PropOf<"chbgbdiag">(), PropOf<"dn">(),
            PropOf<"up">(), PropOf<"fcharset">(), PropOf<"froman">(), PropOf<"cf">(), PropOf<"cb">(),
            PropOf<"quoreltextfillcolor">(), PropOf<"quoreltextfillstyle">(), PropOf<"revised">(),
            PropOf<"deleted">(), PropOf<"crauth">()};
        auto add = [&r](int32_t id) {
            if (id >= 0 && id < kPropertyCount && r.count < kFormatReadsRoom &&
                std::find(r.ids, r.ids + r.count, int16_t(id)) == r.ids + r.count)
                r.ids[r.count++] = int16_t(id);
        };
        for (int32_t p : plain) {
            add(p);
            if (p >= 0 && p < kPropertyCount) add(Source::Associated()[p]);
        }
        if (const uint16_t* owner = Owner("chbrdr"))
            for (int32_t k = 0; k < 7; ++k) add(owner[k]);
        return r;
    }();
    return reads;
}

// Eight formats of each kind, found by the hash of what they were built from.
struct FormatMemo {
    const EtxReaderState* state = nullptr;
    const int32_t* tracked = nullptr;
    int32_t highlight = 0;
    int16_t colourCount = -1;
    uint32_t colours[64];
    uint16_t values[kFormatReadsRoom];
    EtxCharFormat format;
};
constexpr int32_t kFormatMemos = 8;
thread_local FormatMemo g_formatMemo[2][kFormatMemos];

const ColourTable* Table(const EtxReaderState* s) {
    EtxObject* o = s->top->slots[3];
    const ColourTable* t = o ? ColourTableOf(o) : nullptr;
    return t && t->count >= 0 && t->count <= 64 && (t->count == 0 || t->colours) ? t : nullptr;
}

// The memo of a set of values: picked by the words that tell most formats apart.
uint32_t Pick(const EtxPropertySet* l) {
    static const int32_t p[] = {PropOf<"f">(), PropOf<"fs">(), PropOf<"b">(), PropOf<"i">(), PropOf<"cf">(), PropOf<"ul">()};
    uint32_t h = 0;
    for (int32_t id : p) h = h * 31 + l->values[id];
    return h % kFormatMemos;
}

bool SameSource(const FormatMemo& m, const EtxReaderState* s, const EtxPropertySet* l, const ColourTable* t) {
    if (m.state != s || !t || m.colourCount != t->count || m.tracked != s->trackedChanges ||
        m.highlight != s->showHighlight)
        return false;
    const FormatReads& reads = ReadsOfFormats();
    for (int32_t k = 0; k < reads.count; ++k)
        if (m.values[k] != l->values[reads.ids[k]]) return false;
    return std::memcmp(m.colours, t->colours, size_t(t->count) * sizeof(uint32_t)) == 0;
}

// One of the two formats; the character border, when \chbrdr owns one, goes with both.
void BuildFormat(EtxReaderState* s, EtxPropertySet* l, bool associated) {
    EtxCharFormat* f = associated ? &l->assocFormat : &l->charFormat;
    FormatMemo& m = g_formatMemo[associated ? 1 : 0][Pick(l)];
    if (SameSource(m, s, l, Table(s))) {
        const int32_t trueType = f->trueType;
        *f = m.format;
        f->trueType = trueType;
        return;
    }
    BuildCharFormat(s, Source{l->values, associated}, f);
    static const uint16_t* const chbrdr = Owner("chbrdr");
    if (const uint16_t* owner = chbrdr) FillBorder(s, l->values, owner, false, &f->border);
    else f->border.flags = 1;
    // The colour table the lookups used (they make it when there is none).
    if (const ColourTable* t = Table(s)) {
        m.state = s;
        m.tracked = s->trackedChanges;
        m.highlight = s->showHighlight;
        m.colourCount = t->count;
        std::memcpy(m.colours, t->colours, size_t(t->count) * sizeof(uint32_t));
        const FormatReads& reads = ReadsOfFormats();
        for (int32_t k = 0; k < reads.count; ++k) m.values[k] = l->values[reads.ids[k]];
        m.format = *f;
    } else {
        m.state = nullptr;
    }
}

void UpdateCharFormats(EtxReaderState* s, EtxPropertySet* l) {
    BuildFormat(s, l, false);
    BuildFormat(s, l, true);
    l->charStale = l->assocStale = false;
}

// The formats are built when they are read, not at every word that changes them: a run's
// words come by the dozen before its text, and the associated format is seldom read.
void FreshCharFormat(EtxReaderState* s, EtxPropertySet* l, bool associated) {
    bool& stale = associated ? l->assocStale : l->charStale;
    if (!stale) return;
    stale = false;
    BuildFormat(s, l, associated);
}

void MarkFormats(EtxPropertySet* l) { l->charStale = l->assocStale = true; }

void DropSlot(EtxPropertySet* l, int32_t slot) {
    if (l->slots[slot]) etxobj_Release(l->slots[slot]);
    l->slots[slot] = nullptr;
}

void UpdateIndents(EtxPropertySet* l, int32_t id, uint16_t value) {
    EtxIndentsTabs& t = l->indents;
    const int32_t n = value == kPropUnset ? 0 : Signed(value);
    if (id == PropOf<"deftab">()) t.defTab = value == kPropUnset ? 720 : n;
    else if (id == PropOf<"fi">()) t.first = n;
    else if (id == PropOf<"li">()) t.left = n;
    else if (id == PropOf<"ri">()) t.right = n;
    else if (id == PropOf<"notabind">()) { if (value != kPropUnset) t.flags |= 2; else t.flags &= ~2u; }
    else if (id == PropOf<"quorelabstabs">()) { if (value == 1) t.flags |= 1; else t.flags &= ~1u; }
}

void AddTab(EtxPropertySet* l, uint16_t value) {
    EtxIndentsTabs& t = l->indents;
    if (l->flags & 2) {
        t.tabCount = 0;
        l->flags &= ~2u;
    }
    const int32_t kind = PropOf<"tqc">(), leader = PropOf<"tldot">();
    const int32_t pos = Signed(value);
    int32_t i = 0;
    while (i < t.tabCount && t.tabs[i].position != pos) ++i;
    if (i == t.tabCount) {
        if (t.tabCount == kMaxTabStops) i = -1;
        else t.tabs[t.tabCount++].position = pos;
    }
    if (i >= 0) {
        t.tabs[i].kind = l->values[kind];
        t.tabs[i].leader = l->values[leader];
    }
    l->values[kind] = kPropUnset;
    l->values[leader] = kPropUnset;
}

void DeleteTabs(EtxPropertySet* l, uint16_t value) {
    EtxIndentsTabs& t = l->indents;
    const uint16_t w = l->values[PropOf<"quoreltabclose">()];
    const int32_t width = w == kPropUnset ? 0 : Signed(w), pos = Signed(value);
    int32_t kept = 0;
    for (int32_t i = 0; i < t.tabCount; ++i) {
        const int32_t d = t.tabs[i].position - pos;
        if (d < -width || d > width) t.tabs[kept++] = t.tabs[i];
    }
    t.tabCount = kept;
}

const uint16_t* Owner(const char* word) { return EtxBorderOwnerProperties(Tok(word)); }

// A border without a width: a sheet's grid line, else none.
void UnsetBorder(bool grid, EtxBorder* b) {
    std::memset(b, 0, sizeof *b);
    if (grid) {
        b->width = 1;
        b->colour = 0xC0C0C0;
    } else {
        b->flags |= 1;
        b->colour = 0xFFFFFF;
    }
}

void FillBorder(EtxReaderState* s, const uint16_t* v, const uint16_t* owner, bool grid, EtxBorder* b) {
    const uint16_t w = v[owner[kWidth]];
    if (w == kPropUnset) return UnsetBorder(grid, b);
    std::memset(b, 0, sizeof *b);
    // Past the unset case only: a sheet fills four borders a cell, most of them unset.
    static const int32_t kTh = TokOf<"brdrth">(), kDb = TokOf<"brdrdb">(), kHair = TokOf<"brdrhair">();
    static const int32_t kDash = TokOf<"brdrdash">(), kDashd = TokOf<"brdrdashd">(), kDashdd = TokOf<"brdrdashdd">(),
                         kDashsm = TokOf<"brdrdashsm">(), kDot = TokOf<"brdrdot">();
    b->width = Signed(w) * (v[owner[kMain]] == kTh ? 2 : 1);
    const uint16_t sp = v[owner[kSpace]];
    b->space = sp == kPropUnset ? 0 : Signed(sp);
    b->colour = LookUp(s, v[owner[kColour]], 0xFFFFFF);
    if (v[owner[kMultiple]] == kDb) b->flags |= 2;
    const uint16_t pat = v[owner[kPattern]];
    if (pat == kDash || pat == kDashd) b->styleClass = 1;
    else if (pat == kDashdd || pat == kDashsm || pat == kDot) b->styleClass = 2;
    else if (pat == kHair) b->width = 1;
}

// The words a cell definition reads, found once: a sheet makes a definition for every cell.
struct CellWords {
    int32_t quorelspreadsht = PropOf<"quorelspreadsht">();
    int32_t quorelgridlines = PropOf<"quorelgridlines">();
    int32_t cellx = PropOf<"cellx">();
    int32_t quorelcellxp = PropOf<"quorelcellxp">();
    int32_t clmrg = PropOf<"clmrg">();
    int32_t clmgf = PropOf<"clmgf">();
    int32_t clvmgf = PropOf<"clvmgf">();
    int32_t clvmrg = PropOf<"clvmrg">();
    int32_t quorelcellwrap = PropOf<"quorelcellwrap">();
    int32_t quorelcellshrinktofit = PropOf<"quorelcellshrinktofit">();
    int32_t quorelclforcedspread = PropOf<"quorelclforcedspread">();
    int32_t trgaph = PropOf<"trgaph">();
    int32_t quorelcellclipl = PropOf<"quorelcellclipl">();
    int32_t quorelcellclipr = PropOf<"quorelcellclipr">();
    int32_t clcbpat = PropOf<"clcbpat">();
    int32_t clcfpat = PropOf<"clcfpat">();
    int32_t clshdng = PropOf<"clshdng">();
    int32_t clbgbdiag = PropOf<"clbgbdiag">();
    int32_t cltxbtlr = PropOf<"cltxbtlr">();
    int32_t quorelclorient = PropOf<"quorelclorient">();
    int32_t clvertalt = PropOf<"clvertalt">();
    int32_t ql = PropOf<"ql">();
    int32_t quorelfillstyle = PropOf<"quorelfillstyle">();
    int32_t valT = TokOf<"clvertalt">(), valB = TokOf<"clvertalb">(), valC = TokOf<"clvertalc">(),
            valJ = TokOf<"quorelclvertalj">(), valSheet = TokOf<"quorelclvertalb">();
    int32_t btlr = TokOf<"cltxbtlr">(), tbrl = TokOf<"cltxtbrl">(), lrtb = TokOf<"cltxlrtb">();
    int32_t qlWord = TokOf<"ql">(), qr = TokOf<"qr">(), qc = TokOf<"qc">(), qj = TokOf<"qj">(), qa = TokOf<"quorelqa">();
    const uint16_t* borders[4] = {Owner("clbrdrt"), Owner("clbrdrl"), Owner("clbrdrb"), Owner("clbrdrr")};
};

// Kept out of EtxSetProperty, which every word passes through, so that its own path stays short.
[[gnu::noinline]] void AddCell(EtxReaderState* s, EtxPropertySet* l) {
    if (l->cellCount >= kMaxCellDefs || !ReserveCells(l, l->cellCount + 1)) return;
    static const CellWords w;
    const uint16_t* v = l->values;
    EtxCellDef& d = l->cells[l->cellCount];
    EtxCellDef* prev = l->cellCount ? &l->cells[l->cellCount - 1] : nullptr;
    const bool header = l->flags & 1;
    const bool sheet = (v[w.quorelspreadsht] != kPropUnset || (l->flags & 8)) && !header;
    const bool grid = v[w.quorelgridlines] == 1 && !header;
    const int32_t kValT = w.valT, kValB = w.valB, kValC = w.valC, kValJ = w.valJ, kValSheet = w.valSheet;
    const uint16_t cellx = v[w.cellx], cellxp = v[w.quorelcellxp];
    const uint32_t right = cellx != kPropUnset ? uint32_t(Signed(cellx))
                           : cellxp != kPropUnset ? uint32_t(Signed(cellxp) * 20) : 0u;
    if (prev && (prev->words[0] & 3) && v[w.clmrg] != kPropUnset) {
        d = *prev;
        d.words[6] &= ~1u;
        d.words[0] = (d.words[0] & ~3u) | 2u;
        d.words[2] = right;
        const uint16_t* const right = w.borders[3];
        FillBorder(s, v, right, grid, reinterpret_cast<EtxBorder*>(&d.words[21]));
    } else {
        // Every word but the fourth is written below: a sheet makes one for every cell.
        d.words[3] = 0;
        uint32_t flags = 0;
        if (v[w.clmgf] != kPropUnset) flags |= 1;
        if (v[w.clvmgf] != kPropUnset) flags |= 4;
        if (v[w.clvmrg] != kPropUnset) flags |= 8;
        const uint16_t wrap = v[w.quorelcellwrap];
        if (sheet ? wrap == 1 : wrap != 0) flags |= 16;
        if (v[w.quorelcellshrinktofit] == 1) flags |= 32;
        if (v[w.quorelclforcedspread] != kPropUnset) flags |= 128;
        const uint16_t gap = v[w.trgaph];
        d.words[1] = gap == kPropUnset ? 0 : uint32_t(Signed(gap));
        d.words[2] = right;
        const uint16_t cl = v[w.quorelcellclipl], cr = v[w.quorelcellclipr];
        d.words[4] = cl == kPropUnset ? 0x80000000u : uint32_t(Signed(cl));
        d.words[5] = cr == kPropUnset ? 0x7FFFFFFFu : uint32_t(Signed(cr));
        const uint16_t* const* owners = w.borders;
        for (int32_t i = 0; i < 4; ++i) {
            auto* b = reinterpret_cast<EtxBorder*>(&d.words[6 + 5 * i]);
            // Most of a sheet's borders are unset: that case without the call.
            if (v[owners[i][kWidth]] == kPropUnset) UnsetBorder(grid, b);
            else FillBorder(s, v, owners[i], grid, b);
        }
        const uint16_t cbp = v[w.clcbpat], cfp = v[w.clcfpat];
        d.words[26] = cbp == kPropUnset || cbp == 0 ? kPropUnset : LookUp(s, cbp, kPropUnset);
        d.words[27] = cfp == kPropUnset || cfp == 0 ? kPropUnset : LookUp(s, cfp, kPropUnset);
        const uint16_t shd = v[w.clshdng], pat = v[w.clbgbdiag];
        d.words[28] = uint32_t(shd == kPropUnset ? kPropUnset : uint16_t(Signed(shd) / 100)) |
                      uint32_t(pat == kPropUnset ? 0 : pat) << 16;
        // Text flow and rotation: the flow words first, else the orientation.
        const int32_t kBtlr = w.btlr, kTbrl = w.tbrl, kLrtb = w.lrtb;
        const uint16_t fw = v[w.cltxbtlr];
        int32_t flow = 0, rotation = 0;
        if (fw == kBtlr) flow = 2, rotation = 90;
        else if (fw == kTbrl) flow = 3, rotation = -90;
        else if (fw == kLrtb) flow = 0;
        else if (v[w.quorelclorient] != kPropUnset) {
            const int32_t o = Signed(v[w.quorelclorient]);
            if (o == 255) flow = 1;
            else if (o >= 45 && o <= 90) flow = 2, rotation = 90;
            else if (o >= -90 && o <= -45) flow = 3, rotation = -90;
        }
        const uint16_t va = v[w.clvertalt];
        int32_t valign = va != kPropUnset ? va : sheet ? kValSheet : kValT;
        if (sheet) {
            const int32_t kQl = w.qlWord, kQr = w.qr, kQc = w.qc, kQj = w.qj, kQa = w.qa;
            const uint16_t q = v[w.ql];
            auto bottomish = [&](int32_t a) { return a == kValT || a == kValC || a == kValJ; };
            if (q == kQl) {
                if (flow == 2) valign = kValT;
                else if (flow == 3 && bottomish(valign)) valign = kValB;
            } else if (q == kQr) {
                if (flow == 3) valign = kValT;
                else if (flow == 2 && bottomish(valign)) valign = kValB;
            } else if (q == kQc || q == kQj) {
                if (flow != 0) valign = kValC;
                if (q == kQj) flags |= 16;
            } else if (q == kQa && valign == kValJ) {
                valign = kValB;
            }
        }
        d.words[0] = flags;
        d.words[29] = uint32_t(uint16_t(valign)) | uint32_t(uint16_t(flow)) << 16;
        d.words[30] = uint32_t(rotation);
        const uint16_t fill = v[w.quorelfillstyle];
        d.words[31] = fill == kPropUnset ? 0 : uint32_t(Signed(fill));
    }
    ++l->cellCount;
    EtxResetCell(s);
}

}  // namespace

uint32_t EtxPropertyClass(int32_t id) { return id >= 0 && id < kPropertyCount ? kClasses[id] : 0; }

const uint16_t* EtxBorderOwnerProperties(int32_t word) {
    for (const auto& o : kOwners)
        if (o[0] == word) return o + 1;
    return nullptr;
}

int32_t EtxCharsetRule(uint16_t v) {
    switch (v) {
    case 0: case 2: case 128: case 129: case 134: case 136: case 161: case 162: case 177: case 178:
    case 186: case 204: case 238: case 255:
        return v;
    case 179: case 180:
        return 178;
    case 181:
        return 177;
    case kPropUnset:
        return 0;
    default:
        return 1;
    }
}

namespace {

// Each property's classes, and kCharBorder on the character border's own words (the one it
// shares with the top border aside): they change the formats at once, so that text right after
// them is boxed without waiting for a character word. Filled when the first state is made, so
// that EtxSetProperty, which every word passes through, reads it without a guard.
constexpr uint32_t kCharBorder = 0x100;
std::array<uint16_t, kPropertyCount> g_effects{};

void FillEffects() {
    static const bool filled = [] {
        for (int32_t i = 0; i < kPropertyCount; ++i) g_effects[size_t(i)] = kClasses[i];
        if (const uint16_t* owner = Owner("chbrdr"))
            for (int32_t i = 0; i < 7; ++i)
                if (owner[i] < kPropertyCount && owner[i] != 161) g_effects[owner[i]] |= kCharBorder;
        return true;
    }();
    (void)filled;
}

}  // namespace

EtxReaderState* EtxReaderStateCreate(const void* loadHeader, uint32_t sourceFormat) {
    FillEffects();
    auto* s = static_cast<EtxReaderState*>(RMM_CallocName(1, sizeof(EtxReaderState), "etxstate.c", __LINE__));
    if (!s) return nullptr;
    auto* l = static_cast<EtxPropertySet*>(RMM_CallocName(1, sizeof(EtxPropertySet), "etxstate.c", __LINE__));
    if (!l) {
        RMM_Free(s);
        return nullptr;
    }
    for (uint16_t& v : l->values) v = kPropUnset;
    ResetIndents(&l->indents);
    s->top = l;
    s->depth = 1;
    s->refCount = 1;
    s->sourceFormat = sourceFormat;
    s->creationTime = os::clock::Now();
    if (loadHeader) {
        s->loadHeader = RMM_AllocName(sizeof(FLR_FileSpec), 1, "etxstate.c", __LINE__);
        if (!s->loadHeader) {
            EtxReaderStateRelease(s);
            return nullptr;
        }
        std::memcpy(s->loadHeader, loadHeader, sizeof(FLR_FileSpec));
    }
    switch (sourceFormat) {
    case FMT_RTF: case FMT_MSWORD97: case FMT_MSWORD2000: case FMT_MSWORD2002: case FMT_MSWORD2003: {
        s->trackedChanges = static_cast<int32_t*>(RMM_CallocName(9, sizeof(int32_t), "etxstate.c", __LINE__));
        if (!s->trackedChanges) {
            EtxReaderStateRelease(s);
            return nullptr;
        }
        const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        if (f) {
            if (f->wordDisplayTrackedChanges) {
                const int32_t v[9] = {1, f->wordInsertedTextMark, f->wordInsertedTextColor, f->wordDeletedTextMark,
                                      f->wordDeletedTextColor, f->wordChangedFormattingMark,
                                      f->wordChangedFormattingColor, f->wordChangedLinesMark, f->wordChangedLinesColor};
                std::memcpy(s->trackedChanges, v, sizeof v);
            }
            s->showHiddenText = f->wordShowHiddenText;
            s->showHighlight = f->wordShowHighlight;
        }
        break;
    }
    default:
        break;
    }
    UpdateCharFormats(s, l);
    if (!(s->styles = STYLE_Create()) || !EtxGetSlot(s, 4)) {
        EtxReaderStateRelease(s);
        return nullptr;
    }
    return s;
}

void EtxReaderStateAddRef(EtxReaderState* s) {
    if (s) ++s->refCount;
}

void EtxReaderStateRelease(EtxReaderState* s) {
    if (!s || --s->refCount > 0) return;
    // A state made later at the same address is another document.
    for (auto& kind : g_formatMemo)
        for (FormatMemo& m : kind)
            if (m.state == s) m.state = nullptr;
    for (EtxPropertySet* l = s->top; l;) {
        EtxPropertySet* below = l->below;
        FreeLevel(l);
        l = below;
    }
    for (EtxPropertySet* l = s->freeLevels; l;) {
        EtxPropertySet* next = l->below;
        FreeLevel(l);
        l = next;
    }
    for (EtxObject*& f : s->paraFormats) {
        etxobj_Release(f);
        f = nullptr;
    }
    EtxRowCellsRelease(s->rowCells);
    s->rowCells = nullptr;
    for (auto& d : s->lastDescs) {
        etxobj_Release(d.desc);
        etxobj_Release(d.table);
        d.desc = d.table = nullptr;
    }
    for (EtxObject*& p : s->cellParagraphs) {
        etxobj_Release(p);
        p = nullptr;
    }
    etxoftn_FreeSetupMemo(s->noteSetup);
    s->noteSetup = nullptr;
    RMM_Free(s->paraMemo);
    s->paraMemo = nullptr;
    RMM_Free(s->trackedChanges);
    RMM_Free(s->loadHeader);
    if (s->remap) FNT_RemapTblDestroy(s->remap);
    if (s->styles) STYLE_Destroy(s->styles);
    RMM_Free(s);
}

int32_t EtxPushLevel(EtxReaderState* s) {
    if (!s || s->depth >= kMaxLevels) return -1;
    EtxPropertySet* from = s->top;
    EtxPropertySet* l = s->freeLevels;
    if (l) {
        s->freeLevels = l->below;
    } else {
        l = static_cast<EtxPropertySet*>(RMM_CallocName(1, sizeof(EtxPropertySet), "etxstate.c", __LINE__));
        if (!l) return -1;
    }
    // Only the definitions in use are copied; the rest of a level's room is never read.
    if (!ReserveCells(l, from->cellCount)) {
        l->below = s->freeLevels;
        s->freeLevels = l;
        return -1;
    }
    std::memcpy(l->values, from->values, sizeof l->values);
    if (from->cellCount) std::memcpy(l->cells, from->cells, size_t(from->cellCount) * sizeof(EtxCellDef));
    l->cellCount = from->cellCount;
    l->charFormat = from->charFormat;
    l->assocFormat = from->assocFormat;
    l->charStale = from->charStale;
    l->assocStale = from->assocStale;
    l->indents = from->indents;
    l->flags = from->flags & 15;
    if (from->flags & 4) {
        std::memset(l->givenProps, 0, sizeof l->givenProps);
        l->givenSlots = 0;
    } else {
        std::memcpy(l->givenProps, from->givenProps, sizeof l->givenProps);
        l->givenSlots = from->givenSlots;
    }
    for (int32_t i = 0; i < kSlotCount; ++i) l->slots[i] = from->slots[i] ? etxobj_Clone(from->slots[i]) : nullptr;
    l->below = from;
    s->top = l;
    ++s->depth;
    return 0;
}

int32_t EtxPopLevel(EtxReaderState* s) {
    if (!s || !s->top->below) return -1;
    EtxPropertySet* l = s->top;
    ReleaseSlots(l);
    s->top = l->below;
    l->below = s->freeLevels;
    s->freeLevels = l;
    --s->depth;
    if (s->styleSheetDepth >= s->depth) s->styleSheetDepth = s->depth - 1;
    return 0;
}

namespace {

// The level's frame description takes the positioned-frame words; one the level shares with
// the level below is copied first, so that the group's words end with the group.
void SetFrameProperty(EtxPropertySet* l, int32_t id, uint16_t value) {
    if (id == PropOf<"absw">() && value == kPropUnset) return;
    EtxObject*& slot = l->slots[34];
    if (!FrameOf(slot) || slot->refCount > 1) {
        EtxObject* own = FrameOf(slot) ? etxobj_Copy(slot) : etxofrm_Create();
        if (!own) return;
        if (slot) etxobj_Release(slot);
        slot = own;
        if (l->flags & 4) l->givenSlots |= uint64_t(1) << 34;
    }
    etxofrm_SetProperty(slot, id, value);
    // The page it was laid out in no longer fits it.
    etxofrm_SetDocument(slot, nullptr);
}

int32_t Value(const EtxReaderState* s, const char* name) {
    const uint16_t v = s->top->values[Prop(name)];
    return v == kPropUnset ? int32_t(kPropUnset) : int32_t(int16_t(v));
}
bool Given(int32_t v) { return v != int32_t(kPropUnset); }

// \colw of column 1.
constexpr int32_t kFirstColumnWidth = 245;

// The pending frame's document: a page as wide as the frame, without margins or columns.
void MakeFrameDocument(EtxReaderState* s, EtxObject* frame) {
    int32_t width = Value(s, "absw");
    if (!Given(width) || width == 0) {
        const int32_t cellx = Value(s, "cellx"), intbl = Value(s, "intbl");
        if (Given(cellx) && Given(intbl) && intbl != 0) {
            const int32_t left = Value(s, "trleft");
            width = cellx + (Given(left) ? left : 0);
        } else {
            int32_t page = Value(s, "pgwsxn");
            if (!Given(page)) {
                const int32_t p = Value(s, "quorelpgwsxnp");
                page = Given(p) ? p * 20 : Given(Value(s, "paperw")) ? Value(s, "paperw") : 12240;
            }
            int32_t left = Value(s, "marglsxn"), right = Value(s, "margrsxn");
            if (!Given(left)) left = Given(Value(s, "margl")) ? Value(s, "margl") : 1800;
            if (!Given(right)) right = Given(Value(s, "margr")) ? Value(s, "margr") : 1800;
            width = page - left - right;
        }
    }
    if (EtxPushLevel(s) != 0) return;
    uint16_t* v = s->top->values;
    v[PropOf<"quorelpgexpandx">()] = 1;
    v[PropOf<"pgwsxn">()] = uint16_t(std::clamp(width, -32768, 32767));
    for (const char* m : {"marglsxn", "margrsxn", "margtsxn", "margbsxn"}) v[Prop(m)] = 0;
    v[PropOf<"cols">()] = 1;
    v[kFirstColumnWidth] = kPropUnset;
    if (EtxObject* doc = etxPageSetupCreate(s)) {
        etxofrm_SetDocument(frame, doc);
        etxobj_Release(doc);
    }
    EtxPopLevel(s);
}

// The single-byte sets of the national code pages: Greek, Turkish, Baltic, Cyrillic, Central European.
bool NationalSet(int32_t charset) {
    return charset == 161 || charset == 162 || charset == 186 || charset == 204 || charset == 238;
}

}  // namespace

namespace {

// What a word does beyond its value. Out of EtxSetProperty, so that the words that only store
// a value (most of them) take a path without a frame of its own.
[[gnu::noinline]] int32_t PropertyEffects(EtxReaderState* s, EtxPropertySet* l, int32_t id, uint16_t value,
                                          uint32_t c, bool drop) {
    if (drop) {
        DropSlot(l, 6);
        DropSlot(l, 7);
    }
    if (c & 2) UpdateIndents(l, id, value);
    if (c & 4) AddTab(l, value);
    if (c & 8) DeleteTabs(l, value);
    if ((c & 16) && value != kPropUnset) AddCell(s, l);
    if (c & 128) SetFrameProperty(l, id, value);
    return 0;
}

}  // namespace

int32_t EtxSetProperty(EtxReaderState* s, int32_t id, uint16_t value) {
    if (!s || id < 0 || id >= kPropertyCount) return -1;
    EtxPropertySet* l = Level(s);
    // SetRaw's write, on the level already found (every word of a document passes here).
    if (l->flags & 4) l->givenProps[id / 32] |= 1u << (id % 32);
    l->values[id] = value;
    const uint32_t c = g_effects[size_t(id)];
    bool drop = false;
    if (c & (1 | kCharBorder)) {
        if (l->flags & 4) l->givenSlots |= uint64_t(1) << 6;
        MarkFormats(l);
        drop = l->slots[6] || l->slots[7];
    }
    return drop || (c & ~(1 | kCharBorder)) ? PropertyEffects(s, l, id, value, c, drop) : 0;
}

EtxObject* EtxGetSlot(EtxReaderState* s, int32_t slot) {
    if (!s || slot < 0 || slot >= kSlotCount) return nullptr;
    EtxObject* o = s->top->slots[slot];
    if (slot == 34) {
        if (EtxFrame* f = FrameOf(o); f && !f->document) MakeFrameDocument(s, o);
        return o;
    }
    if (o || slot < 2 || slot > 7 || slot == 5) return o;
    if (slot == 6 || slot == 7) {
        // The font description of the character format in force, made once per change.
        EtxObject* table = EtxGetSlot(s, 4);
        FreshCharFormat(s, s->top, slot == 7);
        EtxCharFormat f = slot == 6 ? s->top->charFormat : s->top->assocFormat;
        EtxFontEntry* entry = etxofntt_Entry(table, f.fontNumber);
        // A face of a national set has its text's bytes in that set's code page, to be read
        // and drawn in it, as a face of the Western set has them in the Western one.
        if (f.charset == 0 && entry && NationalSet(entry->font.charset)) f.charset = entry->font.charset;
        // Hebrew text in a face without Hebrew letters is shown in the system's Hebrew face.
        if (slot == 7 && f.charset == 177 && (!entry || entry->font.charset != 177) && EtxSystemIsBidi()) {
            f.fontNumber = 254;
            std::memset(f.faceName, 0, sizeof f.faceName);
            std::strncpy(f.faceName, "Miriam", sizeof f.faceName - 1);
        }
        // The face goes with the format, so that equal formats of different faces differ.
        if (EtxFontEntry* e = f.faceName[0] ? nullptr : entry)
            std::strncpy(f.faceName, e->font.face, sizeof f.faceName - 1);
        auto& last = s->lastDescs[slot - 6];
        if (last.desc && last.table == table && last.revision == etxofntt_Revision(table) &&
            std::memcmp(etxofont_Format(last.desc), &f, sizeof f) == 0) {
            o = etxobj_Clone(last.desc);
        } else {
            o = etxofont_Create(&f, table, Colours(s));
            if (!o) return nullptr;
            // Only a description the table holds is what the table's search would give again.
            EtxFontEntry* e = etxofntt_Entry(table, f.fontNumber);
            if (e && std::find(e->descs, e->descs + e->descCount, o) != e->descs + e->descCount) {
                etxobj_Release(last.desc);
                etxobj_Release(last.table);
                last.desc = etxobj_Clone(o);
                last.table = etxobj_Clone(table);
                last.revision = etxofntt_Revision(table);
            }
        }
        // Kept in the top level only: the level below has a format of its own.
        s->top->slots[slot] = o;
        if (s->top->flags & 4) s->top->givenSlots |= uint64_t(1) << slot;
        return o;
    }
    if (slot == 2) {
        o = etxostyl_CreateSheet();
        if (!o) return nullptr;
        EtxSetSlot(s, 2, o);
        etxobj_Release(o);
        return s->top->slots[2];
    }
    if (slot == 4) {
        if (!s->remap && !(s->remap = FNT_RemapTblCreate())) return nullptr;
        o = etxofntt_Create(kPropUnset, kPropUnset, FNT_RemapTblClone(s->remap));
        if (!o) return nullptr;
        const bool bidi = EtxSystemIsBidi() != 0;
        for (int32_t i = 0; i < (bidi ? 2 : 1); ++i) {
            EtxFontRecord r{};
            r.number = i ? 254 : 255;
            if (i) r.charset = 177;
            etxofntt_CopyFace(r.face, i ? "Miriam" : "Times New Roman");
            if (etxofntt_AddFont(o, &r) == 0xFFFFFFFFu) {
                etxobj_Release(o);
                return nullptr;
            }
        }
        EtxSetSlot(s, 4, o);
        etxobj_Release(o);
        return s->top->slots[4];
    }
    o = etxoctbl_Create();
    if (!o) return nullptr;
    static const uint8_t kStandard[16][3] = {
        {0, 0, 0},     {0, 0, 255},   {0, 255, 255}, {0, 255, 0},   {255, 0, 255}, {255, 0, 0},
        {255, 255, 0}, {255, 255, 255}, {0, 0, 128}, {0, 128, 128}, {0, 128, 0},   {128, 0, 128},
        {128, 0, 0},   {128, 128, 0}, {128, 128, 128}, {192, 192, 192}};
    for (const auto& c : kStandard) etxoctbl_AddRgb(ColourTableOf(o), c[0], c[1], c[2]);
    EtxSetSlot(s, 3, o);
    etxobj_Release(o);
    return s->top->slots[3];
}

void EtxSetSlot(EtxReaderState* s, int32_t slot, EtxObject* object) {
    if (!s || slot < 0 || slot >= kSlotCount) return;
    // A sheet lives in its own slot and a style in its sheet, nowhere else: a style's snapshot
    // of another slot (or of an object made from one, a frame's page) would hold the sheet
    // that holds the style, and neither would ever go.
    if (object && (object->kind == kStringModuleA || (object->kind == kStringModuleB && slot != 2))) return;
    // A frame lives in its own slot too: its page holds the colour table and the settings of
    // their slots, so a frame in one of them would hold itself.
    if (object && object->kind == kFrame && slot != 34) return;
    // Held for the whole call: the object may be one of the slots a level drops, and the
    // level below still takes it.
    EtxObject* given = object ? etxobj_Clone(object) : nullptr;
    EtxPropertySet* levels[2] = {s->top, s->top->below};
    for (EtxPropertySet* l : levels) {
        if (!l) continue;
        EtxObject* old = l->slots[slot];
        EtxObject* held = object ? etxobj_Clone(object) : nullptr;
        // The descriptions in force belong to the font table they came from, which does not
        // outlive its last slot: they go with it.
        if (slot == 4 && old != object) {
            DropSlot(l, 6);
            DropSlot(l, 7);
        }
        // A description goes only where its table is the level's: the level keeps no pointer
        // into a table it may outlive, and makes its own description again when asked.
        if (held && (slot == 6 || slot == 7) && held->kind == kCharFormat &&
            FontDescOf(held)->fontTable != l->slots[4]) {
            etxobj_Release(held);
            held = nullptr;
        }
        l->slots[slot] = held;
        if (old) etxobj_Release(old);
        if (l->flags & 4) l->givenSlots |= uint64_t(1) << slot;
    }
    if (given) etxobj_Release(given);
}

void EtxBeginStyleDefinition(EtxReaderState* s, int32_t on) {
    if (!s) return;
    if (on) {
        s->top->flags |= 4;
        std::memset(s->top->givenProps, 0, sizeof s->top->givenProps);
        s->top->givenSlots = 0;
    } else {
        s->top->flags &= ~4u;
    }
}

int32_t EtxNextAnnotationNumber(EtxReaderState* s) { return s ? s->annotationCounter++ : -1; }

void EtxCopyCharFormat(const EtxReaderState* s, EtxCharFormat* out, int32_t associated) {
    if (!s || !out) return;
    FreshCharFormat(const_cast<EtxReaderState*>(s), s->top, associated != 0);
    *out = associated ? s->top->assocFormat : s->top->charFormat;
}

void EtxEnterHeaderFooter(EtxReaderState* s) {
    if (!s) return;
    for (int32_t i = 8; i <= 23; ++i) DropSlot(s->top, i);
    SetRaw(s, PropOf<"cols">(), kPropUnset);
}
void EtxMarkHeaderFooter(EtxReaderState* s) {
    if (s) s->top->flags |= 1;
}
int32_t EtxInHeaderFooter(const EtxReaderState* s) { return s && (s->top->flags & 1) ? 1 : 0; }
void EtxSetInField(EtxReaderState* s, int32_t flag) {
    if (s) s->inField = flag;
}
int32_t EtxInField(const EtxReaderState* s) { return s ? s->inField : 0; }

EtxPropertySet* EtxSnapshot(EtxReaderState* s) {
    if (!s) return nullptr;
    auto* snap = static_cast<EtxPropertySet*>(RMM_CallocName(1, sizeof(EtxPropertySet), "etxstate.c", __LINE__));
    if (!snap) return nullptr;
    const EtxPropertySet* l = s->top;
    for (int32_t i = 0; i < kPropertyCount; ++i)
        snap->values[i] = (l->givenProps[i / 32] >> (i % 32)) & 1u ? l->values[i] : kPropNotGiven;
    std::memcpy(snap->givenProps, l->givenProps, sizeof snap->givenProps);
    snap->givenSlots = l->givenSlots;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if ((l->givenSlots >> i) & 1u && l->slots[i]) snap->slots[i] = etxobj_Clone(l->slots[i]);
    snap->indents = l->indents;
    return snap;
}

void EtxSnapshotRelease(EtxPropertySet* snap) {
    if (snap) FreeLevel(snap);
}

int32_t EtxApplySnapshot(EtxReaderState* s, const EtxPropertySet* snap, uint32_t skipClasses) {
    if (!s || !snap) return -1;
    for (int32_t i = 0; i < kPropertyCount; ++i)
        if (snap->values[i] != kPropNotGiven && !(kClasses[i] & skipClasses)) EtxSetProperty(s, i, snap->values[i]);
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (snap->slots[i]) EtxSetSlot(s, i, snap->slots[i]);
    return 0;
}

int32_t EtxCollectStyleRecords(EtxReaderState* s, uint16_t* ids) {
    if (!s || !s->styles || (!ids && s->top->cellCount > 0)) return -1;
    const EtxPropertySet* l = s->top;
    for (int32_t i = 0; i < l->cellCount; ++i) {
        const int32_t id = STYLE_AppendUnique(s->styles, int32_t(sizeof(EtxCellDef)), &l->cells[i]);
        if (id <= 0 || id > 0xFFFF) return -1;
        ids[i] = uint16_t(id);
    }
    return l->cellCount;
}

int32_t EtxFetchStyleRecords(EtxReaderState* s, const uint16_t* ids, int32_t count) {
    if (!s || !s->styles || count < 0 || count > kMaxCellDefs || (count > 0 && !ids)) return -1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        void* data = nullptr;
        if (STYLE_QueryData(s->styles, ids[i], &length, &data) != 0 || length != int32_t(sizeof(EtxCellDef)) || !data)
            return -1;
    }
    EtxPropertySet* l = s->top;
    if (!ReserveCells(l, count)) return -1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        void* data = nullptr;
        STYLE_QueryData(s->styles, ids[i], &length, &data);
        std::memcpy(&l->cells[i], data, sizeof(EtxCellDef));
    }
    l->cellCount = count;
    return 0;
}

namespace {
// SetRaw for many properties of one level.
void SetRawAll(EtxReaderState* s, const int32_t* ids, size_t n, uint16_t value) {
    // Every id given is a property (the lists below keep only those).
    EtxPropertySet* l = Level(s);
    if (!(l->flags & 4)) {
        // Four at a time: a sheet resets its cell words after every cell.
        uint16_t* v = l->values;
        size_t i = 0;
        for (; i + 4 <= n; i += 4) v[ids[i]] = v[ids[i + 1]] = v[ids[i + 2]] = v[ids[i + 3]] = value;
        for (; i < n; ++i) v[ids[i]] = value;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const int32_t id = ids[i];
        l->givenProps[id / 32] |= 1u << (id % 32);
        l->values[id] = value;
    }
}
// The ids of a list that are properties, found once: a sheet unsets its cell words at every cell.
template <size_t N>
struct KnownIds {
    size_t count = 0;
    int32_t ids[N > 0 ? N : 1] = {};
};
template <size_t N>
KnownIds<N> Known(const int32_t (&all)[N]) {
    KnownIds<N> k;
    for (int32_t id : all)
        if (id >= 0 && id < kPropertyCount) k.ids[k.count++] = id;
    return k;
}
template <Literal... L>
void UnsetIds(EtxReaderState* s, uint16_t value = kPropUnset) {
    static const int32_t all[] = {Prop(L.text)...};
    static const auto known = Known(all);
    SetRawAll(s, known.ids, known.count, value);
}
struct OwnerIds {
    uint32_t parts = 0;  // a bit per part
    size_t count = 0;
    int32_t ids[64];
};
template <size_t N>
OwnerIds CollectOwnerIds(const uint16_t* const (&owners)[N], std::initializer_list<int32_t> parts) {
    OwnerIds x;
    for (int32_t p : parts) x.parts |= 1u << p;
    for (const uint16_t* o : owners)
        for (int32_t p : parts)
            if (x.count < 64 && o[p] < kPropertyCount) x.ids[x.count++] = o[p];
    return x;
}
template <Literal... L>
void UnsetOwnerIds(EtxReaderState* s, std::initializer_list<int32_t> parts) {
    static const uint16_t* const owners[] = {Owner(L.text)...};
    // Each owner list is unset with its own parts: its ids are found once (a sheet unsets
    // its cells' borders at every cell), again only for other parts.
    static const OwnerIds first = CollectOwnerIds(owners, parts);
    uint32_t mask = 0;
    for (int32_t p : parts) mask |= 1u << p;
    if (mask == first.parts) {
        SetRawAll(s, first.ids, first.count, kPropUnset);
        return;
    }
    const OwnerIds other = CollectOwnerIds(owners, parts);
    SetRawAll(s, other.ids, other.count, kPropUnset);
}
}  // namespace

void EtxResetCharacter(EtxReaderState* s) {
    if (!s) return;
    UnsetIds<"b", "i", "outl", "caps", "scaps", "shad", "revised", "crauth", "deleted", "v", "strike", "striked",
              "embo", "impr", "ul", "cb", "cf", "sub", "super", "f", "expnd", "expndtw", "charscalex", "chshdng",
              "chcbpat", "chcfpat", "chbgbdiag", "quorelfine", "quorelsmall", "quorellarge", "quorelvlarge",
              "quorelxlarge", "highlight", "ab", "ai", "aoutl", "acaps", "ascaps", "ashad", "astrike", "aul",
              "acf", "af">(s);
    SetRaw(s, 180, kPropUnset);
    UnsetIds<"fs", "afs">(s, 24);
    // Its 240 is what an unset size gives anyway; stored as set, it would outrank every \fs
    // that follows (\plain\fs20 would stay 12 pt).
    UnsetIds<"quorelfstw">(s);
    UnsetIds<"up", "dn">(s, 0);
    EtxPropertySet* l = Level(s);
    l->charFormat.trueType = 0;
    l->assocFormat.trueType = 0;
    MarkFormats(l);
    DropSlot(l, 6);
    DropSlot(l, 7);
}

void EtxResetParagraph(EtxReaderState* s) {
    if (!s) return;
    UnsetIds<"sl", "slmult", "sa", "sb", "ql", "quorelslf", "quorelsaf", "fi", "li", "ri", "tqc", "tldot", "keep",
              "keepn", "pagebb", "intbl", "noline", "sbys", "level", "ltrpar", "cfpat", "cbpat", "shading",
              "bgbdiag", "absw">(s);
    UnsetOwnerIds<"brdrt", "brdrb", "brdrl", "brdrr", "box", "brdrbtw", "brdrbar">(s, {kMain, kWidth, kColour, kSpace, kShadow, kPattern, kMultiple});
    EtxPropertySet* l = Level(s);
    const uint32_t flags = l->indents.flags;
    const int32_t defTab = l->indents.defTab;
    ResetIndents(&l->indents);
    l->indents.flags = flags;
    l->indents.defTab = defTab;
    DropSlot(l, 5);
    DropSlot(l, 24);
    DropSlot(l, 34);
}

void EtxResetPictureBorders(EtxReaderState* s) {
    if (!s) return;
    UnsetOwnerIds<"brdrt", "brdrb", "brdrl", "brdrr", "box">(s, {kMain, kWidth, kColour, kSpace, kShadow, kPattern, kMultiple});
}

void EtxResetSection(EtxReaderState* s) {
    if (!s) return;
    UnsetIds<"titlepg", "endnhere", "pgwsxn", "pghsxn", "marglsxn", "margrsxn", "margtsxn", "margbsxn",
              "guttersxn", "headery", "footery", "cols", "colsx", "linebetcol", "sbkpage", "lndscpsxn", "ltrsect",
              "pgncont", "pgnrestart", "pgnstarts", "pgndec", "vertalt", "pgbrdropt">(s);
    UnsetOwnerIds<"pgbrdrt", "pgbrdrb", "pgbrdrl", "pgbrdrr">(s, {kColour, kMultiple, kPattern, kMain, kWidth});
}

void EtxResetRow(EtxReaderState* s) {
    if (!s) return;
    // The row's spreadsheet word goes, but the document stays a spreadsheet: its cells keep
    // to one line unless they ask to wrap.
    if (Level(s)->values[PropOf<"quorelspreadsht">()] != kPropUnset) Level(s)->flags |= 8;
    UnsetIds<"trhdr", "trkeep", "trql", "trleft", "trrh", "cellx", "quorelcellxp", "quorelcellspan",
              "quorelspreadsht">(s);
    UnsetOwnerIds<"trbrdrt", "trbrdrl", "trbrdrb", "trbrdrr", "trbrdrh", "trbrdrv">(s, {kColour, kWidth, kSpace});
    Level(s)->cellCount = 0;
    EtxResetCell(s);
}

void EtxResetCell(EtxReaderState* s) {
    if (!s) return;
    // The cell's words and its borders' parts in one list, found once: a sheet resets them
    // after every cell.
    static const OwnerIds ids = [] {
        OwnerIds x;
        for (const char* name : {"clmrg", "clmgf", "clvmgf", "clvmrg", "clshdng", "clcfpat", "clcbpat", "clvertalt",
                                 "cltxbtlr", "clbgbdiag", "quorelclforcedspread", "quorelcellclipl", "quorelcellclipr"})
            if (const int32_t id = Prop(name); id >= 0 && id < kPropertyCount) x.ids[x.count++] = id;
        for (const char* owner : {"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"})
            for (int32_t part : {kMain, kPattern, kMultiple, kSpace})
                if (const uint16_t* o = Owner(owner); o && x.count < 64 && o[part] < kPropertyCount) x.ids[x.count++] = o[part];
        return x;
    }();
    SetRawAll(s, ids.ids, ids.count, kPropUnset);
}

void EtxResetTabs(EtxReaderState* s) {
    if (!s) return;
    UnsetIds<"tqc", "tldot">(s);
    EtxPropertySet* l = Level(s);
    l->indents.tabCount = 0;
    DropSlot(l, 5);
}

}  // namespace etx
