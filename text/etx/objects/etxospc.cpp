// Special characters: the display text by word, measuring with page numbers and counts.
#include "etxospc.h"
#include "etxofont.h"
#include "etxoinfo.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "vx/cfg.h"

#include <cstdio>
#include <cstring>

namespace etx {

namespace {

// Turns control words into special-character objects and gives them a size and text when asked.
// Creation picks the shown character and makes its run at once; page numbers, page counts and
// breaks start without a run. Box, text, replacement, standard object and drawing requests first
// go through Measure, which fills the extent, and the run of a page field, then sets bit 0 of the
// flags so that it runs once. Page fields read the shared g_currentPage at that moment, so the
// layout must set the page and mark a field stale before asking for it again.
int32_t g_currentPage = 1;
uint32_t g_pageFieldsMade = 0;  // page fields of no document

int32_t Tok(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId; }

struct Words {
    int32_t lquote, rquote, ldblquote, rdblquote, bullet, endash, emdash, enspace, emspace, line, page, column, chpgn,
        lastpage, zwj, zwnj, pgnucrm, pgnlcrm, pgnucltr, pgnlcltr;
};
// The ids are looked up on the first call and kept. The initialisers follow the order of the
// fields, so a field added to Words needs its Tok at the same place.
const Words& W() {
    static const Words w{Tok("lquote"),  Tok("rquote"),  Tok("ldblquote"), Tok("rdblquote"), Tok("bullet"),
                         Tok("endash"),  Tok("emdash"),  Tok("enspace"),   Tok("emspace"),   Tok("line"),
                         Tok("page"),    Tok("column"),  Tok("chpgn"),     Tok("quorellastpage"), Tok("zwj"),
                         Tok("zwnj"),    Tok("pgnucrm"), Tok("pgnlcrm"),   Tok("pgnucltr"),  Tok("pgnlcltr")};
    return w;
}

// The character a word shows; -1 for none (breaks, page numbers), -2 for a word not held.
int32_t Shown(uint32_t word, uint8_t code) {
    const Words& w = W();
    const int32_t id = int32_t(word);
    // These are single bytes of Windows code page 1252, not Unicode values; the creator narrows
    // the result to one char.
    if (id == w.lquote) return 145;
    if (id == w.rquote) return 146;
    if (id == w.ldblquote) return 147;
    if (id == w.rdblquote) return 148;
    if (id == w.bullet) return 149;
    if (id == w.endash) return 150;
    if (id == w.emdash) return 151;
    // These words show the byte their token carries: a number of 0x1E9 was cut to 0xE9 and shows
    // 233.
    if (id == w.enspace || id == w.emspace || id == 813) return code;
    if (id == 807 || id == 805) return '-';
    // The joiners start with a space run that Measure later releases; 806 keeps its space.
    if (id == 806 || id == w.zwj || id == w.zwnj) return ' ';
    if (id == 808) return ':';
    if (id == 810) return '{';
    if (id == 811) return '}';
    if (id == 812) return '\\';
    if (id == w.line || id == w.page || id == w.column || id == w.chpgn || id == w.lastpage) return -1;
    return -2;
}

EtxSpecialChar* S(EtxObject* o) { return static_cast<EtxSpecialChar*>(Body(o)); }

int32_t Release(EtxObject* o) {
    etxobj_Release(S(o)->font);
    etxobj_Release(S(o)->display);
    etxobj_Release(S(o)->information);
    S(o)->font = S(o)->display = S(o)->information = nullptr;
    return 0;
}

// The struct copy brings the pointers over, and the lines after it settle the references. Font and
// information are shared, while the run is duplicated so that replacing text in one object leaves
// the other alone. The extent and its current bit come along, so a measured page field keeps its
// number in the copy.
EtxObject* Copy(const EtxObject* o) {
    const auto* s = static_cast<const EtxSpecialChar*>(Body(o));
    EtxObject* c = etxobj_Create(kSpecialChar, int32_t(sizeof(EtxSpecialChar)));
    if (!c) return nullptr;
    *S(c) = *s;
    etxobj_Clone(s->font);
    etxobj_Clone(s->information);
    S(c)->display = s->display ? etxobj_Copy(s->display) : nullptr;
    return c;
}

// Leaves display null when there is no font or the run cannot be made, so callers test it before
// reading its box.
void SetDisplay(EtxSpecialChar* s, const std::string& text) {
    etxobj_Release(s->display);
    s->display = s->font ? EtxTextRunCreate(text.data(), int32_t(text.size()), s->font, 0) : nullptr;
}

void Measure(EtxObject* o) {
    EtxSpecialChar* s = S(o);
    if (s->flags & 1) return;
    const Words& w = W();
    const int32_t id = int32_t(s->word);
    // The flags of the old extent, less bit 1, survive a new measurement. Page fields are the
    // exception: the box of their new run replaces the extent again, flags included.
    const uint32_t mode = s->extent.flags;
    s->extent = s->display ? *etxobj_GetBox(s->display) : EtxBox{};
    s->extent.flags = mode & ~2u;
    if (id == w.lastpage) {
        const EtxDocInfo* info = DocInfoOf(s->information);
        const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        // Without document information the count is 1 and not final: paging style 0 shows "1", any
        // other style "?".
        SetDisplay(s, EtxFormatPageCount(info ? info->pageCount : 1, info && (info->flags & 1) ? 1 : 0,
                                         f ? f->wordPagingStyle : 0));
        if (s->display) s->extent = *etxobj_GetBox(s->display);
    } else if (id == w.chpgn) {
        // The text is fixed here. A field measured on page 3 still shows 3 after the layout moves
        // to page 4, until bit 0 is cleared.
        SetDisplay(s, EtxFormatPageNumber(s->pageFormat, g_currentPage));
        if (s->display) s->extent = *etxobj_GetBox(s->display);
    } else if (id == w.zwj || id == w.zwnj) {
        // With the run gone, Text answers null with length 0 and Render draws nothing. Bit 0 of
        // the extent flags then tells zwj (set) from zwnj (clear).
        etxobj_Release(s->display);
        s->display = nullptr;
        s->extent.width = s->extent.width2 = 0;
        s->extent.flags = id == w.zwj ? s->extent.flags | 1u : s->extent.flags & ~1u;
    } else if (id == 805 || id == 806) {
        s->extent.flags |= 1;
    } else if (id == 807) {
        s->extent.flags &= ~3u;
        // The '-' run stays, so text and drawing still have it, but it takes no room on the line.
        s->extent.width = s->extent.width2 = 0;
    } else if (id == w.page || id == w.column || id == w.line) {
        s->extent.flags &= ~3u;
    } else if (id == w.emspace || id == w.enspace) {
        // Only the width stays.
        etxobj_Release(s->display);
        s->display = nullptr;
    }
    s->flags |= 1;
}

const EtxBox* Box(EtxObject* o) {
    Measure(o);
    return &S(o)->extent;
}

const char* Text(EtxObject* o, int16_t* length, int16_t* second) {
    Measure(o);
    if (S(o)->display) return etxobj_GetText(S(o)->display, length, second);
    if (length) *length = 0;
    if (second) *second = 0;
    return nullptr;
}

// Measuring first gives a page field its run. Clearing bit 0 afterwards makes the next request
// take the new size; for a page field it also builds the text anew from the number, over the
// replacement.
int32_t Replace(EtxObject* o, int32_t first, int32_t count, const char* text, int32_t length) {
    Measure(o);
    S(o)->flags &= ~1u;
    return S(o)->display ? etxobj_ReplaceText(S(o)->display, first, count, text, length) : -1;
}

// Does not measure, so a page field not yet measured answers with its own font.
EtxObject* Font(EtxObject* o) {
    return S(o)->display ? etxobj_GetFont(S(o)->display) : S(o)->font;
}

int32_t Flags(EtxObject* o) {
    if (int32_t(S(o)->word) == W().page) return 1;
    return S(o)->display ? etxobj_Flags(S(o)->display) : 1;
}

void* StdObj(EtxObject* o, int32_t flag, void* reserved) {
    Measure(o);
    return S(o)->display ? etxobj_GetStdObj(S(o)->display, flag, reserved) : nullptr;
}

int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    Measure(o);
    return S(o)->display ? etxobj_Render(S(o)->display, view, layer, target, context, p) : 0;
}

void ResetLayout(EtxObject* o) { S(o)->flags &= ~1u; }

}  // namespace

