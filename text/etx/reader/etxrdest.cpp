// The destination readers of the header tables, the formatted-text destinations and the
// plain-text destinations.
#include "etxrdest.h"
#include "etxohdr.h"
#include "etxbidi.h"
#include "etxoctbl.h"
#include "etxofntt.h"
#include "etxofld.h"
#include "etxoftn.h"
#include "etxoinfo.h"
#include "etxonum.h"
#include "etxostr.h"
#include "etxostyl.h"
#include "etxrdr.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>

namespace etx {

namespace {

int32_t Tok(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId; }
int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }
bool IsSet(uint16_t v) { return v != kPropUnset; }

struct Words {
    int32_t title, atnid, atnauthor, ffl, colortbl, fonttbl, stylesheet, info, pnseclvl, pn;
    int32_t headers[8];
    int32_t annotation, bkmkstart, bkmkend, field, footnote, formfield;
    int32_t falt, s, cs, ds, pntxtb, pntxta, fldinst, fldrslt, pard, quorelpictsize;
    int32_t dates[4];
    int32_t pRed, pGreen, pBlue, pFont, pCharset, pPitch, pFamily, pQuorelalt, pFfType, pFfRes, pFfDefRes, pStyle;
    int32_t pYr, pMo, pDy, pHr, pMin, pSec;
    int32_t familyWords[8];
};

const Words& W() {
    static const Words w = [] {
        Words x{};
        x.title = Tok("title");
        x.atnid = Tok("atnid");
        x.atnauthor = Tok("atnauthor");
        x.ffl = Tok("ffl");
        x.colortbl = Tok("colortbl");
        x.fonttbl = Tok("fonttbl");
        x.stylesheet = Tok("stylesheet");
        x.info = Tok("info");
        x.pnseclvl = Tok("pnseclvl");
        x.pn = Tok("pn");
        const char* h[8] = {"header", "headerf", "headerl", "headerr", "footer", "footerf", "footerl", "footerr"};
        for (int i = 0; i < 8; ++i) x.headers[i] = Tok(h[i]);
        x.annotation = Tok("annotation");
        x.bkmkstart = Tok("bkmkstart");
        x.bkmkend = Tok("bkmkend");
        x.field = Tok("field");
        x.footnote = Tok("footnote");
        x.formfield = Tok("formfield");
        x.falt = Tok("falt");
        x.s = Tok("s");
        x.cs = Tok("cs");
        x.ds = Tok("ds");
        x.pntxtb = Tok("pntxtb");
        x.pntxta = Tok("pntxta");
        x.fldinst = Tok("fldinst");
        x.fldrslt = Tok("fldrslt");
        x.pard = Tok("pard");
        const char* d[4] = {"buptim", "creatim", "printim", "revtim"};
        for (int i = 0; i < 4; ++i) x.dates[i] = Tok(d[i]);
        x.pRed = Prop("red");
        x.pGreen = Prop("green");
        x.pBlue = Prop("blue");
        x.pFont = Prop("f");
        x.pCharset = Prop("fcharset");
        x.pPitch = Prop("fprq");
        x.pFamily = Prop("froman");
        x.pQuorelalt = Prop("quorelalt");
        x.pFfType = Prop("fftype");
        x.pFfRes = Prop("ffres");
        x.pFfDefRes = Prop("ffdefres");
        x.pStyle = kPropParagraphStyle;
        x.pYr = Prop("yr");
        x.pMo = Prop("mo");
        x.pDy = Prop("dy");
        x.pHr = Prop("hr");
        x.pMin = Prop("min");
        x.pSec = Prop("sec");
        const char* f[8] = {"fnil", "froman", "fswiss", "fmodern", "fscript", "fdecor", "ftech", "fbidi"};
        for (int i = 0; i < 8; ++i) x.familyWords[i] = Tok(f[i]);
        return x;
    }();
    return w;
}

bool IsText(int32_t id) { return id == ETX_TOKEN_TEXT || id == ETX_TOKEN_UNICODE || id == ETX_TOKEN_CHAR; }

// The bytes of a text token: 8-bit text as it stands, a \'hh or escaped character as its
// byte, 16-bit text as its units' non-zero bytes, low byte first.
template <typename Sink>
void TokenBytes(const EtxToken* t, Sink&& sink) {
    if (t->id == ETX_TOKEN_CHAR) {
        const char c = char(t->number & 0xFF);
        sink(&c, 1);
    } else if (t->id == ETX_TOKEN_TEXT) {
        if (t->text && t->length > 0) sink(static_cast<const char*>(t->text), t->length);
    } else if (t->id == ETX_TOKEN_UNICODE && t->text && t->length > 0) {
        const auto* u = static_cast<const uint8_t*>(t->text);
        for (int32_t i = 0; i < t->length; ++i) {
            const char lo = char(u[2 * i]), hi = char(u[2 * i + 1]);
            if (lo) sink(&lo, 1);
            if (hi) sink(&hi, 1);
        }
    }
}

int32_t Group(int32_t* depth, int32_t id, EtxReaderState* st, int32_t* r) { return EtxReaderGroup(depth, id, st, r); }

bool IsGroup(int32_t id) { return id == ETX_TOKEN_GROUP_START || id == ETX_TOKEN_GROUP_END; }

void Consume(const EtxToken** tp, int32_t* np) {
    ++*tp;
    --*np;
}

// What a destination's word hook answers besides 0 (taken) and -2 (failed).
enum : int32_t {
    kDispatch = -100,  // not the destination's: routed as a control word
    kLeave = -101,     // the loop ends with the token unread (a frame pushed to read it)
};

struct NoGroupHook {
    int32_t operator()(const EtxToken*) const { return 0; }
};

// The loop every destination reader runs over its tokens: group levels counted in *depth,
// the destination's words handed to word(t), the rest dispatched as control words, and
// close() called when the destination's own group ends (0 pops the frame, -2 fails). A frame
// pushed above this one reads on from the next call. beforeGroup(t) sees a group token while
// the level it ends is still in force; skipEmptyGroups passes over "{}" whole.
template <typename Close, typename Word, typename BeforeGroup = NoGroupHook>
int32_t ReadDestination(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st,
                        int32_t* depth, Close&& close, Word&& word, BeforeGroup&& beforeGroup = {},
                        bool skipEmptyGroups = false) {
    EtxReaderFrame* self = *stack;
    while (*np > 0) {
        if (*stack != self) return 0;
        const EtxToken* t = *tp;
        if (skipEmptyGroups && t->id == ETX_TOKEN_GROUP_START && *np >= 2 && (*tp)[1].id == ETX_TOKEN_GROUP_END) {
            *tp += 2;
            *np -= 2;
            continue;
        }
        int32_t r = 0;
        if (IsGroup(t->id)) {
            if (beforeGroup(t) == -2) return -2;
            if (Group(depth, t->id, st, &r) == 1) {
                if (close() == -2) return -2;
                EtxPopFrame(stack);
                return -1;
            }
        } else {
            r = word(t);
            if (r == kLeave) return 0;
            if (r == kDispatch) r = EtxDispatchControlWord(stack, t, st);
        }
        if (r == -2) return -2;
        Consume(tp, np);
    }
    return 0;
}

// A new content list for *target, read by a group frame pushed above the caller's.
int32_t OpenContent(EtxReaderFrame** stack, EtxObject** target) {
    etxobj_Release(*target);
    *target = etxgroup_Create();
    if (!*target) return -2;
    EtxReaderFrame* g = EtxGroupFrameCreate(*target, 0, nullptr);
    if (!g) return -2;
    EtxPushFrames(stack, g);
    return 0;
}

// ---- colour table ----

struct ColourFrame {
    int32_t depth;
    EtxObject* table;
};

int32_t Component(EtxReaderState* st, int32_t prop) {
    const uint16_t v = EtxGetProperty(st, prop);
    return IsSet(v) && v <= 255 ? v : 0;
}

int32_t ColourRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* c = static_cast<ColourFrame*>(FrameBody(*stack));
    const Words& w = W();
    auto close = [&] {
        EtxSetSlot(st, 3, c->table);
        etxobj_Release(c->table);
        c->table = nullptr;
        return 0;
    };
    auto word = [&](const EtxToken* t) -> int32_t {
        if (t->id != ETX_TOKEN_TEXT && t->id != ETX_TOKEN_UNICODE) return kDispatch;
        // A table at its 16-bit limit takes no more colours; that is no failure.
        TokenBytes(t, [&](const char* p, int32_t n) {
            for (int32_t i = 0; i < n; ++i)
                if (p[i] == ';')
                    (void)etxoctbl_AddRgb(ColourTableOf(c->table), Component(st, w.pRed), Component(st, w.pGreen),
                                          Component(st, w.pBlue));
        });
        return 0;
    };
    return ReadDestination(stack, tp, np, st, &c->depth, close, word);
}

