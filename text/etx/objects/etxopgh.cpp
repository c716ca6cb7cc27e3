// Paragraph objects, their format records and paragraph ranges.
#include "etxopgh.h"
#include "etxoctbl.h"
#include "etxodoc.h"
#include "etxofont.h"
#include "etxorow.h"
#include "etxosect.h"
#include "etxospc.h"
#include "etxotab.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace etx {

namespace {

// The name must be one the control-word table knows, as the entry found is read at once.
int32_t Tok(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId; }
int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }
bool IsSet(uint16_t v) { return v != kPropUnset; }
// Properties are stored as 16-bit words without sign; a stored 0xFF10 reads as -240.
int32_t Signed(uint16_t v) { return int16_t(v); }

// Two sorts of number live here. The first group are property ids, which say where a value is kept
// in the state; the rest are token ids, which are compared with such values. `direction` is the
// property, for example, and `rtlpar` the token it holds for a right-to-left paragraph. Mixing the
// two compiles without complaint.
struct Ids {
    int32_t sl, slextra, sb, sa, align, slf, saf, textrot, level, keep, keepn, pagebb, intbl, noline, sbys, slmult,
        direction, widowctrl, widctl, cfpat, cbpat, shading, bgpattern, spreadsheet, clorient, clvert;
    int32_t qc, qj, qr, quorelqa, ql, rtlpar, widctlpar, nowidctlpar;
    int32_t clvertalt, clvertalc, clvertalb, quorelclvertalb, quorelclvertalj;
    int32_t brdrth, brdrdb, brdrsh, brdrdash, brdrdashd, brdrdashdd, brdrdashsm, brdrdot, brdrhair, brdrwavydb;
    int32_t owners[5], box, page, column;
    const uint16_t* ownerProperties[5];  // of owners, found once
    const uint16_t* boxProperties;
};

// The names are looked up once, on the first call; later calls return the same record, so this can
// be used in paths that run for each paragraph.
const Ids& I() {
    static const Ids x = [] {
        Ids i{};
        i.sl = Prop("sl");
        i.slextra = Prop("quorelslextra");
        i.sb = Prop("sb");
        i.sa = Prop("sa");
        // Words that exclude each other share one property, whose value is the token of the word
        // given. Looking up qc therefore finds the property that also holds qj and qr.
        i.align = Prop("qc");
        i.slf = Prop("quorelslf");
        i.saf = Prop("quorelsaf");
        i.textrot = Prop("quoreltextrot");
        i.level = Prop("level");
        i.keep = Prop("keep");
        i.keepn = Prop("keepn");
        i.pagebb = Prop("pagebb");
        i.intbl = Prop("intbl");
        i.noline = Prop("noline");
        i.sbys = Prop("sbys");
        i.slmult = Prop("slmult");
        i.direction = Prop("rtlpar");
        i.widowctrl = Prop("widowctrl");
        i.widctl = Prop("widctlpar");
        i.cfpat = Prop("cfpat");
        i.cbpat = Prop("cbpat");
        i.shading = Prop("shading");
        i.bgpattern = Prop("bgbdiag");
        i.spreadsheet = Prop("quorelspreadsht");
        i.clorient = Prop("quorelclorient");
        i.clvert = Prop("clvertalt");
        i.qc = Tok("qc");
        i.qj = Tok("qj");
        i.qr = Tok("qr");
        i.ql = Tok("ql");
        i.quorelqa = Tok("quorelqa");
        i.rtlpar = Tok("rtlpar");
        i.widctlpar = Tok("widctlpar");
        i.nowidctlpar = Tok("nowidctlpar");
        i.clvertalt = Tok("clvertalt");
        i.clvertalc = Tok("clvertalc");
        i.clvertalb = Tok("clvertalb");
        i.quorelclvertalb = Tok("quorelclvertalb");
        i.quorelclvertalj = Tok("quorelclvertalj");
        i.brdrth = Tok("brdrth");
        i.brdrdb = Tok("brdrdb");
        i.brdrsh = Tok("brdrsh");
        i.brdrdash = Tok("brdrdash");
        i.brdrdashd = Tok("brdrdashd");
        i.brdrdashdd = Tok("brdrdashdd");
        i.brdrdashsm = Tok("brdrdashsm");
        i.brdrdot = Tok("brdrdot");
        i.brdrhair = Tok("brdrhair");
        i.brdrwavydb = Tok("brdrwavydb");
        // This order is the order of EtxParaFormat's borders: top, left, bottom, right, between.
        // The box border in FormatFromState relies on the four edges coming first.
        const char* o[5] = {"brdrt", "brdrl", "brdrb", "brdrr", "brdrbtw"};
        for (int k = 0; k < 5; ++k) i.owners[k] = Tok(o[k]);
        i.box = Tok("box");
        for (int k = 0; k < 5; ++k) i.ownerProperties[k] = EtxBorderOwnerProperties(i.owners[k]);
        i.boxProperties = EtxBorderOwnerProperties(i.box);
        i.page = Tok("page");
        i.column = Tok("column");
        return i;
    }();
    return x;
}

// A colour by index in the state's table, stored form; `none` when unset or 0.
uint32_t IndexedColour(EtxReaderState* st, uint16_t v, uint32_t none) {
    if (!IsSet(v) || v == 0) return none;
    uint32_t c = 0;
    // An index the table gives no colour for ends as `none` too.
    if (etxoctbl_Get(ColourTableOf(EtxGetSlot(st, 3)), int16_t(v), &c) != 0) return none;
    return c;
}

EtxParagraph* P(EtxObject* o) { return static_cast<EtxParagraph*>(Body(o)); }

