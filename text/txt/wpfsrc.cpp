// WordPerfect 5 token writer: the state machine that writes the prologue, the info, font and
// colour tables and then every code node, a block of tokens per batch.
#include "wpf.h"
#include "wrd97ids.h"

#include <cstring>
#include <new>

namespace txt::wpf {

using txt::w97::ids::Id;

namespace {

// ---- the character map ----

struct Segment {
    uint8_t set;
    // The number of the first character in the set; each further character of the string takes the
    // next number.
    uint16_t from;
    const char* utf8;
};

// Extended characters by set, as code page 1252; letters it lacks lose their accent.
const Segment kSegments[] = {
    {1, 0, "`.~^_/'\"¯’’’,,°•”¸\x02x‚—"},
    {1, 23, "ß¹"},
    {1, 26, "ÁáÂâÄäÀàÅåÆæÇçÉéÊêËëÈèÍíÎîÏïÌìÑñÓóÔôÖöÒòÚúÛûÜüÙùŸÿÃãÐð00ÕõÝýÐðÞþAaAaAaCcCcCcCcDdEeEeEeEeGgGgGgGgGgGgHhHhIiIiIiIi"},
    {1, 140, "JjKkLlLlLlLlLlNnNnNnNnOoOoŒœRrRrRrSsŠšSsSsTtTtTtUuUuUuUuUuUuWwYyZzZzZzNnDdLlNnRrSsTtYyYyDdOoUu"},
    {2, 0, ".…°.’^=-K"},
    {2, 11, "‘'"},
    {4, 0, "•o"},
    {4, 3, "•¤¶§¡¿«»£¥"},
    {4, 14, "ƒªº½¼¢²n®©¤¾³`’‘“”“–—‹›O"},
    {4, 39, "†‡™"},
    {4, 44, "•°"},
    {4, 50, "-"},
    {4, 56, "…$FCC£‚„"},
    {4, 75, "‰"},
    {5, 6, "„"},
    {6, 0, "-±"},
    {6, 5, "//\\ö|<>~"},
    {6, 20, "¬"},
    {6, 31, "··••Å°µ-×ƒ"},
    {6, 45, "'\""},
    {6, 211, "…"},
    {6, 216, "+-=*/"},
};

uint8_t Cp1252(uint32_t u) {
    static const uint16_t k80[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                     0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    // ASCII and 0xA0 to 0xFF have the same value in both encodings. The zeros in the table mark
    // bytes with no character and cannot match, as anything below 0x80 has returned by now.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return uint8_t(u);
    for (int i = 0; i < 32; ++i)
        if (k80[i] == u) return uint8_t(0x80 + i);
    return '?';
}

struct CharMap {
    uint8_t byte[12][256] = {};
    // Kept apart from the byte so that a character without a mapping can be told from one whose
    // byte is merely unusual.
    bool present[12][256] = {};
    CharMap() {
        // Set 0 is plain ASCII and maps to itself; its control characters stay unmapped.
        for (int c = 0x20; c <= 0x7E; ++c) byte[0][c] = uint8_t(c), present[0][c] = true;
        for (const Segment& s : kSegments) {
            unsigned at = s.from;
            for (const auto* p = reinterpret_cast<const uint8_t*>(s.utf8); *p && at < 256; ++at) {
                uint32_t u = *p++;
                // Decodes UTF-8 sequences of two and three bytes, so the table must hold nothing
                // longer. The bullet, E2 80 A2, becomes 0x2022 and then byte 0x95.
                if (u >= 0xE0) u = (u & 0x0F) << 12 | (p[0] & 0x3F) << 6 | (p[1] & 0x3F), p += 2;
                else if (u >= 0xC0) u = (u & 0x1F) << 6 | (p[0] & 0x3F), p += 1;
                byte[s.set][at] = Cp1252(u);
                present[s.set][at] = true;
            }
        }
    }
};

// ---- helpers ----

void Text(WpfSource* s, const char* t) { s->tokens.Text(t, int32_t(strlen(t))); }

void FontEntry(WpfSource* s, const WpfFont& font) {
    const std::vector<uint8_t>& pool = s->doc->pool;
    size_t at = Le16(font.descriptor + 18);
    // The offset may point into the middle of a name, so the start is found by going back to the
    // byte after the previous zero. In a pool of "Courier", zero, "Times", zero, offset 10 leads
    // back to 8. An offset past the pool starts at 0.
    if (at >= pool.size()) at = 0;
    while (at > 0 && pool[at - 1] != 0) --at;
    size_t len = 0;
    while (at + len < pool.size() && pool[at + len] != 0) ++len;
    const char* name = pool.empty() ? "" : reinterpret_cast<const char*>(pool.data() + at);
    int32_t family = Id("ftnil");
    // The suffix marks a TrueType font and is not part of its name. Requiring more than five
    // characters leaves at least one for the name.
    if (len > 5 && memcmp(name + len - 5, " (TT)", 5) == 0) family = Id("fttruetype"), len -= 5;
    while (len > 0 && name[len - 1] == ' ') --len;
    // Fonts are numbered in the order of the document's list, which lets a font code in the text
    // use its index directly as the font number.
    Value(s, Id("f"), s->fontCount++);
    Word(s, family);
    if (len > 0) s->tokens.Text(name, int32_t(len));
    else Text(s, "");
    Text(s, ";");
}

int32_t Language(uint16_t code) {
    struct Row { char a, b; int32_t id; };
    static const Row kRows[] = {
        {'C', 'A', 1027}, {'C', 'E', 1033}, {'C', 'F', 3084}, {'C', 'Z', 1029}, {'D', 'E', 1031},
        {'D', 'K', 1030}, {'E', 'S', 1034}, {'H', 'R', 1050}, {'I', 'T', 1040}, {'B', 'R', 1046},
        {'F', 'R', 1036}, {'G', 'R', 1032}, {'I', 'S', 1039}, {'M', 'A', 1038}, {'R', 'U', 1049},
        {'N', 'L', 1043}, {'N', 'O', 1044}, {'O', 'Z', 3081}, {'P', 'O', 2070}, {'U', 'K', 2057},
        {'S', 'D', 2055}, {'S', 'L', 1051}, {'S', 'U', 1035}, {'S', 'V', 1053}, {'U', 'S', 1033},
    };
    // The first letter is in the low byte and the second in the high byte, so "US" arrives as
    // 0x5355 and gives 1033. Unknown pairs give 1024.
    for (const Row& r : kRows)
        if (uint8_t(r.a) == (code & 0xFF) && uint8_t(r.b) == code >> 8) return r.id;
    return 1024;
}

void Attribute(WpfSource* s, uint8_t a, bool on) {
    const int v = on ? 1 : 0;
    switch (a) {
    case 0: case 1: case 2: case 3: case 4:
        // The size is worked out from all size bits now held and not from this code alone, so the
        // caller must update the mask first. Ending one size while another is on returns to the
        // other.
        Value(s, Id("fs"), WpfFmt_FontSize(s, s->fmt.attributes));
        break;
    // Ending superscript needs a word of its own, as this one takes no on or off value; subscript
    // is the same.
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
}

void Single(WpfSource* s, uint8_t c) {
    switch (c) {
    case 0x86: Word(s, Id("vertalc")); break;
    case 0x87: WpfFmt_BeginColumns(s); break;
    // Column codes are passed to the format state, which writes the pending section and sets the
    // column flags.
    case 0x88: case 0xAF: case 0xB0: WpfFmt_EndColumns(s); break;
    case 0x8C: WpfFmt_FlushParagraph(s), Word(s, ETX_TOKEN_PAR), Word(s, Id("softpage")); break;
    case 0x8D: Word(s, Id("chftn")); break;
    case 0x93: Text(s, " "); break;
    case 0x94: Text(s, " "), Word(s, Id("softline")); break;
    case 0x95: Text(s, " "), Word(s, Id("softpage")); break;
    case 0x9A: case 0x9E: Value(s, Id("hyphpar"), 0); break;
    case 0x9F: Value(s, Id("hyphpar"), 1); break;
    case 0xA0: Word(s, 806); break;
    // This code and the two after it write the same token; the later ones add a mark for the soft
    // line or page that fell there.
    case 0xA9: Word(s, 805); break;
    case 0xAA: Word(s, 805), Word(s, Id("softline")); break;
    case 0xAB: Word(s, 805), Word(s, Id("softpage")); break;
    case 0xAC: Word(s, 807); break;
    case 0xAD: Word(s, 807), Word(s, Id("softline")); break;
    case 0xAE: Word(s, 807), Word(s, Id("softpage")); break;
    default: break;
    }
}

void Fixed(WpfSource* s, const WpfNode* n) {
    const std::vector<uint8_t>& d = n->data;
    // Byte 0 is not used as an operand here: the first operand is byte 1, hence at least two
    // bytes.
    if (!Has(d, 2)) return;
    const uint8_t b1 = d[1];
    switch (n->code) {
    case 0xC0:
        // The character number comes before its set in the data. A character with no mapping
        // writes nothing, not even a group.
        if (const uint8_t* ch = Has(d, 3) ? WpfSrc_MapCharacter(d[2], b1) : nullptr) {
            // The group confines the switch to font 0 to this one character; the text after it
            // returns to its own font.
            Group(s), Value(s, Id("f"), 0);
            s->tokens.Text(ch, 1);
            End(s);
        }
        break;
    case 0xC1:
        // The top two bits give the kind of tab and 0x20 modifies two of them: 0x60 writes the
        // right-aligned line word before the tab, 0x80 a tab release, and 0xE0 the centred line
        // word.
        if (b1 < 0x40) {
            Word(s, ETX_TOKEN_TAB);
        } else if (b1 >> 6 == 1) {
            if (b1 & 0x20) Word(s, Id("quorellineqr"));
            Word(s, ETX_TOKEN_TAB);
        } else if (b1 >> 6 == 2) {
            Word(s, Id("quoreltabrelease")), Word(s, ETX_TOKEN_TAB);
        } else {
            if (b1 & 0x20) Word(s, Id("quorellineqc"));
            Word(s, ETX_TOKEN_TAB);
        }
        break;
    case 0xC2:
        if (b1 & 1) Word(s, Id("quoreltabboth"));
        Word(s, Id("quoreltabmargin")), Word(s, ETX_TOKEN_TAB);
        break;
    case 0xC3:
    case 0xC4:
        // The attribute mask has 16 bits, so larger numbers are dropped before the shift.
        if (b1 >= 16) break;
        // The mask changes before the attribute is written, since the font size is computed from
        // it.
        if (n->code == 0xC3) s->fmt.attributes |= uint16_t(1u << b1);
        else s->fmt.attributes &= uint16_t(~(1u << b1));
        Attribute(s, b1, n->code == 0xC3);
        break;
    case 0xC5:
        // Keep is written with the paragraph properties, and the flush does nothing unless they
        // are marked as changed, so both bits are set together.
        if (b1 == 0) s->fmt.flags |= kKeep | kParaChanged;
        break;
    case 0xC6: Word(s, Id("quoreltabrelease")), Word(s, Id("quoreltabmargin")), Word(s, ETX_TOKEN_TAB); break;
    default: break;
    }
}

void Box(WpfSource* s, const WpfNode* n) {
    const std::vector<uint8_t>& d = n->data;
    Group(s), Word(s, Id("do")), Word(s, Id("dpline")), Word(s, Id("dobxpage"));
    Word(s, ((Byte(d, 6) >> 2) & 7) == 4 ? Id("dobypage") : Id("quorelwpbaseline"));
    Word(s, Id("quorellinecapsquar"));
    if (Has(d, 37)) Value(s, Id("dplinegray"), 2 * d[36] - 2);
    const uint8_t sub = n->sub();
    if ((sub == 5 || sub == 6) && Has(d, 16)) {
        // Subcode 5 is a horizontal line and 6 a vertical one. The fields at 8 and 10 are width
        // and height, so length and thickness change places between the two.
        const bool across = sub == 5;
        const int32_t length = across ? Twips(U16(d, 8)) : Twips(I16(d, 10));
        Value(s, Id("dpxsize"), across ? length : 0);
        Value(s, Id("dpysize"), across ? 0 : length);
        Value(s, Id("dplinew"), Twips(I16(d, across ? 10 : 8)));
        Value(s, Id("dpx"), Twips(U16(d, 12)));
        Value(s, Id("dpy"), Twips(I16(d, 14)));
        // The line runs between two points relative to its own origin: first 0,0, then the far end
        // along the one axis it extends on.
        Value(s, Id("dpptx"), 0), Value(s, Id("dppty"), 0);
        Value(s, Id("dpptx"), across ? length : 0), Value(s, Id("dppty"), across ? 0 : length);
    }
    End(s);
}

void Variable(WpfSource* s, const WpfNode* n) {
    const std::vector<uint8_t>& d = n->data;
    const uint8_t sub = n->sub();
    if (!Has(d, 2)) return;
    switch (n->code) {
    case 0xD0:
        if (sub == 7) {
            // Dispatch stores the node again afterwards, which just puts the same address in the
            // same slot.
            WpfFmt_Store(s, n);  // the suppression is written from its slot
            WpfFmt_Suppression(s);
        } else if (sub == 11) {
            WpfFmt_PageSize(s, n);
        }
        break;
    case 0xD1:
        if (sub == 0 && Has(d, 10)) {
            // A colour missing from the document's table writes nothing, so the text keeps its
            // current colour.
            if (const WpfColour* c = WpfColour_Find(s->doc->colours, d[7], d[8], d[9])) Value(s, Id("cf"), c->number);
        } else if (sub == 1) {
            WpfFmt_Store(s, n);  // the size below is that of the new font
            const uint8_t f = Byte(d, 29);
            // A font index the font table does not have falls back to font 0, as does a code too
            // short to hold one.
            Value(s, Id("f"), Has(d, 30) && f < s->fontCount ? f : 0);
            Value(s, Id("fs"), WpfFmt_FontSize(s, s->fmt.attributes));
        }
        break;
    case 0xD2:
        // Tabs in an open cell are measured with the stored table definition. Dispatch stores the
        // new one after this call, so pending properties are written here with the old one.
        if (sub == 11) WpfFmt_FlushParagraph(s);
        break;
    case 0xD3:
        if (sub == 17) Value(s, Id("deflang"), Has(d, 8) ? Language(U16(d, 6)) : 1024);
        break;
    case 0xD5:
        // Written at once, and then also kept in its slot by Dispatch, from which each later
        // ordinary section writes it again.
        if (sub <= 3) WpfFmt_HeaderFooter(s, n);
        break;
    case 0xD8:
        if (sub == 0) {
            Group(s), Word(s, Id("field")), Group(s), Word(s, Id("fldinst"));
            Text(s, "QUORELWPFTIME ");
            // The text lies between four leading and four trailing bytes: a node of 20 bytes gives
            // 12 characters from offset 4. One of 8 bytes or fewer gives an instruction without
            // format text.
            if (d.size() > 8) s->tokens.Text(d.data() + 4, int32_t(d.size() - 8));
            End(s), End(s);
        }
        break;
    case 0xD9:
        // The first child is not part of the annotation text and is skipped, so an annotation
        // needs at least two.
        if (sub == 2 && n->children && n->children->next) {
            Group(s), Word(s, Id("annotation"));
            for (const WpfNode* c = n->children->next; c; c = c->next) WpfSrc_Dispatch(s, c);
            End(s);
        }
        break;
    case 0xDA: Box(s, n); break;
    case 0xDC:
    case 0xDD: WpfFmt_Table(s, n); break;
    default: break;
    }
}

// One state; false once the batches have ended.
bool Step(WpfSource* s) {
    WpfDocument* doc = s->doc;
    // Each call does the work of one state and may write no tokens at all, as when a list has just
    // ended. True means more steps may follow, not that something was written.
    switch (s->state) {
    case 0:
        // This group stays open across all states and is closed in state 11.
        Group(s), Value(s, Id("rtf"), 1);
        Value(s, Id("margl"), 1440), Value(s, Id("margr"), 1440), Value(s, Id("margt"), 1440), Value(s, Id("margb"), 1440);
        Word(s, Id("qj")), Value(s, Id("nocolbal"), 1), Value(s, Id("quorelabstabs"), 1);
        s->state = 1;
        break;
    case 1:
        if (doc->hasSummary) {
            struct F { int field; int32_t word; };
            const F kInfo[] = {{1, Id("title")}, {4, Id("author")}, {8, Id("keywords")}, {6, Id("comment")}, {3, Id("subject")}};
            Group(s), Word(s, Id("info"));
            for (const F& f : kInfo)
                if (doc->fields[f.field].length > 0) {
                    Group(s), Word(s, f.word);
                    s->tokens.Text(doc->fields[f.field].text, doc->fields[f.field].length);
                    End(s);
                }
            End(s);
        }
        s->state = 2;
        break;
    case 2: s->state = 3; break;
    case 3:
        Value(s, Id("deff"), 0);
        Group(s), Word(s, Id("fonttbl"));
        if (!doc->fonts.empty()) {
            s->state = 4;
        } else {
            // Counting the substitute font keeps index 0 valid for font codes in the text.
            Value(s, Id("f"), s->fontCount++);
            Text(s, "Courier;");
            End(s);
            s->state = 6;
        }
        break;
    case 4:
        // One font per step, with the position kept in the source, so a batch can end between two
        // entries. Colours are handled the same way.
        if (s->fontAt < doc->fonts.size()) FontEntry(s, doc->fonts[s->fontAt++]);
        else s->state = 5;
        break;
    case 5: End(s), s->state = 6; break;
    case 6:
        if (doc->colours) {
            // The lone semicolon is entry 0, the default colour; the document's colours follow it
            // in list order.
            Group(s), Word(s, Id("colortbl")), Text(s, ";");
            s->colourAt = doc->colours;
            s->state = 7;
        } else {
            s->state = 9;
        }
        break;
    case 7:
        if (const WpfColour* c = s->colourAt) {
            Value(s, Id("red"), c->red), Value(s, Id("green"), c->green), Value(s, Id("blue"), c->blue);
            Text(s, ";");
            s->colourAt = c->next;
        } else {
            s->state = 8;
        }
        break;
    case 8: End(s), s->state = 9; break;
    case 9:
        // Chunks are taken in order and each is a linked list of nodes. An empty chunk sends state
        // 10 straight back here for the next one.
        if (s->chunkAt < doc->chunks.size()) s->nodeAt = doc->chunks[s->chunkAt++], s->state = 10;
        else s->state = 11;
        break;
    case 10:
        if (s->nodeAt) {
            const WpfNode* n = s->nodeAt;
            s->nodeAt = n->next;
            WpfSrc_Dispatch(s, n);
        } else {
            s->state = 9;
        }
        break;
    // Pending paragraph and section properties must go out before the outer group closes.
    case 11: WpfFmt_EndFlush(s), End(s), s->state = 12; break;
    default: return false;
    }
    return true;
}

}  // namespace

const uint8_t* WpfSrc_MapCharacter(uint8_t set, uint8_t character) {
    // The map is built on the first call and kept until the program ends, so the returned pointers
    // stay valid.
    static const CharMap map;
    if (set >= 12 || !map.present[set][character]) return nullptr;
    return &map.byte[set][character];
}

void WpfSrc_Dispatch(WpfSource* s, const WpfNode* n) {
    // A hard page is held until the next node, because a page size code directly after it decides
    // itself how the two combine. Any other node writes the break first, ahead of its own tokens.
    if ((s->fmt.flags & kPagePending) && !(n->kind == kVariable && n->code == 0xD0 && n->sub() == 11)) {
        s->fmt.flags &= uint16_t(~kPagePending);
        WpfFmt_PageBreak(s);
    }
    switch (n->kind) {
    case kControl:
        switch (n->code) {
        case 0x02: Word(s, Id("chpgn")); break;
        // Paragraph properties are written just before the end of the paragraph they describe, so
        // a code met anywhere inside it still applies to the whole.
        case 0x0A: WpfFmt_FlushParagraph(s), Word(s, ETX_TOKEN_PAR); break;
        case 0x0B: Text(s, " "), Word(s, Id("softpage")); break;
        case 0x0C: s->fmt.flags |= kPagePending; break;
        case 0x0D: Text(s, " "), Word(s, Id("softline")); break;
        default: break;
        }
        break;
    case kRun:
        if (!n->data.empty()) s->tokens.Text(n->data.data(), int32_t(n->data.size()));
        break;
    case kSingle: Single(s, n->code); break;
    case kFixed: Fixed(s, n); break;
    case kVariable:
        // The handler runs before the store, so it still sees the previous code of the same kind;
        // the cases that need the new one store it themselves.
        Variable(s, n);
        WpfFmt_Store(s, n);
        break;
    default: break;
    }
}

WpfSource* WpfSrc_Create(OBJ_Object* file) {
    auto* s = new (std::nothrow) WpfSource;
    if (!s) return nullptr;
    s->doc = WpfDoc_Open(file, 0x7FFFFFFF);
    // A document that cannot be opened and an encrypted one both give null, but only the second is
    // logged here. On success the caller releases the source with WpfSrc_Free.
    if (!s->doc || s->doc->encrypted) {
        if (s->doc) LogEncrypted("a WordPerfect 5 document");
        WpfSrc_Free(s);
        return nullptr;
    }
    s->tokens.blocks.emplace_front().reserve(kBlockTokens);
    return s;
}

int32_t WpfSrc_NextBatch(WpfSource* s, const EtxToken** tokens, int16_t* count) {
    // The token store calls Step as often as it needs, so a batch need not match one state or one
    // node.
    return s->tokens.Next([s] { return Step(s); }, tokens, count);
}

void WpfSrc_Free(WpfSource* s) {
    // Null is accepted. The document goes together with the source, and the format slots point at
    // its nodes, so neither may be used afterwards.
    if (!s) return;
    WpfDoc_Free(s->doc);
    delete s;
}

}  // namespace txt::wpf
