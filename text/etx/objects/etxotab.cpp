// Tab objects, paragraph format objects and the tab stop searches.
#include "etxotab.h"
#include "etxofont.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <cstring>
#include <string>

namespace etx {

namespace {

// Creates tabs from the reader state or from a saved record, gives them width and leader at
// layout, and searches a paragraph's tab stops in both directions. A new tab has a font but no
// width: Box measures the heights on first use, and EtxTabPlace sets the width and builds the
// leader run that StdObj and Render pass on to. The stop searches read the indents held by a
// paragraph format object and do not touch tab objects, so the layout carries the position found
// over to EtxTabPlace.
int32_t Tok(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId; }
int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }
bool IsSet(uint16_t v) { return v != kPropUnset; }

EtxTab* T(EtxObject* o) { return static_cast<EtxTab*>(Body(o)); }

int32_t Release(EtxObject* o) {
    etxobj_Release(T(o)->leaderText);
    etxobj_Release(T(o)->font);
    T(o)->leaderText = T(o)->font = nullptr;
    return 0;
}

EtxObject* Copy(const EtxObject* o) {
    const auto* t = static_cast<const EtxTab*>(Body(o));
    EtxObject* c = etxobj_Create(kTab, int32_t(sizeof(EtxTab)));
    if (!c) return nullptr;
    *T(c) = *t;
    T(c)->leaderText = t->leaderText ? etxobj_Copy(t->leaderText) : nullptr;
    // The struct copy already brought the font pointer, so only its reference is added. The leader
    // run is duplicated instead.
    etxobj_Clone(t->font);
    return c;
}


const char* Text(EtxObject*, int16_t* length, int16_t* second) {
    if (length) *length = 1;
    if (second) *second = 0;
    return "\t";
}

EtxObject* Font(EtxObject* o) { return T(o)->font; }

int32_t Flags(EtxObject* o) {
    const EtxCharFormat* f = etxofont_Format(T(o)->font);
    return f && (f->styleFlags & (1u << 7)) ? 2 : 1;
}

void* StdObj(EtxObject* o, int32_t flag, void* reserved) {
    return T(o)->leaderText ? etxobj_GetStdObj(T(o)->leaderText, flag, reserved) : nullptr;
}

int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    return T(o)->leaderText ? etxobj_Render(T(o)->leaderText, view, layer, target, context, p) : 0;
}

void Heights(EtxTab* t) {
    EtxBox b{};
    if (t->font && etxofont_RunExtent(t->font, "", 0, &b) == 0) {
        t->extent.ascent = b.ascent;
        t->extent.descent = b.descent;
    }
    // Set even without a font or when measuring fails, so the attempt is made once. The widths are
    // left to EtxTabPlace.
    t->measured |= 1;
}

// The font is measured when the box is first asked for: a document only read, never laid
// out, then never starts the font system for its tabs.
const EtxBox* Box(EtxObject* o) {
    EtxTab* t = T(o);
    if (!(t->measured & 1)) Heights(t);
    return &t->extent;
}

EtxParaFormatObject* F(EtxObject* o) { return static_cast<EtxParaFormatObject*>(Body(o)); }

EtxObject* CopyFormat(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kRowModuleRecord, int32_t(sizeof(EtxParaFormatObject)));
    if (c) *F(c) = *static_cast<const EtxParaFormatObject*>(Body(o));
    return c;
}

}  // namespace

void FillTabRoutines(KindRoutines* t) {
    KindRoutines& k = t[kTab];
    k.release = Release;
    k.copy = Copy;
    k.getBox = Box;
    k.getText = Text;
    k.getFont = Font;
    k.flags = Flags;
    k.getStdObj = StdObj;
    k.render = Render;
    t[kRowModuleRecord].copy = CopyFormat;
}

