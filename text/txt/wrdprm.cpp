// The Word 6 modifier table: each modifier number's way of becoming control words, and the
// modifiers that need more than one word (borders, shading, tabs, frames, table rows, the
// outline list and paragraph numbers).
#include "wrd.h"
#include "numconv.h"
#include "wrd97ids.h"

#include "vx/sel_num.h"

#include <algorithm>
#include <cstring>

namespace txt::wrd {
namespace {

using w97::ids::Id;


struct Entry {
    uint8_t kind;
    int32_t word;
};
Entry kTable[256];

void BuildTable() {
    static bool built = false;
    if (built) return;
    built = true;
    const struct { uint8_t kind; std::initializer_list<std::pair<uint8_t, int32_t>> rows; } kinds[] = {
        {3, {{6, Id("sbys")}, {7, Id("keep")}, {8, Id("keepn")}, {9, Id("pagebb")}, {14, Id("noline")}, {151, Id("endnhere")},
             {158, Id("linebetcol")}, {162, Id("lndscpsxn")}, {185, Id("trkeep")}}},
        {4, {{44, Id("hyphpar")}, {65, Id("deleted")}, {66, Id("revised")}, {85, Id("b")}, {86, Id("i")}, {87, Id("strike")},
             {88, Id("outl")}, {89, Id("shad")}, {90, Id("scaps")}, {91, Id("caps")}, {92, Id("v")}, {111, Id("ab")},
             {112, Id("ai")}}},
        {5, {{98, Id("cf")}, {99, Id("fs")}}},
        {6, {{16, Id("ri")}, {17, Id("li")}, {19, Id("fi")}, {21, Id("sb")}, {22, Id("sa")}, {28, Id("absw")},
             {36, Id("dxfrtext")}, {48, Id("dfrmtxty")}, {49, Id("dfrmtxtx")}, {80, Id("cs")}, {93, Id("f")},
             {96, Id("expndtw")}, {97, Id("lang")}, {145, Id("colsx")}, {148, Id("pgny")}, {149, Id("pgnx")},
             {154, Id("linemode")}, {155, Id("linex")}, {156, Id("headery")}, {157, Id("footery")},
             {160, Id("linestarts")}, {161, Id("pgnstarts")}, {164, Id("pgwsxn")}, {165, Id("pghsxn")},
             {166, Id("marglsxn")}, {167, Id("margrsxn")}, {168, Id("margtsxn")}, {169, Id("margbsxn")},
             {170, Id("guttersxn")}, {180, Id("facingp")}, {181, Id("facingp")}, {184, Id("trgaph")}}},
        {7, {{45, Id("absh")}}},
        {2, {{82, Id("pard")}}},
    };
    for (const auto& k : kinds)
        for (const auto& [sprm, word] : k.rows) kTable[sprm] = {k.kind, word};
    for (uint8_t s : {2, 4, 5, 10, 11, 12, 13, 15, 20, 23, 24, 25, 26, 27, 29, 37, 38, 39, 40, 41, 42, 43, 46, 47, 64, 68, 71,
                      74, 79, 83, 94, 95, 101, 104, 113, 114, 115, 116, 117, 133, 136, 137, 142, 143, 144, 147, 150, 152,
                      153, 159, 179, 182, 186, 187, 188, 189, 190, 191, 193, 199, 200, 207})
        kTable[s] = {1, 0};
}

}  // namespace

void Wrd_DefaultCharacters(WrdReader* r) {
    Wrd_WriteWord(r, Id("plain"));
    Wrd_WriteValue(r, Id("fs"), 20);
    if (const WrdStyle* s = r->doc->Style(0)) {
        WrdSprmList chars;
        chars.bytes = s->list.bytes;
        // sprm 83 itself would come back here
        for (const WrdSprm& m : s->list.sprms)
            if (m.sprm > 83 && m.sprm <= 118) chars.sprms.push_back(m);
        Wrd_ApplyList(r, &chars, 0);
    }
}

namespace {

void RowDefinition(WrdReader* r, const uint8_t* op, int32_t length, bool old) {
    WrdTable& t = r->table;
    if (length < 3) return;
    const int32_t c = std::min<int32_t>(op[2], 64);
    if (3 + 2 * (c + 1) > length) return;
    t.cells = c;
    t.defined = true;
    for (int32_t i = 0; i <= c; ++i) t.edges[i] = I16(op + 3 + 2 * i);
    const int32_t descriptors = std::max(0, (length - 2 * c - 5) / 10);
    for (int32_t i = 0; i < c; ++i) {
        uint16_t d[5] = {};
        if (i < descriptors)
            for (int32_t k = 0; k < 5; ++k) d[k] = U16(op + 5 + 2 * c + 10 * i + 2 * k);
        t.cellFlags[i] = d[0];
        for (int32_t side = 0; side < 4; ++side) {
            uint16_t w = old ? Wrd_OldBorder(d[1 + side]) : d[1 + side];
            if (w == 0) {
                const uint16_t* tb = t.tableBorders;
                if (side == 0) w = t.phase == 1 ? tb[0] : tb[4];
                if (side == 1) w = i == 0 ? tb[1] : tb[5];
                if (side == 2) w = t.following == 3 ? tb[2] : tb[4];
                if (side == 3) w = i == c - 1 ? tb[3] : tb[5];
            }
            t.borders[i][side] = w;
        }
    }
}

void WriteRow(WrdReader* r) {
    WrdTable& t = r->table;
    if (!t.defined) return;
    Wrd_WriteValue(r, Id("trleft"), t.edges[0]);
    const int32_t sides[6] = {Id("trbrdrt"), Id("trbrdrl"), Id("trbrdrb"), Id("trbrdrr"), Id("trbrdrh"), Id("trbrdrv")};
    for (int32_t k = 0; k < 6; ++k) Wrd_Borders(r, sides[k], t.tableBorders[k]);
    if (t.headerRow) Wrd_WriteValue(r, Id("trhdr"), 1);
    if (t.rowHeight) Wrd_WriteValue(r, Id("trrh"), t.rowHeight);
    const int32_t cellSides[4] = {Id("clbrdrt"), Id("clbrdrl"), Id("clbrdrb"), Id("clbrdrr")};
    for (int32_t i = 0; i < t.cells; ++i) {
        if (t.borders[i][0] || t.borders[i][1] || t.borders[i][2] || t.borders[i][3])
            for (int32_t k = 0; k < 4; ++k) Wrd_Borders(r, cellSides[k], t.borders[i][k]);
        if ((t.cellFlags[i] & 3) == 1) Wrd_WriteWord(r, Id("clmgf"));
        if ((t.cellFlags[i] & 3) == 2) Wrd_WriteWord(r, Id("clmrg"));
        if (t.shading[i]) Wrd_WriteValue(r, Id("clshdng"), (t.shading[i] & 0xFF) * 100);
        Wrd_WriteValue(r, Id("cellx"), t.edges[i + 1]);
    }
}

void Number(WrdReader* r, int32_t n, uint8_t format) {
    char text[128] = {};
    const uint16_t l = r->numbers.language;
    switch (format) {
    case 0: SEL_OS_ltoa(n, text, 10); break;
    case 1: NumConv_UpperRoman(n, text, sizeof text, l); break;
    case 2: NumConv_LowerRoman(n, text, sizeof text, l); break;
    case 3: NumConv_UpperLetters(n, text, sizeof text, l); break;
    case 4: NumConv_LowerLetters(n, text, sizeof text, l); break;
    case 5: NumConv_OrdinalNumber(n, text, sizeof text, l); break;
    case 6: NumConv_CardinalWords(n, text, sizeof text, l); break;
    case 7: NumConv_OrdinalWords(n, text, sizeof text, l); break;
    case 22: NumConv_TwoDigits(n, text, sizeof text, l); break;
    default: return;
    }
    Wrd_WriteCopy(r, text, int32_t(std::strlen(text)));
}

// The level words of a 16-byte level descriptor; extra: the three bytes after it, as many as there are.
void LevelWords(WrdReader* r, const uint8_t* d, const uint8_t* extra, int32_t extraCount) {
    Wrd_Pick(r, d[0], {Id("pndec"), Id("pnucrm"), Id("pnlcrm"), Id("pnucltr"), Id("pnlcltr"), Id("pnord")});
    Wrd_Pick(r, d[3] & 3, {Id("pnql"), Id("pnqc"), Id("pnqr")});
    if (d[3] & 4) Wrd_WriteValue(r, Id("pnprev"), 1);
    if (d[3] & 8) Wrd_WriteWord(r, Id("pnhang"));
    const int32_t toggles[4] = {Id("pnb"), Id("pni"), Id("pnscaps"), Id("pncaps")};
    for (int32_t k = 0; k < 4; ++k)
        if (d[3] & (16 << k)) Wrd_WriteValue(r, toggles[k], (d[4] >> (3 + k)) & 1);
    if (d[4] & 1) Wrd_WriteValue(r, Id("pnstrike"), d[4] >> 7);
    if (d[4] & 2) Wrd_WriteValue(r, Id("pnul"), (d[5] & 7) != 0);
    Wrd_WriteValue(r, Id("pnstart"), I16(d + 10));
    Wrd_WriteValue(r, Id("pnindent"), I16(d + 12));
    Wrd_WriteValue(r, Id("pnsp"), I16(d + 14));
    Wrd_WriteValue(r, Id("pncf"), (d[5] >> 3) & 30);
    if (I16(d + 6) >= 0) Wrd_WriteValue(r, Id("pnf"), U16(d + 6));
    if (I16(d + 8) > 0) Wrd_WriteValue(r, Id("pnfs"), U16(d + 8));
    const int32_t after[3] = {Id("pnnumonce"), Id("pnacross"), Id("pnrestart")};
    for (int32_t k = 0; k < 3 && k < extraCount; ++k)
        if (extra[k]) Wrd_WriteWord(r, after[k]);
}

void Handler(WrdReader* r, const WrdSprm& m, const uint8_t* op) {
    const int32_t n = m.length;
    auto b = [&](int32_t k) -> uint8_t { return k < n ? op[k] : 0; };
    auto w = [&](int32_t k) -> uint16_t { return k + 1 < n ? U16(op + k) : 0; };
    switch (m.sprm) {
    case 2: r->style = w(0); break;
    case 4: r->style += b(0); break;
    case 5: Wrd_Pick(r, b(0), {Id("ql"), Id("qc"), Id("qr"), Id("qj")}); break;
    case 10: Wrd_Pick(r, b(0), {Id("brdrs"), Id("brdrth"), Id("brdrdb"), Id("brdrsh")}); break;
    case 11:
        if (b(0) == 0) Wrd_WriteValue(r, Id("brdrw"), 0);
        if (b(0) == 1) Wrd_WriteWord(r, Id("brdrt"));
        if (b(0) == 2) Wrd_WriteWord(r, Id("brdrb"));
        if (b(0) == 15) Wrd_WriteWord(r, Id("box"));
        if (b(0) == 16) Wrd_WriteWord(r, Id("brdrbar"));
        break;
    case 12:
        if (!r->noNumber) Wrd_ParagraphNumber(r, op, n);
        break;
    case 13: r->outlineLevel = b(0); break;
    case 15:
    case 23: Wrd_Tabs(r, m.sprm, op, n); break;
    case 20:
        Wrd_WriteValue(r, Id("sl"), int16_t(w(0)));
        Wrd_WriteValue(r, Id("slmult"), int16_t(w(2)));
        break;
    case 24:
        r->state = uint8_t((r->state & ~0x02) | ((b(0) & 1) << 1));
        Wrd_WriteValue(r, Id("intbl"), b(0) & 1);
        break;
    case 25: r->state = uint8_t((r->state & ~0x01) | (b(0) & 1)); break;
    case 26: {
        const int16_t v = int16_t(w(0));
        if (v > 0) Wrd_WriteValue(r, Id("posx"), v);
        else Wrd_Pick(r, uint32_t(-v / 4), {Id("posxl"), Id("posxc"), Id("posxr"), Id("posxi"), Id("posxo")});
        break;
    }
    case 27: {
        const int16_t v = int16_t(w(0));
        if (v > 0) Wrd_WriteValue(r, Id("posy"), v);
        else if (-v / 4 >= 1) Wrd_Pick(r, uint32_t(-v / 4 - 1), {Id("posyt"), Id("posyc"), Id("posyb")});
        break;
    }
    case 29:
        Wrd_Pick(r, (b(0) >> 4) & 3, {Id("pvmrg"), Id("pvpg"), Id("pvpara")});
        Wrd_Pick(r, (b(0) >> 6) & 3, {Id("phcol"), Id("phmrg"), Id("phpg")});
        if (r->frameState == 0) r->frameState = 1, r->frameDepth = 0;
        break;
    case 37:
        if (b(0) == 1) Wrd_WriteValue(r, Id("nowrap"), 1);
        break;
    case 38: case 39: case 40: case 41: case 42: case 43: {
        const int32_t sides[6] = {Id("brdrt"), Id("brdrl"), Id("brdrb"), Id("brdrr"), Id("brdrbtw"), Id("brdrbar")};
        Wrd_Borders(r, sides[m.sprm - 38], w(0));
        break;
    }
    case 46:
        Wrd_WriteValue(r, Id("dropcapli"), b(0) >> 3);
        Wrd_WriteValue(r, Id("dropcapt"), b(0) & 7);
        break;
    case 47: Wrd_Shading(r, w(0)); break;
    case 64: case 79: case 179: case 207: {
        const bool rtl = b(1) != 0;
        const int32_t word = m.sprm == 64    ? (rtl ? Id("rtlpar") : Id("ltrpar"))
                             : m.sprm == 79  ? (rtl ? Id("rtlch") : Id("ltrch"))
                             : m.sprm == 179 ? (rtl ? Id("rtlsect") : Id("ltrsect"))
                                             : (rtl ? Id("rtlrow") : Id("ltrrow"));
        Wrd_WriteValue(r, word, 1);
        break;
    }
    case 68:
        r->state |= 0x04;
        if (n >= 5) r->picture = uint32_t(op[1] | op[2] << 8 | op[3] << 16) | uint32_t(op[4]) << 24;
        break;
    case 71: r->formField = true; break;
    case 74:
        r->state |= 0x04;
        if (n >= 4) r->symbolFont = U16(op + 1), r->symbolChar = op[3], r->hasSymbol = true;
        break;
    case 83:
        Wrd_DefaultCharacters(r);
        break;
    case 94:
        switch (b(0)) {
        case 0: Wrd_WriteWord(r, Id("ulnone")); break;
        case 1: Wrd_WriteValue(r, Id("ul"), 1); break;
        case 2: Wrd_WriteWord(r, Id("ulw")); break;
        case 3: Wrd_WriteWord(r, Id("uldb")); break;
        case 4: Wrd_WriteWord(r, Id("uld")); break;
        case 5: Wrd_WriteWord(r, Id("v")); break;
        default: break;
        }
        break;
    case 95: {
        if (b(0)) Wrd_WriteValue(r, Id("fs"), b(0));
        const int8_t p = int8_t(b(2));
        if (p != 0 && b(2) != 0x80) Wrd_WriteValue(r, p > 0 ? Id("up") : Id("dn"), p > 0 ? p : -p);
        break;
    }
    case 101:
        if (b(0) < 128) Wrd_WriteValue(r, Id("up"), b(0));
        else Wrd_WriteValue(r, Id("dn"), 256 - b(0));
        break;
    case 104: Wrd_Pick(r, b(0), {Id("nosupersub"), Id("super"), Id("sub")}); break;
    case 113: Wrd_WriteValue(r, Id("af"), b(1)); break;
    case 114: Wrd_WriteValue(r, Id("alang"), b(1)); break;
    case 115: Wrd_WriteValue(r, Id("acf"), b(1)); break;
    case 116: Wrd_WriteValue(r, Id("afs"), b(1)); break;
    case 117: r->state = uint8_t((r->state & ~0x04) | ((b(0) & 1) << 2)); break;
    case 133: Wrd_OutlineList(r, op, n); break;
    case 136:
    case 137:
        Wrd_WriteValue(r, Id("colno"), b(0) + 1);
        Wrd_WriteValue(r, m.sprm == 136 ? Id("colw") : Id("colsr"), w(1));
        break;
    case 142: Wrd_Pick(r, b(0), {Id("sbknone"), Id("sbkcol"), Id("sbkpage"), Id("sbkeven"), Id("sbkodd")}); break;
    case 143: Wrd_WriteValue(r, Id("titlepg"), b(0)); break;
    case 144: Wrd_WriteValue(r, Id("cols"), w(0) + 1); break;
    case 147: Wrd_Pick(r, b(0), {Id("pgndec"), Id("pgnucrm"), Id("pgnlcrm"), Id("pgnucltr"), Id("pgnlcltr")}); break;
    case 150: Wrd_WriteWord(r, b(0) ? Id("pgnrestart") : Id("pgncont")); break;
    case 152: Wrd_Pick(r, b(0), {Id("lineppage"), Id("linerestart"), Id("linecont")}); break;
    case 153: r->headerFlags = b(0); break;
    case 159: Wrd_Pick(r, b(0), {Id("vertalt"), Id("vertalc"), Id("vertalj"), Id("vertalb")}); break;
    case 182: Wrd_Pick(r, b(0), {Id("trql"), Id("trqc"), Id("trqr")}); break;
    case 186: r->table.headerRow = b(0); break;
    case 187:
        for (int32_t k = 0; k < 6; ++k) r->table.tableBorders[k] = w(2 * k);
        break;
    case 188:
    case 190: RowDefinition(r, op, n, m.sprm == 188); break;
    case 189: r->table.rowHeight = int16_t(w(0)); break;
    case 191:
        for (int32_t k = 0; k < std::min((n - 1) / 2, 64) && 2 + 2 * k + 1 < n; ++k) r->table.shading[k] = U16(op + 2 + 2 * k);
        break;
    case 193:
    case 199: {
        const int32_t cell = std::min<int32_t>(r->table.written, 63);
        const uint16_t word = m.sprm == 199 ? Wrd_OldBorder(w(3)) : w(3);
        for (int32_t k = 0; k < 4; ++k)
            if (b(2) & (1 << k)) r->table.borders[cell][k] = word;
        break;
    }
    case 200:
        for (int32_t c = b(0); c <= b(1) && c < 64; ++c) r->table.shading[c] = w(2);
        break;
    default: break;
    }
}

}  // namespace

void Wrd_Pick(WrdReader* r, uint32_t v, std::initializer_list<int32_t> words) {
    if (v < words.size()) Wrd_WriteWord(r, *(words.begin() + v));
}

void Wrd_Frames(WrdReader* r, int32_t id) {
    if (r->frameState == 0) return;
    if (id == ETX_TOKEN_GROUP_START) ++r->frameDepth;
    if (id == ETX_TOKEN_GROUP_END) --r->frameDepth;
    if (id == Id("par") && r->frameState == 1) r->frameState = 2;
    if (r->frameState == 2 && r->frameDepth <= 0) {
        r->frameState = 0;
        Wrd_WriteWord(r, Id("pard"));
    }
}

uint16_t Wrd_OldBorder(uint16_t w) {
    const uint32_t t = (w >> 6) & 7;
    const uint32_t low = (t == 1 && (w & 0x38) == 8) ? ((w & 7) == 1 ? 3 : t) : t;
    return uint16_t((((((w >> 9) & 31) * 64) | ((w >> 14) & 1)) * 4 | low) * 8 + t);
}

void Wrd_Borders(WrdReader* r, int32_t side, uint16_t w) {
    Wrd_WriteWord(r, side);
    if (w == 0) return Wrd_WriteValue(r, Id("brdrw"), -1);
    if (w == 0xFFFF) return Wrd_WriteValue(r, Id("brdrw"), 0);
    if ((w >> 3) & 3) Wrd_Pick(r, ((w >> 3) & 3) - 1, {Id("brdrs"), Id("brdrth"), Id("brdrdb")});
    const int32_t width = w & 7;
    if (width < 6) Wrd_WriteValue(r, Id("brdrw"), width * 15);
    else {
        Wrd_WriteValue(r, Id("brdrw"), 15);
        Wrd_WriteWord(r, width == 6 ? Id("brdrdot") : Id("brdrdash"));
    }
    if (w & 0x20) Wrd_WriteWord(r, Id("brdrsh"));
    if ((w >> 6) & 31) Wrd_WriteValue(r, Id("brdrcf"), (w >> 6) & 31);
    if (w >= 2048) Wrd_WriteValue(r, Id("brsp"), (w >> 11) * 20);
}

void Wrd_Shading(WrdReader* r, uint16_t s) {
    static const int16_t kGrey[] = {500, 1000, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 7500, 8000, 9000};
    static const int16_t kFine[] = {250,  750,  1250, 1500, 1750, 2250, 2750, 3250, 3500, 3750, 4250, 4500, 4750, 5250,
                                    5500, 5750, 6250, 6500, 6750, 7250, 7750, 8250, 8500, 8750, 9250, 9500, 9750, 9700};
    const int32_t p = s >> 10;
    if (p == 1) Wrd_WriteValue(r, Id("shading"), 10000);
    else if (p >= 2 && p <= 13) Wrd_WriteValue(r, Id("shading"), kGrey[p - 2]);
    else if (p >= 14 && p <= 25)
        Wrd_Pick(r, uint32_t(p - 14), {Id("bgdkhoriz"), Id("bgdkvert"), Id("bgdkfdiag"), Id("bgdkbdiag"), Id("bgdkcross"),
                                   Id("bgdkdcross"), Id("bghoriz"), Id("bgvert"), Id("bgfdiag"), Id("bgbdiag"), Id("bgcross"),
                                   Id("bgdcross")});
    else if (p >= 35 && p <= 62) Wrd_WriteValue(r, Id("shading"), kFine[p - 35]);
    if (s & 31) Wrd_WriteValue(r, Id("cfpat"), s & 31);
    if ((s >> 5) & 31) Wrd_WriteValue(r, Id("cbpat"), (s >> 5) & 31);
}

namespace {

void TabStop(WrdReader* r, int16_t position, uint8_t d) {
    const int32_t j = d & 7, l = (d >> 3) & 7;
    if (j > 4) return;
    if (j >= 1 && j <= 3) Wrd_Pick(r, uint32_t(j - 1), {Id("tqc"), Id("tqr"), Id("tqdec")});
    if (l >= 1 && l <= 4) Wrd_Pick(r, uint32_t(l - 1), {Id("tldot"), Id("tlhyph"), Id("tlul"), Id("tlth")});
    Wrd_WriteValue(r, j == 4 ? Id("tb") : Id("tx"), position);
}

}  // namespace

void Wrd_Tabs(WrdReader* r, uint16_t sprm, const uint8_t* op, int32_t length) {
    // The operand after its length byte; counts are cut to the bytes there.
    if (length < 2) return;
    const uint8_t* p = op + 1;
    const int32_t n = length - 1;
    const int32_t deleted = p[0];
    const int32_t per = sprm == 15 ? 2 : 4;
    auto at16 = [&](int32_t k) -> int16_t { return k >= 0 && k + 1 < n ? I16(p + k) : 0; };
    const int32_t del = std::min(deleted, (n - 1) / per);
    if (sprm == 15) Wrd_WriteValue(r, Id("quoreltabclose"), 0);
    for (int32_t i = 0; i < del; ++i) {
        if (sprm == 23) Wrd_WriteValue(r, Id("quoreltabclose"), at16(1 + 2 * deleted + 2 * i));
        Wrd_WriteValue(r, Id("quoreltabdel"), at16(1 + 2 * i));
    }
    const int32_t addAt = 1 + per * deleted;
    if (addAt >= n) return;
    int32_t added = p[addAt];
    const int32_t room = (length - per * deleted - 3) / 3;
    if (addAt + 1 + 3 * added > n) added = std::max(0, std::min(added, room));
    for (int32_t i = 0; i < added && addAt + 1 + 2 * added + i < n; ++i)
        TabStop(r, I16(p + addAt + 1 + 2 * i), p[addAt + 1 + 2 * added + i]);
}

void Wrd_Tables(WrdReader* r, const WrdSprmList* current, const WrdSprmList* next) {
    WrdTable& t = r->table;
    auto inTable = [](const WrdSprmList* l) {
        if (!l) return std::pair<bool, bool>{false, false};
        for (const WrdSprm& s : l->sprms)
            if (s.sprm == 24) return std::pair<bool, bool>{true, s.length > 0 && l->Operand(s)[0] != 0};
        return std::pair<bool, bool>{false, false};
    };
    const auto [here, on] = inTable(current);
    if (!here) t.phase = 0;
    else if (on && t.phase == 0) t.phase = 1, t.following = 0;
    if (t.phase != 0 && !inTable(next).first) t.following = 3;
}

void Wrd_TableMark(WrdReader* r) {
    WrdTable& t = r->table;
    if (r->state & 0x01) {
        WriteRow(r);
        Wrd_WriteWord(r, Id("row"));
        if (t.following != 3) Wrd_WriteWord(r, Id("trowd"));
        r->state &= uint8_t(~0x01);
        t.rowHeight = 0, t.headerRow = 0, t.written = 0, t.cells = 0, t.defined = false;
        std::memset(t.edges, 0, sizeof t.edges);
        std::memset(t.cellFlags, 0, sizeof t.cellFlags);
        std::memset(t.borders, 0, sizeof t.borders);
        std::memset(t.shading, 0, sizeof t.shading);
        std::memset(t.tableBorders, 0, sizeof t.tableBorders);
        t.phase = 2;
    } else {
        Wrd_WriteWord(r, Id("cell"));
        ++t.written;
    }
}

void Wrd_OutlineList(WrdReader* r, const uint8_t* op, int32_t length) {
    // After the length byte: nine level descriptors, 4 further bytes, their texts.
    const uint8_t* p = op + 1;
    const int32_t n = std::min<int32_t>(length - 1, op[0]);
    if (n < 9 * 16) return;
    int32_t text = 9 * 16 + 4;
    for (int32_t level = 1; level <= 9; ++level) {
        const uint8_t* d = p + 16 * (level - 1);
        Wrd_WriteWord(r, ETX_TOKEN_GROUP_START);
        Wrd_WriteValue(r, Id("pnseclvl"), level);
        LevelWords(r, d, d + 16, std::min(3, n - 16 * level));
        const int32_t before = d[1], after = d[2];
        auto part = [&](int32_t word, int32_t from, int32_t count) {
            count = std::max(0, std::min(count, n - from));
            Wrd_WriteWord(r, ETX_TOKEN_GROUP_START);
            Wrd_WriteWord(r, word);
            if (count > 0) Wrd_WriteTextWithTabs(r, reinterpret_cast<const char*>(p + from), count);
            Wrd_WriteWord(r, ETX_TOKEN_GROUP_END);
        };
        if (before) part(Id("pntxtb"), text, before);
        if (after) part(Id("pntxta"), text + before, after - before);
        Wrd_WriteWord(r, ETX_TOKEN_GROUP_END);
        text += after ? before + after : before;
    }
}

void Wrd_ResetCounters(WrdReader* r) {
    for (int32_t& c : r->numbers.counters) c = -1;
}

void Wrd_ParagraphNumber(WrdReader* r, const uint8_t* op, int32_t length) {
    WrdNumbering& s = r->numbers;
    const int32_t level = r->outlineLevel;
    if (level == 0 || s.written) return;
    // The descriptor as far as the length byte reaches; what it does not hold reads as 0.
    uint8_t a[1 + 20 + 32 + 1] = {};
    std::memcpy(a, op, size_t(std::min<int32_t>({length, op[0] + 1, int32_t(sizeof a) - 1})));
    const int32_t before = a[2], after = a[3];
    if (level == 12 && before == 0 && after == 0) {
        s.since = 0;
        return;
    }
    Wrd_WriteWord(r, ETX_TOKEN_GROUP_START);
    Wrd_WriteWord(r, Id("pntext"));
    if (a[4] & 0x10) Wrd_WriteValue(r, Id("b"), (a[5] >> 3) & 1);
    if (a[4] & 0x20) Wrd_WriteValue(r, Id("i"), (a[5] >> 4) & 1);
    if (a[4] & 0x40) Wrd_WriteValue(r, Id("scaps"), (a[5] >> 5) & 1);
    if (a[4] & 0x80) Wrd_WriteValue(r, Id("caps"), (a[5] >> 6) & 1);
    if (a[5] & 1) Wrd_WriteValue(r, Id("strike"), a[5] >> 7);
    if (a[5] & 2) Wrd_WriteValue(r, Id("ul"), (a[6] & 7) != 0);
    if (I16(a + 7) >= 0) Wrd_WriteValue(r, Id("f"), U16(a + 7));
    if (I16(a + 9) > 0) Wrd_WriteValue(r, Id("fs"), U16(a + 9));
    if (level == 12) {
        s.since = 0;
    } else {
        const uint8_t* text = a + 21;
        if (before > 0 && before <= 32 && a[21 + before - 1] == 0) text = a + 17;
        if (after > 0 && before + after <= 32 && text[before + after - 1] == 0) text = a + 17;
        char t[33] = {};
        std::memcpy(t, text, 32);
        if ((a[4] & 4) && level <= 9) {
            for (int32_t k = 1; k < level; ++k) {
                char digits[16];
                SEL_OS_ltoa(s.counters[k] < 0 ? 1 : s.counters[k], digits, 10);
                Wrd_WriteCopy(r, digits, int32_t(std::strlen(digits)));
                if (k + 1 < level) Wrd_WriteCopy(r, ".", 1);
            }
            if (before == 0 && level >= 2) Wrd_WriteCopy(r, ".", 1);
        }
        if (level <= 9)
            for (int32_t k = level + 1; k <= 9; ++k) s.counters[k] = -1;
        uint8_t format = a[1];
        bool changed = false;
        if (level >= 1 && level <= 10) {
            char* remembered = s.texts[level];
            if (s.formats[level] != 255 && s.formats[level] != format) {
                format = s.formats[level];
                for (int32_t k = 0; k < 32; ++k)
                    if (remembered[k]) t[k] = remembered[k];
            }
            for (int32_t k = 0; k < 32; ++k) {
                if (remembered[k] != t[k]) changed = true;
                if (t[k] == 0) break;
            }
            std::memcpy(remembered, t, 32);
        }
        Wrd_WriteCopy(r, t, std::min<int32_t>(before, int32_t(strnlen(t, 32))));
        if (level >= 1 && level <= 10) {
            int32_t& c = s.counters[level];
            const int32_t start = U16(a + 11);
            if (c < 0) c = start;
            else if (level == 10 && (changed || s.since >= 3)) c = start;
            else ++c;
            Number(r, c, format);
            s.formats[level] = format;
        }
        if (after > before && before < 32)
            Wrd_WriteCopy(r, t + before, int32_t(strnlen(t + before, size_t(std::min(after - before, 32 - before)))));
        s.since = 0;
        s.written = true;
        if (a[19]) s.restart = true;
        Wrd_WriteWord(r, Id("tab"));
    }
    Wrd_WriteWord(r, ETX_TOKEN_GROUP_END);
}

uint8_t Wrd_ApplyList(WrdReader* r, const WrdSprmList* list, uint8_t applied) {
    BuildTable();
    if (!list) return applied;
    if (applied) {
        if (applied & list->classBits & kCharacterClass) Wrd_DefaultCharacters(r);
        if (applied & list->classBits & kTabClass) Wrd_WriteWord(r, Id("quoreltabd"));
    }
    const uint8_t left = uint8_t(applied & ~list->classBits);
    // The language and the outline level hold for the whole list: Word writes sprm 13 after 12.
    for (const WrdSprm& m : list->sprms) {
        if (m.sprm == 97 && m.length >= 2) r->numbers.language = U16(list->Operand(m));
        if (m.sprm == 13 && m.length >= 1) r->outlineLevel = list->Operand(m)[0];
    }
    for (const WrdSprm& m : list->sprms) {
        const Entry& e = kTable[m.sprm & 0xFF];
        const uint8_t* op = list->Operand(m);
        const uint8_t b0 = m.length > 0 ? op[0] : 0;
        switch (e.kind) {
        case 1: Handler(r, m, op); break;
        case 2: Wrd_WriteWord(r, e.word); break;
        case 3:
            if (b0) Wrd_WriteWord(r, e.word);
            break;
        case 4: Wrd_WriteValue(r, e.word, b0 ? 1 : 0); break;
        case 5: Wrd_WriteValue(r, e.word, b0); break;
        case 6: Wrd_WriteValue(r, e.word, m.length >= 2 ? U16(op) : b0); break;
        case 7: {
            const uint8_t b1 = m.length >= 2 ? op[1] : 0;
            Wrd_WriteValue(r, e.word, b1 < 128 ? b1 * 256 + b0 : -((b1 - 128) * 256 + b0));
            break;
        }
        default: break;
        }
    }
    return left;
}

uint8_t Wrd_ApplyStyle(WrdReader* r, int32_t number) {
    // A chain is followed at most as many steps as there are styles: a loop applies once.
    int32_t chain[64];
    int32_t depth = 0;
    const int32_t limit = std::min<int32_t>(int32_t(r->doc->styles.size()), 64);
    for (int32_t s = number; depth < limit;) {
        const WrdStyle* style = r->doc->Style(s);
        if (!style || std::find(chain, chain + depth, s) != chain + depth) break;
        chain[depth++] = s;
        if (style->base == 222 || style->base == 0 || style->base == s) break;
        s = style->base;
    }
    uint8_t bits = 0;
    for (int32_t k = depth - 1; k >= 0; --k) {
        const WrdStyle* style = r->doc->Style(chain[k]);
        Wrd_ApplyList(r, &style->list, kParagraphClass | kCharacterClass | kTabClass);
        bits |= style->list.classBits;
    }
    return bits;
}

}  // namespace txt::wrd
