// Slide text: texts split into lines as they arrive, each line written as one RTF paragraph
// with its paragraph run's properties, its bullet, then its characters run by run.
#include "ppta.h"

#include "vx/sel_cp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ppta {

namespace {

// True for the blocks written in the first typeface of a run. Jamo, full-width forms and the box
// and geometric signs from 0x2500 to 0x25FF count too, so a single such sign in a wide line sets
// the adapter's cjk flag and with it the paragraph's spacing. Surrogate halves fall in no range.
bool Cjk(uint16_t u) {
    if (u < 0x1100) return false;   // most text: below every range
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x33FF) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0x1100 && u <= 0x11FF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE6F) ||
           (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x2500 && u <= 0x25FF);
}

// Keeps the low 16 bits as a signed number: 40000 comes out as -25536.
long long Short(double v) { return (long long)int16_t(ToInt(v)); }

// Leaves an empty name when there is no font table, the index is outside it or the font is
// double-byte, so the bullet's name comparisons then match nothing. The last byte of faceName is
// never read, and a long name is cut to fit with its terminator.
const char* FontName(const Adapter* a, uint32_t index, char* out, size_t size) {
    out[0] = 0;
    if (!a->fonts || index >= a->fontCount) return out;
    const PPTH_Font& f = a->fonts[index];
    if (DoubleByteCharset(f.charSet) || size == 0) return out;
    const char* name = reinterpret_cast<const char*>(f.faceName);
    const size_t n = strnlen(name, std::min(sizeof f.faceName - 1, size - 1));
    memcpy(out, name, n);
    out[n] = 0;
    return out;
}

// Stands in when no paragraph run holds a line. hasBullet stays 0, so it gives no bullet. It is
// built once, so callers may keep the reference.
const PPTH_ParagraphRun& DefaultParagraph() {
    static const PPTH_ParagraphRun p = [] {
        PPTH_ParagraphRun r{};
        r.start = 1;
        r.length = 1;
        r.bulletSize = 100;
        r.bulletChar = 95;
        return r;
    }();
    return p;
}

const PPTH_CharacterRun& DefaultCharacter() {
    static const PPTH_CharacterRun c = [] {
        PPTH_CharacterRun r{};
        r.length = 1024;
        r.colour = {255, 255, 255, 0};
        r.shadow = 1;
        r.fontSize = 20;
        return r;
    }();
    return c;
}

// Called with 1 before a run's text and with 0 after it, so bold text is written between "\b1 "
// and "\b0 ". The space ends the control word and is not shown as text.
void Properties(Rtf& r, const PPTH_CharacterRun& c, int on) {
    const struct {
        uint32_t set;
        const char* word;
    } all[] = {{c.bold, "b"}, {c.italic, "i"}, {c.underline, "ul"}, {c.shadow, "shad"}, {c.emboss, "embo"}};
    for (const auto& p : all)
        if (p.set) {
            r.Word(p.word, on);
            r.Text(" ");
        }
}

// Keeps the low byte of each unit, so 0xE9 is written as \'e9. n may not exceed kLineChars, the
// room in the buffer.
void NarrowText(Rtf& r, const uint16_t* units, size_t n) {
    char b[kLineChars + 1];
    for (size_t i = 0; i < n; ++i) b[i] = char(units[i] & 0xFF);
    r.Escaped(b, n);
}