void ColourCleanup(EtxReaderFrame* f) {
    auto* c = static_cast<ColourFrame*>(FrameBody(f));
    etxobj_Release(c->table);
    c->table = nullptr;
}

// ---- font table ----

struct FontFrame {
    int32_t depth;
    char name[kFontNameMax + 1];
    char alt[kFontNameMax + 1];
    EtxObject* table;
    char* at;  // name or alt
    int32_t altDepth;  // the depth of the \falt group, 0 outside one
};

void AppendName(FontFrame* f, const char* p, int32_t n) {
    size_t used = std::strlen(f->at);
    for (int32_t i = 0; i < n && used < size_t(kFontNameMax); ++i) f->at[used++] = p[i];
    f->at[used] = 0;
}

int32_t EndFont(FontFrame* f, EtxReaderState* st) {
    const Words& w = W();
    EtxFontRecord r{};
    const uint16_t number = EtxGetProperty(st, w.pFont);
    r.number = IsSet(number) ? int16_t(number) : int32_t(kPropUnset);
    const uint16_t cs = EtxGetProperty(st, w.pCharset);
    r.charset = IsSet(cs) ? uint8_t(cs) : 0;
    const uint16_t pitch = EtxGetProperty(st, w.pPitch);
    r.pitch = IsSet(pitch) ? uint8_t(pitch) : 0;
    const uint16_t fam = EtxGetProperty(st, w.pFamily);
    static const int16_t kFamilies[8] = {0, 16, 32, 48, 64, 80, 0, 0};
    r.family = 0;
    for (int i = 0; i < 8; ++i)
        if (fam == uint16_t(w.familyWords[i])) r.family = kFamilies[i];
    etxofntt_CopyFace(r.face, std::strcmp(f->name, "Courier") == 0 ? "Courier New" : f->name);
    etxofntt_CopyFace(r.altFace, f->alt);
    f->name[0] = f->alt[0] = 0;
    f->at = f->name;
    f->altDepth = 0;
    return etxofntt_AddFont(f->table, &r) == 0xFFFFFFFFu ? -2 : 0;
}

// 16-bit text in the code page of the character set in force; units the page lacks go.
void AppendWide(FontFrame* f, const EtxToken* t, EtxReaderState* st) {
    if (!t->text || t->length <= 0) return;
    const uint16_t cs = EtxGetProperty(st, W().pCharset);
    char page[24];
    std::snprintf(page, sizeof page, "CP%d//IGNORE", int(EtxCodePageOfCharset(IsSet(cs) ? cs : 0)));
    iconv_t cd = iconv_open(page, "UTF-16LE");
    if (cd == iconv_t(-1)) cd = iconv_open("CP1252//IGNORE", "UTF-16LE");
    if (cd == iconv_t(-1)) return;
    char out[kFontNameMax * 4 + 4];
    // Names are short: only as many units as could fill the buffer are converted.
    size_t inLeft = size_t(t->length < kFontNameMax ? t->length : kFontNameMax) * 2;
    char* in = const_cast<char*>(static_cast<const char*>(t->text));
    char* o = out;
    size_t room = sizeof out;
    iconv(cd, &in, &inLeft, &o, &room);
    iconv_close(cd);
    const int32_t n = int32_t(sizeof out - room);
    for (int32_t i = 0; i < n; ++i) {
        if (out[i] == ';') break;
        AppendName(f, out + i, 1);
    }
}