// callerWord is an integer field that holds an object with a reference, so it is released like the
// other three.
int32_t Release(EtxObject* o) {
    EtxParagraph* p = P(o);
    etxobj_Release(p->format);
    etxobj_Release(p->markFormat);
    etxobj_Release(p->numbering);
    etxobj_Release(reinterpret_cast<EtxObject*>(p->callerWord));
    p->format = p->markFormat = p->numbering = nullptr;
    p->callerWord = 0;
    return 0;
}

// The assignment shares the source's four objects; each then gets the reference that Release of
// the copy will give back. Format and mark stay shared, which is why the setters below copy a
// format before they change it.
EtxObject* Copy(const EtxObject* o) {
    const auto* p = static_cast<const EtxParagraph*>(Body(o));
    EtxObject* c = etxobj_Create(kParagraph, int32_t(sizeof(EtxParagraph)));
    if (!c) return nullptr;
    *P(c) = *p;
    etxobj_Clone(p->format);
    etxobj_Clone(p->markFormat);
    etxobj_Clone(p->numbering);
    etxobj_Clone(reinterpret_cast<EtxObject*>(p->callerWord));
    return c;
}

const char* Text(EtxObject*, int16_t* length, int16_t* second) {
    if (length) *length = 2;
    if (second) *second = 0;
    return "\r\n";
}

EtxObject* Mark(EtxObject* o) { return P(o)->markFormat; }

// The base value is 1, or 2 when bit 7 of the mark's style flags is set. Bit 7 of the paragraph
// flags, set for rtlpar, adds 4, so a right-to-left paragraph whose mark lacks the bit gives 5.
int32_t Flags(EtxObject* o) {
    const EtxCharFormat* f = etxofont_Format(P(o)->markFormat);
    int32_t v = f && (f->styleFlags & (1u << 7)) ? 2 : 1;
    const EtxParaFormat* pf = EtxParaFormatOf(o);
    if (pf && (pf->flags & (1u << 7))) v |= 4;
    return v;
}

// The kinds that close a paragraph range: EtxParaRangeCreate stops at the first of them, and
// EtxParagraphOfEnd must be able to handle each one.
bool IsEnd(const EtxObject* o) {
    return o && (o->kind == kParagraph || o->kind == kSection || o->kind == kPageSetup || o->kind == kTableCell ||
                 o->kind == kTableRow);
}

bool IsSpecial(EtxObject* o, int32_t word) { return o && o->kind == kSpecialChar && int32_t(EtxSpecialWord(o)) == word; }

}  // namespace

// `o` lists the seven property ids of one border: 0 the main word, 1 the width, 2 the colour, 3
// the space, 4 a plain flag, 5 the pattern, 6 the multiple. The width decides whether there is a
// border at all: without it flag 1 is set, which EtxParaHasFrame and EtxParaClearBorders take as
// "none", and the other words are not looked at.
void EtxFillBorderFromOwner(EtxReaderState* st, const uint16_t* o, EtxBorder* b) {
    const Ids& i = I();
    std::memset(b, 0, sizeof *b);
    const uint16_t width = EtxGetProperty(st, o[1]);
    if (!IsSet(width)) {
        b->flags = 1;
        b->colour = 0xFFFFFF;
        return;
    }
    const uint16_t main = EtxGetProperty(st, o[0]);
    // A thick border counts double: a width of 15 with brdrth is stored as 30.
    b->width = Signed(width) * (main == i.brdrth ? 2 : 1);
    const uint16_t space = EtxGetProperty(st, o[3]);
    b->space = IsSet(space) ? Signed(space) : 0;
    b->colour = IndexedColour(st, EtxGetProperty(st, o[2]), 0xFFFFFF);
    const uint16_t multiple = EtxGetProperty(st, o[6]);
    if (multiple == i.brdrdb) b->flags |= 2;
    if (IsSet(EtxGetProperty(st, o[4]))) b->flags |= 4;
    const uint16_t pattern = EtxGetProperty(st, o[5]);
    if (pattern == i.brdrdash || pattern == i.brdrdashd) b->styleClass = 1;
    else if (pattern == i.brdrdashdd || pattern == i.brdrdashsm || pattern == i.brdrdot) b->styleClass = 2;
    // Comes after the width was worked out, so a hairline has width 0 whatever width was given.
    // Flag 1 stays clear, which tells it from no border.
    if (pattern == i.brdrhair) b->width = 0;
    if (pattern == i.brdrwavydb) b->flags |= 2;
}

void FillParagraphRoutines(KindRoutines* t) {
    KindRoutines& k = t[kParagraph];
    k.release = Release;
    k.copy = Copy;
    k.getText = Text;
    k.getFont = Mark;
    k.flags = Flags;
}