// The result may be a one-character text run instead of a tab, so callers must look at its kind.
// Null with dropped at 1 means a deleted tab left out on purpose; null with dropped at 0 means the
// tab could not be made.
EtxObject* EtxTabCreate(EtxReaderState* st, int32_t* dropped, int32_t keepDeleted) {
    if (dropped) *dropped = 0;
    if (!st) return nullptr;
    EtxObject* current = EtxGetSlot(st, 6);
    if (!current) return nullptr;
    EtxObject* o = etxobj_Create(kTab, int32_t(sizeof(EtxTab)));
    if (!o) return nullptr;
    EtxTab* t = T(o);
    static const int32_t lineAlign = Prop("quorellineqc"), lineqc = Tok("quorellineqc"), lineqr = Tok("quorellineqr");
    static const int32_t li = Prop("li"), fi = Prop("fi"), indent = Prop("quoreltabindent"),
                         margin = Prop("quoreltabmargin"), both = Prop("quoreltabboth"),
                         release = Prop("quoreltabrelease");
    const uint16_t la = EtxGetProperty(st, lineAlign);
    t->leader = t->stopKind = kPropUnset;
    // The alignment words come first: when one is set, the hanging and margin properties are not
    // looked at.
    if (la == lineqc) t->kind = 1;
    else if (la == lineqr) t->kind = 2;
    else {
        const uint16_t l = EtxGetProperty(st, li), f = EtxGetProperty(st, fi);
        // A hanging tab needs a nonzero left indent, a nonzero first-line indent and the indent
        // word together; otherwise the other three words each set their own flag.
        if (IsSet(l) && l != 0 && IsSet(f) && f != 0 && IsSet(EtxGetProperty(st, indent))) {
            t->flags |= 8;
            // Properties are stored unsigned, so the cast brings the sign back: 65176 is -360,
            // which gives a hanging of 360.
            t->hanging = -int16_t(f);
        } else {
            if (IsSet(EtxGetProperty(st, margin))) t->flags |= 1;
            if (IsSet(EtxGetProperty(st, both))) t->flags |= 2;
            if (IsSet(EtxGetProperty(st, release))) t->flags |= 4;
        }
    }
    // These words hold for one tab. They are cleared once read, or the next tab would take them
    // over.
    for (int32_t p : {margin, both, release, indent, lineAlign}) EtxSetProperty(st, p, kPropUnset);
    // EtxSetProperty of these words leaves the font of slot 6 in place.
    current = EtxGetSlot(st, 6);
    const EtxCharFormat* cf = etxofont_Format(current);
    if (cf && cf->charset != 0) {
        // Leaders are drawn in a Western font.
        EtxCharFormat w = *cf;
        w.charset = 0;
        // Clearing the whole name removes the rest of a longer old one and keeps the last byte 0,
        // which strncpy alone would not promise.
        std::memset(w.faceName, 0, sizeof w.faceName);
        std::strncpy(w.faceName, "Times New Roman", sizeof w.faceName - 1);
        t->font = etxofont_Create(&w, EtxGetSlot(st, 4), ColourTableOf(EtxGetSlot(st, 3)));
    } else {
        t->font = etxobj_Clone(current);
    }
    if (!t->font) {
        etxobj_Release(o);
        return nullptr;
    }
    const EtxCharFormat* tf = etxofont_Format(t->font);
    // Style bit 5 with a tracking record marks a deleted tab, handled here unless the caller keeps
    // them. A first entry of 0 drops the tab; otherwise the fourth entry may replace it with a
    // sign, and other values leave it a tab.
    if (tf && (tf->styleFlags & (1u << 5)) && tf->tracked && !keepDeleted) {
        const int32_t* tr = tf->tracked;
        if (tr[0] == 0) {
            etxobj_Release(o);
            if (dropped) *dropped = 1;
            return nullptr;
        }
        const int32_t m = tr[3];
        const char* sign = m == 6 ? "^" : m == 7 ? "#" : m == 0 ? "H" : nullptr;
        if (sign) {
            // Made before the tab is released, because the font is reached through the tab.
            EtxObject* run = EtxTextRunCreate(sign, 1, t->font, 0);
            etxobj_Release(o);
            return run;
        }
    }
    return o;
}

EtxObject* EtxTabCreateFrom(const uint32_t record[4], EtxObject* font) {
    EtxObject* o = etxobj_Create(kTab, int32_t(sizeof(EtxTab)));
    if (!o) return nullptr;
    EtxTab* t = T(o);
    t->kind = record[0];
    t->flags = record[1];
    t->hanging = int32_t(record[2]);
    // The last word packs two values: 0x00020005 gives leader 5 and stop kind 2.
    t->leader = uint16_t(record[3] & 0xFFFF);
    t->stopKind = uint16_t(record[3] >> 16);
    t->font = etxobj_Clone(font);
    return o;
}