int32_t FontRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* f = static_cast<FontFrame*>(FrameBody(*stack));
    const Words& w = W();
    auto close = [&] {
        etxofntt_ReadDocumentValues(f->table, st);
        return 0;
    };
    auto word = [&](const EtxToken* t) -> int32_t {
        if (t->id == w.falt) {
            f->at = f->alt;
            f->altDepth = f->depth;
        } else if (t->id == ETX_TOKEN_TEXT || t->id == ETX_TOKEN_CHAR) {
            const char* p = t->id == ETX_TOKEN_CHAR ? nullptr : static_cast<const char*>(t->text);
            char one = char(t->number & 0xFF);
            int32_t n = t->id == ETX_TOKEN_CHAR ? 1 : (p ? t->length : 0);
            if (!p) p = &one;
            const void* semi = n > 0 ? std::memchr(p, ';', size_t(n)) : nullptr;
            if (semi) n = int32_t(static_cast<const char*>(semi) - p);
            AppendName(f, p, n);
            if (semi) return EndFont(f, st);
        } else if (t->id == ETX_TOKEN_UNICODE) {
            AppendWide(f, t, st);
        } else {
            return kDispatch;
        }
        return 0;
    };
    // The alternate name is its group's text: the name goes on after the group.
    auto beforeGroup = [&](const EtxToken* t) {
        if (t->id == ETX_TOKEN_GROUP_END && f->altDepth && f->depth <= f->altDepth) {
            f->at = f->name;
            f->altDepth = 0;
        }
        return 0;
    };
    return ReadDestination(stack, tp, np, st, &f->depth, close, word, beforeGroup);
}

void FontCleanup(EtxReaderFrame* fr) {
    auto* f = static_cast<FontFrame*>(FrameBody(fr));
    etxobj_Release(f->table);
    f->table = nullptr;
}

// ---- style sheet ----

struct StyleFrame {
    int32_t depth;
    EtxObject* sheet;
    char name[kStyleNameMax + 1];
    int32_t length;
};

int32_t StyleRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* s = static_cast<StyleFrame*>(FrameBody(*stack));
    const Words& w = W();
    auto close = [&] {
        EtxBeginStyleDefinition(st, 0);
        EtxSetSlot(st, 2, s->sheet);
        etxobj_Release(s->sheet);
        s->sheet = nullptr;
        return 0;
    };
    auto word = [&](const EtxToken* t) -> int32_t {
        if (t->id == w.s || t->id == w.cs || t->id == w.ds) {
            const int32_t prop = t->id == w.s ? kPropParagraphStyle
                                 : t->id == w.cs ? kPropCharacterStyle
                                                 : kPropSectionStyle;
            EtxSetProperty(st, prop, t->number == -1 ? 0 : uint16_t(t->number));
            return 0;
        }
        if (!IsText(t->id)) return kDispatch;
        int32_t r = 0;
        TokenBytes(t, [&](const char* p, int32_t n) {
            for (int32_t i = 0; i < n && r == 0; ++i) {
                if (p[i] != ';') {
                    // The name is cut at the buffer; the rest up to its semicolon goes.
                    if (s->length < kStyleNameMax) s->name[s->length++] = p[i];
                    continue;
                }
                if (s->length > 0) {
                    s->name[s->length] = 0;
                    EtxObject* style = etxostyl_Create(st, s->name, s->length);
                    if (!style || etxostyl_Add(s->sheet, style) != 0) r = -2;
                }
                s->length = 0;
            }
        });
        return r;
    };
    return ReadDestination(stack, tp, np, st, &s->depth, close, word);
}

void StyleCleanup(EtxReaderFrame* f) {
    auto* s = static_cast<StyleFrame*>(FrameBody(f));
    etxobj_Release(s->sheet);
    s->sheet = nullptr;
}

// ---- numbering levels ----

// The level's own character words become the text's, so the texts before and after are
// shown in the number's format.
void ApplyNumberingCharacter(EtxReaderState* st) {
    static const int32_t from[] = {Prop("pnf"), Prop("pnfs"), Prop("pnb"), Prop("pni"), Prop("pncaps"),
                                   Prop("pnscaps"), Prop("pnstrike"), Prop("pncf")};
    static const int32_t to[] = {Prop("f"), Prop("fs"), Prop("b"), Prop("i"), Prop("caps"),
                                 Prop("scaps"), Prop("strike"), Prop("cf")};
    for (size_t k = 0; k < sizeof from / sizeof from[0]; ++k) {
        const uint16_t v = EtxGetProperty(st, from[k]);
        if (IsSet(v) && v != kPropNotGiven) EtxSetProperty(st, to[k], v);
    }
    // \pnul carries a count like \ul; the other underline words name themselves.
    static const int32_t pnul = Prop("pnul"), ul = Prop("ul");
    static const int32_t pnWords[] = {Tok("pnuld"), Tok("pnuldb"), Tok("pnulnone"), Tok("pnulw")};
    static const int32_t ulWords[] = {Tok("uld"), Tok("uldb"), Tok("ulnone"), Tok("ulw")};
    const uint16_t u = EtxGetProperty(st, pnul);
    if (!IsSet(u) || u == kPropNotGiven) return;
    uint16_t value = u;
    for (int k = 0; k < 4; ++k)
        if (u == pnWords[k]) value = uint16_t(ulWords[k]);
    EtxSetProperty(st, ul, value);
}

struct NumberingFrame {
    int32_t depth;
    EtxObject* before;
    EtxObject* after;
    EtxObject* font;
    int32_t kind;
    int32_t slot;
};

int32_t NumberingRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* n = static_cast<NumberingFrame*>(FrameBody(*stack));
    const Words& w = W();
    auto close = [&] {
        if (EtxPushLevel(st) == 0) {
            const uint16_t style = EtxGetProperty(st, w.pStyle);
            if (IsSet(style)) EtxApplyStyle(st, 1, style, 0, 0);
            etxobj_Release(n->font);
            n->font = etxobj_Clone(EtxGetSlot(st, 6));
            EtxPopLevel(st);
        }
        // A kind-0 frame (\pn) makes the paragraph's number; a section level goes to
        // its slot. A level outside 1 to 9 is made and let go: slot 0 is \atnid's.
        EtxObject* made = n->kind == 0 ? EtxParaNumberCreate(st, n->before, n->after, n->font)
                                       : EtxNumberLevelCreate(st, n->before, n->after, n->font);
        if (!made) return -2;
        if (n->slot != 0) EtxSetSlot(st, n->slot, made);
        etxobj_Release(made);
        return 0;
    };
    auto word = [&](const EtxToken* t) -> int32_t {
        if (t->id != w.pntxtb && t->id != w.pntxta) return kDispatch;
        ApplyNumberingCharacter(st);
        return OpenContent(stack, t->id == w.pntxtb ? &n->before : &n->after);
    };
    return ReadDestination(stack, tp, np, st, &n->depth, close, word);
}

