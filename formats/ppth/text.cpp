// Fonts, the master text styles, headers and footers, and the texts of master and slide shapes
// with their paragraph and character runs, each run's style resolved against the masters.
#include "ppth_internal.h"

#include "vx/rmm.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace ppth {

// Compares the low bytes of the first eight UTF-16 units of font 1, so "Wingdings" matches by its
// first eight letters. The count test comes first because entry 1 exists only with two or more
// fonts. CentreDefaults uses the answer to choose between font 0 and font 1, so ReadFonts must
// have run.
bool SymbolSecondFont(const Reader* r) {
    if (r->fontCount <= 1) return false;
    char name[9] = {};
    for (int i = 0; i < 8; ++i) name[i] = char(r->fonts[1].faceName[i]);
    return strncmp(name, "Wingding", 8) == 0 || strncmp(name, "Monotype", 8) == 0;
}

namespace {

// Both the size of the scratch buffer in ReadStyles and the read limit in StyleBody; the two must
// stay equal or a long atom would overrun the buffer.
constexpr uint32_t kStyleBytes = 4096;
// Indexed by level. Entry 0 is a filler, since level 0 takes its bullet from the file; BodyStyle
// uses entries 1 to 4 as defaults and DeliverText uses them to replace bullet 149.
constexpr uint16_t kLevelBullet[5] = {0, 150, 183, 45, 187};
// Margins for levels 1 to 4 until a level's mask supplies its own; entry 0 is unused here and in
// kLevelIndent, as BodyStyle computes level 0 from the atom.
constexpr double kLevelMargin[5] = {0, 0.8125, 1.25, 1.75, 2.25};
constexpr double kLevelIndent[5] = {0, 0.5, 1, 1.5, 2};

// Prefix test on the first n characters, so "Default Design" also matches a longer name that
// begins that way. Needs ReadTemplateName to have run.
bool Template(const Reader* r, const char* name, size_t n) { return strncmp(r->templateName, name, n) == 0; }

// Red is the lowest byte and the top byte goes unchanged into `set`, where a value under 8 is a
// scheme index that ResolveStyles later replaces. 0x01000000 becomes {0, 0, 0, 1}, that is, scheme
// colour 1.
PPTH_Colour Raw(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A zero word would read as scheme index 0 through Raw; here it becomes explicit black, marked 254
// so that ResolveStyles leaves it alone.
PPTH_Colour RawSet(uint32_t v) { return v ? Raw(v) : PPTH_Colour{0, 0, 0, 254}; }

// With the top bit set the word is a negative 16-bit number whose size is an absolute distance in
// eighths: 0xFFD0 gives 48 * 0.125 = 6. Otherwise it is a percentage: 90 gives 0.9. The result is
// thus never negative, which leaves negative values free as a marker for the space before.
void Spacing(uint16_t v, double& value, uint32_t& absolute) {
    absolute = (v & 0x8000) != 0;
    value = absolute ? (65536 - v) * 0.125 : v * 0.01;
}

// Overwrites the flags as a group, so a clear bit turns an inherited flag off. Without `emboss`
// that one field keeps its earlier value.
void FontStyle(uint16_t f, PPTH_Style& s, bool emboss) {
    s.bold = f & 1;
    s.italic = (f >> 1) & 1;
    s.underline = (f >> 2) & 1;
    s.shadow = (f >> 4) & 1;
    if (emboss) s.emboss = (f >> 9) & 1;
}

// The masked character fields of a style or a run.
void MaskedCharacter(Cursor& c, uint32_t m, PPTH_Style& s, uint32_t* colour) {
    // The low sixteen mask bits share one stored word: it is present if any of them is set, and
    // then supplies all the flags at once.
    if (m & 0xFFFF) FontStyle(c.u16(), s, true);
    // The fields from here on are consumed in stored order, which is not the order of the mask
    // bits. Each flagged field must be read or skipped, or those after it are taken from the wrong
    // bytes.
    if (m & (1u << 16)) s.fontIndex = c.u16();
    if (m & (1u << 23)) c.skip(2);
    if (m & (1u << 21)) {
        s.typeface1 = c.u16();
        if (m & (1u << 22)) s.typeface2 = c.u16();
    } else if (m & (1u << 22)) {
        // With bit 22 but not bit 21 the word is passed over and typeface2 keeps its inherited
        // value.
        c.skip(2);
    }
    if (m & (1u << 17)) s.fontSize = c.u16();
    if (m & (1u << 18)) {
        const uint32_t v = c.u32();
        // A caller that passes `colour` gets the raw word and resolves it itself, as DeliverText
        // does with FileColour. The style readers pass null, and the word is kept with its scheme
        // index in `set`.
        if (colour) *colour = v;
        else s.textColour = Raw(v);
    }
    if (m & (1u << 19)) {
        const uint16_t v = c.u16();
        // Negative offsets use just the low byte: 0xFFE2 gives 226 - 256 = -30, so -0.3, while 30
        // gives 0.3.
        s.position = ((v & 0x8000) ? int(v & 0xFF) - 256 : int(v)) * 0.01;
    }
}

// The paragraph fields a level stores after its indent and that no style takes: the default
// tab size, the tab stops, the font alignment, the wrap flags and the text direction. Passed
// over so that the character fields that follow are read where they are.
void SkipParagraphTail(Cursor& c, uint32_t m) {
    if (m & (1u << 15)) c.skip(2);
    // The tab stops are a count followed by four bytes each: a count of 3 passes over 2 + 12
    // bytes.
    if (m & (1u << 20)) c.skip(4u * c.u16());
    if (m & (1u << 16)) c.skip(2);
    // Three mask bits share one word, so it is skipped once however many of them are set.
    if (m & (7u << 17)) c.skip(2);
    if (m & (1u << 21)) c.skip(2);
}

// A spacing whose bit is clear takes no bytes and leaves the value already in `s`, which callers
// have filled with defaults or master values.
void ReadSpacings(Cursor& c, uint32_t m, PPTH_Style& s) {
    if (m & 0x1000) Spacing(c.u16(), s.lineSpacing, s.lineSpacingAbsolute);
    if (m & 0x2000) Spacing(c.u16(), s.spaceBefore, s.spaceBeforeAbsolute);
    if (m & 0x4000) Spacing(c.u16(), s.spaceAfter, s.spaceAfterAbsolute);
}

// A style atom's body, at most kStyleBytes of it.
uint32_t StyleBody(Reader* r, const Header& h, uint8_t* b) { return ReadBody(r->doc, h, b, kStyleBytes); }

// The first level's paragraph fields at their fixed positions, up to the space after; the raw
// space before.
uint16_t FixedParagraph(Cursor& c, PPTH_Style& t) {
    // Six bytes are passed over, the mask among them, because the first level is read by position
    // and not by mask. The fields then run from byte 6 to byte 26, where TitleStyle and BodyStyle
    // go on with the margin.
    c.u16();
    c.skip(4);
    t.hasBullet = c.u16() & 1;
    t.bulletChar = c.u16();
    t.bulletFont = c.u16();
    t.bulletSize = c.u16();
    t.bulletColour = RawSet(c.u32());
    t.alignment = c.u16();
    Spacing(c.u16(), t.lineSpacing, t.lineSpacingAbsolute);
    const uint16_t before = c.u16();
    Spacing(before, t.spaceBefore, t.spaceBeforeAbsolute);
    Spacing(c.u16(), t.spaceAfter, t.spaceAfterAbsolute);
    // BodyStyle needs the unscaled word to recognise the value 20, which Spacing has already
    // turned into 0.2.
    return before;
}

// The first level's character fields at their fixed positions; the body's style also has an
// emboss bit and a zero colour set black.
void FixedCharacter(Cursor& c, PPTH_Style& t, bool body) {
    FontStyle(c.u16(), t, body);
    t.fontIndex = c.u16();
    t.typeface1 = c.u16();
    t.typeface2 = c.u16();
    c.skip(2);
    t.fontSize = c.u16();
    t.textColour = body ? RawSet(c.u32()) : Raw(c.u32());
}

void TitleStyle(const uint8_t* b, uint32_t n, PPTH_Style& t) {
    Cursor c(b, n);
    FixedParagraph(c, t);
    const uint32_t margin = c.u32();
    // The title stores this term in two bytes where BodyStyle reads four, so the two cannot share
    // the margin code.
    const uint16_t term = c.u16();
    t.leftMargin = margin / kMasterUnits + term / 4608.0;
    t.indent = term / 4608.0;
    // A non-zero word here is followed by eight more bytes. With zero the character fields start
    // at byte 44, as in BodyStyle; otherwise at byte 52.
    if (c.u32() != 0) c.skip(8);
    c.skip(8);
    FixedCharacter(c, t, false);
}

// Level 0 is read at fixed positions, levels 1 to 4 by mask on top of defaults. Level 0 must be
// complete first, since the others copy its colours and fonts and add its indent to their margins.
void BodyStyle(Reader* r, const uint8_t* b, uint32_t n) {
    PPTH_Style& l0 = r->body[0];
    Cursor c(b, n);
    // A raw 20 is stored as -1, a marker meaning that the default applies. DeliverText turns it
    // into 0 or 0.2 for slide text and passes it on as it is for master text.
    if (FixedParagraph(c, l0) == 20) l0.spaceBefore = -1;
    const uint32_t margin = c.u32(), term = c.u32();
    l0.leftMargin = margin / kMasterUnits + term / 4608.0;
    l0.indent = term / 4608.0;
    // A second cursor jumps straight to the character fields at byte 44. They take 16 bytes, up to
    // byte 60, and the masked levels begin at byte 62.
    Cursor ch(b, n, 44);
    FixedCharacter(ch, l0, true);

    const bool video = Template(r, "Mone_VIDEO", 10);
    Cursor lv(b, n, 62);
    static constexpr uint16_t kSize[5] = {0, 28, 24, 20, 20};
    // The levels are packed one after another with variable lengths, so `lv` runs on through the
    // loop and each level must consume exactly what its two masks announce.
    for (int k = 1; k < 5; ++k) {
        PPTH_Style& s = r->body[k];
        s = PPTH_Style{};
        s.hasBullet = 1;
        s.bulletChar = kLevelBullet[k];
        s.bulletSize = 100;
        // Copied with any scheme index still in `set`; ResolveStyles later resolves each level's
        // copy separately.
        s.bulletColour = l0.bulletColour;
        s.leftMargin = kLevelMargin[k];
        s.indent = kLevelIndent[k];
        // Level 4 falls back to the size that level 3 ended up with, whether default or stored, so
        // the levels must be decoded in ascending order.
        s.fontSize = k == 4 ? r->body[3].fontSize : kSize[k];
        s.lineSpacing = video ? 0.9 : 1.0;
        s.spaceBefore = video ? 0.1 : -1.0;
        s.textColour = l0.textColour;
        s.fontIndex = l0.fontIndex;
        s.typeface1 = l0.typeface1;
        s.typeface2 = l0.typeface2;
        const uint32_t m = lv.u32();
        // Four mask bits share one flags word, of which bit 0 alone is used.
        if (m & 0xF) s.hasBullet = lv.u16() & 1;
        if (m & 0x80) s.bulletChar = lv.u16();
        if (m & 0x12) s.bulletFont = lv.u16();
        if (m & 0x48) s.bulletSize = lv.u16();
        if (m & 0x24) s.bulletColour = Raw(lv.u32());
        if (m & 0x800) s.alignment = lv.u16();
        ReadSpacings(lv, m, s);
        // Stored margins and indents are relative to level 0, so its indent is added; the table
        // defaults are used without that addition.
        if (m & 0x100) s.leftMargin = lv.u16() / kMasterUnits + l0.indent;
        if (m & 0x400) s.indent = lv.u16() / kMasterUnits + l0.indent;
        SkipParagraphTail(lv, m);
        // The inner call reads the level's character mask, which stands directly after its
        // paragraph fields.
        MaskedCharacter(lv, lv.u32(), s, nullptr);
    }
}

// The centre title (instance 6) or centre body (instance 5) style: one level, masked.
void CentreStyle(Reader* r, const uint8_t* b, uint32_t n, bool title, PPTH_Style& s) {
    // The first four bytes are passed over and the paragraph mask follows. Fields not flagged keep
    // what CentreDefaults put in `s`.
    Cursor c(b, n, 4);
    const uint32_t m = c.u32();
    // The branches exclude one another: bit 1 announces a bullet character and its font together,
    // and only without it is the lone character of bit 7 considered.
    if (m & 2) {
        s.bulletChar = c.u16();
        s.bulletFont = c.u16();
    } else if (title && (m & 1)) {
        c.skip(2);
    } else if (m & 0x80) {
        s.bulletChar = c.u16();
    }
    if (m & 0x48) s.bulletSize = c.u16();
    if (m & 0x24) s.bulletColour = Raw(c.u32());
    // Titles store the alignment before the spacings, bodies after them. All are two-byte words,
    // so the wrong order would swap values without any sign of it.
    if (title) {
        if (m & 0x800) s.alignment = c.u16();
        ReadSpacings(c, m, s);
        if (m & 0xFFFF0000u) c.skip(2);
    } else {
        ReadSpacings(c, m, s);
        if (m & 0x800) s.alignment = c.u16();
        if (m & 0x100) c.skip(2);
    }
    // Checked here because ResolveStyles goes through the title and body styles but not the centre
    // ones. The font count must therefore be known before the styles are read.
    if (s.bulletFont >= r->fontCount) s.bulletFont = 0;
    MaskedCharacter(c, c.u32(), s, nullptr);
}

// Starting values for the centre styles, chosen by template name and second font. They stand where
// the master has no matching atom, or where its masks leave a field out, so this must run before
// CentreStyle.
void CentreDefaults(Reader* r) {
    const bool video = Template(r, "Mone_VIDEO", 10), fireball = Template(r, "Fireball", 8);
    const bool design = Template(r, "Default Design", 14);
    const bool symbolFont = SymbolSecondFont(r);
    const uint16_t font = symbolFont || fireball ? 0 : 1;
    PPTH_Style& t = r->centreTitle;
    t = PPTH_Style{};
    t.alignment = video ? 0 : 1;
    t.fontIndex = font;
    t.bold = design;
    t.italic = fireball;
    // The first match wins: a name starting "Blank Pres" gives 38, "Default Design" gives 32, and
    // others 44.
    t.fontSize = Template(r, "Blank Pres", 10) ? 38 : design ? 32 : 44;
    PPTH_Style& b = r->centreBody;
    b = PPTH_Style{};
    b.alignment = video ? 0 : 1;
    b.fontIndex = font;
    b.fontSize = design || Template(r, "onyxish", 7) ? 24 : 32;
}

// A string up to its end or cap - 1 bytes, ended by a zero; what follows in `out` stays.
void CopyText(char* out, size_t cap, const char* in) {
    const size_t n = strnlen(in, cap - 1);
    memcpy(out, in, n);
    out[n] = 0;
}

// The low bytes of a string's UTF-16 units, at most cap - 1 of them.
void LowBytes(Reader* r, const Header& h, uint32_t units, char* out, size_t cap) {
    uint8_t b[512];
    // At most 255 units, 510 bytes, are read whatever `cap` is, which keeps within `b`. Longer
    // strings are cut.
    const uint32_t n = ReadBody(r->doc, h, b, std::min<uint32_t>(units * 2, uint32_t(std::min<size_t>(cap - 1, 255)) * 2));
    uint32_t k = 0;
    // The high byte is dropped, so only characters below 256 survive: U+2019 becomes byte 0x19. An
    // odd last byte is ignored.
    for (; k < n / 2; ++k) out[k] = char(b[2 * k]);
    out[k] = 0;
}

} // namespace

// Top byte 0xFE means direct RGB, below 8 a scheme slot, and anything else yields the caller's
// inherited colour. 0xFE0000FF is red and 0x02000000 is scheme[2]. The slide's scheme must be in
// place before this is called.
PPTH_Colour FileColour(const Reader* r, uint32_t value, PPTH_Colour fallback) {
    const uint8_t top = uint8_t(value >> 24);
    if (top == 0xFE) return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), 254};
    if (top < 8) return r->scheme[top];
    return fallback;
}