namespace {

// The properties a paragraph format is made from: its own in one list, then the border owners'
// (width first). A property outside the table always reads unset and is left out.
inline constexpr int32_t kParaWords = 26;
// One word for the cell count's test, 26 plain properties and six borders (five owners and the
// box) of seven words each: 1 + 26 + 42 = 69.
inline constexpr int32_t kParaKeyMax = kParaWords + 6 * 7 + 1;
struct ParaKeyIds {
    int32_t count = 0;
    uint16_t ids[kParaKeyMax];
    int32_t owners = 0;
    uint16_t owner[6][7];  // width, then the other six
    void Add(int32_t id) {
        if (id >= 0 && id < kPropertyCount) ids[count++] = uint16_t(id);
    }
    void AddOwner(const uint16_t* o) {
        if (!o) return;
        bool inside = true;
        for (int j = 0; j < 7; ++j) inside = inside && o[j] < kPropertyCount;
        // A border with a property outside the table can't be read as a block of seven, so its
        // usable ids join the plain list. The count then differs from kParaWords, and ParaKey
        // takes its general loop.
        if (!inside) {
            for (int j = 0; j < 7; ++j) Add(o[j]);
            return;
        }
        uint16_t* to = owner[owners++];
        // The width goes to the front because ParaKey reads it first and may skip the rest; the
        // others keep their order, so the block holds o[1], o[0], o[2], o[3] and so on to o[6].
        to[0] = o[1];
        for (int j = 0, k = 1; j < 7; ++j)
            if (j != 1) to[k++] = o[j];
    }
};
const ParaKeyIds& KeyIds() {
    static const ParaKeyIds k = [] {
        const Ids& i = I();
        ParaKeyIds x;
        // The words a sheet's cells differ in first: a search of the kept keys mostly stops there.
        for (int32_t id : {i.align, i.clvert, i.clorient, i.spreadsheet, i.sl, i.slextra, i.sb, i.sa, i.slf, i.saf,
                           i.textrot, i.level, i.intbl, i.keep, i.keepn, i.pagebb, i.noline, i.sbys, i.slmult,
                           i.direction, i.widowctrl, i.widctl, i.cfpat, i.cbpat, i.shading, i.bgpattern})
            x.Add(id);
        for (const uint16_t* o : i.ownerProperties) x.AddOwner(o);
        x.AddOwner(i.boxProperties);
        return x;
    }();
    return k;
}

void FormatFromState(EtxReaderState* st, EtxParaFormat* f);

}  // namespace

// The formats made last with the values each was made from, the cell count's test last. Only
// formats that looked no colour up are kept (the colour table grows as the text is read).
struct EtxParaMemo {
    struct Entry {
        uint16_t key[kParaKeyMax];
        EtxParaFormat format;
    };
    Entry entries[8];
    // `next` is the entry to overwrite and goes round the eight; `filled` is how many hold a
    // format and does not shrink. Entries from `filled` on hold no key and must not be compared.
    int32_t filled, next;
    int32_t lastHit;  // keys are unique: a search starts at the last one found, where a sheet's cells mostly are
};

namespace {

// Writes the key and returns its length in words. The length depends on the ids alone, which are
// fixed once found, so the keys of all entries are equally long. Each property FormatFromState
// comes to read must be in KeyIds too, or two different paragraphs would get the same record.
int32_t ParaKey(const EtxReaderState* st, uint16_t* key) {
    const ParaKeyIds& k = KeyIds();
    const uint16_t* values = st->top->values;
    // Gathered for every paragraph a sheet's cell ends: the loop's own steps cost as much as the loads.
    // Whether a cell is the first of its row first: a row's first cell and the next differ there.
    key[0] = st->top->cellCount == 0;
    if (k.count == kParaWords) {
        // All of them in the table, as always: a count known here leaves the loop no steps.
#pragma GCC unroll 26
        for (int32_t j = 0; j < kParaWords; ++j) key[j + 1] = values[k.ids[j]];
    } else {
        for (int32_t j = 0; j < k.count; ++j) key[j + 1] = values[k.ids[j]];
    }
    int32_t n = k.count + 1;
    // A border without a width is the same whatever its other words say, and a sheet's
    // paragraphs have none: its other six are not read.
    for (int32_t b = 0; b < k.owners; ++b, n += 7) {
        const uint16_t* o = k.owner[b];
        key[n] = values[o[0]];
        // The caller's array is not initialised, and the whole key is compared and kept, so the
        // skipped words must get a fixed value.
        if (key[n] == kPropUnset)
            std::memset(key + n + 1, 0, 6 * sizeof *key);
        else
            for (int j = 1; j < 7; ++j) key[n + j] = values[o[j]];
    }
    return n;
}

// A colour number among the values: the format looked it up in the colour table.
bool LooksUpColours(const EtxReaderState* st) {
    const Ids& i = I();
    const auto indexed = [&](int32_t p) {
        const uint16_t v = EtxGetProperty(st, p);
        return IsSet(v) && v != 0;
    };
    if (indexed(i.cfpat) || indexed(i.cbpat)) return true;
    for (const uint16_t* o : i.ownerProperties)
        if (o && indexed(o[2])) return true;
    return i.boxProperties && indexed(i.boxProperties[2]);
}

}  // namespace

void EtxParaFormatFromState(EtxReaderState* st, EtxParaFormat* f) {
    // Equal values give an equal record: a sheet's cells take turns between a few.
    uint16_t key[kParaKeyMax];
    const int32_t n = ParaKey(st, key);
    EtxParaMemo* m = st->paraMemo;
    // Starts at the last hit and wraps at `filled`: with five entries and a last hit of 3 the
    // order is 3, 4, 0, 1, 2. lastHit stays below `filled`, since it is set from an entry within
    // it.
    for (int32_t k = 0, e = m ? m->lastHit : 0; m && k < m->filled; ++k, e = e + 1 == m->filled ? 0 : e + 1) {
        const uint16_t* kept = m->entries[e].key;
        // Eight bytes are the first four words, a cheap test that spares most misses the full
        // comparison.
        if (n >= 4 && std::memcmp(kept, key, 8) != 0) continue;
        if (std::memcmp(kept, key, size_t(n) * 2) == 0) {
            *f = m->entries[e].format;
            m->lastHit = e;
            return;
        }
    }
    FormatFromState(st, f);
    if (LooksUpColours(st)) return;
    // The zeroed block is a valid empty memo. If the allocation fails nothing is lost, as `f` is
    // already filled and the next paragraph tries again.
    if (!m) m = st->paraMemo = static_cast<EtxParaMemo*>(RMM_CallocName(1, sizeof(EtxParaMemo), "etxopgh.c", __LINE__));
    if (!m) return;
    EtxParaMemo::Entry& e = m->entries[m->next];
    m->next = (m->next + 1) % int32_t(std::size(m->entries));
    // While the ring fills for the first time `next` equals the number filled; when it wraps to 0
    // all eight are in use, and the maximum holds the count there.
    m->filled = std::max(m->filled, m->next == 0 ? int32_t(std::size(m->entries)) : m->next);
    std::memcpy(e.key, key, size_t(n) * 2);
    e.format = *f;
}