void NumberingCleanup(EtxReaderFrame* f) {
    auto* n = static_cast<NumberingFrame*>(FrameBody(f));
    etxobj_Release(n->before);
    etxobj_Release(n->after);
    etxobj_Release(n->font);
    n->before = n->after = n->font = nullptr;
}

// ---- information ----

struct InfoFrame {
    int32_t depth;
    int32_t pendingDate;
    EtxObject* info;
};

struct DateTimeBody {
    uint32_t magic;
    EtxDateTime value;
};
constexpr uint32_t kDateMagic = 0x44415445;

EtxObject* DateTimeCopy(const EtxObject* o) {
    EtxObject* c = etxobj_Create(o->kind, int32_t(sizeof(DateTimeBody)));
    if (c) *static_cast<DateTimeBody*>(Body(c)) = *static_cast<const DateTimeBody*>(Body(o));
    return c;
}

int32_t InfoRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* f = static_cast<InfoFrame*>(FrameBody(*stack));
    const Words& w = W();
    static const int32_t kKinds[4] = {5, 8, 32, 33};
    auto close = [&] {
        EtxDocInfoReread(f->info, st);
        if (EtxObject* title = st->top->slots[36]) {
            if (EtxObject* copy = EtxStringCreateTitle(EtxStringText(title), EtxStringLength(title)))
                EtxDocInfoSetItem(f->info, copy);
        }
        return 0;
    };
    auto word = [&](const EtxToken* t) -> int32_t {
        for (int i = 0; i < 4; ++i)
            if (t->id == w.dates[i]) f->pendingDate = kKinds[i];
        return kDispatch;
    };
    // The date group's properties are read before its level goes.
    auto beforeGroup = [&](const EtxToken* t) {
        if (t->id != ETX_TOKEN_GROUP_END || f->depth != 2 || f->pendingDate == kPendingDateNone) return 0;
        EtxObject* date = EtxMakeDateTime(f->pendingDate, st);
        f->pendingDate = kPendingDateNone;
        if (!date) return -2;
        EtxDocInfoSetItem(f->info, date);
        return 0;
    };
    return ReadDestination(stack, tp, np, st, &f->depth, close, word, beforeGroup);
}

void InfoCleanup(EtxReaderFrame* f) {
    auto* i = static_cast<InfoFrame*>(FrameBody(f));
    etxobj_Release(i->info);
    i->info = nullptr;
}

// ---- plain text and bookmarks ----

struct TextFrame {
    int32_t depth;
    EtxObject* string;
};

int32_t TextRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* f = static_cast<TextFrame*>(FrameBody(*stack));
    auto word = [&](const EtxToken* t) -> int32_t {
        if (!IsText(t->id)) return kDispatch;
        // Text past the string's 16-bit limit is dropped.
        TokenBytes(t, [&](const char* p, int32_t n) { EtxStringAppend(f->string, p, n); });
        return 0;
    };
    return ReadDestination(stack, tp, np, st, &f->depth, [] { return 0; }, word);
}

void TextCleanup(EtxReaderFrame* f) {
    auto* t = static_cast<TextFrame*>(FrameBody(f));
    etxobj_Release(t->string);
    t->string = nullptr;
}

// The reader's bookmark and annotation bodies share their kinds with the layout's own
// objects of those kinds: its routines take the bodies they mark and hand every other body
// to the routines the kind had before.
struct OwnRoutines {
    int32_t (*release)(EtxObject*) = nullptr;
    EtxObject* (*copy)(const EtxObject*) = nullptr;
    const EtxBox* (*getBox)(EtxObject*) = nullptr;
    void (*resetLayout)(EtxObject*) = nullptr;
    void* (*getStdObj)(EtxObject*, int32_t, void*) = nullptr;
    int32_t (*render)(EtxObject*, void*, void*, void*, void*, const EtxPlacement*) = nullptr;
};

// The reader's marks share their kind with the objects the layout builds, whose routines read
// a larger body: a mark (its `Mine` answers) has no box, layout, element or drawing of its own.
template <bool (*Mine)(EtxObject*), OwnRoutines* Own>
struct MarkRoutines {
    static const EtxBox* Box(EtxObject* o) {
        static const EtxBox kNone{};
        return !Mine(o) && Own->getBox ? Own->getBox(o) : &kNone;
    }
    static void Reset(EtxObject* o) {
        if (!Mine(o) && Own->resetLayout) Own->resetLayout(o);
    }
    static void* StdObj(EtxObject* o, int32_t flag, void* reserved) {
        return !Mine(o) && Own->getStdObj ? Own->getStdObj(o, flag, reserved) : nullptr;
    }
    static int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
        return !Mine(o) && Own->render ? Own->render(o, view, layer, target, context, p) : 0;
    }
};

template <bool (*Mine)(EtxObject*), OwnRoutines* Own>
void TakeKind(int32_t kind, int32_t (*release)(EtxObject*), EtxObject* (*copy)(const EtxObject*)) {
    KindRoutines& r = etxobj_Routines()[kind];
    if (r.copy == copy) return;
    using M = MarkRoutines<Mine, Own>;
    *Own = OwnRoutines{r.release, r.copy, r.getBox, r.resetLayout, r.getStdObj, r.render};
    r.release = release;
    r.copy = copy;
    r.getBox = M::Box;
    r.resetLayout = M::Reset;
    r.getStdObj = M::StdObj;
    r.render = M::Render;
}

OwnRoutines g_ownBookmark, g_ownAnnotation;

struct BookmarkFrame {
    int32_t depth;
    EtxObject* container;
    EtxObject* name;
    int16_t end;
};

struct BookmarkBody {
    uint32_t magic;
    int32_t end;
    EtxObject* name;
};
constexpr uint32_t kBookmarkMagic = 0x424B4D4B;

BookmarkBody* BookmarkOf(EtxObject* o) {
    auto* b = o && o->kind == kBookmark ? static_cast<BookmarkBody*>(Body(o)) : nullptr;
    return b && b->magic == kBookmarkMagic ? b : nullptr;
}
bool IsBookmarkMark(EtxObject* o) { return BookmarkOf(o) != nullptr; }

int32_t BookmarkRelease(EtxObject* o) {
    if (BookmarkBody* b = BookmarkOf(o)) {
        etxobj_Release(b->name);
        b->name = nullptr;
        return 0;
    }
    return g_ownBookmark.release ? g_ownBookmark.release(o) : 0;
}