// A wide piece outside the double-byte fonts: split by code page, each piece in its font.
void CodePagePieces(Adapter* a, const PPTH_CharacterRun& c, const uint16_t* units, size_t n) {
    Rtf& r = a->rtf;
    VXWCHAR text[kLineChars + 1];
    for (size_t i = 0; i < n; ++i) text[i] = VXWCHAR(units[i]);
    text[n] = 0;
    UNICODE_CodepageMultiString* list = n ? UNICODE_StringToCodepageMultiString(text, int32_t(n)) : nullptr;
    // Without a split the whole piece is written in the run's own font by its low bytes; there is
    // no list to free on this path.
    if (!list) {
        r.Word("f", c.fontIndex);
        r.Text(" ");
        NarrowText(r, units, n);
        return;
    }
    // Only fonts of charset 0 have the extra code page entries in the font table, so another font
    // keeps its own number whatever the code page.
    const bool latin = a->fonts && c.fontIndex < a->fontCount && a->fonts[c.fontIndex].charSet == 0;
    for (uint16_t k = 0; list->runs && k < list->count; ++k) {
        const UNICODE_CodepageRun& piece = list->runs[k];
        const char* t = piece.text ? piece.text : "";
        if (piece.fontName) {
            char field[160];
            char name[UNICODE_FONTNAME_SIZE + 1] = {};
            snprintf(name, sizeof name, "%s", piece.fontName);
            // The name goes inside a quoted field instruction: nothing of it may end the quote.
            for (char* q = name; *q; ++q)
                if (*q == '"' || *q == '\\' || *q == '{' || *q == '}') *q = '_';
            // The four backslashes leave two in the field, which RTF reads as one literal
            // backslash before the f switch. Only the first byte of the piece goes into the field,
            // as a decimal number.
            snprintf(field, sizeof field, "SYMBOL %d \\\\f \"%s\" quorelc 2", int(uint8_t(t[0])), name);
            r.Text("{\\field\\fldinst");
            r.Text(" ");
            r.Text(field);
            r.Text("}");
            continue;
        }
        int variant = 0;
        switch (piece.codePage) {
        case 1250: variant = 1; break;
        case 1251: variant = 2; break;
        case 1253: variant = 3; break;
        case 1254: variant = 4; break;
        case 1257: variant = 5; break;
        default: break;
        }
        // Must agree with the numbering of the font table: the fonts themselves come first, then
        // five variants for each. With two fonts, font 0 in code page 1251 is 0 * 5 + 2 + 2 = 4.
        const long long font = variant && latin ? (long long)c.fontIndex * 5 + a->fontCount + variant : c.fontIndex;
        r.Word("f", font);
        r.Text(" ");
        r.Escaped(t, strlen(t));
    }
    UNICODE_FreeCodepageMultiString(list);
}

}  // namespace

// Appends to the adapter's line slots and to the current shape's line count. The line's text
// number and its start, counted in characters from the start of the text, are what WriteLines
// later matches runs by.
void SplitText(Adapter* a, const TextHeader& t, const char* text, size_t bytes) {
    SlideModel* m = a->model;
    ShapeSlot& shape = ShapeAt(a, a->currentShape);
    const bool wide = t.wide != 0;
    const uint32_t limit = wide ? PPTH_TEXT_BYTES / 2 : PPTH_TEXT_BYTES;
    // The count includes the terminator, hence the minus one; a count of 0 gives an empty text.
    const uint32_t total = std::min<uint32_t>(t.count ? t.count - 1 : 0, limit - 1);
    // Bytes past the end of the record read as zero, which ends the text below, so a count larger
    // than the record never reaches foreign memory.
    auto byte = [&](size_t k) -> uint8_t { return k < bytes ? uint8_t(text[k]) : 0; };
    auto unit = [&](uint32_t i) -> uint16_t {
        if (wide) return uint16_t(byte(2 * size_t(i)) | byte(2 * size_t(i) + 1) << 8);
        return byte(i);
    };
    uint32_t at = 0;
    // The body runs at least once, so an empty text still gives one empty line. "one\rtwo\r" gives
    // two lines if the count ends at the last break, and a third, empty one if it claims more
    // characters.
    do {
        // Once the slots are used up the rest of the text is dropped.
        if (a->lines >= kLineSlots) return;
        LineSlot& l = m->lines[a->lines++];
        ++shape.lineCount;
        l.wide = wide;
        l.verticalTab = 0;
        l.text = a->texts;
        l.start = at;
        uint32_t n = 0;
        // A line that fills its slot stops here without consuming the next character, so the rest
        // continues in a new slot and becomes a paragraph of its own.
        while (at < total && n < kLineChars) {
            const uint16_t u = unit(at);
            if (u == 0) {
                at = total;
                break;
            }
            ++at;
            // The break is consumed but not stored, so the next line starts after it and run
            // positions still count it.
            if (u == 13 || u == 11) {
                l.verticalTab = u == 11;
                break;
            }
            l.chars[n++] = u;
        }
        l.chars[n] = 0;
        l.count = n;
        if (at >= total) break;
    } while (true);
}

// Relies on a->cjk being set for this line beforehand. The opening reset keeps the preceding
// paragraph's settings out of this one.
void PptRtf_Paragraph(Adapter* a, const PPTH_ParagraphRun& p, const PPTH_CharacterRun& c, bool first) {
    Rtf& r = a->rtf;
    r.Text("\\pard\\plain \\widctlpar");
    const double f = (a->cjk || c.fontSize < 9) ? 1.1 : 1.2;
    double spacing = p.lineSpacing;
    if (p.lineSpacingAbsolute) {
        r.Word("sl", Short(spacing * 20));
    } else {
        double m = 1;
        if (spacing < 1.0) {
            m = -1;
            if (a->cjk) spacing = 1.0;
        }
        r.Word("sl", Short(m * spacing * 240));
        r.Word("slmult", 1);
    }
    // A shape's first line gets no space before. Otherwise relative space scales with the font:
    // size 18, 0.5 and factor 1.2 give 18 * 20 * 0.5 * 1.2 = 216 twips. A negative relative value
    // counts as 0.2.
    if (!first) {
        if (p.spaceBeforeAbsolute) r.Word("sb", Short(p.spaceBefore * 20));
        else r.Word("sb", Short(c.fontSize * 20 * (p.spaceBefore < 0 ? 0.2 : p.spaceBefore) * f));
    }
    if (p.spaceAfterAbsolute) r.Word("sa", Short(p.spaceAfter * 20));
    else r.Word("sa", Short(c.fontSize * 20 * p.spaceAfter * f));
    switch (p.alignment) {
    case 1: r.Word("qc"); break;
    case 2: r.Word("qr"); break;
    case 3: r.Word("qj"); break;
    default: r.Word("ql"); break;
    }
}