namespace {

void FormatFromState(EtxReaderState* st, EtxParaFormat* f) {
    const Ids& i = I();
    // Clears any padding as well, which matters because ResolveFormat compares whole records with
    // memcmp.
    std::memset(f, 0, sizeof *f);
    auto get = [&](int32_t p) { return EtxGetProperty(st, p); };
    auto orZero = [&](int32_t p) { return IsSet(get(p)) ? Signed(get(p)) : 0; };
    // The sign of sl chooses the rule: 240 sets a least line height of 240 without an upper bound,
    // -240 sets exactly 240, and an unset value bounds neither side.
    const uint16_t sl = get(i.sl);
    if (!IsSet(sl)) {
        f->minLine = 0;
        f->maxLine = kLineUnbounded;
    } else if (Signed(sl) < 0) {
        f->minLine = f->maxLine = -Signed(sl);
    } else {
        f->minLine = Signed(sl);
        f->maxLine = kLineUnbounded;
    }
    f->extraSpacing = orZero(i.slextra);
    f->spaceBefore = orZero(i.sb);
    f->spaceAfter = orZero(i.sa);
    const uint16_t a = get(i.align);
    // Stored codes: 0 left and everything not named here, 1 right, 2 centred, 3 quorelqa, 4
    // justified.
    f->alignment = a == i.qc ? 2 : a == i.qj ? 4 : a == i.qr ? 1 : a == i.quorelqa ? 3 : 0;
    // Factors come in thousandths: 1500 gives 1.5. Zero counts as not given, so a line height is
    // not multiplied away.
    auto factor = [&](int32_t p) {
        const uint16_t v = get(p);
        return !IsSet(v) || v == 0 ? 1.0f : float(Signed(v)) / 1000.0f;
    };
    f->lineFactor1 = factor(i.slf);
    f->lineFactor2 = factor(i.saf);
    const uint16_t rot = get(i.textrot);
    // The value is in tenths: 450 gives 45.0.
    f->rotation = !IsSet(rot) || rot == 0 ? 0.0f : float(Signed(rot)) * 0.1f;
    f->level = int16_t(orZero(i.level));
    const bool inTable = get(i.intbl) == 1;
    uint32_t fl = 0;
    if (IsSet(get(i.keep))) fl |= 1;
    // Given with the value 0, keepn and pagebb leave their flags off.
    if (IsSet(get(i.keepn)) && get(i.keepn) != 0) fl |= 2;
    if (IsSet(get(i.pagebb)) && get(i.pagebb) != 0) fl |= 4;
    if (inTable) fl |= 8;
    if (IsSet(get(i.noline))) fl |= 16;
    if (IsSet(get(i.sbys))) fl |= 32;
    if (get(i.slmult) == 1) fl |= 64;
    if (get(i.direction) == i.rtlpar) fl |= 128;
    if (IsSet(get(i.widowctrl))) fl |= 256;
    // The paragraph's own word is applied after widowctrl and overrides it. In a table widctlpar
    // clears flag 256 instead of setting it, so `inTable` must be known by now.
    const uint16_t wc = get(i.widctl);
    if (wc == i.widctlpar) fl = inTable ? fl & ~256u : fl | 256u;
    else if (wc == i.nowidctlpar) fl &= ~256u;
    f->flags = fl;
    f->patternColour = IndexedColour(st, get(i.cfpat), kPropUnset);
    f->backgroundColour = IndexedColour(st, get(i.cbpat), kPropUnset);
    const uint16_t sh = get(i.shading);
    // Shading comes in hundredths of a percent: 2500 is kept as 25. An unset value keeps the
    // narrowed kPropUnset, the form EtxParaHasFrame tests for.
    f->shadingPercent = IsSet(sh) ? int16_t(Signed(sh) / 100) : int16_t(kPropUnset);
    f->pattern = int16_t(get(i.bgpattern));
    for (int k = 0; k < 5; ++k) EtxFillBorderFromOwner(st, i.ownerProperties[k], &f->borders[k]);
    const uint16_t* box = i.boxProperties;
    // A box with a width replaces all four edges, even those given on their own, so it must follow
    // the loop above. The border between paragraphs, entry 4, is left as it was.
    if (box && IsSet(get(box[1]))) {
        EtxBorder b;
        EtxFillBorderFromOwner(st, box, &b);
        for (int k = 0; k < 4; ++k) f->borders[k] = b;
    }
    // Turned text in a spreadsheet cell aligns by its vertical alignment.
    if (IsSet(get(i.spreadsheet)) && st->top->cellCount == 0 && IsSet(get(i.clorient))) {
        const int32_t angle = Signed(get(i.clorient));
        const uint16_t v = get(i.clvert);
        // Text turned by 90 degrees aligns right for clvertalt and left for any value not named
        // here, an unset one included; for -90 the two change places. The centred case is the same
        // for both directions. Angles between -45 and 45 leave the alignment from the align
        // property.
        if (v == i.clvertalt) {
            if (angle >= 45) f->alignment = 1;
            else if (angle <= -45) f->alignment = 0;
        } else if (v == i.clvertalc) {
            if (angle >= 45 || angle <= -45) f->alignment = 2;
        } else if (v == i.quorelclvertalj) {
            if (angle >= 45 || angle <= -45) f->alignment = 0;
        } else {
            if (angle > 45) f->alignment = 0;
            else if (angle <= -45) f->alignment = 1;
        }
    }
}

}  // namespace