void FillSpecialCharRoutines(KindRoutines* t) {
    KindRoutines& k = t[kSpecialChar];
    k.release = Release;
    k.copy = Copy;
    k.getBox = Box;
    k.getText = Text;
    k.replaceText = Replace;
    k.getFont = Font;
    k.flags = Flags;
    k.getStdObj = StdObj;
    k.render = Render;
    k.resetLayout = ResetLayout;
}

// Null for a missing token, a word not held, failed memory, or a visible character whose run
// cannot be made, as without a font. Page fields and breaks need no font.
EtxObject* EtxSpecialCharCreate(const EtxToken* token, EtxObject* font, EtxObject* information) {
    if (!token) return nullptr;
    const uint8_t code = uint8_t(token->number & 0xFF);
    const int32_t shown = Shown(uint32_t(token->id), code);
    if (shown == -2) return nullptr;
    EtxObject* o = etxobj_Create(kSpecialChar, int32_t(sizeof(EtxSpecialChar)));
    if (!o) return nullptr;
    EtxSpecialChar* s = S(o);
    s->word = uint32_t(token->id);
    // The mark or count cannot be left behind by a failure: both words show -1, so the run
    // creation below is not reached for them.
    if (int32_t(s->word) == W().chpgn || int32_t(s->word) == W().lastpage) {
        if (EtxDocInfo* i = DocInfoOf(information)) i->flags |= 2;
        else ++g_pageFieldsMade;
    }
    s->code = code;
    s->font = etxobj_Clone(font);
    s->information = etxobj_Clone(information);
    // Unset is none of the roman or letter words, so the number comes out decimal until
    // EtxSpecialSetPageFormat gives a format.
    s->pageFormat = kPropUnset;
    if (shown >= 0) {
        const char c = char(shown);
        s->display = font ? EtxTextRunCreate(&c, 1, font, 0) : nullptr;
        if (!s->display) {
            etxobj_Release(o);
            return nullptr;
        }
    }
    return o;
}