void PptRtf_Bullet(Adapter* a, uint32_t slot, const PPTH_CharacterRun& c) {
    const PPTH_ParagraphRun& p = slot < a->paragraphs ? a->model->paragraphs[slot].run : DefaultParagraph();
    if (!p.hasBullet) return;
    Rtf& r = a->rtf;
    // Capped because the level indexes the indent and edge arrays.
    const uint32_t level = std::min<uint32_t>(p.level, 4);
    r.Text("{");
    r.Word("f", p.bulletFont);
    // Paragraph runs take the colours from 1 up; the character runs' colours follow them, as
    // WriteLines counts them.
    r.Word("cf", slot + 1);
    r.Word("fs", (long long)ToInt(c.fontSize * 2 * 100 * 0.01));
    r.Text(" ");
    char name[64];
    FontName(a, p.bulletFont, name, sizeof name);
    uint32_t ch = p.bulletChar;
    // The bullet and the en dash move to their places in code page 1252, so 0x2022 is written as
    // \'95.
    if (ch == 0x2022) ch = 149;
    else if (ch == 0x2013) ch = 150;
    if (strcmp(name, "Symbol") == 0 || strcmp(name, "Courier") == 0) ch = 183;
    if (ch <= 255) {
        r.Text("\\'");
        r.Hex(ch);
    } else if (a->fonts && p.bulletFont < a->fontCount && DoubleByteCharset(a->fonts[p.bulletFont].charSet)) {
        const uint16_t u = uint16_t(ch);
        r.Unicode(&u, 1);
    } else {
        r.Word("bullet");
    }
    if (!a->cjk && p.indents[level] != 0 && !(strcmp(name, "Monotype Sorts") == 0 && ch == 232)) r.Word("tab");
    r.Text("}");
    // Written after the closing brace: inside the group the indents would be lost with it.
    r.Word("fi", (long long)ToInt(a->firstLine[0] - a->leftEdge[level]));
    r.Word("li", (long long)ToInt(a->hangingLeft[level] + a->leftEdge[level]));
}

// A slot at or past a->characters selects the default run. With a double-byte font present, wide
// text is cut into CJK and other stretches; without one, anything beyond ASCII goes to
// CodePagePieces.
void PptRtf_CharacterRun(Adapter* a, uint32_t slot, const LineSlot& line, uint32_t from, uint32_t count) {
    Rtf& r = a->rtf;
    const PPTH_CharacterRun& c = slot < a->characters ? a->model->characters[slot].run : DefaultCharacter();
    const uint16_t* units = line.chars + from;
    const size_t n = std::min<size_t>(count, kLineChars - 1);
    r.Word("f", c.fontIndex);
    r.Text(" ");
    if (!line.wide || n == 0) {
        NarrowText(r, units, n);
        return;
    }
    if (!a->doubleByte) {
        bool plain = true;
        for (size_t i = 0; i < n; ++i) plain = plain && units[i] < 0x80;
        if (plain) NarrowText(r, units, n);
        else CodePagePieces(a, c, units, n);
        return;
    }
    // With the bit set, the text before the first CJK stretch stays in fontIndex, already written
    // above; after a CJK stretch typeface2 must be selected again. "ab", two ideographs and "cd"
    // come out in typeface2, typeface1 and typeface2 when the bit is clear.
    bool own = c.ownFont & 1;
    for (size_t i = 0; i < n;) {
        const bool k = Cjk(units[i]);
        size_t j = i;
        while (j < n && Cjk(units[j]) == k) ++j;
        if (k) {
            r.Word("f", c.typeface1);
            r.Text(" ");
            own = false;
            r.Unicode(units + i, j - i);
        } else {
            if (!own) {
                r.Word("f", c.typeface2);
                r.Text(" ");
            }
            VXWCHAR piece[kLineChars + 1] = {};
            for (size_t q = i; q < j; ++q) piece[q - i] = VXWCHAR(units[q]);
            // The buffer is zero-filled so the stretch is terminated. On null the stretch is left
            // out.
            char* narrow = SEL_ToAnsiStringInPlace(1252, piece);
            if (narrow) r.Escaped(narrow, strnlen(narrow, sizeof piece));
        }
        i = j;
    }
}