EtxObject* BookmarkCopy(const EtxObject* o) {
    BookmarkBody* b = BookmarkOf(const_cast<EtxObject*>(o));
    if (!b) return g_ownBookmark.copy ? g_ownBookmark.copy(o) : nullptr;
    EtxObject* c = etxobj_Create(kBookmark, int32_t(sizeof(BookmarkBody)));
    if (!c) return nullptr;
    *static_cast<BookmarkBody*>(Body(c)) = *b;
    etxobj_Clone(b->name);
    return c;
}

int32_t BookmarkRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* f = static_cast<BookmarkFrame*>(FrameBody(*stack));
    auto close = [&] {
        TakeKind<IsBookmarkMark, &g_ownBookmark>(kBookmark, BookmarkRelease, BookmarkCopy);
        EtxObject* o = etxobj_Create(kBookmark, int32_t(sizeof(BookmarkBody)));
        if (!o) return -2;
        auto* b = static_cast<BookmarkBody*>(Body(o));
        b->magic = kBookmarkMagic;
        b->end = f->end;
        b->name = f->name;
        f->name = nullptr;
        if (etxobj_AppendChild(f->container, o) != 0) etxobj_Release(o);
        return 0;
    };
    auto word = [&](const EtxToken* t) -> int32_t {
        if (!IsText(t->id)) return kDispatch;
        if (t->id == ETX_TOKEN_UNICODE && t->text && t->length > 0)
            EtxStringAppend(f->name, static_cast<const char*>(t->text), t->length > 16383 ? 32766 : t->length * 2);
        else
            TokenBytes(t, [&](const char* p, int32_t n) { EtxStringAppend(f->name, p, n); });
        return 0;
    };
    return ReadDestination(stack, tp, np, st, &f->depth, close, word);
}

void BookmarkCleanup(EtxReaderFrame* f) {
    auto* b = static_cast<BookmarkFrame*>(FrameBody(f));
    etxobj_Release(b->container);
    etxobj_Release(b->name);
    b->container = b->name = nullptr;
}

// ---- annotations ----

struct AnnotationFrame {
    int32_t depth;
    EtxObject* container;
    EtxObject* content;
    int16_t number;
};

struct AnnotationBody {
    uint32_t magic;
    int32_t number;
    EtxObject* content;
    EtxObject* id;
    EtxObject* author;
};
constexpr uint32_t kAnnotationMagic = 0x414E4E4F;

AnnotationBody* AnnotationOf(EtxObject* o) {
    auto* b = o && o->kind == kAnnotation ? static_cast<AnnotationBody*>(Body(o)) : nullptr;
    return b && b->magic == kAnnotationMagic ? b : nullptr;
}
bool IsAnnotationMark(EtxObject* o) { return AnnotationOf(o) != nullptr; }

int32_t AnnotationRelease(EtxObject* o) {
    if (AnnotationBody* b = AnnotationOf(o)) {
        etxobj_Release(b->content);
        etxobj_Release(b->id);
        etxobj_Release(b->author);
        b->content = b->id = b->author = nullptr;
        return 0;
    }
    return g_ownAnnotation.release ? g_ownAnnotation.release(o) : 0;
}

EtxObject* AnnotationCopy(const EtxObject* o) {
    AnnotationBody* b = AnnotationOf(const_cast<EtxObject*>(o));
    if (!b) return g_ownAnnotation.copy ? g_ownAnnotation.copy(o) : nullptr;
    EtxObject* c = etxobj_Create(kAnnotation, int32_t(sizeof(AnnotationBody)));
    if (!c) return nullptr;
    auto* d = static_cast<AnnotationBody*>(Body(c));
    *d = *b;
    d->content = etxobj_Copy(b->content);
    etxobj_Clone(b->id);
    etxobj_Clone(b->author);
    return c;
}

int32_t AnnotationRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* f = static_cast<AnnotationFrame*>(FrameBody(*stack));
    auto close = [&] {
        TakeKind<IsAnnotationMark, &g_ownAnnotation>(kAnnotation, AnnotationRelease, AnnotationCopy);
        EtxObject* o = etxobj_Create(kAnnotation, int32_t(sizeof(AnnotationBody)));
        if (!o) return -2;
        auto* b = static_cast<AnnotationBody*>(Body(o));
        b->magic = kAnnotationMagic;
        b->number = f->number;
        b->content = f->content;
        f->content = nullptr;
        // Only strings go into the annotation: a slot holding anything else is no id.
        EtxObject* id = st->top->slots[0];
        EtxObject* author = st->top->slots[1];
        b->id = StringOf(id) ? etxobj_Clone(id) : nullptr;
        b->author = StringOf(author) ? etxobj_Clone(author) : nullptr;
        if (etxobj_AppendChild(f->container, o) != 0) etxobj_Release(o);
        return 0;
    };
    // The group frame above reads the content; nothing else reaches this frame.
    return ReadDestination(stack, tp, np, st, &f->depth, close, [](const EtxToken*) { return 0; });
}

void AnnotationCleanup(EtxReaderFrame* f) {
    auto* a = static_cast<AnnotationFrame*>(FrameBody(f));
    etxobj_Release(a->container);
    etxobj_Release(a->content);
    a->container = a->content = nullptr;
}

// ---- fields, form fields and footnotes ----

struct FieldFrame {
    int32_t depth;
    EtxObject* container;
    EtxObject* instruction;
    EtxObject* result;
    int32_t started;
};

int32_t FieldRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* f = static_cast<FieldFrame*>(FrameBody(*stack));
    const Words& w = W();
    if (!f->started) {
        f->started = 1;
        EtxSetInField(st, 1);
    }
    auto close = [&] {
        EtxSetInField(st, 0);
        EtxObject* field = EtxFieldCreate(f->instruction, f->result, st);
        if (!field) return -2;
        if (etxobj_AppendChild(f->container, field) != 0) etxobj_Release(field);
        return 0;
    };
    auto word = [&](const EtxToken* t) -> int32_t {
        if (t->id != w.fldinst && t->id != w.fldrslt) return kDispatch;
        return OpenContent(stack, t->id == w.fldinst ? &f->instruction : &f->result);
    };
    return ReadDestination(stack, tp, np, st, &f->depth, close, word, NoGroupHook{}, true);
}

void FieldCleanup(EtxReaderFrame* f) {
    auto* d = static_cast<FieldFrame*>(FrameBody(f));
    etxobj_Release(d->container);
    etxobj_Release(d->instruction);
    etxobj_Release(d->result);
    d->container = d->instruction = d->result = nullptr;
}

