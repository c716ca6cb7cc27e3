// WordPerfect 5 format state: the latest code of each kind, turned into paragraph and
// section properties where the formatted-text library wants them; columns, tables, headers
// and footers.
#include "wpf.h"
#include "wrd97ids.h"

namespace txt::wpf {

using txt::w97::ids::Id;

namespace {

// Headers and footers inside headers and footers are not written: each would write its text
// twice again, level after level.
constexpr int kMaxHeaderDepth = 1;

bool Flag(const WpfSource* s, uint16_t f) { return (s->fmt.flags & f) != 0; }
void Set(WpfSource* s, uint16_t f) { s->fmt.flags |= f; }
// The complement is computed as int, so it is cast back to 16 bits. The mask may name several bits
// at once.
void Clear(WpfSource* s, uint16_t f) { s->fmt.flags &= uint16_t(~f); }

// The table definition's fields, found past the previous column count's old values.
struct TableDef {
    const std::vector<uint8_t>* d = nullptr;
    size_t base = 0;  // D
    // A negative count in the data is stored as zero, so loops and array offsets built from it
    // never go below zero.
    int columns = 0;  // m
    uint8_t position() const { return Byte(*d, base + 28); }
    uint16_t leftGap() const { return U16(*d, base + 36); }
    uint16_t rightGap() const { return U16(*d, base + 38); }
    uint16_t offset() const { return U16(*d, base + 50); }
    uint16_t width(int k) const { return U16(*d, base + 52 + 2 * size_t(k)); }
    // The arrays follow one another: two bytes of width per column, two of attributes, one of
    // alignment. With three columns the widths lie at 52, 54 and 56, the attributes at 58, 60 and
    // 62, and the alignments at 64, 65 and 66, all counted from base.
    uint16_t attributes(int k) const { return U16(*d, base + 52 + 2 * size_t(columns) + 2 * size_t(k)); }
    uint8_t align(int k) const { return Byte(*d, base + 52 + 4 * size_t(columns) + size_t(k)); }
    // Takes a length and not an index: to read the byte at offset 28, ask for 29.
    bool holds(size_t bytes) const { return Has(*d, base + bytes); }
    // Position 4 carries an explicit offset. The prologue sets a left margin of 1440 twips, so an
    // offset of 2160 twips gives a row edge of 720.
    int32_t left() const { return (position() & 7) == 4 ? Twips(offset()) - 1440 : 0; }
};

bool Table(const WpfSource* s, TableDef* t) {
    if (!s->fmt.table) return false;
    const std::vector<uint8_t>& d = s->fmt.table->data;
    // The old count scales the distance to the fields. A negative one is taken as zero, since the
    // conversion to size_t would otherwise throw base far past the data.
    const int16_t old = I16(d, 6);
    t->d = &d;
    t->base = size_t(Byte(d, 5)) * size_t(old < 0 ? 0 : old);
    const int16_t m = I16(d, t->base + 30);
    t->columns = m < 0 ? 0 : m;
    return t->holds(31);
}

void Tabs(WpfSource* s) {
    const WpfNode* n = s->fmt.tabs;
    // The last field read is the two-byte origin at 206, so 208 bytes cover the forty stops from
    // 104, their types from 184 and the origin.
    if (!n || !Has(n->data, 208)) return;
    const std::vector<uint8_t>& d = n->data;
    int32_t base = 0;
    const int16_t from = I16(d, 206);
    TableDef t;
    // With an origin of -1, stops are shifted by the stored left margin, or by 1440 twips if no
    // usable margin code has come. Otherwise an open cell shifts them by its left gap plus the
    // origin, and in other text they are written unshifted.
    if (from == -1) base = s->fmt.margins && Has(s->fmt.margins->data, 10) ? Twips(I16(s->fmt.margins->data, 8)) : 1440;
    else if (Flag(s, kCellOpen) && Table(s, &t)) base = Twips(t.leftGap()) + Twips(from);
    for (int i = 0; i < 40; ++i) {
        const uint16_t stop = U16(d, 104 + 2 * size_t(i));
        // An unused slot is skipped rather than ending the loop, as later slots may still hold
        // stops.
        if (stop == 0xFFFF) continue;
        // Two stops share a type byte, the even one in the high half. Stop 5 takes the low half of
        // byte 186.
        const uint8_t pair = d[184 + size_t(i / 2)];
        const uint8_t type = i % 2 == 0 ? pair >> 4 : pair & 0x0F;
        // Leader and alignment words apply to the next tx, so they come before it. Type 6 gives
        // tldot, tqr and then the position; alignment 0 is a left tab, which needs no word.
        if (type & 0x4) Word(s, Id("tldot"));
        switch (type & 3) {
        case 1: Word(s, Id("tqc")); break;
        case 2: Word(s, Id("tqr")); break;
        case 3: Word(s, Id("tqdec")); break;
        default: break;
        }
        Value(s, Id("tx"), Twips(stop) + base);
    }
}

void HeaderGroup(WpfSource* s, const WpfNode* n, int32_t side, bool alt, bool content, const WpfFormat& saved) {
    Group(s), Word(s, side);
    if (alt) Word(s, Id("quorelalt"));
    // The group is written even when the code does not apply to this side or the nesting limit is
    // reached; it then has no text.
    if (content && s->depth < kMaxHeaderDepth) {
        // Each side starts from the caller's format, because dispatching the text for one side
        // changes the slots and flags. The reference must therefore name a separate copy and not
        // s->fmt itself.
        s->fmt = saved;
        // The flush at the end of the text may write a section, which writes every header still in
        // a slot. Emptying the slots keeps the surrounding headers out of this group.
        for (const WpfNode*& h : s->fmt.headers) h = nullptr;
        Word(s, Id("plain"));
        ++s->depth;
        for (const WpfNode* c = n->children; c; c = c->next) WpfSrc_Dispatch(s, c);
        // Properties still pending from the text are written while its group is open, and a
        // parallel column row left open is closed there too.
        WpfFmt_EndFlush(s);
        --s->depth;
    }
    End(s);
}

void BorderSide(WpfSource* s, int32_t side, int style) {
    static const char* const kNames[] = {nullptr, "brdrs", "brdrdb", "brdrdash", "brdrdot", "brdrth", "brdrth", nullptr};
    // Styles 0 and 7 have no border and write nothing. The style indexes an eight-entry table, so
    // callers mask it to three bits.
    if (!kNames[style]) return;
    static const int32_t kIds[] = {0, Id("brdrs"), Id("brdrdb"), Id("brdrdash"), Id("brdrdot"), Id("brdrth"), Id("brdrth"), 0};
    Word(s, side), Word(s, kIds[style]), Value(s, Id("brdrw"), 15);
}

// The border word of cell k in a row's list, or 0.
uint16_t BorderWord(const std::vector<uint8_t>& d, size_t at, int k) {
    int cell = 0;
    while (at + 2 <= d.size()) {
        // An entry with its top bit clear is itself the border word of one cell. With the bit set,
        // its low 14 bits count the cells that share the word after it: 0x8003 followed by 0x0009
        // gives cells 0 to 2 the word 0x0009, and the next entry starts at cell 3.
        const uint16_t e = U16(d, at);
        at += 2;
        int cells = 1;
        uint16_t word = e;
        if (e & 0x8000) {
            if (at + 2 > d.size()) return 0;
            cells = e & 0x3FFF;
            word = U16(d, at);
            at += 2;
        }
        if (k < cell + cells) return word;
        cell += cells;
    }
    return 0;
}

// Bit n here has the meaning of attribute code n in the text, so 0x1100 writes italic and bold.
// Words are written for set bits alone; nothing is switched off for clear ones.
void CellAttributes(WpfSource* s, uint16_t a) {
    for (int bit = 0; bit < 5; ++bit)
        if (a & (1u << bit)) Value(s, Id("fs"), WpfFmt_FontSize(s, uint16_t(1u << bit)));
    if (a & 0x20) Word(s, Id("super"));
    if (a & 0x40) Word(s, Id("sub"));
    if (a & 0x80) Value(s, Id("outl"), 1);
    if (a & 0x100) Value(s, Id("i"), 1);
    if (a & 0x200) Value(s, Id("shad"), 1);
    if (a & 0x400) Word(s, Id("revised"));
    if (a & 0x800) Word(s, Id("uldb"));
    if (a & 0x1000) Value(s, Id("b"), 1);
    if (a & 0x2000) Value(s, Id("strike"), 1);
    if (a & 0x4000) Value(s, Id("ul"), 1);
    if (a & 0x8000) Value(s, Id("scaps"), 1);
}

void CellDefinition(WpfSource* s, const WpfNode* n, const TableDef& t) {
    const std::vector<uint8_t>& d = n->data;
    const int c = Byte(d, 5);
    const int span = Byte(d, 6) & 0x1F;
    // The last column the cell covers. Column 2 with a span of 3 ends at column 4; spans of 0 and
    // 1 both mean a single column.
    const int last = span <= 1 ? c : c + span - 1;
    if (const WpfNode* row = s->fmt.row) {
        const size_t list = size_t(Byte(row->data, 7) & 0x7F) + 12;
        // A spanning cell takes its top and left borders from its first column and its bottom and
        // right borders from its last. Each style is a three-bit field: a word of 0x0009 gives
        // style 1, a single line, to both top and left.
        const uint16_t first = BorderWord(row->data, list, c), end = BorderWord(row->data, list, last);
        BorderSide(s, Id("clbrdrt"), first & 7);
        BorderSide(s, Id("clbrdrl"), (first >> 3) & 7);
        BorderSide(s, Id("clbrdrb"), (end >> 8) & 7);
        BorderSide(s, Id("clbrdrr"), (end >> 11) & 7);
    }
    // A definition too short for a part writes nothing for it.
    const size_t m = size_t(t.columns);
    if (last < t.columns && t.holds(52 + 2 * size_t(last + 1))) {
        // cellx is the right edge of the cell and not its width, so the widths of all columns up
        // to the last are added to the row's left edge. From 0, with columns of 1440 twips, column
        // 1 ends at 2880.
        int32_t x = t.left();
        for (int k = 0; k <= last; ++k) x += Twips(t.width(k));
        Value(s, Id("cellx"), x);
    }
    const uint8_t own = Byte(d, 4);
    const bool inColumns = c < t.columns;
    // Bit 0x2 selects the cell's own attributes, and without it the column's are used. Alignment
    // works the same way with bit 0x1, where -1 stands for no value and writes no word.
    const uint16_t attributes = own & 0x2 ? U16(d, 12) : inColumns && t.holds(52 + 4 * m) ? t.attributes(c) : 0;
    CellAttributes(s, attributes);
    const int align = own & 0x1 ? (Has(d, 15) ? d[14] : -1) : inColumns && t.holds(52 + 4 * m + size_t(c) + 1) ? t.align(c) : -1;
    switch (align) {
    case 0: Word(s, Id("ql")); break;
    case 1: Word(s, Id("qr")); break;
    case 2: Word(s, Id("qc")); break;
    case 3: Word(s, Id("qj")); break;
    default: break;
    }
}

void RowStart(WpfSource* s, const WpfNode* n) {
    if (n->code == 0xDD && n->sub() == 3) Word(s, Id("page"));
    // A row code also ends the row before it: the open cell is flushed and closed first, then the
    // row. The first row of a table has nothing to close, so it ends the text paragraph before it
    // instead.
    if (Flag(s, kRowOpen)) {
        if (Flag(s, kCellOpen)) WpfFmt_FlushParagraph(s), Word(s, Id("cell")), Clear(s, kCellOpen);
        Word(s, Id("row"));
    } else {
        WpfFmt_FlushParagraph(s);
        Word(s, ETX_TOKEN_PAR);
        Clear(s, kCellOpen);
        // Marking the paragraph as changed makes the next flush write pard with intbl, now that a
        // row is open.
        Set(s, kRowOpen | kParaChanged);
    }
    TableDef t;
    if (!Table(s, &t)) return;
    Word(s, Id("trowd"));
    // trgaph is half the space between cells, so the two gaps are averaged: 100 and 140 twips give
    // 120.
    if (t.holds(40)) Value(s, Id("trgaph"), (Twips(t.leftGap()) + Twips(t.rightGap())) / 2);
    if (t.holds(52)) Value(s, Id("trleft"), t.left());
    switch (t.position() & 7) {
    case 0: Word(s, Id("trql")); break;
    case 1: Word(s, Id("trqr")); break;
    case 2: Word(s, Id("trqc")); break;
    default: break;
    }
    const std::vector<uint8_t>& d = n->data;
    const size_t at = size_t(Byte(d, 7) & 0x7F);
    if (Has(d, at + 11) && !(d[at + 8] & 0x2)) Value(s, Id("trrh"), Twips(U16(d, at + 9)));
}

}  // namespace

void WpfFmt_Store(WpfSource* s, const WpfNode* n) {
    // A slot keeps the node's address and no copy, so the document that holds the nodes must
    // outlive this state. The flags put off the writing until a flush, which lets several codes in
    // a row share one set of properties.
    WpfFormat& f = s->fmt;
    const uint8_t sub = n->sub();
    const WpfNode** slot = nullptr;
    uint16_t sets = 0;
    switch (n->code) {
    case 0xD0:
        switch (sub) {
        case 0: slot = &f.lineHeight, sets = kParaChanged; break;
        case 1: slot = &f.margins, sets = kParaChanged; break;
        case 2: slot = &f.spacing, sets = kParaChanged; break;
        case 4: slot = &f.tabs, sets = kParaChanged; break;
        case 5: slot = &f.topBottom, sets = kSectChanged; break;
        case 6: slot = &f.justify, sets = kParaChanged; break;
        case 7: slot = &f.suppress, sets = kSectChanged | kParaChanged; break;
        case 8: slot = &f.d0x8, sets = kSectChanged; break;
        default: break;
        }
        break;
    // No flag is needed for a font, because its number and size are written as soon as the code is
    // met.
    case 0xD1: if (sub == 1) slot = &f.font; break;
    case 0xD2:
        if (sub == 1) slot = &f.columns;
        else if (sub == 11) slot = &f.table;
        break;
    // The subcode is the array index, so the test also keeps it within 0 to 3.
    case 0xD5: if (sub <= 3) slot = &f.headers[sub], sets = kSectChanged | kParaChanged; break;
    case 0xD9: if (sub == 5) slot = &f.paraSpacing, sets = kParaChanged; break;
    case 0xDC: if (sub == 1) slot = &f.row; break;
    case 0xDD: if (sub == 1 || sub == 3) slot = &f.row; break;
    default: break;
    }
    // Codes without a slot leave the format and its flags untouched.
    if (!slot) return;
    *slot = n;
    f.flags |= sets;
}

void WpfFmt_FlushParagraph(WpfSource* s) {
    if (!Flag(s, kParaChanged)) return;
    const WpfFormat& f = s->fmt;
    // pard resets all paragraph properties, so every stored one is written again after it and not
    // just the one that changed.
    Word(s, Id("pard"));
    Tabs(s);
    if (f.paraSpacing && Has(f.paraSpacing->data, 12)) Value(s, Id("sa"), Twips(I16(f.paraSpacing->data, 10)));
    if (f.lineHeight && Has(f.lineHeight->data, 8)) Value(s, Id("sl"), Twips(I16(f.lineHeight->data, 6)));
    // The spacing is a fixed-point number with 8 fraction bits, rounded to a whole one: 0x0140, or
    // 1.25, gives 1, and 0x0180, or 1.5, gives 2.
    if (f.spacing && Has(f.spacing->data, 8)) Value(s, Id("slmult"), (U16(f.spacing->data, 6) + 128) >> 8);
    if (f.justify && Has(f.justify->data, 6)) {
        static const int32_t kAlign[] = {Id("ql"), Id("qj"), Id("qc"), Id("qr"), Id("qc")};
        const uint8_t j = f.justify->data[5];
        if (j < 5) Word(s, kAlign[j]);
    } else {
        Word(s, Id("qj"));
    }
    const bool inTable = Flag(s, kRowOpen) || Flag(s, kParallel);
    if (inTable) Value(s, Id("intbl"), 1);
    // Keep lasts for one set of properties: it is cleared as soon as it is written.
    if (Flag(s, kKeep)) Word(s, Id("keep")), Clear(s, kKeep);
    // Inside a table the cell edges set the text width, so the indents are zero. Elsewhere the
    // margins become indents from the 1440-twip margins of the prologue: a margin of 2160 gives
    // 720, and one of 720 gives -720.
    if (inTable || !f.margins || !Has(f.margins->data, 12)) {
        Value(s, Id("li"), 0), Value(s, Id("ri"), 0);
    } else {
        Value(s, Id("li"), Twips(I16(f.margins->data, 8)) - 1440);
        Value(s, Id("ri"), Twips(I16(f.margins->data, 10)) - 1440);
    }
    Clear(s, kParaChanged);
}

void WpfFmt_Suppression(WpfSource* s) {
    const uint8_t b = s->fmt.suppress ? Byte(s->fmt.suppress->data, 5) : 0;
    // The first flag fills the low four bits and the second the high four: 15, 240, 255 for both,
    // 0 for neither. The zero is written as well.
    const auto pick = [](bool a, bool c) { return a && c ? 255 : a ? 15 : c ? 240 : 0; };
    Value(s, Id("quorelsuppressh"), pick(b & 0x04, b & 0x08));
    Value(s, Id("quorelsuppressf"), pick(b & 0x10, b & 0x20));
}

void WpfFmt_FlushSection(WpfSource* s) {
    if (!Flag(s, kSectChanged)) return;
    // A header written from its slot may flush again inside: the bit goes first.
    Clear(s, kSectChanged);
    WpfFormat& f = s->fmt;
    // Parallel columns are written as a table row, so no section is started and no headers are
    // written for them.
    if (Flag(s, kColumnMode) && Flag(s, kParallel)) {
        WpfFmt_Columns(s);
    } else {
        Word(s, Id("sectd")), Word(s, Id("sbknone"));
        if (f.topBottom && Has(f.topBottom->data, 12)) {
            Value(s, Id("margtsxn"), Twips(I16(f.topBottom->data, 8)));
            Value(s, Id("margbsxn"), Twips(I16(f.topBottom->data, 10)));
        }
        if (Flag(s, kColumnMode)) WpfFmt_Columns(s);
        // The loop runs over a copy because writing a header replaces s->fmt, to which f refers,
        // while its text is dispatched.
        const WpfFormat saved = f;
        for (const WpfNode* h : saved.headers)
            if (h) WpfFmt_HeaderFooter(s, h);
        WpfFmt_Suppression(s);
    }
    if (f.pageH || f.pageW) Value(s, Id("pgwsxn"), f.pageW), Value(s, Id("pghsxn"), f.pageH);
}

void WpfFmt_EndFlush(WpfSource* s) {
    WpfFmt_FlushParagraph(s);
    WpfFmt_FlushSection(s);
    if (Flag(s, kParallel)) Word(s, Id("cell")), Word(s, Id("row")), Clear(s, kParallel);
}

void WpfFmt_PageBreak(WpfSource* s) {
    // In column mode the page code moves to the next column: a new cell for parallel columns, a
    // column break for the others.
    if (Flag(s, kColumnMode)) {
        WpfFmt_FlushParagraph(s);
        Word(s, Flag(s, kParallel) ? Id("cell") : Id("column"));
    } else {
        Word(s, ETX_TOKEN_PAR), Word(s, Id("page"));
    }
}

void WpfFmt_PageSize(WpfSource* s, const WpfNode* n) {
    const std::vector<uint8_t>& d = n->data;
    if (!Has(d, 103)) return;
    const int32_t h = Twips(I16(d, 99)), w = Twips(I16(d, 101));
    WpfFormat& f = s->fmt;
    if (f.pageH || f.pageW) {
        if (h != f.pageH || w != f.pageW) {
            // A change of size drops the pending page break and writes the section break alone.
            // With an unchanged size the page break is written first, followed by a section that
            // starts no page of its own.
            Clear(s, kPagePending);
            WpfFmt_FlushSection(s);
            Word(s, Id("sect"));
        } else {
            if (Flag(s, kPagePending)) Clear(s, kPagePending), WpfFmt_PageBreak(s);
            WpfFmt_FlushSection(s);
            Word(s, Id("sect")), Word(s, Id("sbknone"));
        }
    }
    Set(s, kSectChanged);
    // The new size is stored last, since the flushes above must still write the old size for the
    // section being ended.
    f.pageH = h, f.pageW = w;
}

void WpfFmt_BeginColumns(WpfSource* s) {
    // The flush comes before column mode is set; otherwise the text before the columns would get
    // their layout.
    WpfFmt_FlushSection(s);
    Set(s, kColumnMode | kSectChanged | kParaChanged);
    const WpfNode* c = s->fmt.columns;
    if (c && (Byte(c->data, 101) & 0xC0)) Set(s, kParallel);
    if (!Flag(s, kParallel)) Word(s, Id("sect")), Word(s, Id("sbknone"));
}

void WpfFmt_EndColumns(WpfSource* s) {
    // Column mode is still on here, so a column layout not yet written goes out before the mode
    // ends.
    WpfFmt_FlushSection(s);
    Clear(s, kColumnMode);
    Set(s, kSectChanged | kParaChanged);
    if (!Flag(s, kParallel)) {
        Word(s, Id("sect")), Word(s, Id("sbknone"));
    } else {
        // The flush needs kParallel still set, so that the paragraph in the last cell is marked as
        // inside a table.
        WpfFmt_FlushParagraph(s);
        Word(s, Id("cell")), Word(s, Id("row"));
        Clear(s, kParallel);
    }
}

void WpfFmt_Columns(WpfSource* s) {
    const WpfNode* c = s->fmt.columns;
    if (!c || !Has(c->data, 102)) return;
    const std::vector<uint8_t>& d = c->data;
    const uint8_t def = d[101];
    // Only the columns whose edges the code holds.
    int n = def & 0x1F;
    while (n > 0 && !Has(d, 106 + 4 * size_t(n - 1))) --n;
    const auto left = [&](int k) { return Twips(I16(d, 102 + 4 * size_t(k))); };
    const auto right = [&](int k) { return Twips(I16(d, 104 + 4 * size_t(k))); };
    if (!Flag(s, kParallel)) {
        Value(s, Id("cols"), n);
        for (int k = 0; k < n; ++k) {
            // colsr belongs to the column named by the last colno, so the gap is written before
            // moving on. Edges 1440 to 4320 and 5040 to 7920 give column 1 a width of 2880 and a
            // gap of 720, then column 2 a width of 2880.
            if (k == 0) Value(s, Id("marglsxn"), left(0));
            else Value(s, Id("colsr"), left(k) - right(k - 1));
            Value(s, Id("colno"), k + 1);
            Value(s, Id("colw"), right(k) - left(k));
        }
        return;
    }
    Word(s, Id("trowd"));
    if (def & 0x80) Word(s, Id("trkeep"));
    // Half of the first gap goes to each side of every cell. With the edges 1440 to 4320 and 5040
    // to 7920 it is 360, so the row starts at 1080 and the cells end at 4680 and 8280.
    const int32_t g = n >= 2 ? (left(1) - right(0)) / 2 : 0;
    Value(s, Id("trgaph"), g);
    Value(s, Id("marglsxn"), n >= 1 ? left(0) - g : 0);
    for (int k = 0; k < n; ++k) Value(s, Id("cellx"), right(k) + g);
}

void WpfFmt_Table(WpfSource* s, const WpfNode* n) {
    const uint8_t sub = n->sub();
    const bool dc = n->code == 0xDC;
    if ((dc && sub == 1) || (!dc && (sub == 1 || sub == 3))) {
        WpfFmt_Store(s, n);  // the row's own border list and height
        RowStart(s, n);
    } else if (dc && sub == 0) {
        // A cell code ends the cell before it, and the open flag stays set for the new one. The
        // first cell of a row just sets the flag.
        if (Flag(s, kCellOpen)) WpfFmt_FlushParagraph(s), Word(s, Id("cell"));
        else Set(s, kCellOpen);
        TableDef t;
        if (Table(s, &t)) CellDefinition(s, n, t);
    } else if (sub == 2) {
        if (Flag(s, kCellOpen)) WpfFmt_FlushParagraph(s), Word(s, Id("cell")), Clear(s, kCellOpen);
        Word(s, Id("row"));
        Clear(s, kRowOpen);
        // With the row flag already cleared, the next flush writes pard without intbl for the text
        // after the table.
        Set(s, kParaChanged);
        Value(s, Id("intbl"), 0);
    }
}

void WpfFmt_HeaderFooter(WpfSource* s, const WpfNode* n) {
    const uint8_t sub = n->sub();
    const uint8_t o = Byte(n->data, 11);
    const bool footer = sub >= 2, alt = sub == 1 || sub == 3;
    const WpfFormat saved = s->fmt;
    // Byte 11 says where the text appears: 1 on both sides, 2 on the right, 4 on the left. Any
    // other value writes two groups without text.
    HeaderGroup(s, n, footer ? Id("footerl") : Id("headerl"), alt, o == 1 || o == 4, saved);
    HeaderGroup(s, n, footer ? Id("footerr") : Id("headerr"), alt, o == 1 || o == 2, saved);
    // Format changes made inside the header, flags included, must not reach the body text.
    s->fmt = saved;
}

int32_t WpfFmt_FontSize(const WpfSource* s, uint16_t mask) {
    int32_t base = 24;
    // The result is in half-points, 24 being the default. A stored height of 600 goes through 200
    // and 240 to 24; the divisions are integer ones, so their order affects the result.
    if (const WpfNode* f = s->fmt.font; f && Has(f->data, 7)) base = (int16_t(U16(f->data, 5) / 3 * 6 / 5) + 5) / 10;
    static const int32_t kScale[5] = {192, 144, 115, 77, 58};
    // The lowest set size bit wins, and bits above 4 are ignored. The factors are 96ths: from 24,
    // bit 0 gives 48, bit 2 gives 29 and bit 3 gives 19.
    for (int bit = 0; bit < 5; ++bit)
        if (mask & (1u << bit)) return (base * kScale[bit] + 48) / 96;
    return base;
}

}  // namespace txt::wpf