namespace {

// The format object the state's properties give, put in slot 5: the one there, one made lately
// or a new one; NULL when memory fails.
EtxObject* ResolveFormat(EtxReaderState* st) {
    // Equal formats should end as the same object, as EtxParaCreateShared compares formats by
    // pointer. Hence the search before anything is made: first the slot's format, then the ring of
    // those made lately. The pointer returned is borrowed from slot 5; Make takes a reference of
    // its own.
    EtxParaFormat fresh;
    EtxParaFormatFromState(st, &fresh);
    EtxObject* format = st->top->slots[5];
    // As EtxParaFormatEquals compares them, the indents corrected once; the format first,
    // where a table's cells mostly differ (their alignment).
    // Copied only when corrected: every cell of a sheet comes here.
    const EtxIndentsTabs* indents = &st->top->indents;
    EtxIndentsTabs corrected;
    // A default tab that is unset or not positive compares as 720 twips, half an inch; the state's
    // own indents are not touched.
    if (indents->defTab == kPropUnset || indents->defTab <= 0) {
        corrected = *indents;
        corrected.defTab = 720;
        indents = &corrected;
    }
    const auto fits = [&](EtxObject* f) {
        const EtxParaFormatObject* held = ParaFormatObjectOf(f);
        // The alignment first, without a call: a sheet's cells take turns between formats.
        return held && held->format.alignment == fresh.alignment && held->format.flags == fresh.flags &&
               std::memcmp(&held->format, &fresh, sizeof fresh) == 0 &&
               std::memcmp(&held->indents, indents, sizeof *indents) == 0;
    };
    if (format && fits(format)) return format;
    // A table's cells take turns between a few formats: one made lately may be this one.
    EtxObject* found = nullptr;
    for (size_t k = std::size(st->paraFormats); k-- > 0 && !found;)
        if (EtxObject* held = st->paraFormats[k]; held && fits(held)) found = held;
    if (found) {
        EtxSetSlot(st, 5, found);
    } else {
        // When the slot's format already has these indents and tabs, a copy of it serves and only
        // the format record is replaced below; otherwise a new object is built from the state's.
        EtxObject* made = format && EtxParaFormatEquals(format, &st->top->indents) ? etxobj_Copy(format)
                                                                                   : EtxParaFormatCreate(&st->top->indents);
        if (!made) return nullptr;
        ParaFormatObjectOf(made)->format = fresh;
        EtxSetSlot(st, 5, made);
        // The ring takes over the reference `made` was created with, and the entry that stood here
        // gives up its own. Paragraphs that hold the older format keep it alive through theirs.
        EtxObject*& at = st->paraFormats[st->nextParaFormat];
        st->nextParaFormat = (st->nextParaFormat + 1) % int32_t(std::size(st->paraFormats));
        etxobj_Release(at);
        at = made;  // the slot took its own reference
    }
    return st->top->slots[5];
}

// Tests only the flag and that a tracking record exists. What the record says is left to Make,
// whereas EtxParaMarkDeleted below also demands particular values in it.
bool MarksDeleted(EtxObject* mark) {
    const EtxCharFormat* cf = etxofont_Format(mark);
    return cf && (cf->styleFlags & (1u << 5)) && cf->tracked;
}

// Gives a paragraph, a one-character text run in its place, or NULL. Callers must therefore check
// the kind of the result before they treat it as a paragraph, as EtxParaCreateShared does.
// `failed` is set to 1 only when the deleted mark is to vanish, which tells that NULL from one
// caused by memory.
EtxObject* Make(EtxObject* mark, EtxObject* format, EtxObject* numbering, int32_t* failed, int32_t keepDeleted) {
    EtxObject* o = etxobj_Create(kParagraph, int32_t(sizeof(EtxParagraph)));
    if (!o) return nullptr;
    EtxParagraph* p = P(o);
    p->format = etxobj_Clone(format);
    p->markFormat = etxobj_Clone(mark);
    p->numbering = etxobj_Clone(numbering);
    if (MarksDeleted(mark)) {
        // A deleted paragraph that is kept loses its borders; EtxParaClearBorders gives it its own
        // format, so the shared one just cloned is not changed.
        if (keepDeleted) {
            EtxParaClearBorders(o);
            return o;
        }
        const int32_t* tr = etxofont_Format(mark)->tracked;
        if (tr[0] == 0) {
            etxobj_Release(o);
            if (failed) *failed = 1;
            return nullptr;
        }
        const int32_t m = tr[3];
        const char* sign = m == 6 ? "^" : m == 7 ? "#" : m == 0 ? "H" : nullptr;
        if (sign) {
            etxobj_Release(o);
            return EtxTextRunCreate(sign, 1, mark, 0);
        }
    }
    return o;
}

}  // namespace

// Needs a mark format in slot 6 and takes the numbering from slot 24. `failed` is cleared before
// the first return, so a NULL for a missing state or mark does not look like a deleted paragraph.
EtxObject* EtxParaCreate(EtxReaderState* st, int32_t* failed, int32_t keepDeleted) {
    if (failed) *failed = 0;
    if (!st) return nullptr;
    EtxObject* mark = EtxGetSlot(st, 6);
    if (!mark) return nullptr;
    EtxObject* format = ResolveFormat(st);
    if (!format) return nullptr;
    return Make(mark, format, st->top->slots[24], failed, keepDeleted);
}