struct FormFieldFrame {
    int32_t depth;
    EtxObject* container;
    int32_t entries;
};

int32_t FormFieldRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* f = static_cast<FormFieldFrame*>(FrameBody(*stack));
    const Words& w = W();
    auto word = [&](const EtxToken* t) -> int32_t {
        if (t->id != w.ffl) return kDispatch;
        const uint16_t type = EtxGetProperty(st, w.pFfType);
        uint16_t selected = EtxGetProperty(st, w.pFfRes);
        if (selected == 25) selected = EtxGetProperty(st, w.pFfDefRes);
        if (type == 2 && IsSet(selected) && int32_t(selected) == f->entries) {
            EtxObject* s = EtxStringCreateListEntry(nullptr, 0);
            if (!s) return -2;
            EtxSetSlot(st, 39, s);
            EtxReaderFrame* fr = EtxOpenText(s);
            etxobj_Release(s);
            if (!fr) return -2;
            EtxPushFrames(stack, fr);
        } else {
            EtxReaderFrame* skip = EtxSkipDestination(t, st, 1);
            if (!skip) return -2;
            EtxPushFrames(stack, skip);
        }
        ++f->entries;
        return 0;
    };
    // The group that holds the form-field data ends here: its properties are in force.
    auto beforeGroup = [&](const EtxToken* t) {
        if (t->id != ETX_TOKEN_GROUP_END || f->depth != 2) return 0;
        // A text field (type 0) makes no object.
        const uint16_t type = EtxGetProperty(st, w.pFfType);
        EtxObject* field = EtxFormFieldCreate(st);
        if (!field && (type == 1 || type == 2)) return -2;
        if (field && etxobj_AppendChild(f->container, field) != 0) etxobj_Release(field);
        return 0;
    };
    return ReadDestination(stack, tp, np, st, &f->depth, [] { return 0; }, word, beforeGroup, true);
}

void FormFieldCleanup(EtxReaderFrame* f) {
    auto* d = static_cast<FormFieldFrame*>(FrameBody(f));
    etxobj_Release(d->container);
    d->container = nullptr;
}

struct FootnoteFrame {
    int32_t depth;
    EtxObject* container;
    EtxObject* content;
    int32_t marksAtOpen;  // the reader's \chftn count when the note began; -1 before
};

int32_t FootnoteRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    auto* f = static_cast<FootnoteFrame*>(FrameBody(*stack));
    const Words& w = W();
    if (f->marksAtOpen < 0) f->marksAtOpen = st->footnoteMarks;
    auto close = [&] {
        // A \chftn inside the note (its own mark) makes the mark the automatic number.
        EtxObject* note = etxoftn_Create(st, f->content, st->footnoteMarks > f->marksAtOpen ? 1 : 0);
        if (!note) return -2;
        if (etxobj_AppendChild(f->container, note) != 0) etxobj_Release(note);
        return 0;
    };
    auto word = [&](const EtxToken* t) -> int32_t {
        if (t->id == w.pard) {
            EtxResetParagraph(st);
            return 0;
        }
        if (f->content) return 0;
        // The content starts here; its frame reads this token.
        return OpenContent(stack, &f->content) != 0 ? -2 : kLeave;
    };
    return ReadDestination(stack, tp, np, st, &f->depth, close, word);
}

void FootnoteCleanup(EtxReaderFrame* f) {
    auto* d = static_cast<FootnoteFrame*>(FrameBody(f));
    etxobj_Release(d->container);
    etxobj_Release(d->content);
    d->container = d->content = nullptr;
}

// ---- headers and footers ----

struct HeaderFrame {
    int32_t word;
    EtxObject* content;
};

int32_t HeaderRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    EtxReaderFrame* self = *stack;
    auto* f = static_cast<HeaderFrame*>(FrameBody(self));
    const Words& w = W();
    while (*np > 0) {
        if (*stack != self) return 0;
        const EtxToken* t = *tp;
        if (t->id == ETX_TOKEN_GROUP_END) {
            int32_t index = 0;
            while (index < 8 && w.headers[index] != f->word) ++index;
            if (index == 8) index = 0;
            const uint16_t alt = EtxGetProperty(st, w.pQuorelalt);
            const int32_t shift = IsSet(alt) && alt != 0 ? 8 : 0;
            // \header empties the left and right ones; the left or right one empties \header.
            static const int32_t kEmptied[8][2] = {{10, 11}, {-1, -1}, {8, -1}, {8, -1},
                                                   {14, 15}, {-1, -1}, {12, -1}, {12, -1}};
            EtxObject* o = EtxHeaderFooterCreate(index + shift, f->content);
            f->content = nullptr;
            if (!o) return -2;
            EtxSetSlot(st, 8 + index + shift, o);
            etxobj_Release(o);
            for (int32_t e : kEmptied[index])
                if (e >= 0) EtxSetSlot(st, e + shift, nullptr);
            EtxPopFrame(stack);
            return -1;
        }
        Consume(tp, np);
    }
    return 0;
}

void HeaderCleanup(EtxReaderFrame* f) {
    auto* h = static_cast<HeaderFrame*>(FrameBody(f));
    etxobj_Release(h->content);
    h->content = nullptr;
}

template <typename T>
EtxReaderFrame* Make(int32_t type, T** body) {
    EtxReaderFrame* f = EtxFrameCreate(type, int32_t(sizeof(T)));
    *body = f ? static_cast<T*>(FrameBody(f)) : nullptr;
    return f;
}

// A frame with an outermost-off (or on) group frame over a new list above it.
EtxReaderFrame* WithContent(EtxReaderFrame* f, EtxObject** content, int32_t outermost) {
    if (!f) return nullptr;
    *content = etxgroup_Create();
    EtxReaderFrame* g = *content ? EtxGroupFrameCreate(*content, outermost, nullptr) : nullptr;
    if (!g) {
        EtxFrameDestroy(f);
        return nullptr;
    }
    g->below = f;
    return g;
}

}  // namespace

EtxReaderFrame* EtxOpenColorTable() {
    ColourFrame* c;
    EtxReaderFrame* f = Make(kFrameColourTable, &c);
    if (!f) return nullptr;
    c->depth = 1;
    c->table = etxoctbl_Create();
    if (!c->table) {
        EtxFrameDestroy(f);
        return nullptr;
    }
    return f;
}

