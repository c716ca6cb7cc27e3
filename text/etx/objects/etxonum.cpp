// Numbering levels, paragraph numbers and their labels.
#include "etxonum.h"
#include "etxlabel.h"
#include "etxolist.h"
#include "etxotab.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "vx/msg.h"
#include "vx/rmm.h"

#include <cstdio>
#include <cstring>

namespace etx {

namespace {

// A control word has a property id, naming what it sets, and a token id, which the state returns
// as the value of properties such as the number style. The flag selects which one is returned.
int32_t Info(const char* n, bool property) {
    const EtxControlWord* w = rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)));
    return property ? w->propertyId : w->tokenId;
}
int32_t Tok(const char* n) { return Info(n, false); }
int32_t Prop(const char* n) { return Info(n, true); }

// Members beginning with p are property ids to query; the rest are token ids to compare with the
// values found. For example, pJust is queried and its value compared with qc, ql and qr.
struct Ids {
    int32_t pNumOnce, pHang, pRestart, pPrev, pStyle, pIndent, pSp, pStart, pJust, pLvl, pLvlKind;
    int32_t qc, ql, qr, lvlblt, lvlbody;
    int32_t card, dec, lcltr, lcrm, ord, ordt, ucltr, ucrm;
};
const Ids& I() {
    static const Ids x = [] {
        Ids i{};
        i.pNumOnce = Prop("pnnumonce"), i.pHang = Prop("pnhang"), i.pRestart = Prop("pnrestart");
        i.pPrev = Prop("pnprev"), i.pStyle = Prop("pndec"), i.pIndent = Prop("pnindent"), i.pSp = Prop("pnsp");
        i.pStart = Prop("pnstart"), i.pJust = Prop("pnql"), i.pLvl = Prop("pnlvl"), i.pLvlKind = Prop("pnlvlblt");
        i.qc = Tok("pnqc"), i.ql = Tok("pnql"), i.qr = Tok("pnqr");
        i.lvlblt = Tok("pnlvlblt"), i.lvlbody = Tok("pnlvlbody");
        i.card = Tok("pncard"), i.dec = Tok("pndec"), i.lcltr = Tok("pnlcltr"), i.lcrm = Tok("pnlcrm");
        i.ord = Tok("pnord"), i.ordt = Tok("pnordt"), i.ucltr = Tok("pnucltr"), i.ucrm = Tok("pnucrm");
        return i;
    }();
    return x;
}

// Both sentinels mean that the document set nothing. Zero does count as given, which lets
// EtxNumberFormatRead turn a flag off.
bool Given(uint16_t v) { return v != kPropUnset && v != kPropNotGiven; }

// Kinds 29 and 30 share their three objects at the end of the body.
EtxObject** Objects(EtxObject* o) {
    // Callers index the result from 0 to 2, so before and the two object pointers after it must
    // stay adjacent in both structs.
    if (EtxNumberLevel* l = NumberLevelOf(o)) return &l->before;
    if (EtxParaNumber* p = ParaNumberOf(o)) return &p->before;
    return nullptr;
}

int32_t Release(EtxObject* o) {
    if (EtxObject** objs = Objects(o))
        for (int i = 0; i < 3; ++i) {
            etxobj_Release(objs[i]);
            objs[i] = nullptr;
        }
    return 0;
}

EtxObject* Copy(const EtxObject* o) {
    const int32_t size = o->kind == kParaNumbering ? int32_t(sizeof(EtxNumberLevel)) : int32_t(sizeof(EtxParaNumber));
    EtxObject* c = etxobj_Create(o->kind, size);
    if (!c) return nullptr;
    // The bytes include the three object pointers, so each then needs its own reference for the
    // copy; the objects are shared, not duplicated.
    std::memcpy(Body(c), Body(o), size_t(size));
    for (int i = 0; i < 3; ++i) etxobj_Clone(Objects(c)[i]);
    return c;
}

// The word lists of the cardinal and ordinal styles, n = 0 to 20, loaded on first use.
constexpr MSGID kCardinal[21] = {1212, 1191, 1211, 1206, 1183, 1182, 1197, 1193, 1172, 1187, 1201,
                                 1176, 1208, 1204, 1184, 1178, 1198, 1194, 1173, 1188, 1210};
constexpr MSGID kOrdinal[21] = {1151, 1162, 1164, 1165, 1166, 1167, 1168, 1169, 1170, 1171, 1152,
                                1153, 1154, 1155, 1156, 1157, 1158, 1159, 1160, 1161, 1163};