int32_t ReadFonts(Reader* r) {
    // The array is allocated once and reused; later calls just reset the count and refill it.
    if (!r->fonts) {
        r->fonts = static_cast<PPTH_Font*>(RMM_Calloc(PPTH_MAX_FONTS, sizeof(PPTH_Font)));
        if (!r->fonts) return HREADER_ERR_MEMORY;
        r->fontCapacity = PPTH_MAX_FONTS;
    }
    r->fontCount = 0;
    r->doubleByte = false;
    Stream& s = r->doc;
    Header env, coll, c;
    Header doc;
    // A document without an environment or font collection is not an error: the result is 0 with
    // no fonts, and font indexes then fall back to 0 where they are checked.
    if (!FindChild(r, DocumentOffset(r), kEnvironment, env, &doc) || !FindRecord(s, kFontCollection, env.end, coll))
        return 0;
    // An entry takes 76 bytes, 68 of body and 8 of record header, so a collection of 152 bytes
    // holds two. The capacity bounds the writes below.
    const uint32_t count = std::min<uint32_t>(coll.length / 76, r->fontCapacity);
    while (r->fontCount < count && ReadHeader(s, coll.end, c)) {
        if (c.type == kFontEntity && c.length >= 68) {
            PPTH_Font& f = r->fonts[r->fontCount];
            uint8_t b[68];
            if (!StreamTake(s, b, 68)) break;
            static_assert(std::endian::native == std::endian::little, "face names are copied as the file holds them");
            memcpy(f.faceName, b, sizeof f.faceName);
            f.charSet = b[64];
            f.flags = b[65];
            f.pitch = b[66];
            f.family = b[67];
            ++r->fontCount;
            const uint8_t cs = f.charSet;
            // One font with any of these character sets marks the whole document, and later fonts
            // do not clear the flag.
            if (cs == 128 || cs == 129 || cs == 130 || cs == 134 || cs == 136) r->doubleByte = true;
        }
        // Seeks to the record's own end, so other record types and bodies longer than 68 bytes do
        // not put the walk out of step.
        if (!StreamSeek(s, c.end)) break;
    }
    return 0;
}