int32_t EtxTabPlace(EtxObject* o, int32_t width, uint16_t leader) {
    EtxTab* t = TabOf(o);
    if (!t) return -1;
    static const int32_t dot = Tok("tldot"), hyph = Tok("tlhyph"), ul = Tok("tlul");
    // An unset or unknown leader is filled with spaces.
    const char fill = leader == dot ? '.' : leader == hyph ? '-' : leader == ul ? '_' : ' ';
    EtxObject* text = nullptr;
    if (t->font) {
        EtxObject* one = EtxTextRunCreate(&fill, 1, t->font, 0);
        if (one) {
            const EtxBox* b = etxobj_GetBox(one);
            // Copied out before the probe run is released, as the box is read through a pointer
            // got from it.
            const int32_t a = b->width, p = b->width2;
            // The last character needs its full width and those before it only their advance. For
            // width 100, a = 6 and p = 5, n is 94 / 5 + 1 = 19, taking 18 * 5 + 6 = 96. An advance
            // below 1 gives no leader and avoids dividing by zero.
            const int32_t n = p < 1 ? 0 : (width - a) / p + 1;
            if (n >= 2) {
                // The cap keeps the length within the 16-bit lengths that text requests return.
                const std::string s(size_t(n > 32000 ? 32000 : n), fill);
                text = EtxTextRunCreate(s.data(), int32_t(s.size()), t->font, 0);
                etxobj_Release(one);
            } else if (n == 1) {
                // The probe run itself becomes the leader, so it is not released here.
                text = one;
            } else {
                etxobj_Release(one);
            }
        }
    }
    etxobj_Release(t->leaderText);
    t->leaderText = text;
    // The tab takes the whole width asked for, also where the leader falls short of it.
    t->extent.width = t->extent.width2 = width;
    return 0;
}

int32_t EtxTabDeletedShown(EtxObject* o) {
    EtxTab* t = TabOf(o);
    const EtxCharFormat* f = t ? etxofont_Format(t->font) : nullptr;
    return f && (f->styleFlags & (1u << 5)) && f->tracked && f->tracked[3] == 5 ? 1 : 0;
}

int32_t EtxTabInsertedShown(EtxObject* o) {
    EtxTab* t = TabOf(o);
    const EtxCharFormat* f = t ? etxofont_Format(t->font) : nullptr;
    return f && (f->styleFlags & (1u << 4)) && f->tracked && f->tracked[0] ? 1 : 0;
}

EtxObject* EtxParaFormatCreate(const EtxIndentsTabs* indents) {
    EtxObject* o = etxobj_Create(kRowModuleRecord, int32_t(sizeof(EtxParaFormatObject)));
    if (!o) return nullptr;
    if (indents) F(o)->indents = *indents;
    EtxIndentsTabs& it = F(o)->indents;
    // EtxParaFormatEquals makes the same correction; the two must change together, or indents with
    // no default distance would never match the object made from them.
    if (it.defTab == kPropUnset || it.defTab <= 0) it.defTab = 720;
    if (it.tabCount < 0 || it.tabCount > kMaxTabStops) it.tabCount = it.tabCount < 0 ? 0 : kMaxTabStops;
    return o;
}

int32_t EtxParaFormatEquals(EtxObject* o, const EtxIndentsTabs* indents) {
    EtxParaFormatObject* f = ParaFormatObjectOf(o);
    if (!f || !indents) return 0;
    EtxIndentsTabs corrected = *indents;
    if (corrected.defTab == kPropUnset || corrected.defTab <= 0) corrected.defTab = 720;
    // Compares every byte, including stops past tabCount, so leftovers in unused entries make
    // equal indents differ.
    return std::memcmp(&f->indents, &corrected, sizeof corrected) == 0 ? 1 : 0;
}