constexpr MSGID kOrdinalWord[21] = {1213, 1181, 1192, 1203, 1186, 1180, 1200, 1196, 1175, 1190, 1202,
                                    1177, 1207, 1205, 1185, 1179, 1199, 1195, 1174, 1189, 1209};
struct WordList {
    bool loaded;
    char words[21][20];
};
struct NumberingState {
    WordList lists[3];
} g_numbering;

const char* Word(int32_t list, int32_t n) {
    // The order is fixed by EtxNumberStyleText, which passes 0 for the cardinal style, 1 for ord
    // and 2 for ordt.
    static const MSGID* const ids[3] = {kCardinal, kOrdinal, kOrdinalWord};
    WordList& w = g_numbering.lists[list];
    if (!w.loaded) {
        for (int i = 0; i < 21; ++i) MSG_LoadStringEx(0, ids[list][i], w.words[i], int32_t(sizeof w.words[i]));
        w.loaded = true;
    }
    // There are no words past 20, so 21 in a word style gives an empty string and NumberText then
    // adds no run for it.
    return n >= 0 && n <= 20 ? w.words[n] : "";
}

// The child's reference is used up either way: the list takes it over, or it is released here.
// Callers can therefore pass a newly made object directly and must not release it afterwards.
int32_t Append(EtxObject* list, EtxObject* child) {
    if (!child) return -1;
    if (etxobj_AppendChild(list, child) != 0) {
        etxobj_Release(child);
        return -1;
    }
    return 0;
}

// Appends a copy of `o` when there is one.
int32_t AppendCopy(EtxObject* list, const EtxObject* o) { return o ? Append(list, etxobj_Copy(o)) : 0; }

int32_t AppendTab(EtxObject* list, const EtxParaNumber* p, int32_t width) {
    // Only the hanging flag (4) is taken from the format; bit 8 is set in every record, whatever
    // the format's own bit 8, the restart flag, says. Format flags of 4 and of 12 thus both give
    // 12.
    const uint32_t record[4] = {0, (p->format.flags & 4u) | 8u, uint32_t(width), 31681u | (31681u << 16)};
    return Append(list, EtxTabCreateFrom(record, p->font));
}

// An empty last entry makes EtxNumberLabel begin that level at its start value again. After a new
// number at level 2, levels 3 to 9 start over, while levels 1 and 2 keep counting.
void ClearDeeper(EtxNumberCounters* c, uint32_t level) {
    for (uint32_t l = level + 1; l <= 9; ++l) {
        c->last[l] = nullptr;
        c->counters[l] = 0;
    }
}

EtxObject* NumberText(EtxObject* number, EtxNumberCounters* c, int32_t depth) {
    EtxParaNumber* p = ParaNumberOf(number);
    if (!p || !c) return nullptr;
    EtxObject* list = etxgroup_Create();
    if (!list) return nullptr;
    const uint32_t L = p->level < uint32_t(kNumberLevels) ? p->level : 0;
    // With the previous-level flag set, the text of the level above comes first, and that level
    // may in turn pull in its own. If levels 1 to 3 stand at 2, 4 and 1, each with a full stop
    // after, and levels 2 and 3 have the flag, the result is 2.4.1. The depth test bounds the
    // recursion.
    if (L >= 2 && L <= 9 && (p->format.flags & 16u) && c->last[L - 1] && depth < kNumberLevels) {
        EtxObject* prev = etxobj_Copy(c->last[L - 1]);
        if (EtxParaNumber* q = ParaNumberOf(prev)) {
            // The font is swapped on a copy, so the whole label appears in this number's font
            // while the number remembered in the counters keeps its own.
            etxobj_Release(q->font);
            q->font = etxobj_Clone(p->font);
            EtxObject* text = NumberText(prev, c, depth + 1);
            if (text) Append(list, text);
        }
        etxobj_Release(prev);
    }
    AppendCopy(list, p->before);
    // Level 0 and the bullet level 10 show no counter; a bullet consists only of its text before
    // and after.
    if (L != 0 && L != 10) {
        char text[64];
        EtxNumberStyleText(p->format.style, c->counters[L], text, int32_t(sizeof text));
        if (text[0]) Append(list, EtxTextRunCreate(text, int32_t(std::strlen(text)), p->font, 0));
    }
    AppendCopy(list, p->after);
    return list;
}

}  // namespace