// Returns a paragraph already held when format, mark and numbering are the same objects, otherwise
// a new one that joins the ring `held`. Either way the caller gets one reference. The same object
// may thus stand for many paragraphs, so a change made to one shows in all of them.
EtxObject* EtxParaCreateShared(EtxReaderState* st, EtxObject** held, int32_t count, int32_t* next) {
    if (!st || !held || count <= 0 || !next) return nullptr;
    EtxObject* mark = EtxGetSlot(st, 6);
    if (!mark) return nullptr;
    EtxObject* format = ResolveFormat(st);
    if (!format) return nullptr;
    EtxObject* numbering = st->top->slots[24];
    // Only a table's paragraphs: a positioned frame never takes them, so none is changed.
    const EtxParaFormatObject* f = ParaFormatObjectOf(format);
    // Flag 8 marks a table paragraph. Deleted marks are kept out because Make changes their
    // paragraph after creating it, so it would no longer match its format.
    const bool own = MarksDeleted(mark) || !f || !(f->format.flags & 8);
    for (int32_t i = 0; i < count && !own; ++i)
        if (const EtxParagraph* h = ParagraphOf(held[i]); h && h->format == format && h->markFormat == mark &&
                                                            h->numbering == numbering && h->callerWord == 0)
            return etxobj_Clone(held[i]);
    EtxObject* o = Make(mark, format, numbering, nullptr, 1);
    if (o && o->kind == kParagraph && !own) {
        // A `next` outside the ring starts over at 0. The entry replaced loses only the ring's
        // reference, so paragraphs already handed out live on.
        const int32_t at = *next >= 0 && *next < count ? *next : 0;
        etxobj_Release(held[at]);
        held[at] = etxobj_Clone(o);
        *next = (at + 1) % count;
    }
    return o;
}

// Points into a format object other paragraphs may share: read through it, and copy the format
// before a change, as EtxParaSetKeepNext does.
EtxParaFormat* EtxParaFormatOf(EtxObject* o) {
    EtxParagraph* p = ParagraphOf(o);
    EtxParaFormatObject* f = p ? ParaFormatObjectOf(p->format) : nullptr;
    return f ? &f->format : nullptr;
}

void EtxParaClearBorders(EtxObject* o) {
    EtxParagraph* p = ParagraphOf(o);
    if (!p || !p->format) return;
    // The format may be shared: the paragraph gets its own.
    EtxObject* copy = etxobj_Copy(p->format);
    // If the copy fails the paragraph keeps its format, borders included.
    if (!copy) return;
    for (EtxBorder& b : ParaFormatObjectOf(copy)->format.borders) b.flags |= 1;
    etxobj_Release(p->format);
    p->format = copy;
}

// The new reference is taken before the old one is dropped, so setting the format the paragraph
// already has can't free it in between.
void EtxParaSetMarkFormat(EtxObject* o, EtxObject* format) {
    EtxParagraph* p = ParagraphOf(o);
    if (!p) return;
    EtxObject* old = p->markFormat;
    p->markFormat = etxobj_Clone(format);
    etxobj_Release(old);
}

int32_t EtxParaMarkRevised(EtxObject* o) {
    EtxParagraph* p = ParagraphOf(o);
    const EtxCharFormat* f = p ? etxofont_Format(p->markFormat) : nullptr;
    return f && (f->styleFlags & (1u << 4)) && f->tracked && f->tracked[0] ? 1 : 0;
}

int32_t EtxParaMarkDeleted(EtxObject* o) {
    EtxParagraph* p = ParagraphOf(o);
    const EtxCharFormat* f = p ? etxofont_Format(p->markFormat) : nullptr;
    return f && (f->styleFlags & (1u << 5)) && f->tracked && f->tracked[0] && f->tracked[3] == 5 ? 1 : 0;
}

// True is -1 here, not 1: test for non-zero.
int32_t EtxParaInTable(EtxObject* o) {
    const EtxParaFormat* f = EtxParaFormatOf(o);
    return f && (f->flags & 8) ? -1 : 0;
}

intptr_t EtxParaGetCallerWord(EtxObject* o) {
    EtxParagraph* p = ParagraphOf(o);
    return p ? p->callerWord : 0;
}

void EtxParaSetCallerWord(EtxObject* o, intptr_t w) {
    EtxParagraph* p = ParagraphOf(o);
    if (!p || p->callerWord == w) return;
    // The word is the paragraph's positioned frame, held with one reference.
    etxobj_Clone(reinterpret_cast<EtxObject*>(w));
    etxobj_Release(reinterpret_cast<EtxObject*>(p->callerWord));
    p->callerWord = w;
}

int32_t EtxParaSetKeepNext(EtxObject* o, int32_t flag) {
    EtxParagraph* p = ParagraphOf(o);
    if (!p || !p->format) return -1;
    EtxParaFormat* f = &ParaFormatObjectOf(p->format)->format;
    // Nothing to do when the flag already stands as asked; this spares a copy and keeps the format
    // shared.
    if (bool(f->flags & 2) == bool(flag)) return 0;
    // Only this paragraph changes, not the others that share its format.
    EtxObject* copy = etxobj_Copy(p->format);
    if (!copy) return -1;
    EtxParaFormat& c = ParaFormatObjectOf(copy)->format;
    c.flags = flag ? c.flags | 2u : c.flags & ~2u;
    etxobj_Release(p->format);
    p->format = copy;
    return 0;
}

// Measures a run of no characters in the mark's format, for which the paragraph needs no text of
// its own.
int32_t EtxParaMarkExtent(EtxObject* o, EtxBox* extent) {
    EtxParagraph* p = ParagraphOf(o);
    if (!p || !p->markFormat || !extent) return -1;
    return etxofont_RunExtent(p->markFormat, "", 0, extent);
}