// Flags, font and display are not set here, so the body must come cleared from etxobj_Create.
EtxObject* EtxSpecialBreakCreate(uint32_t word) {
    EtxObject* o = etxobj_Create(kSpecialChar, int32_t(sizeof(EtxSpecialChar)));
    if (!o) return nullptr;
    S(o)->word = word;
    S(o)->pageFormat = kPropUnset;
    return o;
}

void EtxSpecialSetFlag(EtxObject* o, int32_t on) {
    if (EtxSpecialChar* s = SpecialCharOf(o)) s->flags = on ? s->flags | 2u : s->flags & ~2u;
}

int32_t EtxSpecialGetFlag(EtxObject* o) {
    EtxSpecialChar* s = SpecialCharOf(o);
    return s && (s->flags & 2) ? 1 : 0;
}

int32_t EtxSpecialSetPageFormat(EtxObject* o, uint16_t word) {
    EtxSpecialChar* s = SpecialCharOf(o);
    // Only the page number takes a format; the page count is refused like any other word.
    if (!s || int32_t(s->word) != W().chpgn) return -1;
    s->pageFormat = word;
    s->flags &= ~1u;
    return 0;
}

uint32_t EtxSpecialWord(EtxObject* o) {
    EtxSpecialChar* s = SpecialCharOf(o);
    return s ? s->word : 0;
}

// Measures an empty text to get the font's heights, leaving the object's own extent and current
// bit untouched.
int32_t EtxSpecialMeasureFontOnly(EtxObject* o, EtxBox* out) {
    EtxSpecialChar* s = SpecialCharOf(o);
    if (!s || !out || !s->font) return -1;
    return etxofont_RunExtent(s->font, "", 0, out);
}

void EtxSpecialMarkStale(EtxObject* o) {
    if (EtxSpecialChar* s = SpecialCharOf(o)) s->flags &= ~1u;
}

void EtxSetCurrentPageNumber(int32_t page) { g_currentPage = page; }
int32_t EtxCurrentPageNumber() { return g_currentPage; }
uint32_t EtxPageFieldsMade() { return g_pageFieldsMade; }

std::string EtxFormatPageNumber(uint16_t word, int32_t n) {
    const Words& w = W();
    // Roman and letter numbers keep this leading space, the decimal form has none: 4 gives " IV"
    // in roman but "4" in decimal.
    std::string s = " ";
    if (word == w.pgnucrm || word == w.pgnlcrm) {
        // Values fall and the subtractive pairs stand among them, so taking the largest that fits
        // is enough: 1994 gives M, CM, XC, IV. Zero or less adds nothing.
        static const struct {
            int32_t value;
            const char* text;
        } kRoman[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
        int32_t v = n;
        for (const auto& r : kRoman)
            while (v >= r.value) {
                s += r.text;
                v -= r.value;
            }
        if (word == w.pgnlcrm)
            for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s;
    }
    if (word == w.pgnucltr || word == w.pgnlcltr) {
        if (n >= 1) {
            const char base = word == w.pgnucltr ? 'A' : 'a';
            // The letter repeats once more for each full 26: 28 gives (27 / 26) + 1 = 2 copies of
            // letter 27 % 26 = 1, so "BB".
            s.append(size_t((n - 1) / 26 + 1), char(base + (n - 1) % 26));
        }
        return s;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, n < 10 ? "%1d" : n < 100 ? "%2d" : "%3d", n);
    return buf;
}

std::string EtxFormatPageCount(int32_t count, int32_t final, int32_t pagingStyle) {
    if (!final && pagingStyle) return "?";
    char buf[16];
    std::snprintf(buf, sizeof buf, count < 10 ? "%1d" : count < 100 ? "%2d" : "%3d", count);
    return buf;
}

}  // namespace etx