EtxReaderFrame* EtxOpenFontTable(EtxReaderState* st) {
    EtxObject* table = EtxGetSlot(st, 4);
    if (!table) return nullptr;
    FontFrame* b;
    EtxReaderFrame* f = Make(kFrameFontTable, &b);
    if (!f) return nullptr;
    b->depth = 1;
    b->table = etxobj_Clone(table);
    b->at = b->name;
    return f;
}

EtxReaderFrame* EtxOpenStyleSheet() {
    StyleFrame* s;
    EtxReaderFrame* f = Make(kFrameStyleSheet, &s);
    if (!f) return nullptr;
    s->depth = 1;
    s->sheet = etxostyl_CreateSheet();
    if (!s->sheet) {
        EtxFrameDestroy(f);
        return nullptr;
    }
    return f;
}

EtxReaderFrame* EtxOpenNumberingLevel(const EtxToken* t) {
    NumberingFrame* n;
    EtxReaderFrame* f = Make(kFrameNumbering, &n);
    if (!f) return nullptr;
    n->depth = 1;
    const bool section = t && t->id == W().pnseclvl;
    n->kind = section ? 1 : 0;
    const int32_t level = t ? t->number : 0;
    n->slot = !section ? 24 : (level >= 1 && level <= 9 ? 24 + level : 0);
    return f;
}

EtxReaderFrame* EtxOpenInfo(EtxReaderState* st) {
    EtxObject* info = EtxStateDocInfo(st);
    if (!info) return nullptr;
    InfoFrame* i;
    EtxReaderFrame* f = Make(kFrameInfo, &i);
    if (!f) return nullptr;
    i->depth = 1;
    i->pendingDate = kPendingDateNone;
    i->info = etxobj_Clone(info);
    return f;
}

EtxObject* EtxMakeDateTime(int32_t kind, EtxReaderState* st) {
    if (kind != 5 && kind != 8 && kind != 32 && kind != 33) return nullptr;
    etxobj_Routines()[kind].copy = DateTimeCopy;
    EtxObject* o = etxobj_Create(kind, int32_t(sizeof(DateTimeBody)));
    if (!o) return nullptr;
    auto* d = static_cast<DateTimeBody*>(Body(o));
    const Words& w = W();
    d->magic = kDateMagic;
    d->value.year = EtxGetProperty(st, w.pYr);
    d->value.month = EtxGetProperty(st, w.pMo);
    d->value.day = EtxGetProperty(st, w.pDy);
    d->value.hour = EtxGetProperty(st, w.pHr);
    d->value.minute = EtxGetProperty(st, w.pMin);
    const uint16_t sec = EtxGetProperty(st, w.pSec);
    d->value.second = IsSet(sec) ? sec : 0;
    return o;
}

const EtxDateTime* EtxDateTimeOf(EtxObject* o) {
    if (!o || (o->kind != 5 && o->kind != 8 && o->kind != 32 && o->kind != 33)) return nullptr;
    auto* d = static_cast<DateTimeBody*>(Body(o));
    return d->magic == kDateMagic ? &d->value : nullptr;
}

EtxReaderFrame* EtxOpenText(EtxObject* string) {
    if (!StringOf(string)) return nullptr;
    TextFrame* t;
    EtxReaderFrame* f = Make(kFramePlainText, &t);
    if (!f) return nullptr;
    t->depth = 1;
    t->string = etxobj_Clone(string);
    return f;
}

EtxReaderFrame* EtxOpenBookmark(EtxObject* container, const EtxToken* t) {
    const Words& w = W();
    if (!t || (t->id != w.bkmkstart && t->id != w.bkmkend)) return nullptr;
    BookmarkFrame* b;
    EtxReaderFrame* f = Make(kFrameBookmark, &b);
    if (!f) return nullptr;
    b->depth = 1;
    b->end = t->id == w.bkmkend ? 1 : 0;
    b->name = EtxStringCreateText(nullptr, 0);
    if (!b->name) {
        EtxFrameDestroy(f);
        return nullptr;
    }
    b->container = etxobj_Clone(container);
    return f;
}

EtxReaderFrame* EtxOpenAnnotation(EtxObject* container, int16_t number) {
    AnnotationFrame* a;
    EtxReaderFrame* f = Make(kFrameAnnotation, &a);
    if (!f) return nullptr;
    a->depth = 1;
    a->number = number;
    a->container = etxobj_Clone(container);
    return WithContent(f, &a->content, 0);
}

EtxReaderFrame* EtxOpenField(EtxObject* container) {
    FieldFrame* d;
    EtxReaderFrame* f = Make(kFrameField, &d);
    if (!f) return nullptr;
    d->depth = 1;
    d->container = etxobj_Clone(container);
    return f;
}

EtxReaderFrame* EtxOpenFormField(EtxObject* container) {
    FormFieldFrame* d;
    EtxReaderFrame* f = Make(kFrameFormField, &d);
    if (!f) return nullptr;
    d->depth = 1;
    d->container = etxobj_Clone(container);
    return f;
}

EtxReaderFrame* EtxOpenFootnote(EtxObject* container) {
    FootnoteFrame* d;
    EtxReaderFrame* f = Make(kFrameFootnote, &d);
    if (!f) return nullptr;
    d->depth = 1;
    d->container = etxobj_Clone(container);
    d->marksAtOpen = -1;
    return f;
}

EtxReaderFrame* EtxOpenHeaderFooter(const EtxToken* t) {
    HeaderFrame* h;
    EtxReaderFrame* f = Make(kFrameHeaderFooter, &h);
    if (!f) return nullptr;
    h->word = t ? t->id : W().headers[0];
    return WithContent(f, &h->content, 1);
}

EtxObject* EtxHeaderFooterCreate(int32_t type, EtxObject* content) { return EtxHdrFtrCreate(content, type); }
int32_t EtxHeaderFooterType(EtxObject* o) { return EtxHdrFtrType(o); }
EtxObject* EtxHeaderFooterContent(EtxObject* o) { return EtxHdrFtrContent(o); }

int32_t EtxBookmarkIsEnd(EtxObject* o) {
    BookmarkBody* b = BookmarkOf(o);
    return b ? b->end : -1;
}
const char* EtxBookmarkName(EtxObject* o) {
    BookmarkBody* b = BookmarkOf(o);
    return b ? EtxStringText(b->name) : nullptr;
}