void ReadTemplateName(Reader* r) {
    // Cleared first, so that without a main master or a name string the Template tests fail and
    // the general defaults apply.
    r->templateName[0] = 0;
    Header h;
    if (r->mainMasterFound && FindChild(r, r->mainMaster, kCString, h))
        LowBytes(r, h, h.length / 2, r->templateName, sizeof r->templateName);
}

// The font list and the template name must be read before this, as the centre defaults depend on
// both. Colours are left holding scheme indexes until ResolveStyles runs.
void ReadStyles(Reader* r) {
    for (PPTH_Style* s : {&r->title, &r->body[0], &r->body[1], &r->body[2], &r->body[3], &r->body[4]}) *s = PPTH_Style{};
    CentreDefaults(r);
    if (!r->mainMasterFound) return;
    // Static, so one buffer serves all calls and atoms: each must be decoded before the next is
    // read, and two threads must not run this at once.
    static uint8_t scratch[kStyleBytes];
    uint8_t* b = scratch;
    ChildList& master = Children(r, r->mainMaster);
    Header h;
    if (FindChild(r, r->mainMaster, kMasterStyle, h)) {
        // The buffer is filled while the arguments are evaluated, before TitleStyle starts to read
        // it. Title and body are told apart by position: the first style atom is the title, the
        // next one the body.
        TitleStyle(b, StyleBody(r, h, b), r->title);
        if (ChildFrom(r, master, h.end, kMasterStyle, h)) BodyStyle(r, b, StyleBody(r, h, b));
    }
    for (int instance : {6, 5}) {
        if (!master.opened) break;
        // Unlike title and body, the centre styles are found by instance number, and the first
        // atom with that number is used.
        for (uint64_t from = master.self.body; ChildFrom(r, master, from, kMasterStyle, h); from = h.end) {
            if (h.instance() == instance) {
                const uint32_t n = StyleBody(r, h, b);
                CentreStyle(r, b, n, instance == 6, instance == 6 ? r->centreTitle : r->centreBody);
                break;
            }
        }
    }
}