void FillNumberingRoutines(KindRoutines* t) {
    t[kParaNumbering].release = Release;
    t[kParaNumbering].copy = Copy;
    t[kParaNumberText].release = Release;
    t[kParaNumberText].copy = Copy;
}

// Only properties that were given overwrite the format, so the caller's defaults or level
// definition remain for the rest. This lets the same function fill a fresh level and later apply a
// paragraph's own settings over a copied one.
void EtxNumberFormatRead(EtxReaderState* st, EtxNumberFormat* f) {
    if (!st || !f) return;
    const Ids& i = I();
    const uint16_t once = EtxGetProperty(st, i.pNumOnce), hang = EtxGetProperty(st, i.pHang);
    const uint16_t restart = EtxGetProperty(st, i.pRestart), prev = EtxGetProperty(st, i.pPrev);
    if (Given(once)) f->flags |= 1u;
    if (Given(hang)) f->flags |= 4u;
    if (Given(restart)) f->flags |= 8u;
    // Unlike the three flags above, this one can also be cleared: a given value of 0 removes a
    // flag inherited from the level definition.
    if (Given(prev)) f->flags = prev != 0 ? f->flags | 16u : f->flags & ~16u;
    const uint16_t style = EtxGetProperty(st, i.pStyle);
    if (Given(style)) f->style = style;
    const uint16_t indent = EtxGetProperty(st, i.pIndent), sp = EtxGetProperty(st, i.pSp);
    const uint16_t start = EtxGetProperty(st, i.pStart), just = EtxGetProperty(st, i.pJust);
    // Properties are stored unsigned; the cast restores negative measures, so 65176 becomes -360.
    if (Given(indent)) f->indent = int16_t(indent);
    if (Given(sp)) f->spacing = int16_t(sp);
    if (Given(start)) f->start = int16_t(start);
    if (Given(just)) f->justification = just == i.qc ? 1u : just == i.qr ? 2u : just == i.ql ? 0u : f->justification;
}

EtxObject* EtxNumberLevelCreate(EtxReaderState* st, EtxObject* before, EtxObject* after, EtxObject* font) {
    EtxObject* o = etxobj_Create(kParaNumbering, int32_t(sizeof(EtxNumberLevel)));
    if (!o) return nullptr;
    EtxNumberLevel* l = NumberLevelOf(o);
    l->before = etxobj_Clone(before);
    l->after = etxobj_Clone(after);
    l->font = etxobj_Clone(font);
    l->format = EtxNumberFormat{};
    // Decimal is set before the read so that it applies only when the state names no style.
    l->format.style = uint16_t(I().dec);
    EtxNumberFormatRead(st, &l->format);
    return o;
}

EtxObject* EtxParaNumberCreate(EtxReaderState* st, EtxObject* before, EtxObject* after, EtxObject* font) {
    EtxObject* o = etxobj_Create(kParaNumberText, int32_t(sizeof(EtxParaNumber)));
    if (!o) return nullptr;
    EtxParaNumber* p = ParaNumberOf(o);
    p->before = etxobj_Clone(before);
    p->after = etxobj_Clone(after);
    p->font = etxobj_Clone(font);
    p->format = EtxNumberFormat{};
    p->format.style = uint16_t(I().dec);
    const Ids& i = I();
    const uint16_t lvl = EtxGetProperty(st, i.pLvl), kind = EtxGetProperty(st, i.pLvlKind);
    // An explicit level from 1 to 9 wins. Otherwise the level kind decides: 10 for a bullet, 11
    // for body numbering, and 0 when neither is given.
    if (Given(lvl) && lvl >= 1 && lvl <= 9) p->level = lvl;
    else if (Given(kind) && kind == i.lvlblt) p->level = 10;
    else if (Given(kind) && kind == i.lvlbody) p->level = 11;
    else p->level = 0;
    EtxObject* definition = nullptr;
    if (p->level >= 1 && p->level <= 9) {
        // Levels 1 to 9 have their definitions in slots 25 to 33. The reference taken here matches
        // the one a newly made definition has, so the single release further down serves both
        // cases.
        EtxObject* held = EtxGetSlot(st, 24 + int32_t(p->level));
        if (NumberLevelOf(held)) definition = etxobj_Clone(held);
    }
    if (!definition) {
        definition = EtxNumberLevelCreate(st, p->before, p->after, p->font);
        if (definition) {
            // The new definition now holds its own references to these objects. The number gives
            // its up and takes them again from the definition below, the same path as for a stored
            // level. If creation fails, the number keeps what it had.
            for (EtxObject** own : {&p->before, &p->after, &p->font}) {
                etxobj_Release(*own);
                *own = nullptr;
            }
        }
    }
    if (EtxNumberLevel* d = NumberLevelOf(definition)) {
        p->format = d->format;
        // What the paragraph does not give of its own comes from its level: a bullet's or a
        // level's text before would otherwise go with the definition.
        if (!p->before) p->before = etxobj_Clone(d->before);
        if (!p->after) p->after = etxobj_Clone(d->after);
        if (!p->font) p->font = etxobj_Clone(d->font);
    }
    etxobj_Release(definition);
    // Read after the definition's format was copied, so the paragraph's own properties override
    // those of its level; in the other order the copy would wipe them out.
    EtxNumberFormatRead(st, &p->format);
    return o;
}