// Only the four edges count, not the border between paragraphs. An edge needs flag 1 clear and a
// width above 0. The comparisons with kPropUnset match the values FormatFromState stores for words
// not given, so a shading of 0 percent that was given still counts as a frame.
int32_t EtxParaHasFrame(const EtxParaFormat* f) {
    if (!f) return 0;
    for (int k = 0; k < 4; ++k)
        if (!(f->borders[k].flags & 1) && f->borders[k].width > 0) return 1;
    return f->patternColour != kPropUnset || f->backgroundColour != kPropUnset ||
                   f->shadingPercent != int16_t(kPropUnset) || f->pattern != int16_t(kPropUnset)
               ? 1
               : 0;
}

// Both format and mark are copied, since both are changed and the originals may be shared. The
// copy loses keep, keepn and the table flag (1, 2 and 8), its spacing and its line factors, and is
// not given the numbering or the positioned frame.
EtxObject* EtxParaSpacerCopy(EtxObject* o) {
    EtxParagraph* p = ParagraphOf(o);
    if (!p) return nullptr;
    EtxObject* format = etxobj_Copy(p->format);
    EtxObject* mark = etxobj_Copy(p->markFormat);
    EtxObject* c = format && mark ? etxobj_Create(kParagraph, int32_t(sizeof(EtxParagraph))) : nullptr;
    if (!c) {
        etxobj_Release(format);
        etxobj_Release(mark);
        return nullptr;
    }
    EtxParaFormat& f = ParaFormatObjectOf(format)->format;
    f.flags &= ~(1u | 2u | 8u);
    f.extraSpacing = f.spaceBefore = f.spaceAfter = 0;
    f.lineFactor1 = f.lineFactor2 = 1.0f;
    // 10 twips is half a point, so the mark adds next to no height.
    if (FontDesc* d = FontDescOf(mark)) {
        d->cacheFlags = 0;
        d->format.sizeTwips = 10;
    }
    // The references made by the two copies pass to the new paragraph, so nothing is released
    // here.
    P(c)->format = format;
    P(c)->markFormat = mark;
    return c;
}

// Sections and page setups hold no paragraph of their own, so the search goes on through the
// section's row or the document's sections until a row, cell or paragraph is reached. The result
// is borrowed.
EtxObject* EtxParagraphOfEnd(EtxObject* end) {
    if (!end) return nullptr;
    switch (end->kind) {
    case kParagraph: return end;
    case kTableCell: return CellOf(end)->paragraph;
    case kTableRow: return RowOf(end)->paragraph;
    case kSection: return EtxParagraphOfEnd(SectionOf(end)->row);
    case kPageSetup: return EtxParagraphOfEnd(EtxDocSections(end));
    default: return nullptr;
    }
}

// Works out the start, the end and the paragraph that closes the range. Only the paragraph is held
// with a reference; `first`, `end` and the position point into the document's list, so whoever
// removes one of these objects must move the range off it. NULL means no start, no memory, or no
// end object ahead.
EtxParaRange* EtxParaRangeCreate(EtxObject* first, EtxObject* end, EtxObject* paragraph, intptr_t callerWord) {
    if (!first) return nullptr;
    auto* r = static_cast<EtxParaRange*>(RMM_CallocName(1, sizeof(EtxParaRange), "etxopgh.c", __LINE__));
    if (!r) return nullptr;
    r->refCount = 1;
    r->callerWord = callerWord;
    if (IsSpecial(first, I().page) && !IsEnd(first)) {
        // The break is noted and stepped over, so the range starts with what follows it.
        r->pageBreakPending = 1;
        EtxObject* next = etxobj_WalkNext(first);
        if (next) first = next;
    }
    if (!end) {
        // The start itself may be the end: an empty paragraph gives a range whose first and end
        // are the same object.
        for (EtxObject* o = first; o; o = etxobj_WalkNext(o))
            if (IsEnd(o)) {
                end = o;
                break;
            }
        if (!end) {
            RMM_Free(r);
            return nullptr;
        }
    }
    if (!paragraph) paragraph = EtxParagraphOfEnd(end);
    // Page breaks have no effect inside a table: the note is taken back and further breaks at the
    // front are skipped, but not beyond the end.
    if (paragraph && EtxParaInTable(paragraph)) {
        r->pageBreakPending = 0;
        while (IsSpecial(first, I().page) && first != end) first = etxobj_WalkNext(first);
    }
    r->first = first;
    r->end = end;
    r->paragraph = etxobj_Clone(paragraph);
    // Not started: the paragraph layout's first call rewinds it, which makes its first line
    // the first line (the first-line indent, a hanging bullet).
    r->pos.current = first;
    return r;
}

// The copy starts at the source's current position and then moves on its own. Label and paragraph
// get a reference each, and the count starts at 1 whatever the source's was.
EtxParaRange* EtxParaRangeCopy(const EtxParaRange* r) {
    if (!r || r == kNoRange) return nullptr;
    auto* c = static_cast<EtxParaRange*>(RMM_AllocName(1, sizeof(EtxParaRange), "etxopgh.c", __LINE__));
    if (!c) return nullptr;
    *c = *r;
    c->refCount = 1;
    etxobj_Clone(c->label);
    etxobj_Clone(c->paragraph);
    return c;
}

void EtxParaRangeRelease(EtxParaRange* r) {
    // kNoRange is a marker, not an allocated range, so it must not reach the count or RMM_Free.
    if (!r || r == kNoRange) return;
    if (--r->refCount > 0) return;
    etxobj_Release(r->label);
    etxobj_Release(r->paragraph);
    RMM_Free(r);
}