EtxObject* EtxAnnotationContent(EtxObject* o) {
    AnnotationBody* b = AnnotationOf(o);
    return b ? b->content : nullptr;
}
int32_t EtxAnnotationNumber(EtxObject* o) {
    AnnotationBody* b = AnnotationOf(o);
    return b ? b->number : -1;
}
const char* EtxAnnotationId(EtxObject* o) {
    AnnotationBody* b = AnnotationOf(o);
    return b ? EtxStringText(b->id) : nullptr;
}
const char* EtxAnnotationAuthor(EtxObject* o) {
    AnnotationBody* b = AnnotationOf(o);
    return b ? EtxStringText(b->author) : nullptr;
}

int32_t EtxOpenTableDestination(EtxReaderFrame** stack, const EtxToken* t, EtxReaderState* st) {
    const Words& w = W();
    const int32_t id = t->id;
    EtxReaderFrame* f = nullptr;
    if (id == w.atnid || id == w.atnauthor || id == w.title || id == w.ffl) {
        EtxObject* s = id == w.atnid       ? EtxStringCreateAnnotationId(nullptr, 0)
                       : id == w.atnauthor ? EtxStringCreateAuthor(nullptr, 0)
                       : id == w.title     ? EtxStringCreateTitle(nullptr, 0)
                                           : EtxStringCreateListEntry(nullptr, 0);
        if (!s) return -2;
        EtxSetSlot(st, id == w.atnid ? 0 : id == w.atnauthor ? 1 : id == w.title ? 36 : 39, s);
        f = EtxOpenText(s);
        etxobj_Release(s);
    } else if (id == w.colortbl) {
        f = EtxOpenColorTable();
    } else if (id == w.fonttbl) {
        f = EtxOpenFontTable(st);
    } else if (id == w.stylesheet) {
        f = EtxOpenStyleSheet();
        if (f) EtxBeginStyleDefinition(st, 1);
    } else if (id == w.info) {
        f = EtxOpenInfo(st);
    } else if (id == w.pnseclvl) {
        f = EtxOpenNumberingLevel(t);
    } else {
        bool header = false;
        for (int32_t h : w.headers) header = header || h == id;
        if (!header) return 0;
        EtxEnterHeaderFooter(st);
        EtxMarkHeaderFooter(st);
        f = EtxOpenHeaderFooter(t);
    }
    if (!f) return -2;
    EtxPushFrames(stack, f);
    return 1;
}

int32_t EtxIsContentDestination(int32_t id) {
    const Words& w = W();
    return id == w.annotation || id == w.bkmkstart || id == w.bkmkend || id == w.field || id == w.footnote ||
           id == w.formfield;
}

int32_t EtxOpenContentDestination(EtxReaderFrame** stack, const EtxToken* t, EtxReaderState* st,
                                  EtxObject* container) {
    const Words& w = W();
    const int32_t id = t->id;
    EtxReaderFrame* f = nullptr;
    if (id == w.annotation) f = EtxOpenAnnotation(container, 0);
    else if (id == w.bkmkstart || id == w.bkmkend) f = EtxOpenBookmark(container, t);
    else if (id == w.field) f = EtxOpenField(container);
    else if (id == w.footnote) f = EtxOpenFootnote(container);
    else if (id == w.formfield) f = EtxOpenFormField(container);
    else return 0;
    (void)st;
    if (!f) return -2;
    EtxPushFrames(stack, f);
    return 1;
}

FrameRoutine EtxDestinationRoutine(int32_t type) {
    switch (type) {
    case kFrameField: return FieldRoutine;
    case kFrameFormField: return FormFieldRoutine;
    case kFrameBookmark: return BookmarkRoutine;
    case kFrameAnnotation: return AnnotationRoutine;
    case kFrameFontTable: return FontRoutine;
    case kFrameColourTable: return ColourRoutine;
    case kFrameStyleSheet: return StyleRoutine;
    case kFrameHeaderFooter: return HeaderRoutine;
    case kFramePlainText: return TextRoutine;
    case kFrameNumbering: return NumberingRoutine;
    case kFrameFootnote: return FootnoteRoutine;
    case kFrameInfo: return InfoRoutine;
    default: return nullptr;
    }
}

FrameCleanup EtxDestinationCleanup(int32_t type) {
    switch (type) {
    case kFrameField: return FieldCleanup;
    case kFrameFormField: return FormFieldCleanup;
    case kFrameBookmark: return BookmarkCleanup;
    case kFrameAnnotation: return AnnotationCleanup;
    case kFrameFontTable: return FontCleanup;
    case kFrameColourTable: return ColourCleanup;
    case kFrameStyleSheet: return StyleCleanup;
    case kFrameHeaderFooter: return HeaderCleanup;
    case kFramePlainText: return TextCleanup;
    case kFrameNumbering: return NumberingCleanup;
    case kFrameFootnote: return FootnoteCleanup;
    case kFrameInfo: return InfoCleanup;
    default: return nullptr;
    }
}

int32_t EtxAscii85Decode(const char* text, int32_t length, uint8_t* out) {
    if (!text || !out || length <= 0) return 0;
    int32_t n = 0, have = 0;
    // Wide enough that a group past the 32-bit range (an invalid one) wraps nowhere.
    uint64_t value = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (c == 'z' && have == 0) {
            for (int k = 0; k < 4; ++k) out[n++] = 0;
            continue;
        }
        if (c < '!' || c > 'u') continue;
        value = value * 85 + uint64_t(c - '!');
        if (++have == 5) {
            for (int k = 3; k >= 0; --k) out[n++] = uint8_t(value >> (8 * k));
            value = 0;
            have = 0;
        }
    }
    // A final group of k characters (2 to 4) gives k - 1 bytes; a single one gives none.
    if (have >= 2) {
        for (int32_t k = have; k < 5; ++k) value = value * 85 + 84;
        for (int32_t k = 0; k < have - 1; ++k) out[n++] = uint8_t(value >> (8 * (3 - k)));
    }
    return n;
}

int32_t EtxReaderGroup(int32_t* depth, int32_t id, EtxReaderState* st, int32_t* r) {
    *r = 0;
    if (id == ETX_TOKEN_GROUP_START) {
        if (EtxPushLevel(st) != 0) *r = -2;
        else ++*depth;
        return 0;
    }
    if (*depth > 1) {
        EtxPopLevel(st);
        --*depth;
        return 0;
    }
    return 1;
}

}  // namespace etx