void WriteLines(Adapter* a, const ShapeSlot& s) {
    Rtf& r = a->rtf;
    SlideModel* m = a->model;
    bool first = true;
    const uint32_t end = std::min<uint32_t>(s.firstLine + s.lineCount, kLineSlots);
    for (uint32_t li = s.firstLine; li < end; ++li) {
        const LineSlot& line = m->lines[li];
        // The paragraph run holding the line's first character.
        uint32_t ps = kRunSlots;
        for (uint32_t k = 0; k < a->paragraphs; ++k) {
            const PPTH_ParagraphRun& p = m->paragraphs[k].run;
            // A run of length 0 still holds the character at its start. The first match wins, and
            // ps left at kRunSlots means none was found.
            if (m->paragraphs[k].text == line.text && line.start >= p.start && line.start < p.start + std::max<uint32_t>(p.length, 1)) {
                ps = k;
                break;
            }
        }
        const PPTH_ParagraphRun& p = ps < kRunSlots ? m->paragraphs[ps].run : DefaultParagraph();
        // The character runs of the line, in order.
        uint32_t runs[kRunSlots];
        uint32_t nRuns = 0;
        for (uint32_t k = 0; k < a->characters; ++k) {
            const CharacterSlot& c = m->characters[k];
            if (c.text != line.text) continue;
            const uint64_t a0 = c.run.start, a1 = uint64_t(c.run.start) + c.run.length;
            // Both ranges are half-open, and 64-bit sums keep a huge length from wrapping. An
            // empty line counts as one character wide so that it still finds the run at its
            // position.
            const uint64_t l0 = line.start, l1 = uint64_t(line.start) + std::max<uint32_t>(line.count, 1);
            if (a0 < l1 && a1 > l0) runs[nRuns++] = k;
        }
        const PPTH_CharacterRun& c0 = nRuns ? m->characters[runs[0]].run : DefaultCharacter();
        if (line.count > 0) {
            // A narrow line leaves the flag as the line before it set it.
            if (line.wide) {
                a->cjk = false;
                for (uint32_t i = 0; i < line.count; ++i) a->cjk = a->cjk || Cjk(line.chars[i]);
            }
            PptRtf_Paragraph(a, p, c0, first);
            if (ps < kRunSlots) PptRtf_Bullet(a, ps, c0);
        } else {
            // An empty line is spaced as non-CJK and gets no bullet; the flag is then put back for
            // the lines after it.
            const bool had = a->cjk;
            a->cjk = false;
            PptRtf_Paragraph(a, p, c0, first);
            a->cjk = had;
        }
        first = false;
        auto segment = [&](uint32_t slot, uint32_t from, uint32_t count, const PPTH_CharacterRun& c) {
            r.Word("cf", (long long)a->paragraphs + slot + 1);
            Properties(r, c, 1);
            if (p.hasBullet) r.Word("tx", (long long)ToInt(p.indents[0]) + 1);
            r.Word("fs", (long long)c.fontSize * 2);
            PptRtf_CharacterRun(a, slot, line, from, count);
            Properties(r, c, 0);
        };
        if (nRuns == 0) {
            // One past the last run, which makes PptRtf_CharacterRun fall back to the default too;
            // with all slots taken the last one is passed.
            segment(a->characters < kRunSlots ? a->characters : kRunSlots - 1, 0, line.count, c0);
        } else {
            for (uint32_t q = 0; q < nRuns; ++q) {
                const PPTH_CharacterRun& c = m->characters[runs[q]].run;
                // Clips the run to the line, as offsets into it. For a line at 4 with 3
                // characters, a run over 0 to 6 gives lo 0 and count 2, and the run from 6 on
                // gives lo 2 and count 1.
                const uint32_t lo = std::max(c.start, line.start) - line.start;
                const uint64_t hi = std::min<uint64_t>(uint64_t(c.start) + c.length, uint64_t(line.start) + line.count);
                const uint32_t count = hi > line.start + lo ? uint32_t(hi - line.start - lo) : 0;
                // An empty line goes on with a count of 0, so its paragraph still carries the
                // run's font and size.
                if (count == 0 && line.count > 0) continue;
                segment(runs[q], lo, count, c);
            }
        }
        r.Text("\\par ");
    }
}

}  // namespace ppta