// Uses up the caller's reference of `range` and gives the range after it, or the one at `start`
// when there is none yet. The end is reported as kNoRange, not NULL, and so is a range that could
// not be created. It may also rearrange the list before it builds the range, so pointers to list
// texts and breaks ahead may no longer hold afterwards.
EtxParaRange* EtxParaRangeNext(EtxParaRange* range, EtxObject* start, EtxObject* stop, intptr_t callerWord) {
    EtxObject* from = start;
    if (range && range != kNoRange) {
        if (range->end == stop) {
            EtxParaRangeRelease(range);
            return kNoRange;
        }
        // The successor must be fetched first, as the release may free the range.
        from = etxobj_WalkNext(range->end);
        EtxParaRangeRelease(range);
    }
    if (!from) return kNoRange;
    // A section stops the walk unless its break is sbknone, which lets the text run on.
    if (from->kind == kSection && EtxSectionBreak(from) != uint16_t(Tok("sbknone"))) return kNoRange;
    // A page or column break after a list paragraph's number comes before the number, so that
    // the new page or column begins with it.
    if (TextRun* label = TextRunOf(from); label && (label->Flags() & 64)) {
        for (EtxObject* o = from->next; o && o != from->parent && !IsEnd(o); o = o->next) {
            const bool page = IsSpecial(o, I().page);
            EtxObject* para = o->next && o->next != o->parent && o->next->kind == kParagraph ? o->next : nullptr;
            if (!page && !(IsSpecial(o, I().column) && para)) continue;
            EtxObject* brk = etxobj_Copy(o);
            EtxObject* paraCopy = page ? nullptr : etxobj_Copy(para);
            // Both copies are made before the list is touched, so a failure leaves everything in
            // place.
            if (!brk || (!page && !paraCopy)) {
                etxobj_Release(brk);
                etxobj_Release(paraCopy);
                break;
            }
            etxobj_InsertBefore(from, brk);
            if (paraCopy) {
                etxobj_InsertBefore(from, paraCopy);
                etxobj_Remove(para);
            }
            etxobj_Remove(o);
            // Without the flag the label is no longer taken for a list text, so neither the loop
            // below nor a later call handles it again.
            label->Flags() &= ~64u;
            from = brk;
            break;
        }
    }
    // A paragraph keeps only its last list text (and the tab behind it).
    EtxObject* list = nullptr;
    for (EtxObject* o = from; o && !IsEnd(o); o = etxobj_WalkNext(o)) {
        TextRun* t = TextRunOf(o);
        if (!t || !(t->Flags() & 64)) continue;
        if (list && list->parent == o->parent) {
            EtxObject* tab = list->next && list->next != list->parent && list->next->kind == kTab ? list->next : nullptr;
            // `from` must leave an object before that object is removed. Removing is possible
            // during the walk because the earlier list text and its tab lie behind `o`, where the
            // walk goes on.
            if (from == list) from = o;
            if (tab) {
                if (from == tab) from = o;
                etxobj_Remove(tab);
            }
            etxobj_Remove(list);
        }
        list = o;
    }
    if (from->kind == kPageSetup) return kNoRange;
    EtxParaRange* r = EtxParaRangeCreate(from, nullptr, nullptr, callerWord);
    return r ? r : kNoRange;
}

// NULL and kNoRange count as done, so a loop over ranges needs no separate test for them.
int32_t EtxParaRangeDone(const EtxParaRange* r) {
    return !r || r == kNoRange || r->pos.current == r->end ? 1 : 0;
}

void EtxParaRangeGetPos(const EtxParaRange* r, EtxLinePos* out) {
    if (!out) return;
    // No range gives a zeroed position marked as started, so the caller gets a defined value in
    // each case.
    if (!r || r == kNoRange) {
        std::memset(out, 0, sizeof *out);
        out->started = 1;
        return;
    }
    *out = r->pos;
}

void EtxParaRangeSetPos(EtxParaRange* r, const EtxLinePos* in) {
    if (r && r != kNoRange && in) r->pos = *in;
}

// Looks past text for the next paragraph but gives up at a section, page setup, cell, row, or a
// page or column break, so a result means that nothing of that kind lies between the two.
EtxObject* EtxParaRangeNextParagraph(const EtxParaRange* r) {
    if (!r || r == kNoRange || !r->end) return nullptr;
    for (EtxObject* o = etxobj_WalkNext(r->end); o; o = etxobj_WalkNext(o)) {
        if (o->kind == kParagraph) return o;
        if (o->kind == kSection || o->kind == kPageSetup || o->kind == kTableCell || o->kind == kTableRow ||
            IsSpecial(o, I().column) || IsSpecial(o, I().page))
            return nullptr;
    }
    return nullptr;
}

int32_t EtxParaRangeTidy(EtxParaRange* r, int32_t* sectionBreak) {
    if (!r || r == kNoRange || !r->first) return -1;
    if (sectionBreak) *sectionBreak = 0;
    EtxObject* first = r->first;
    // The chain of siblings closes on its parent: a `prev` or `next` equal to the parent means
    // there is no neighbour on that side.
    EtxObject* before = first->prev && first->prev != first->parent ? first->prev : nullptr;
    if (!before || before->kind != kParagraph) {
        if (IsSpecial(first, I().page) && first != r->end) {
            EtxObject* next = etxobj_WalkNext(first);
            etxobj_Remove(first);
            // Both the start and the position must leave the removed break. The range's end is
            // unaffected, as the test above rules out that the break is the end.
            r->first = r->pos.current = next;
        } else if (first->kind == kSection && before && EtxSectionBreak(first) != uint16_t(Tok("sbknone"))) {
            if (sectionBreak) *sectionBreak = 20;
        }
        return 0;
    }
    if (first->kind == kParagraph) {
        EtxObject* next = first->next && first->next != first->parent ? first->next : nullptr;
        if (IsSpecial(next, I().page)) {
            etxobj_Remove(next);
            etxobj_Remove(first);
        }
    }
    return 0;
}

}  // namespace etx