int32_t EtxParaFormatLastStop(EtxObject* o) {
    EtxParaFormatObject* f = ParaFormatObjectOf(o);
    if (!f || f->indents.tabCount <= 0) return 0;
    // Takes the stops to be stored in rising order; the two searches below do not need that.
    return f->indents.tabs[f->indents.tabCount - 1].position;
}

int32_t EtxNextTabStop(EtxObject* o, int32_t shift, int32_t h, int32_t* position, uint16_t* kind, uint16_t* leader,
                       int32_t* isDefault) {
    EtxParaFormatObject* f = ParaFormatObjectOf(o);
    if (!f || !position) return -1;
    const EtxIndentsTabs& it = f->indents;
    // With flag bit 0 the stops are measured from another origin: the shift is added before the
    // search and taken off the result.
    const int32_t o2 = (it.flags & 1) ? shift : 0;
    const int64_t x = int64_t(*position) + o2;
    const bool hang = !(it.flags & 2);
    int32_t best = -1;
    for (int32_t i = 0; i < it.tabCount; ++i)
        if (it.tabs[i].position > x && (best < 0 || it.tabs[i].position < it.tabs[best].position)) best = i;
    int64_t result;
    uint16_t k = kPropUnset, l = kPropUnset;
    int32_t dflt = 1;
    if (best >= 0) {
        // The hanging position h acts as a stop of its own unless flag bit 1 is set. From x = 300
        // with h = 720 and a stop at 1440 the result is 720, reported as a default stop without
        // kind or leader.
        if (it.tabs[best].position > h && x < h && hang) {
            result = h;
        } else {
            result = it.tabs[best].position;
            k = it.tabs[best].kind;
            l = it.tabs[best].leader;
            dflt = 0;
        }
    } else {
        const int32_t w = it.defTab > 0 ? it.defTab : 720;
        // Past the last set stop, the next multiple of the default distance counts, strictly
        // beyond x: with w = 720, both 720 and 800 lead to 1440.
        result = x < h && hang ? h : ((x + w) / w) * w;
    }
    *position = int32_t(result - o2);
    if (kind) *kind = k;
    if (leader) *leader = l;
    if (isDefault) *isDefault = dflt;
    return 0;
}

int32_t EtxPrevTabStop(EtxObject* o, int32_t shift, int32_t h, int32_t* position, uint16_t* kind, uint16_t* leader,
                       int32_t* isDefault) {
    EtxParaFormatObject* f = ParaFormatObjectOf(o);
    if (!f || !position) return -1;
    const EtxIndentsTabs& it = f->indents;
    const int32_t o2 = (it.flags & 1) ? shift : 0;
    const int64_t x = int64_t(*position) + o2;
    const bool hang = !(it.flags & 2);
    const int32_t w = it.defTab > 0 ? it.defTab : 720;
    int32_t best = -1;
    for (int32_t i = 0; i < it.tabCount; ++i)
        if (it.tabs[i].position < x && (best < 0 || it.tabs[i].position > it.tabs[best].position)) best = i;
    bool allBelow = true;
    for (int32_t i = 0; i < it.tabCount; ++i)
        if (it.tabs[i].position >= x) allBelow = false;
    const int64_t candidate = ((x - w) / w) * w;
    int64_t result;
    uint16_t k = kPropUnset, l = kPropUnset;
    int32_t dflt = 1;
    // Default stops count only beyond the last set stop. From x = 2160 with w = 720 and one stop
    // at 360, the candidate 1440 wins; a further stop at 2880 makes allBelow false, and 360 is
    // taken.
    if (best >= 0 && !(allBelow && candidate > it.tabs[best].position)) {
        result = it.tabs[best].position;
        k = it.tabs[best].kind;
        l = it.tabs[best].leader;
        dflt = 0;
    } else {
        result = candidate;
    }
    // Moving back never jumps over h: from x = 1000 with h = 720 and a stop at 500, the result
    // becomes 720 and loses the kind and leader of the stop.
    if (result < h && x > h && hang) {
        result = h;
        k = l = kPropUnset;
        dflt = 1;
    }
    *position = int32_t(result - o2);
    if (kind) *kind = k;
    if (leader) *leader = l;
    if (isDefault) *isDefault = dflt;
    return 0;
}

}  // namespace etx
