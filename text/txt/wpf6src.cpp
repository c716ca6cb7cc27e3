// WordPerfect 6 token writer: the prologue and tables, then each code's tokens where the
// code stands, a block per batch.
#include "wpf.h"
#include "wrd97ids.h"

#include <cstring>
#include <new>
#include <string>

namespace txt::wpf {

using txt::w97::ids::Id;

namespace {

// A header's or footer's text is written once per code: headers and footers inside it (one
// may name its own text) are not followed.
constexpr int kMaxEmbedDepth = 1;

// Group and End write whatever the undo depth is; Open and Close below are the forms that respect
// it.
void Group(Wpf6Source* s) { s->tokens.Add(ETX_TOKEN_GROUP_START); }
void End(Wpf6Source* s) { s->tokens.Add(ETX_TOKEN_GROUP_END); }
// While the undo depth is above zero nothing is written, but the codes are still dispatched, so
// margins, flags and cell edges keep up with the document.
void Word(Wpf6Source* s, int32_t id) {
    if (s->undo == 0) s->tokens.Add(id);
}
void Value(Wpf6Source* s, int32_t id, int32_t v) {
    if (s->undo == 0) s->tokens.Add(id, v);
}
void Text(Wpf6Source* s, const void* t, int32_t n) {
    if (s->undo == 0) s->tokens.Text(t, n);
}
void Text(Wpf6Source* s, const char* t) { Text(s, t, int32_t(strlen(t))); }
void Open(Wpf6Source* s) {
    if (s->undo == 0) Group(s);
}
void Close(Wpf6Source* s) {
    if (s->undo == 0) End(s);
}
bool Flag(const Wpf6Source* s, uint16_t f) { return (s->flags & f) != 0; }

// kTable and kCell mean that a group is open and has to be closed, kRow that a row mark is still
// due. kWritten records that run text has gone out, and kColumns that margins are held by the
// section, not by the indents.
enum : uint16_t { kColumns = 0x01, kTable = 0x02, kRow = 0x04, kCell = 0x08, kWritten = 0x10 };

// The one-byte characters 0x01-0x20 and those of set 4, in code page 1252.
const uint8_t kSingles[33] = {0,    0xE5, 0xC5, 0xE6, 0xC6, 0xE4, 0xC4, 0xE1, 0xE0, 0xE2, 0xE3, 0xC3, 0xE7, 0xC7, 0xEB, 0xE9, 0xC9,
                              0xE8, 0xEA, 0xED, 0xF1, 0xD1, 0xF8, 0xD8, 0xF5, 0xD5, 0xF6, 0xD6, 0xFC, 0xDC, 0xFA, 0xF9, 0xDF};
// Indexed by the character minus 26, so character 28 gives 0x92.
const uint8_t kSet4[9] = {0xB3, 0x91, 0x92, 0x91, 0x93, 0x94, 0x93, 0x96, 0x97};  // characters 26-34
const char kBlank = ' ';

// The fraction is in bytes 0-1, in 65535ths, and the whole part in bytes 2-3; the result is in
// thousandths. A whole part of 1 with a fraction of 0x8000 gives 1500. Callers check that four
// bytes are there.
int32_t FixedPoint(const std::vector<uint8_t>& d) {
    const float v = (float(U16(d, 2)) + float(U16(d, 0)) * 1.5259022e-5f) * 1000.0f;
    return int32_t(v);
}

// The data item of a type, found past the offset at data 0-1; nullptr when absent.
const uint8_t* Item(const std::vector<uint8_t>& d, uint8_t type) {
    if (d.size() < 3) return nullptr;
    // The offset doesn't count its own two bytes: a value of 4 puts the first item at byte 6.
    size_t at = size_t(U16(d, 0)) + 2;
    while (at < d.size()) {
        const uint8_t t = d[at];
        size_t size = 0;
        switch (t) {
        case 0x80: case 0x88: size = 5; break;
        // This item carries its own length: a word of 10 at byte 3 makes it 16 bytes long. Zero
        // marks a length that itself lies past the end.
        case 0x81: size = at + 5 <= d.size() ? 6 + size_t(U16(d, at + 3)) : 0; break;
        case 0x82: case 0x83: case 0x85: size = 4; break;
        case 0x84: size = 9; break;
        case 0x86: case 0x89: size = 10; break;
        case 0x87: size = 6; break;
        case 0x8B: case 0x8C: size = 3; break;
        case 0x8D: size = 1; break;
        // The size of an unlisted type isn't known, so nothing after it can be reached.
        default: return nullptr;
        }
        if (size == 0 || at + size > d.size()) return nullptr;
        if (t == type) return d.data() + at;
        at += size;
    }
    return nullptr;
}

// A missing item, or a span of 128 or more, counts as one column.
int32_t Span(const std::vector<uint8_t>& d) {
    const uint8_t* i = Item(d, 0x85);
    return i && i[1] < 128 ? i[1] : 1;
}

// Leaves kCell set. Callers that go on must open a new cell or clear the flag, or the next call
// would close a group that isn't open.
void CloseCell(Wpf6Source* s) {
    if (Flag(s, kCell)) Word(s, Id("cell")), Close(s);
}

void OpenCell(Wpf6Source* s, const std::vector<uint8_t>& d) {
    Open(s), Word(s, Id("ql")), Value(s, Id("quorelcellspan"), Span(d));
    s->flags |= kCell;
}

// The low two bits of byte 0 give the kind and byte 5 the number of columns. From byte 6 on,
// widths and gaps alternate in three-byte fields, each a flag and a word. Fewer than two columns,
// or a kind above 1, turns columns off.
void Columns(Wpf6Source* s, const std::vector<uint8_t>& d) {
    // A new section is needed only once there is text before it; sbknone lets it go on without a
    // page break.
    if (Flag(s, kWritten)) Word(s, Id("sect")), Word(s, Id("sbknone"));
    Value(s, Id("margl"), 0), Value(s, Id("margr"), 0);
    const int t = Byte(d, 0) & 3, n = Byte(d, 5);
    if (n >= 2 && t <= 1) {
        // In columns the margins belong to the section, so the indents are set to zero. The indent
        // codes test kColumns so as not to add the margins a second time.
        Value(s, Id("margl"), s->marginL), Value(s, Id("margr"), s->marginR);
        Value(s, Id("li"), 0), Value(s, Id("ri"), 0);
        s->flags |= kColumns;
        Value(s, Id("nocolbal"), 1 - t);
        Value(s, Id("cols"), n);
        for (int k = 0; k < n; ++k) {
            Value(s, Id("colno"), k + 1);
            // The second column has its width at byte 12 and its gap at byte 15.
            const size_t w = 6 + 6 * size_t(k);
            if (Byte(d, w) != 0) Value(s, Id("colw"), Twips(I16(d, w + 1)));
            else Value(s, Id("quorelcolwf"), int32_t(U16(d, w + 1) * 1000 / 65535));
            // There is no gap after the last column.
            if (k + 1 == n) continue;
            const size_t g = 9 + 6 * size_t(k);
            if (Byte(d, g) != 0) Value(s, Id("colsr"), Twips(I16(d, g + 1)));
            else Value(s, Id("quorelcolsrf"), int32_t(U16(d, g + 1) * 1000 / 65535));
        }
    } else {
        s->flags &= uint16_t(~kColumns);
        Value(s, Id("cols"), 0);
    }
}

void TabSet(Wpf6Source* s, const std::vector<uint8_t>& d) {
    Value(s, Id("quorelabstabs"), Byte(d, 0) == 0 ? 1 : 0);
    const int entries = Byte(d, 3);
    int32_t at = 0;
    for (int e = 0; e < entries && Has(d, 4 + 3 * size_t(e) + 3); ++e) {
        const size_t p = 4 + 3 * size_t(e);
        const uint8_t y = d[p];
        const int32_t pos = Twips(I16(d, p + 1));
        // With the high bit set, the low seven bits are a repeat count and the position is a step
        // from the last stop. After a stop at 720, a count of 3 with a step of 720 gives 1440,
        // 2160 and 2880.
        const int stops = y & 0x80 ? y & 0x7F : 1;
        for (int k = 0; k < stops; ++k) {
            at = y & 0x80 ? at + pos : pos;
            if (y & 0x04) Word(s, Id("tldot"));
            switch (y % 4) {
            case 1: Word(s, Id("tqc")); break;
            case 2: Word(s, Id("tqr")); break;
            case 3: Word(s, Id("tqdec")); break;
            default: break;
            }
            // In RTF the leader and the kind of tab come before the tx they apply to, so tx is
            // written last.
            Value(s, Id("tx"), at);
        }
    }
}

void TableDefinition(Wpf6Source* s, const Wpf6Node* n) {
    const std::vector<uint8_t>& d = n->data;
    // A further definition inside an open table only starts a new row definition; a second group
    // would be left without a close.
    if (!Flag(s, kTable)) Open(s);
    s->tableDef = n;
    Word(s, Id("trowd"));
    Value(s, Id("intbl"), 1);
    // Inside a table the indents are written without the page margins, as the indent codes do
    // while kTable is set.
    Value(s, Id("li"), s->indentL), Value(s, Id("ri"), s->indentR);
    s->flags |= kTable;
    const int position = Byte(d, 1) & 7;
    // Only position 4 carries its own left edge; the others start at the left margin.
    const int32_t left = position == 4 ? Twips(I16(d, 2)) : s->marginL;
    if (position == 0) Word(s, Id("trql"));
    else if (position == 2) Word(s, Id("trqr"));
    else if (position == 3) Word(s, Id("trqc"));
    // The cell definitions that follow add their widths to this edge, so it must be set before
    // them.
    s->cellEdge = left;
    Value(s, Id("trleft"), left);
    for (int32_t side : {Id("trbrdrt"), Id("trbrdrl"), Id("trbrdrb"), Id("trbrdrr"), Id("trbrdrh"), Id("trbrdrv")})
        Word(s, side), Value(s, Id("brdrw"), 15);
}

// Searched by number, not used as an index, because the list holds only some of the file's
// packets.
const Wpf6Packet* Packet(const Wpf6Document* doc, uint16_t number) {
    for (const Wpf6Packet& p : doc->packets)
        if (p.number == number) return &p;
    return nullptr;
}

// The first id names the packet with the text. Subcodes 0 and 1 are headers, 2 and 3 footers, the
// odd ones being the alternates. Both sides are written in any case: subcode 3 with flags 0x01
// gives an empty footerl group and a footerr group with the text, each marked quorelalt.
void HeaderFooter(Wpf6Source* s, const Wpf6Node* n) {
    if (n->ids.empty()) return;
    const Wpf6Packet* p = Packet(s->doc, n->ids[0]);
    if (!p || p->type != 0x08 || p->streams.empty()) return;
    const bool footer = n->sub >= 2, alt = n->sub == 1 || n->sub == 3;
    const uint8_t f = Byte(n->data, 0);
    const auto side = [&](int32_t word, bool content) {
        Open(s), Word(s, word);
        if (alt) Word(s, Id("quorelalt"));
        if (content && s->depth < kMaxEmbedDepth) {
            Word(s, Id("pard")), Word(s, Id("ql")), Word(s, Id("plain"));
            ++s->depth;
            // The packet's nodes go through the same dispatcher as the body, so a header code
            // among them comes back here; the depth then keeps it from being followed.
            for (const Wpf6Node* c = p->streams[0]; c; c = c->next) Wpf6Src_Dispatch(s, c);
            --s->depth;
        }
        Close(s);
    };
    side(footer ? Id("footerl") : Id("headerl"), f & 0x02);
    side(footer ? Id("footerr") : Id("headerr"), f & 0x01);
}

// The upper five bits of the subcode choose the kind of tab: 0x50 is kind 10, a plain tab. Kinds
// not listed write nothing.
void Tab(Wpf6Source* s, uint8_t sub) {
    switch (sub >> 3) {
    case 0: Word(s, Id("quoreltabrelease")), Word(s, ETX_TOKEN_TAB); break;
    case 1: case 2: case 10: case 18: case 26: Word(s, ETX_TOKEN_TAB); break;
    case 6: Word(s, Id("quoreltabmargin")), Word(s, ETX_TOKEN_TAB); break;
    case 7: Word(s, Id("quoreltabboth")), Word(s, ETX_TOKEN_TAB), Word(s, Id("quoreltabmargin")); break;
    case 8: case 9: Word(s, Id("quorellineqc")), Word(s, ETX_TOKEN_TAB); break;
    case 16: Word(s, Id("quorellineqr")), Word(s, ETX_TOKEN_TAB); break;
    default: break;
    }
}

void Variable(Wpf6Source* s, const Wpf6Node* n) {
    const std::vector<uint8_t>& d = n->data;
    const uint8_t sub = n->sub;
    switch (n->code) {
    case 0xD0:
        // These breaks are written as a space, so the words on both sides stay apart.
        if (sub == 1 || sub == 2 || sub == 3 || sub == 0x14 || sub == 0x15 || sub == 0x16) {
            Text(s, " ");
        } else if (sub == 4 || sub == 5 || sub == 6 || sub == 0x17 || sub == 0x18 || sub == 0x19) {
            Word(s, ETX_TOKEN_PAR);
        } else if (sub == 9) {
            Word(s, ETX_TOKEN_PAR), Word(s, Id("page"));
        } else if (sub == 10) {
            // For the first cell of a row the row code has already opened one, and for any later
            // cell the one before must end first.
            CloseCell(s);
            OpenCell(s, d);
        } else if (sub >= 11 && sub <= 16) {
            // In RTF the row mark ends a row, so it is written only when the next row or the end
            // of the table arrives. The open cell has to be closed before it.
            CloseCell(s);
            if (Flag(s, kRow)) Word(s, Id("row"));
            s->flags |= kRow;
            const uint8_t* row = Item(d, 0x80);
            Value(s, Id("trhdr"), row && (row[1] & 0x04) ? 1 : 0);
            // A negative trrh is an exact row height in RTF; 0 leaves the height automatic.
            Value(s, Id("trrh"), row && (row[1] & 0x02) ? -Twips(Le16(row + 2)) : 0);
            OpenCell(s, d);
        } else if (sub >= 17 && sub <= 19) {
            CloseCell(s);
            if (Flag(s, kRow)) Word(s, Id("row"));
            // The row mark must stand inside the table group, so the group is closed after it.
            if (Flag(s, kTable)) Close(s);
            s->flags &= uint16_t(~(kCell | kRow | kTable));
            Value(s, Id("intbl"), 0);
            Value(s, Id("li"), 1440), Value(s, Id("ri"), 1440);
        }
        break;
    case 0xD1:
        if (!Has(d, 1)) break;
        if (sub == 0 && Has(d, 2)) Value(s, Id("margt"), Twips(I16(d, 0)));
        else if (sub == 1 && Has(d, 2)) Value(s, Id("margb"), Twips(I16(d, 0)));
        else if (sub == 2) {
            const uint8_t b = d[0];
            // Each of the two bits fills one half of the byte: the first gives 15, the second 240,
            // both 255.
            const auto pick = [](bool a, bool c) { return a && c ? 255 : a ? 15 : c ? 240 : 0; };
            Value(s, Id("quorelsuppressh"), pick(b & 0x04, b & 0x08));
            Value(s, Id("quorelsuppressf"), pick(b & 0x10, b & 0x20));
        } else if (sub == 0x11 && Has(d, 7)) {
            Value(s, Id("paperw"), Twips(I16(d, 5))), Value(s, Id("paperh"), Twips(I16(d, 3)));
        }
        break;
    case 0xD2:
        // The prologue sets margl and margr to 0, so outside columns the page margins are carried
        // by li and ri. The value is also kept, for the later indent, column and table codes.
        if (sub == 0 && Has(d, 2)) Value(s, Id("li"), s->marginL = Twips(I16(d, 0)));
        else if (sub == 1 && Has(d, 2)) Value(s, Id("ri"), s->marginR = Twips(I16(d, 0)));
        else if (sub == 2 && Has(d, 6)) Columns(s, d);
        break;
    case 0xD3:
        // A negative sl asks for exact line spacing in RTF.
        if (sub == 0 && Has(d, 2)) Value(s, Id("sl"), -Twips(I16(d, 0)));
        else if (sub == 1 && Has(d, 4)) Value(s, Id("quorelslf"), FixedPoint(d));
        else if (sub == 4 && Has(d, 4)) TabSet(s, d);
        else if (sub == 5 && Has(d, 1)) {
            static const int32_t kAlign[] = {Id("ql"), Id("qj"), Id("qc"), Id("qr"), Id("quorelqa")};
            // Zero and values above 4 fall back to left alignment.
            Word(s, d[0] >= 1 && d[0] <= 4 ? kAlign[d[0]] : Id("ql"));
        } else if (sub == 7 && Has(d, 2)) Value(s, Id("quorelslextra"), Twips(I16(d, 0)));
        else if (sub == 10 && Has(d, 4)) Value(s, Id("quorelsaf"), FixedPoint(d));
        else if (sub == 11 && Has(d, 2)) Value(s, Id("fi"), Twips(I16(d, 0)));
        else if (sub == 12 && Has(d, 2)) {
            s->indentL = Twips(I16(d, 0));
            // The indent is relative to the margin. With a margin of 1440, an indent of 720 writes
            // li 2160, but 720 in columns or a table.
            Value(s, Id("li"), s->indentL + (Flag(s, kColumns) || Flag(s, kTable) ? 0 : s->marginL));
        } else if (sub == 13 && Has(d, 2)) {
            s->indentR = Twips(I16(d, 0));
            Value(s, Id("ri"), s->indentR + (Flag(s, kColumns) || Flag(s, kTable) ? 0 : s->marginR));
        }
        break;
    case 0xD4:
        if (sub == 0x18 && Has(d, 3)) {
            // The parser adds colours under the same code and length conditions, and has numbered
            // them all before any token is written.
            if (const WpfColour* c = WpfColour_Find(s->doc->colours, d[0], d[1], d[2])) Value(s, Id("cf"), c->number);
        } else if (sub == 0x1A) {
            // Fonts are known by packet number, the same number the font table writes.
            if (!n->ids.empty()) Value(s, Id("f"), n->ids[0]);
        } else if (sub == 0x1B && Has(d, 8)) {
            // The same scaling as for the initial size in the packet index; a result of zero
            // becomes 240, the prologue's value.
            const int32_t size = int32_t(U16(d, 6) * 1440 * 0.00026388888888888886);
            Value(s, Id("quorelfstw"), size > 0 ? size : 240);
        } else if (sub == 0x20) {
            // Opens the field and its instruction, then swaps the instruction group for the result
            // group. The codes that follow become the result until subcode 0x21 closes both
            // groups, so the two codes must come as a pair.
            Open(s), Word(s, Id("field")), Open(s), Word(s, Id("fldinst"));
            if (s->dateFormat && s->dateFormat->data.size() > 2) {
                Text(s, "QUORELWPF6TIME ");
                // The format text starts after the first two data bytes, which is why more than
                // two are required above.
                Text(s, s->dateFormat->data.data() + 2, int32_t(s->dateFormat->data.size() - 2));
            } else {
                Text(s, "QUORELWPFTIME "), Text(s, "3 1, 4");
            }
            Close(s), Open(s), Word(s, Id("fldrslt"));
        } else if (sub == 0x21) {
            Close(s), Close(s);
        } else if (sub == 0x22) {
            // Keeps the node for all later dates. It belongs to the document, so the pointer holds
            // until the document is freed.
            s->dateFormat = n;
        } else if (sub == 0x24 && Has(d, 2)) {
            const int32_t t = Twips(I16(d, 0));
            // expndtw is in twips and expnd in quarter points: 20 twips are one point, or 4
            // quarters.
            Value(s, Id("expnd"), t * 4 / 20), Value(s, Id("expndtw"), t);
        } else if (sub == 0x2A) {
            TableDefinition(s, n);
        } else if (sub == 0x2C && Has(d, 5)) {
            for (int32_t side : {Id("clbrdrt"), Id("clbrdrl"), Id("clbrdrb"), Id("clbrdrr")})
                Word(s, side), Value(s, Id("brdrw"), 15);
            Value(s, Id("trgaph"), Twips(I16(d, 3)));
            // cellx wants the right edge of each cell, so widths add up: from a left edge of 1440,
            // widths of 2000 and 3000 twips give 3440 and 6440.
            s->cellEdge += Twips(I16(d, 1));
            Value(s, Id("cellx"), s->cellEdge);
        }
        break;
    case 0xD6:
        if (sub <= 3) HeaderFooter(s, n);
        break;
    case 0xE0: Tab(s, sub); break;
    default: break;
    }
}

void Fixed(Wpf6Source* s, const Wpf6Node* n) {
    const std::vector<uint8_t>& d = n->data;
    // Byte 0 is the code itself, so two bytes are the least that hold an operand.
    if (!Has(d, 2)) return;
    switch (n->code) {
    case 0xF0:
        // Byte 1 is the character and byte 2 its set. In set 4 below 85, characters outside the
        // table become a blank; other sets write nothing.
        if (Has(d, 3) && d[2] == 4 && d[1] < 85) {
            if (d[1] >= 26 && d[1] <= 34) Text(s, &kSet4[d[1] - 26], 1);
            else Text(s, &kBlank, 1);
        }
        break;
    case 0xF1:
        // Changed directly, not through the token helpers, since it must be counted while they are
        // silent. An end without a start leaves the depth at zero.
        if (d[1] == 0) ++s->undo;
        else if (d[1] == 1 && s->undo > 0) --s->undo;
        break;
    case 0xF2:
    case 0xF3: {
        // One list serves both codes: 0xF2 turns an attribute on and 0xF3 turns it off.
        const bool on = n->code == 0xF2;
        const int v = on ? 1 : 0;
        switch (d[1]) {
        case 0: Value(s, Id("quorelxlarge"), v); break;
        case 1: Value(s, Id("quorelvlarge"), v); break;
        case 2: Value(s, Id("quorellarge"), v); break;
        case 3: Value(s, Id("quorelsmall"), v); break;
        case 4: Value(s, Id("quorelfine"), v); break;
        case 5: Word(s, on ? Id("super") : Id("quorelnosuper")); break;
        case 6: Word(s, on ? Id("sub") : Id("quorelnosub")); break;
        case 7: Value(s, Id("outl"), v); break;
        case 8: Value(s, Id("i"), v); break;
        case 9: Value(s, Id("shad"), v); break;
        case 10: Word(s, Id("revised")); break;
        case 12: Value(s, Id("b"), v); break;
        case 13: Value(s, Id("strike"), v); break;
        case 14: Value(s, Id("ul"), v); break;
        case 15: Value(s, Id("scaps"), v); break;
        default: break;
        }
        break;
    }
    default: break;
    }
}

// The name without its style word, the style in parentheses after it.
void FontName(Wpf6Source* s, const Wpf6Packet& p) {
    const std::string name(p.name.begin(), p.name.end());
    size_t cut = std::string::npos;
    // The earliest style word decides, and npos, being the largest value, loses to any match.
    // "Times Bold Italic" is written as "Times( Bold Italic)".
    for (const char* style : {" Bold", " Italic", " Regular"}) cut = std::min(cut, name.find(style));
    if (cut != std::string::npos && cut < name.size()) {
        Text(s, p.name.data(), int32_t(cut));
        Text(s, "(");
        Text(s, p.name.data() + cut, int32_t(name.size() - cut));
        Text(s, ")");
    } else if (!name.empty()) {
        Text(s, p.name.data(), int32_t(name.size()));
    }
}

// Does one small piece of work per call, so that a batch can end between any two pieces. States 0
// to 3 write the prologue and tables, 4 and 5 take turns over the chunks and their nodes, 6 closes
// the document, and after that false is returned.
bool Step(Wpf6Source* s) {
    Wpf6Document* doc = s->doc;
    switch (s->state) {
    case 0:
        Open(s), Value(s, Id("rtf"), 1), Value(s, Id("margl"), 0), Value(s, Id("margr"), 0);
        Value(s, Id("margt"), 1440), Value(s, Id("margb"), 1440), Value(s, Id("li"), 1440), Value(s, Id("ri"), 1440);
        Value(s, Id("headery"), 0), Value(s, Id("footery"), 0), Value(s, Id("quorelfstw"), 240), Word(s, Id("ql"));
        // Must agree with the li and ri just written, as later codes work from these fields.
        s->marginL = s->marginR = 1440;
        s->state = 1;
        break;
    case 1:
        for (const Wpf6Packet& p : doc->packets)
            if (p.type == 0x25) {
                // The default font is named only when its packet was kept in the index.
                if (p.hasChild && Packet(doc, p.firstChild)) Value(s, Id("deff"), p.firstChild);
                Value(s, Id("quorelfstw"), p.initialSize);
                break;
            }
        s->state = 2;
        break;
    case 2:
        Open(s), Word(s, Id("fonttbl"));
        for (const Wpf6Packet& p : doc->packets)
            if (p.type == 0x55) {
                Value(s, Id("f"), p.number), Word(s, p.family), Value(s, Id("fcharset"), p.charset);
                FontName(s, p);
                Text(s, ";");
            }
        Close(s);
        s->state = 3;
        break;
    case 3:
        // The lone semicolon is entry 0. The colours after it have to follow in the order of their
        // numbers, because cf refers to an entry by its place.
        Open(s), Word(s, Id("colortbl")), Text(s, ";");
        for (const WpfColour* c = doc->colours; c; c = c->next) {
            Value(s, Id("red"), c->red), Value(s, Id("green"), c->green), Value(s, Id("blue"), c->blue);
            Text(s, ";");
        }
        Close(s);
        s->state = 4;
        break;
    case 4:
        if (s->chunkAt < doc->chunks.size()) s->nodeAt = doc->chunks[s->chunkAt++], s->state = 5;
        else s->state = 6;
        break;
    case 5:
        if (const Wpf6Node* n = s->nodeAt) {
            // Moved on before the dispatch, so the walk doesn't depend on what the node does.
            s->nodeAt = n->next;
            Wpf6Src_Dispatch(s, n);
        } else {
            s->state = 4;
        }
        break;
    case 6:
        // Whatever an undo left open, the end is written.
        s->undo = 0;
        // Cell, row and table are finished from the inside out; the last Close ends the group that
        // state 0 opened.
        CloseCell(s);
        if (Flag(s, kRow)) Word(s, Id("row"));
        if (Flag(s, kTable)) Close(s);
        Word(s, Id("sect")), Word(s, Id("sbknone")), Close(s);
        s->state = 7;
        break;
    default: return false;
    }
    return true;
}

}  // namespace

// Also called by HeaderFooter for the nodes of a packet stream, not only by Step.
void Wpf6Src_Dispatch(Wpf6Source* s, const Wpf6Node* n) {
    switch (n->kind) {
    case k6Run:
        if (!n->data.empty() && s->undo == 0) {
            // Set only when text really goes out, so an undone run doesn't cause a section break
            // before the next column code.
            s->flags |= kWritten;
            Text(s, n->data.data(), int32_t(n->data.size()));
        }
        break;
    case k6Single: {
        const uint8_t c = n->code;
        // Single codes with no branch here write nothing, among them the 0x8D kept at the end of a
        // skipped stretch.
        if (c >= 0x01 && c <= 0x20) Text(s, &kSingles[c], 1);
        else if (c == 0x80 || (c >= 0xBA && c <= 0xBC) || (c >= 0xCD && c <= 0xCF)) Text(s, " ");
        else if (c == 0x81) Value(s, Id("enspace"), 110);
        else if (c == 0x84) Text(s, "-");
        else if (c == 0x87 || (c >= 0xCA && c <= 0xCC)) Word(s, ETX_TOKEN_PAR);
        break;
    }
    case k6Variable: Variable(s, n); break;
    case k6Fixed: Fixed(s, n); break;
    default: break;
    }
}

// Null when memory runs out or the document is encrypted. The half-built source is released by
// Wpf6Src_Free, which copes with a missing document. On success the caller owns the source.
Wpf6Source* Wpf6Src_Create(OBJ_Object* file) {
    auto* s = new (std::nothrow) Wpf6Source;
    if (!s) return nullptr;
    s->doc = Wpf6Doc_Open(file, 0x7FFFFFFF);
    if (!s->doc || s->doc->encrypted) {
        if (s->doc) LogEncrypted("a WordPerfect 6 document");
        Wpf6Src_Free(s);
        return nullptr;
    }
    s->tokens.blocks.emplace_front().reserve(kBlockTokens);
    return s;
}

int32_t Wpf6Src_NextBatch(Wpf6Source* s, const EtxToken** tokens, int16_t* count) {
    // Step feeds the batch with tokens until it returns false, which means the closing group has
    // been written.
    return s->tokens.Next([s] { return Step(s); }, tokens, count);
}

void Wpf6Src_Free(Wpf6Source* s) {
    if (!s) return;
    // The current node, the date format and the table definition all point into the document, so
    // the source can't be used once it is freed.
    Wpf6Doc_Free(s->doc);
    delete s;
}

}  // namespace txt::wpf
