// Section objects: properties with their fallbacks, columns, page borders, headers and
// footers, the row that leads to the content, and the title.
#include "etxosect.h"
#include "etxohdr.h"
#include "etxopgh.h"
#include "etxorow.h"
#include "etxostr.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <cstring>
#include <initializer_list>

namespace etx {

namespace {

// The word must be in the reader's table: the record is dereferenced as it comes back, here and in
// Prop.
int32_t Tok(const char* n) { return rtfparse_WordRecord(n)->tokenId; }
int32_t Prop(const char* n) { return rtfparse_WordRecord(n)->propertyId; }
bool IsSet(uint16_t v) { return v != kPropUnset; }

// Makes no kind check, unlike SectionOf, so it is only for objects already known to be sections.
EtxSection* S(EtxObject* o) { return static_cast<EtxSection*>(Body(o)); }

int32_t Release(EtxObject* o) {
    EtxSection* s = S(o);
    etxobj_Release(s->row);
    RMM_Free(s->title);
    for (EtxObject*& h : s->headers) {
        etxobj_Release(h);
        h = nullptr;
    }
    s->row = nullptr;
    s->title = nullptr;
    return 0;
}

EtxObject* Copy(const EtxObject* o) {
    const auto* s = static_cast<const EtxSection*>(Body(o));
    EtxObject* c = etxobj_Create(kSection, int32_t(sizeof(EtxSection)));
    if (!c) return nullptr;
    *S(c) = *s;
    // The struct assignment also copied the title pointer. It is cleared so that two sections
    // never own one text.
    S(c)->title = nullptr;
    if (s->title) {
        const size_t n = std::strlen(s->title);
        S(c)->title = static_cast<char*>(RMM_AllocName(n + 1, 1, "etxosect.c", __LINE__));
        if (!S(c)->title) {
            // No references have been taken for the copy yet. The borrowed row and headers are
            // cleared first, or releasing the copy would drop references that belong to the
            // source.
            S(c)->row = nullptr;
            std::memset(S(c)->headers, 0, sizeof S(c)->headers);
            etxobj_Release(c);
            return nullptr;
        }
        std::memcpy(S(c)->title, s->title, n + 1);
    }
    // The copy shares the row and headers with its source, so each pointer taken over by the
    // assignment gets a reference of its own here.
    etxobj_Clone(s->row);
    for (EtxObject* h : s->headers) etxobj_Clone(h);
    return c;
}

void Invalidate(EtxObject* o) {
    EtxSection* s = S(o);
    if (s->row) etxobj_ResetLayout(s->row);
    for (EtxObject* h : s->headers)
        if (h) etxobj_ResetLayout(h);
}

// The value of a word, else of the next, else the default.
int32_t First(EtxReaderState* st, std::initializer_list<const char*> words, int32_t none, int32_t scale = 1) {
    // The position in the list matters: a scale applies to the second word only, and the default
    // is returned unscaled.
    int32_t i = 0;
    for (const char* w : words) {
        const uint16_t v = EtxGetProperty(st, Prop(w));
        // Only the points word is scaled; page sizes past 32767 twips come in unsigned.
        if (IsSet(v)) return i == 1 && scale != 1 ? int32_t(int16_t(v)) * scale : int32_t(v > 32767 ? v : int16_t(v));
        ++i;
    }
    return none;
}

}  // namespace

void FillSectionRoutines(KindRoutines* t) {
    t[kSection].release = Release;
    t[kSection].copy = Copy;
    t[kSection].resetLayout = Invalidate;
}

void EtxSectionPropsFromState(EtxReaderState* st, EtxSectionProps* p) {
    // Zero is also a working value below: flags are or-ed in, and a width or gap still 0 after the
    // explicit words counts as not given.
    std::memset(p, 0, sizeof *p);
    auto get = [&](const char* w) { return EtxGetProperty(st, Prop(w)); };
    if (IsSet(get("linebetcol"))) p->flags |= 1;
    // The first word must be set and not zero; for the second, being set is enough.
    if ((IsSet(get("lndscpsxn")) && get("lndscpsxn") != 0) || IsSet(get("landscape"))) p->flags |= 2;
    if (get("rtlsect") == Tok("rtlsect")) p->flags |= 4;
    if (IsSet(get("pgnrestart"))) p->flags |= 8;
    if (IsSet(get("quorelpgexpandx"))) p->flags |= 16;
    if (IsSet(get("quorelpgexpandy"))) p->flags |= 32;
    if (IsSet(get("titlepg"))) p->flags |= 64;
    if (IsSet(get("endnhere"))) p->flags |= 128;
    const uint16_t sbk = get("sbkpage");
    p->breakKind = IsSet(sbk) ? sbk : uint16_t(Tok("sbkpage"));
    // The section's own word wins, then the one in points, then the document's. 612 points times
    // 20 gives 12240 twips; the default of 12240 by 15840 twips is 8.5 by 11 inches.
    p->pageWidth = First(st, {"pgwsxn", "quorelpgwsxnp", "paperw"}, 12240, 20);
    p->pageHeight = First(st, {"pghsxn", "quorelpghsxnp", "paperh"}, 15840, 20);
    p->marginLeft = First(st, {"marglsxn", "margl"}, 1800);
    p->marginRight = First(st, {"margrsxn", "margr"}, 1800);
    p->marginTop = First(st, {"margtsxn", "margt"}, 1440);
    p->marginBottom = First(st, {"margbsxn", "margb"}, 1440);
    p->gutter = First(st, {"guttersxn", "gutter"}, 0);
    p->facingPages = IsSet(get("facingp")) ? 1 : 0;
    p->headerY = First(st, {"headery"}, 720);
    p->footerY = First(st, {"footery"}, 720);
    p->firstPage = uint16_t(First(st, {"pgnstarts"}, 1));
    p->pageFormat = get("pgndec");
    p->verticalAlign = get("vertalt");
    const uint16_t cols = get("cols");
    // An unset, zero or negative count means one column over the whole text width, and the
    // per-column words are then not read.
    const bool given = IsSet(cols) && int16_t(cols) >= 1;
    // The column arrays hold 24.
    int32_t n = given ? int16_t(cols) : 1;
    if (n > kMaxColumns) n = kMaxColumns;
    p->columns = int16_t(n);
    const uint16_t sx = get("colsx");
    const int32_t gap = IsSet(sx) ? int16_t(sx) : 720;
    // The width between the margins, at least 1: 12240 - 0 - 1800 - 1800 = 8640.
    int64_t a = int64_t(p->pageWidth) - p->gutter - p->marginRight - p->marginLeft;
    if (a < 1) a = 1;
    if (!given) {
        p->widths[0] = int32_t(a);
        p->gaps[0] = gap;
    } else {
        // The equal share is fixed before explicit widths are taken off: three columns with gaps
        // of 720 in 8640 get (8640 - 1440) / 3 = 2400 each.
        const int64_t d = (a - int64_t(n - 1) * gap) / n;
        // Per-column properties are read for the first 20 columns only; columns 21 to 24 get the
        // equal share and the common gap. What is explicitly given comes off the remaining width.
        for (int32_t i = 1; i <= n && i <= 20; ++i) {
            const uint16_t w = EtxGetProperty(st, 245 + i - 1);
            if (IsSet(w)) {
                p->widths[i - 1] = int16_t(w);
                a -= int16_t(w);
            }
            const uint16_t g = EtxGetProperty(st, 196 + i - 1);
            // The last column has no gap after it, so a value given there is ignored.
            if (i < n && IsSet(g)) {
                p->gaps[i - 1] = int16_t(g);
                a -= int16_t(g);
            }
        }
        for (int32_t i = 1; i <= n; ++i) {
            if (p->widths[i - 1] == 0) {
                const uint16_t pm = i <= 20 ? EtxGetProperty(st, 269 + i - 1) : kPropUnset;
                // A share in thousandths of what the explicit values left: 250 of 8640 gives 2160.
                // The remainder is not reduced in this loop, so all shares refer to the same
                // width, whatever the column order.
                p->widths[i - 1] = int32_t(IsSet(pm) ? int16_t(pm) * a / 1000 : d);
            }
            if (i < n && p->gaps[i - 1] == 0) {
                const uint16_t pm = i <= 20 ? EtxGetProperty(st, 220 + i - 1) : kPropUnset;
                p->gaps[i - 1] = int32_t(IsSet(pm) ? int16_t(pm) * a / 1000 : gap);
            }
        }
    }
    // A column cannot be narrower than a twip: explicit widths may leave nothing over.
    for (int32_t i = 0; i < n; ++i)
        if (p->widths[i] < 0) p->widths[i] = 1;
    // This order must match the borders array: top, left, bottom, right.
    const char* sides[4] = {"pgbrdrt", "pgbrdrl", "pgbrdrb", "pgbrdrr"};
    for (int k = 0; k < 4; ++k) EtxFillBorderFromOwner(st, EtxBorderOwnerProperties(Tok(sides[k])), &p->borders[k]);
    const uint16_t opt = get("pgbrdropt");
    p->borderOptions = IsSet(opt) ? int16_t(opt) : kPropUnset;
    if (IsSet(get("pgbrdrhead"))) p->borderFlags |= 1;
    if (IsSet(get("pgbrdrfoot"))) p->borderFlags |= 2;
}

EtxObject* EtxSectionCreate(EtxReaderState* st) {
    if (!st) return nullptr;
    EtxObject* o = etxobj_Create(kSection, int32_t(sizeof(EtxSection)));
    if (!o) return nullptr;
    EtxSection* s = S(o);
    EtxSectionPropsFromState(st, &s->props);
    static const int32_t suppressH = Prop("quorelsuppressh"), suppressF = Prop("quorelsuppressf");
    const uint16_t hv = EtxGetProperty(st, suppressH), fv = EtxGetProperty(st, suppressF);
    const uint8_t hb = IsSet(hv) ? uint8_t(hv) : 0, fb = IsSet(fv) ? uint8_t(fv) : 0;
    // The suppress masks are cleared once read, so they act on this section and do not carry over
    // to the next.
    EtxSetProperty(st, suppressH, kPropUnset);
    EtxSetProperty(st, suppressF, kPropUnset);
    // Returns a new reference to the header or footer in a reader slot, or nullptr when its
    // suppress bit is set. Slots 8 to 15 use bits 0 to 3 and 16 to 23 bits 4 to 7, with separate
    // masks for headers and footers: slot 21 is a footer and tests bit 5.
    auto slot = [&](int32_t n) -> EtxObject* {
        const bool footer = (n >= 12 && n <= 15) || n >= 20;
        const int32_t bit = n < 16 ? (n - 8) % 4 : 4 + (n - 16) % 4;
        if (((footer ? fb : hb) >> bit) & 1) return nullptr;
        return etxobj_Clone(st->top->slots[n]);
    };
    // Four groups of three. The slots left out, 8, 12, 16 and 20, are the all-pages ones used as
    // fallback below.
    const int32_t slots[12] = {9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23};
    for (int32_t i = 0; i < 12; ++i) s->headers[i] = slot(slots[i]);
    const int32_t allPages[4] = {8, 12, 16, 20};
    for (int32_t k = 0; k < 4; ++k) {
        EtxObject*& left = s->headers[k * 3 + 1];
        EtxObject*& right = s->headers[k * 3 + 2];
        // One specific left or right entry is enough to keep the all-pages one out of both places.
        if (left || right) continue;
        left = slot(allPages[k]);
        // An empty all-pages header or footer of the first set serves no page.
        if (k < 2 && EtxHdrFtrIsDocument(left)) {
            etxobj_Release(left);
            left = nullptr;
        }
        // Both places hold the same object, so the second needs its own reference: Release drops
        // one for each.
        right = etxobj_Clone(left);
    }
    s->row = EtxRowCreate(st);
    if (!s->row) {
        // Gives back the headers already taken along with the section.
        etxobj_Release(o);
        return nullptr;
    }
    if (const char* t = EtxStringText(st->top->slots[36])) {
        const size_t n = std::strlen(t);
        s->title = static_cast<char*>(RMM_AllocName(n + 1, 1, "etxosect.c", __LINE__));
        // Without memory for the title the section is still returned, just untitled; Copy fails in
        // the same case.
        if (s->title) std::memcpy(s->title, t, n + 1);
    }
    return o;
}

// An unset word restores the default break; an object of another kind is left alone.
void EtxSectionSetBreak(EtxObject* o, uint16_t word) {
    if (EtxSection* s = SectionOf(o)) s->props.breakKind = IsSet(word) ? word : uint16_t(Tok("sbkpage"));
}

uint16_t EtxSectionBreak(EtxObject* o) {
    EtxSection* s = SectionOf(o);
    return s ? s->props.breakKind : uint16_t(Tok("sbkpage"));
}

// Points into the section's body, so it must not be used after the section is released.
const EtxSectionProps* EtxSectionPropsOf(EtxObject* o) {
    EtxSection* s = SectionOf(o);
    return s ? &s->props : nullptr;
}

// The text stays owned by the section; nullptr means no title or not a section.
const char* EtxSectionTitle(EtxObject* o) {
    EtxSection* s = SectionOf(o);
    return s ? s->title : nullptr;
}

}  // namespace etx