// Turns scheme indexes into colours, so it must follow both ReadStyles and ReadColourScheme. A
// scheme colour that ReadColourScheme filled in carries 254, so the index is gone afterwards and
// applying another scheme needs the styles read again.
void ResolveStyles(Reader* r) {
    auto resolve = [&](PPTH_Colour& c) {
        if (c.set < 240 && c.set < 8) c = r->scheme[c.set];
    };
    for (PPTH_Style* s : {&r->title, &r->body[0], &r->body[1], &r->body[2], &r->body[3], &r->body[4]}) {
        resolve(s->bulletColour);
        resolve(s->textColour);
        if (s->fontIndex >= r->fontCount) s->fontIndex = 0;
        if (s->bulletFont >= r->fontCount) s->bulletFont = 0;
    }
}

void ReadHeadersFooters(Reader* r, uint64_t at) {
    Stream& s = r->doc;
    Header box, atom, next;
    if (!StreamSeek(s, at) || !ReadHeader(s, s.size, box) || box.type != kHeadersFooters) return;
    if (!ReadHeader(s, box.end, atom) || atom.type != kHeadersFootersAtom || atom.length < 4) return;
    uint8_t b[4];
    if (!StreamTake(s, b, 4)) return;
    // Built in a local and stored only at the end, so an early return leaves r->hf as it was,
    // while success replaces it whole without merging old texts.
    HeadersFooters hf;
    hf.dateFormat = U16(b);
    hf.flags = U16(b + 2);
    const bool date = hf.flags & 1, today = hf.flags & 2, user = hf.flags & 4, header = hf.flags & 16,
               footer = hf.flags & 32;
    if ((footer || user || header) && StreamSeek(s, atom.end) && ReadHeader(s, box.end, next) && next.type == kCString) {
        char text[256];
        LowBytes(r, next, (next.length & 0xFFFF) / 2, text, sizeof text);
        // The first string's role depends on its header and the flags. With flags 0x25 (date, user
        // date, footer) a first string of verInst 0 becomes the user date, and the second string
        // read below becomes the footer.
        if (footer && next.verInst == 0x20) {
            CopyText(hf.footer, sizeof hf.footer, text);
        } else if (footer && next.verInst == 0) {
            if (user) {
                if (date) {
                    CopyText(hf.userDate, sizeof hf.userDate, text);
                    hf.footer[0] = 0;
                }
            } else if (today) {
                CopyText(hf.footer, sizeof hf.footer, text);
                hf.userDate[0] = 0;
            }
        } else if (!footer && next.verInst == 0 && user) {
            CopyText(hf.userDate, sizeof hf.userDate, text);
        }
        Header more;
        // When the footer flag is set, a second string is taken as the footer and overrides any
        // text the first one put there.
        if (footer && StreamSeek(s, next.end) && ReadHeader(s, box.end, more) && more.type == kCString)
            LowBytes(r, more, (more.length & 0xFFFF) / 2, hf.footer, sizeof hf.footer);
    }
    // Texts whose flag is off are cleared, so that a stored but disabled string is not shown.
    if (!footer) hf.footer[0] = 0;
    if (!date) hf.userDate[0] = 0;
    r->hf = hf;
}