void EtxNumberStyleText(uint16_t style, int32_t n, char* out, int32_t size) {
    if (!out || size < 1) return;
    // An unknown style, or a label that could not be made, leaves this empty string as the result.
    out[0] = 0;
    const Ids& i = I();
    char* made = nullptr;
    const int16_t s = int16_t(n);
    if (style == i.dec) {
        std::snprintf(out, size_t(size), "%d", n);
        return;
    }
    if (style == i.ucltr) made = EtxLabelUpperLetters(s);
    else if (style == i.lcltr) made = EtxLabelLowerLetters(s);
    else if (style == i.ucrm) made = EtxLabelUpperRoman(s);
    else if (style == i.lcrm) made = EtxLabelLowerRoman(s);
    else if (style == i.card || style == i.ord || style == i.ordt) {
        std::snprintf(out, size_t(size), "%s", Word(style == i.card ? 0 : style == i.ord ? 1 : 2, n));
        return;
    }
    if (made) {
        std::snprintf(out, size_t(size), "%s", made);
        // The letter and roman labels come back as allocated strings, which must be freed once
        // copied.
        RMM_Free(made);
    }
}

EtxObject* EtxNumberText(EtxObject* number, EtxNumberCounters* c) { return NumberText(number, c, 0); }

EtxObject* EtxNumberLabel(EtxObject* number, EtxNumberCounters* c) {
    EtxParaNumber* p = ParaNumberOf(number);
    if (!p || !c) return nullptr;
    // This bit marks the counters as initialised. They are cleared on first use only, so a caller
    // that clears the bit restarts every level.
    if (!(c->flags & 16u)) {
        std::memset(c->last, 0, sizeof c->last);
        std::memset(c->counters, 0, sizeof c->counters);
        c->flags |= 16u;
    }
    const uint32_t L = p->level < uint32_t(kNumberLevels) ? p->level : 0;
    if (L == 0) {
        // Level 0 has no number; its label is just a tab as wide as the indent. Without a positive
        // indent there is no label, so null does not always mean a failure.
        if (p->format.indent < 1) return nullptr;
        EtxObject* list = etxgroup_Create();
        if (!list) return nullptr;
        if (AppendTab(list, p, p->format.indent) != 0) {
            etxobj_Release(list);
            return nullptr;
        }
        return list;
    }
    // The first number at a level takes the start value and later ones add one: a start of 3 gives
    // 3, 4, 5. The entry keeps pointing at that first number, without a reference, so it must stay
    // alive as long as the counters use it.
    if (!c->last[L]) {
        c->counters[L] = uint16_t(p->format.start);
        c->last[L] = number;
    } else {
        ++c->counters[L];
    }
    EtxObject* text = EtxNumberText(number, c);
    if (!text) return nullptr;
    // Bullets and body numbering leave before the deeper levels are cleared, so one standing
    // between numbered paragraphs does not restart their numbering.
    if (L >= 10) {
        if (p->format.indent >= 1) AppendTab(text, p, p->format.indent);
        return text;
    }
    EtxBox box{};
    // The text is measured before the tab is appended, so the width covers the label alone. A
    // spacing of 120 and a text 300 wide give a tab width of 420.
    EtxListMeasure(text, &box);
    AppendTab(text, p, p->format.spacing + box.width);
    ClearDeeper(c, L);
    return text;
}

}  // namespace etx