// Resets to empty before reading, so it must run before ReadSlideAtom or it would wipe out the
// slide's own settings.
void ReadDocumentHeadersFooters(Reader* r) {
    r->hf = HeadersFooters{};
    Header h;
    if (FindChild(r, DocumentOffset(r), kHeadersFooters, h)) ReadHeadersFooters(r, h.at);
}

// False means that the slide container or its first record could not be read. A first record of
// another type, or a short one, still gives true and leaves the placeholders, ids and flags
// unchanged.
bool ReadSlideAtom(Reader* r) {
    Stream& s = r->doc;
    Header slide, atom, next;
    if (!StreamSeek(s, r->slideOffset) || !ReadHeader(s, s.size, slide) || slide.type != kSlide) return false;
    if (!ReadHeader(s, slide.end, atom)) return false;
    // The last field used ends at byte 22, hence the limit; the seek to atom.end below puts the
    // stream back on a record boundary.
    if (atom.type == kSlideAtom && atom.length >= 22) {
        uint8_t b[24] = {};
        StreamRead(s, b, 24);
        memcpy(r->placeholders, b + 4, 8);
        r->masterId = U32(b + 12);
        r->notesId = U32(b + 16);
        r->slideFlags = U16(b + 20);
    }
    // The slide's own headers and footers replace the document's; other atoms may stand
    // between them and the slide atom.
    if (StreamSeek(s, atom.end) && FindRecord(s, kHeadersFooters, slide.end, next)) ReadHeadersFooters(r, next.at);
    return true;
}

// If no scheme is found, or it is shorter than 32 bytes, the one already in r->scheme stays. Needs
// slideFlags from ReadSlideAtom to choose between master and slide.
void ReadColourScheme(Reader* r) {
    Stream& s = r->doc;
    Header container, h;
    bool found = false;
    if (r->slideFlags & 2) {
        // Looks past the master's drawing, so scheme records that stand before it are passed over.
        if (r->mainMasterFound && FindChild(r, r->mainMaster, kDrawing, h, &container))
            found = ChildFrom(r, Children(r, r->mainMaster), h.end, kColourScheme, h);
    } else {
        found = FindChild(r, r->slideOffset, kColourScheme, h);
    }
    if (!found) return;
    uint8_t b[32] = {};
    if (ReadBody(s, h, b, 32) < 32) return;
    // The fourth byte of each entry is ignored, and 254 marks the colour as direct RGB so that it
    // is not taken for an index again.
    for (int i = 0; i < 8; ++i) r->scheme[i] = {b[4 * i], b[4 * i + 1], b[4 * i + 2], 254};
}

void FormatDate(uint16_t format, const struct tm& t, char* out, size_t cap) {
    static const char* const kWeek[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonth[12] = {"January", "February", "March", "April", "May", "June", "July",
                                           "August", "September", "October", "November", "December"};
    static const char* const kShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Month and weekday are clamped because they index the name tables.
    const int month = std::clamp(t.tm_mon, 0, 11), day = t.tm_mday, year = t.tm_year + 1900;
    // Only formats 4 and 6 use short names: 9 March 2024 is "9-Mar-24" in format 4 and "9 March
    // 2024" in format 2.
    const char* name = (format == 4 || format == 6) ? kShort[month] : kMonth[month];
    char yy[8];
    snprintf(yy, sizeof yy, "%02d", year % 100);
    const int hour = t.tm_hour <= 12 ? t.tm_hour : t.tm_hour - 12;
    const char* mark = t.tm_hour > 12 ? "PM" : "AM";
    switch (format) {
    case 0: snprintf(out, cap, "%d/%d/%d", month + 1, day, year); break;
    case 1: snprintf(out, cap, "%s, %s %d, %d", kWeek[std::clamp(t.tm_wday, 0, 6)], name, day, year); break;
    case 2: snprintf(out, cap, "%d %s %d", day, name, year); break;
    case 3: snprintf(out, cap, "%s %d, %d", name, day, year); break;
    case 4: snprintf(out, cap, "%d-%s-%s", day, name, yy); break;
    case 5: snprintf(out, cap, "%s %s", name, yy); break;
    case 6: snprintf(out, cap, "%s-%s", name, yy); break;
    case 7: snprintf(out, cap, "%d/%d/%d %d:%d %s", day, month + 1, year, hour, t.tm_min, mark); break;
    case 8: snprintf(out, cap, "%d/%d/%d %d:%d:%d %s", day, month + 1, year, hour, t.tm_min, t.tm_sec, mark); break;
    case 9: snprintf(out, cap, "%d:%d", hour, t.tm_min); break;
    case 10: snprintf(out, cap, "%d:%d:%d", hour, t.tm_min, t.tm_sec); break;
    case 11: snprintf(out, cap, "%d:%d %s", hour, t.tm_min, mark); break;
    case 12: snprintf(out, cap, "%d:%d:%d %s", hour, t.tm_min, t.tm_sec, mark); break;
    // An unknown format gives an empty string; the test on `cap` avoids writing to a buffer of no
    // size.
    default: if (cap) out[0] = 0; break;
    }
}

namespace {

// Where a text came from. It decides whether fields are filled in, how bullet bits are read, what
// the default space before is and whether runs are sent for long texts.
enum class Source { Master, SlideBox, SlideList };

// Where one text lies: its atoms among the records after its text header.
struct TextAtoms {
    // Stays -1 when the box has no usable text header; MasterStyle then uses the body styles.
    int32_t type = -1;
    Header text, style;
    bool hasText = false, hasStyle = false, special = false;
};

// Keeps the first text and the first style atom; later ones are ignored.
void ScanAtoms(Stream& s, uint64_t limit, TextAtoms& t, bool stopAtHeader) {
    Header h;
    while (ReadHeader(s, limit, h)) {
        // In the slide list the texts follow one another, so the next text header or slide entry
        // ends this one. Without this stop an empty slot would pick up its neighbour's text.
        if (stopAtHeader && (h.type == kTextHeader || h.type == kSlidePersist)) break;
        if ((h.type == kTextChars || h.type == kTextBytes) && !t.hasText && !t.special) {
            t.text = h;
            t.hasText = true;
        } else if (h.type == kSpecialInfo && !t.hasText) {
            // Special info that comes before any text blocks the text atoms after it, so the
            // result counts as having no text.
            t.special = true;
        } else if (h.type == kStyleText && !t.hasStyle) {
            t.style = h;
            t.hasStyle = true;
        }
        if (!StreamSeek(s, h.end)) break;
    }
}

// The starting style for a run, returned as a copy that callers then alter with the run's own
// fields. Types 0 and 6 use the title, others the body level; levels above 4 use level 0.
PPTH_Style MasterStyle(const Reader* r, int32_t type, uint16_t level, bool* isTitle) {
    const bool title = type == 0 || type == 6;
    if (isTitle) *isTitle = title;
    PPTH_Style st = title ? r->title : r->body[level > 4 ? 0 : level];
    if (type == 5 || type == 6) {
        st.alignment = 1;
        st.hasBullet = 0;
        // Without a title master, centre texts just lose their bullet and are centred. With one,
        // the alignment, bullet flag and character look come from the centre styles, while
        // spacings and colours stay those of the title or body.
        if (r->titleMaster) {
            const PPTH_Style& c = type == 5 ? r->centreBody : r->centreTitle;
            st.alignment = c.alignment;
            st.hasBullet = c.hasBullet;
            st.fontIndex = c.fontIndex;
            st.bold = c.bold;
            st.italic = c.italic;
            st.underline = c.underline;
            st.shadow = c.shadow;
            st.emboss = c.emboss;
            st.position = c.position;
            st.fontSize = c.fontSize;
        }
    }
    if (type == 4) st.fontIndex = 0;
    if (type == 7) {
        static constexpr uint16_t kSize[5] = {0, 28, 24, 20, 20};
        // Type 7 takes level 0's size from the master but fixed sizes below it: level 2 gives 24
        // whatever the master says.
        st.fontSize = level == 0 || level > 4 ? r->body[0].fontSize : kSize[level];
    }
    return st;
}

// The stretch a paragraph run covered and its level. Character runs store no level, so DeliverText
// looks it up here.
struct Triple {
    uint32_t start, length;
    uint16_t level;
};

} // namespace

namespace {

// Sends the begin marker, the text, the paragraph runs, the character runs and the end marker, in
// that order. A failed send returns false at once, with no end marker.
bool DeliverText(Reader* r, const TextAtoms& atoms, Source source) {
    Stream& s = r->doc;
    if (!SendMarker(r, PPTH_KIND_TEXT_BEGIN)) return false;
    // Static, so calls must not overlap. Only the fields before the text and its first two bytes
    // are cleared, enough for an empty text to end in a zero, narrow or wide.
    static PPTH_TextRecord rec;
    memset(&rec, 0, offsetof(PPTH_TextRecord, text) + 2);
    rec.textType = atoms.type;
    uint32_t chars = 0;
    bool fieldMade = false;
    const bool master = source == Source::Master;
    // Master text is sent only for type 4; other master types deliver an empty text but still get
    // their runs.
    if (atoms.hasText && !(master && atoms.type != 4)) {
        if (atoms.text.type == kTextChars) {
            const uint32_t units = std::min<uint32_t>(atoms.text.length / 2, (PPTH_TEXT_BYTES - 2) / 2);
            ReadBody(s, atoms.text, reinterpret_cast<uint8_t*>(rec.text), units * 2);
            rec.text[units * 2] = rec.text[units * 2 + 1] = 0;
            chars = units;
            rec.wide = 1;
            const uint16_t last = units ? U16(reinterpret_cast<uint8_t*>(rec.text) + 2 * (units - 1)) : 0;
            // The last unit alone decides whether the text is narrowed.
            if (master && last < 256) {
                // Narrowed to its non-zero bytes, then the date, footer or slide number in place.
                char narrow[PPTH_TEXT_BYTES];
                uint32_t n = 0;
                for (uint32_t k = 0; k < units * 2; ++k)
                    if (rec.text[k]) narrow[n++] = rec.text[k];
                narrow[n] = 0;
                char field[300];
                field[0] = 0;
                const HeadersFooters& hf = r->hf;
                bool made = false;
                // The field is recognised by position, not content: counter value 3 is the date, 4
                // the footer and 5 the slide number. The counter advances for each narrowed text,
                // filled in or not, so master texts must be delivered in their stored order.
                if (r->fieldCounter == 3 && (hf.flags & 1)) {
                    if (hf.flags & 2) {
                        // A non-zero gNow replaces the clock, which makes the date repeatable.
                        time_t now = gNow ? gNow : time(nullptr);
                        struct tm t {};
                        localtime_r(&now, &t);
                        FormatDate(hf.dateFormat, t, field, sizeof field);
                        made = true;
                    } else if ((hf.flags & 4) && hf.userDate[0]) {
                        CopyText(field, sizeof field, hf.userDate);
                        made = true;
                    }
                } else if (r->fieldCounter == 4 && (hf.flags & 32)) {
                    CopyText(field, sizeof field, hf.footer);
                    made = true;
                } else if (r->fieldCounter == 5 && (hf.flags & 8)) {
                    snprintf(field, sizeof field, "%u", r->slideNumber);
                    made = true;
                }
                ++r->fieldCounter;
                std::string out(narrow, n);
                const size_t star = out.find('*');
                // Replaces the first star only: "Page *" on slide 7 becomes "Page 7". fieldMade
                // records that the stored run lengths no longer fit the text.
                if (made && star != std::string::npos) {
                    out.replace(star, 1, field);
                    fieldMade = true;
                }
                if (out.size() > PPTH_TEXT_BYTES - 1) out.resize(PPTH_TEXT_BYTES - 1);
                memcpy(rec.text, out.data(), out.size());
                rec.text[out.size()] = 0;
                chars = uint32_t(out.size());
                rec.wide = 0;
            }
        } else {
            chars = ReadBody(s, atoms.text, reinterpret_cast<uint8_t*>(rec.text), PPTH_TEXT_BYTES - 1);
            rec.text[chars] = 0;
            // A byte text in a master that starts with a star is delivered empty, without
            // substitution.
            if (master && chars && rec.text[0] == '*') chars = 0, rec.text[0] = 0;
        }
    }
    // Counts the terminating zero, but an empty text counts as 0. Five characters give a count of
    // 6 and, when wide, 12 bytes of text in the record.
    rec.count = chars ? chars + 1 : 0;
    // The record ends with the text's terminating zero.
    const uint32_t used = (chars + 1) * (rec.wide ? 2 : 1);
    if (!Send(r, PPTH_KIND_TEXT, &rec, uint32_t(offsetof(PPTH_TextRecord, text)) + used)) return false;

    const bool slide = !master;
    // Must not exceed the size of `triples`. Paragraphs past the limit are still sent, but
    // character runs in them fall back to level 0.
    const uint32_t maxTriples = slide ? 30 : 10;
    Triple triples[30];
    uint32_t nTriples = 0;
    // Text of 1025 characters or more in a slide's own box is sent without runs.
    const bool runs = !(source == Source::SlideBox && chars >= 1025);
    uint8_t* style = nullptr;
    uint32_t styleLength = 0;
    static uint8_t styleBuffer[65536];
    if (atoms.hasStyle && runs) {
        style = styleBuffer;
        styleLength = ReadBody(s, atoms.style, style, sizeof styleBuffer);
    }
    auto paragraph = [&](uint32_t start, uint32_t length, uint16_t level, const PPTH_Style& st, bool isTitle) {
        PPTH_ParagraphRun p{};
        p.start = start;
        p.length = length;
        p.level = level;
        p.hasBullet = st.hasBullet;
        p.bulletSize = st.bulletSize;
        p.bulletChar = st.bulletChar;
        p.bulletFont = st.bulletFont;
        p.bulletColour = st.bulletColour;
        p.lineSpacing = st.lineSpacing;
        p.spaceBefore = st.spaceBefore;
        p.spaceAfter = st.spaceAfter;
        p.lineSpacingAbsolute = st.lineSpacingAbsolute;
        p.spaceBeforeAbsolute = st.spaceBeforeAbsolute;
        p.spaceAfterAbsolute = st.spaceAfterAbsolute;
        p.alignment = st.alignment;
        p.title = isTitle;
        // Only the slot of the run's own level is filled; the others stay zero.
        p.indents[level > 4 ? 0 : level] = st.indent;
        return Send(r, PPTH_KIND_PARAGRAPH_RUN, &p, sizeof p);
    };
    auto character = [&](uint32_t start, uint32_t length, const PPTH_Style& st, bool own) {
        PPTH_CharacterRun c{};
        c.start = start;
        c.length = length;
        c.colour = st.textColour;
        c.fontIndex = st.fontIndex;
        c.ownFont = own;
        c.typeface1 = st.typeface1;
        c.typeface2 = st.typeface2;
        c.bold = st.bold;
        c.italic = st.italic;
        c.underline = st.underline;
        c.shadow = st.shadow;
        c.emboss = st.emboss;
        c.position = st.position;
        c.fontSize = st.fontSize;
        // Slide text in exactly the background's colour would be invisible, so it is inverted:
        // white on white becomes black. r->background must be set before texts are delivered.
        if (slide && c.colour.r == r->background.r && c.colour.g == r->background.g && c.colour.b == r->background.b) {
            c.colour.r = uint8_t(255 - c.colour.r);
            c.colour.g = uint8_t(255 - c.colour.g);
            c.colour.b = uint8_t(255 - c.colour.b);
        }
        return Send(r, PPTH_KIND_CHARACTER_RUN, &c, sizeof c);
    };

    // Without a style atom one paragraph run and one character run cover the whole text, its
    // terminator included, in the master's level 0 style.
    if (runs && !style) {
        bool isTitle = false;
        const PPTH_Style st = MasterStyle(r, atoms.type, 0, &isTitle);
        if (!paragraph(0, chars + 1, 0, st, isTitle) || !character(0, chars + 1, st, false)) return false;
    } else if (runs) {
        Cursor c(style, styleLength);
        const uint32_t total = chars + 1;
        uint32_t covered = 0;
        // Ten bytes are the fixed part of a paragraph run: count, level and mask. A shorter
        // remainder ends the loop.
        while (covered < total && c.at + 10 <= styleLength) {
            uint32_t count = c.u32();
            const uint16_t level = c.u16();
            const uint32_t m = c.u32();
            if (count == 0) break;
            bool isTitle = false;
            PPTH_Style st = MasterStyle(r, atoms.type, level, &isTitle);
            if (m & 0xF) st.hasBullet = c.u16() & 1;
            // In a slide's own box the character and font are read as a pair only when both bits
            // are set; elsewhere bit 1 is enough.
            const bool both = source == Source::SlideBox ? (m & 0x82) == 0x82 : (m & 2) != 0;
            if (both) {
                st.bulletChar = c.u16();
                st.bulletFont = c.u16();
            } else if (m & 0x10) {
                c.skip(2);
            } else if (m & 0x80) {
                st.bulletChar = c.u16();
            }
            if (m & 0x48) st.bulletSize = c.u16();
            if (m & 0x24) st.bulletColour = FileColour(r, c.u32(), st.bulletColour);
            if (m & 0x800) st.alignment = c.u16();
            ReadSpacings(c, m, st);
            // The margins and the fields after them are not used here, but they are stored
            // (LibreOffice writes them for every level): passing over only some of them put
            // the next run's count and level in the wrong bytes.
            if (m & 0x100) c.skip(2);
            if (m & 0x400) c.skip(2);
            SkipParagraphTail(c, m);
            if (st.bulletFont >= r->fontCount) st.bulletFont = 0;
            // Bullet 149 on levels 1 to 4 gives way to the level's own: on level 2 it becomes 183.
            if (st.bulletChar == 149 && level >= 1 && level <= 4) st.bulletChar = kLevelBullet[level];
            // A negative value can only be the marker from the master style, since Spacing yields
            // none; a run with its own space before has replaced it by now.
            if (slide && st.spaceBefore < 0) {
                const bool zero = (source == Source::SlideList && atoms.type == 0) ||
                                  (source == Source::SlideBox && atoms.type == 4);
                st.spaceBefore = zero ? 0 : 0.2;
            }
            // The stored count belongs to the text with the star, so the first run is stretched
            // over all of the new text and the rest are dropped.
            if (fieldMade) count = total;
            // Keeps runs inside the text: with 11 in total and 8 covered, a stored count of 10
            // becomes 3.
            count = std::min(count, total - covered);
            if (nTriples < maxTriples) triples[nTriples++] = {covered, count, level};
            if (!paragraph(covered, count, level, st, isTitle)) return false;
            covered += count;
            if (fieldMade) break;
        }
        // The character runs start where the paragraph runs end.
        if (fieldMade) {
            // One run covers the substituted text; the stored runs are of the text before.
            bool isTitle = false;
            PPTH_Style st = MasterStyle(r, atoms.type, nTriples ? triples[0].level : 0, &isTitle);
            st.fontSize = 24;
            if (!character(0, total, st, false)) return false;
        } else {
            uint32_t at = 0;
            uint16_t prevSize = 0;
            // `c` goes on from where the paragraph runs stopped. Eight bytes are the fixed part
            // here: count and mask.
            while (at < total && c.at + 8 <= styleLength) {
                uint32_t count = c.u32();
                const uint32_t m = c.u32();
                if (count == 0) break;
                count = std::min(count, total - at);
                uint16_t level = 0;
                for (uint32_t k = 0; k < nTriples; ++k)
                    if (at >= triples[k].start && at < triples[k].start + triples[k].length) level = triples[k].level;
                PPTH_Style st = MasterStyle(r, atoms.type, level, nullptr);
                // A run without a stored size gets 24, not the master's size.
                st.fontSize = 24;
                uint32_t colour = 0;
                const uint32_t colourMask = m & (1u << 18);
                MaskedCharacter(c, m, st, &colour);
                if (colourMask) st.textColour = FileColour(r, colour, st.textColour);
                if (st.fontIndex >= r->fontCount) st.fontIndex = 0;
                // In list text, a last run of one character, the terminator, takes the size of the
                // run before it; a zero prevSize means there was none.
                if (source == Source::SlideList && count == 1 && at + 1 == total && prevSize) st.fontSize = prevSize;
                if (!character(at, count, st, (m & (1u << 16)) != 0)) return false;
                prevSize = st.fontSize;
                at += count;
            }
        }
    }
    return SendMarker(r, PPTH_KIND_TEXT_END);
}

} // namespace

// False means a send failed. A box that cannot be read returns true with nothing sent, so the
// caller can carry on with other shapes. After delivery the stream stands at the end of the box.
bool DeliverTexts(Reader* r, const Header& box, bool slideShape) {
    Stream& s = r->doc;
    TextAtoms atoms;
    Header first;
    if (!StreamSeek(s, box.body) || !ReadHeader(s, box.end, first)) return true;
    uint8_t b[4] = {};
    if (first.length >= 4) StreamTake(s, b, 4);
    atoms.type = first.length >= 4 ? int32_t(U32(b)) : -1;
    if (first.type != kTextHeader && first.type != 0x0F9E) atoms.type = -1;
    if (!StreamSeek(s, first.end)) return true;
    ScanAtoms(s, box.end, atoms, false);
    Source source = slideShape ? Source::SlideBox : Source::Master;
    // Only a slide shape with a text type of 0 to 3 and no text of its own is looked up in the
    // list; others are delivered as found.
    if (slideShape && !atoms.hasText && atoms.type >= 0 && atoms.type <= 3) {
        // The text is kept in the slide list, in the slot of this text type.
        TextAtoms listed;
        listed.type = atoms.type;
        Header h;
        if (uint32_t(atoms.type) < std::min<uint32_t>(r->textHeaderCount, 5) &&
            StreamSeek(s, r->textHeaders[atoms.type]) && ReadHeader(s, r->listEnd, h)) {
            uint8_t t[4] = {};
            // The type in the list's own header takes the place of the box's type, and so selects
            // the master style.
            if (h.length >= 4 && StreamTake(s, t, 4)) listed.type = int32_t(U32(t));
            if (StreamSeek(s, h.end)) ScanAtoms(s, r->listEnd, listed, true);
        }
        // Replaces the box's atoms even if the slot was missing, in which case an empty text is
        // sent and a style atom found in the box is dropped.
        atoms = listed;
        source = Source::SlideList;
    }
    const bool ok = DeliverText(r, atoms, source);
    StreamSeek(s, box.end);
    return ok;
}

} // namespace ppth
