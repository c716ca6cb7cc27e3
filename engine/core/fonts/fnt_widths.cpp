// Advance widths of characters, strings and word pieces, from the font information table.
#include "fnt_text.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "vx/rmm.h"

namespace vx::fnt {

// Turns a font's width groups into advance widths. Prepare fills a WidthContext with the matching
// size, the scale and the decoding state; the measuring functions then decode a character, look it
// up in the groups, hold it to the em in two-byte text and add the spacings. StringWidths takes a
// shortcut through a per-thread table of byte widths when the text has plain bytes, and epoch
// stamps tell which entries of that table are still good. The FNT_ functions prepare a fresh
// context for each call. A charset whose low byte is 1 stands for the font's own.
uint32_t EffectiveCharset(const FontObject* font, uint32_t charset) {
    return (charset & 0xFF) == 1 ? font->spec.charset : charset & 0xFF;
}

namespace {

// A result of -1 can leave the context half filled, so callers must test it before they measure.
// The row is loaded before its address is taken, because the sizes and groups are reached through
// it.
int32_t Prepare(FontObject* font, WidthContext* c, bool pairTest) {
    if (!font || !c) return -1;
    c->font = font;
    c->info = PoolInfo(font->pool);
    if (EnsureRowLoaded(c->info, font->row) != 0) return -1;
    c->row = &c->info->rows[font->row];
    const FontSpec& s = font->spec;
    c->size = SizeForHeight(c->row->sizes, c->row->data.sizeCount, s.height);
    if (!c->size) return -1;
    const int32_t cell = c->size->height - c->size->internalLeading;
    // Group widths are in the units of the stored size, and u scales them to the wanted height.
    // With a stored height of 1200, internal leading of 200, a wanted height of 10 and a factor of
    // 1, u is 0.01 and a width of 500 becomes 5. A cell of 0 gives the scale 0 instead of a
    // division by zero.
    c->u = cell != 0 ? double(s.height) / cell * s.widthFactor : 0.0;
    c->em = double(s.height) * s.widthFactor;
    c->decode.row = c->row;
    c->decode.groups = c->size->groups;
    // The styled name adds no ';' to the row's name, so the name itself tells a pair; formatting
    // it on every measurement cost more than the measurement.
    const FontNameTable* names = pairTest ? PoolNames(font->pool) : nullptr;
    // A row outside the names table is no error here; the font then counts as having no pair.
    if (names && font->row >= 0 && font->row < names->count) {
        const char* name = names->entries[font->row].name;
        // strnlen keeps the search inside the entry, even when the name fills it without a
        // terminator.
        c->decode.pair = memchr(name, ';', strnlen(name, sizeof names->entries[font->row].name)) != nullptr;
    } else {
        c->decode.pair = false;
    }
    return 0;
}

} // namespace

int32_t PrepareWidths(FontObject* font, WidthContext* c) { return Prepare(font, c, true); }

// Only the CAD set decodes font pairs.
int32_t PrepareWidthsFor(FontObject* font, WidthContext* c, uint32_t set) { return Prepare(font, c, (set & 0xFF) == 36); }

// Compares the part before " <" as a whole and without regard to case: "arial <x>" matches, "Arial
// Black" does not.
bool WideItalicFace(const char* face) {
    const char* cut = strstr(face, " <");
    const size_t n = cut ? size_t(cut - face) : strlen(face);
    for (const char* f : {"Times New Roman", "Arial", "Arial Narrow"})
        if (strlen(f) == n && strncasecmp(face, f, n) == 0) return true;
    return false;
}

// Each byte of the text is a code of its own (no escapes, no two-byte codes), as
// DecodeChar would find.
bool PlainBytes(const WidthContext& c, uint32_t set) {
    // The row's own charset can rule out plain bytes even when the requested set would allow them,
    // so both are tested.
    if (c.decode.row && c.decode.row->data.kind == 9) switch (c.decode.row->data.charset) {
        case 128: case 129: case 130: case 134: case 136: return false;
        default: break;
        }
    switch (set & 0xFF) {
    case 31: case 36: case 37: case 128: case 129: case 130: case 134: case 136: return false;
    default: return true;
    }
}

namespace {

// The system's widths of the style's own face (bold, italic or both), or none.
[[gnu::always_inline]] inline const int32_t* StyleWidths(const WidthContext& c, const FontSpec& s) {
    // WidthOf divides the styled widths by the resolution, so without a positive one there are
    // none to use.
    if (!c.row || c.info->pixelsPerInch <= 0) return nullptr;
    const bool bold = s.weight >= 700;
    // Index 0 is italic alone and 1 is bold italic. Bold italic without widths of its own falls
    // back to the bold ones, plain italic to none.
    if (s.italic && c.row->gdiItalicWidths[bold ? 1 : 0]) return c.row->gdiItalicWidths[bold ? 1 : 0];
    return bold ? c.row->gdiWidths : nullptr;
}

// GlyphWidth, inlined into the string loops, which call it for every character.
[[gnu::always_inline]] inline int32_t WidthOf(const WidthContext& c, uint16_t code, const FontSpec* spec, double* width) {
    // Folding comes first, so that the group search, the styled widths and the test for 242 below
    // all see the same code.
    if (spec && (spec->flags & 0xC)) code = FoldToCapitals(code, spec);
    const WidthGroup* found = nullptr;
    for (const WidthGroup* g = c.size->groups; g; g = g->next) {
        if (code >= g->first && code <= g->last) {
            found = g;
            break;
        }
        // Line ends and the toggles measure 0 as soon as the first group turns out not to hold
        // them; if it does hold them, its width counts. With no groups at all even these codes end
        // in -1.
        if (code == 10 || code == 13 || code == kUnderlineToggle || code == kOverlineToggle) {
            if (width) *width = 0;
            return 0;
        }
    }
    // On -1 the caller's width is left untouched, and the caller picks the replacement. A width
    // returned with 0 has neither the em limit nor the spacings yet.
    if (!found) return -1;
    double w;
    const WidthGroup* first = c.size->groups;
    const int32_t* styled = spec ? StyleWidths(c, *spec) : nullptr;
    // The styled widths are indexed from the first group's first character, so codes of other
    // groups must take the scaled group width. A styled width of 50 at 100 pixels per inch, height
    // 10 and factor 1 gives 5.
    if (styled && code >= first->first && code <= first->last)
        w = double(spec->widthFactor) * spec->height * styled[code - first->first] / c.info->pixelsPerInch;
    else
        w = (found->kind == FNT_GROUP_FIXED ? found->width : found->widths ? found->widths[code - found->first] : 0) * c.u;
    // PlainByteWidths makes the same test for wide242 and Fill applies the same factor, so a
    // change here must be made there too.
    if (spec && code == 242 && spec->charset == 204 && spec->italic && WideItalicFace(spec->faceName))
        w *= double(1.68f);
    if (width) *width = w;
    return 0;
}

// The code and byte count of the character at `t`, the plain way when the set allows.
[[gnu::always_inline]] inline int32_t Decode(const WidthContext& c, bool plain, const uint8_t* t, int32_t length,
                                             uint32_t set, uint16_t* code) {
    // Reads a byte without looking at length, so the caller must have at least one left.
    if (plain) {
        *code = t[0];
        return 1;
    }
    return DecodeChar(&c.decode, t, length, set, code);
}

} // namespace

namespace {

// Compares bits, so a NaN matches itself; with == a NaN among the inputs would make the table
// start over on each call.
template <class T> bool Same(T a, T b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// Returns null when a byte's width needs the long way: no groups, capitals to fold, codes that are
// not plain bytes, or styled widths. The result is one table per thread, set up anew by the next
// call, and it holds the address of c, so it must not be used beyond either.
ByteWidths* PlainByteWidths(const WidthContext& c, uint32_t set) {
    const FontSpec& s = c.font->spec;
    const WidthGroup* g0 = c.size->groups;
    if (!g0 || (s.flags & 0xC) || !PlainBytes(c, set)) return nullptr;
    if (StyleWidths(c, s)) return nullptr;
    constinit thread_local ByteWidths table;
    ByteWidths& b = table;
    const bool twoByte = TwoByteSet(set);
    const bool wide242 = s.charset == 204 && s.italic && WideItalicFace(s.faceName);
    // Zeros of either sign are told apart: a width keeps the sign it was made with.
    if (b.epoch == 0 || !Same(b.u, c.u) || !Same(b.em, c.em) || !Same(b.charSpacing, s.charSpacing) ||
        !Same(b.wordSpacing, s.wordSpacing) || b.twoByte != twoByte || b.wide242 != wide242) {
        // These values and the group's own width, which Refresh compares by itself, are all that
        // Fill works from. A new input to Fill must join the test above, or old widths would be
        // taken for current ones.
        b.u = c.u, b.em = c.em, b.charSpacing = s.charSpacing, b.wordSpacing = s.wordSpacing;
        b.twoByte = twoByte, b.wide242 = wide242;
        // A new epoch makes the entries stale without touching them. When the count wraps to 0 the
        // stamps are cleared and it restarts at 1, so that an old stamp cannot match again and 0
        // still means a table not yet set up.
        if (++b.epoch == 0) {
            for (ByteWidths::Entry& x : b.e) x.stamp = 0;
            b.epoch = 1;
        }
    }
    b.c = &c;
    ++b.setups;
    // one holds the single width of a fixed group, or 0 for a proportional group that has no
    // widths; sources then points to it and the step is 0.
    b.one = g0->kind == FNT_GROUP_FIXED ? g0->width : 0;
    b.sources = g0->kind != FNT_GROUP_FIXED && g0->widths ? g0->widths : &b.one;
    b.step = b.sources == &b.one ? 0 : 1;
    // An empty range holds no byte: none lies at 256 and after.
    if (g0->last >= g0->first) b.first = g0->first, b.span = uint16_t(g0->last - g0->first);
    else b.first = 256, b.span = 0;
    return &b;
}

// Advances depend on the resolution but widths do not, so a new resolution raises only the epoch
// in the low half of the stamps, and filled widths stay good.
void ByteWidths::SetResolution(double resolution) {
    if (advanceEpoch != 0 && Same(r, resolution)) return;
    r = resolution;
    if (++advanceEpoch == 0) {
        // After a wrap only the low halves are cleared, which keeps the widths.
        for (Entry& x : e) x.stamp &= ~uint64_t(0xFFFFFFFF);
        advanceEpoch = 1;
    }
}

double ByteWidths::Refresh(uint8_t code) {
    Entry& x = e[code];
    const int32_t src = Source(code);
    // The width is made again if its epoch is old or the group's width for this code has changed;
    // otherwise only the advance is worked out.
    if ((x.stamp >> 32) != epoch || x.source != src) Fill(code, src);
    x.advance = Truncate(r * double(x.width) * 2.8444444444);
    x.stamp = uint64_t(epoch) << 32 | advanceEpoch;
    return x.advance;
}

// A group's width at `src` with the scale, the wide italic 242, the two-byte clamp and the
// spacings, as StringWidths adds them.
void ByteWidths::Fill(uint8_t code, int32_t src) {
    double w = src * u;
    if (code == 242 && wide242) w *= double(1.68f);
    // The limit comes before the spacing, so a character cut to the em still gets its spacing in
    // full.
    if (w > em && twoByte) w = em;
    if (code == 32) w += charSpacing + wordSpacing;   // summed as floats
    else w += charSpacing;
    Entry& x = e[code];
    // The low half stays 0, which is not an epoch once SetResolution has run, so the advance still
    // counts as stale.
    x.source = src, x.stamp = uint64_t(epoch) << 32;
    x.width = float(w);
}

// Searches the whole group list through WidthOf and stores nothing in the table.
float ByteWidths::Outside(uint8_t code) const {
    double w = 0;
    if (WidthOf(*c, code, &c->font->spec, &w) == 0) {
        if (w > em && twoByte) w = em;
    } else {
        w = c->size->missingWidth * c->u;
    }
    if (code == 32) w += charSpacing + wordSpacing;
    else w += charSpacing;
    return float(w);
}

int32_t GlyphWidth(const WidthContext& c, uint16_t code, const FontSpec* spec, double* width) {
    return WidthOf(c, code, spec, width);
}

// Writes one float per byte, so widths needs length entries. A character's width goes to its first
// byte and 0 to the others: a two-byte character of width 12 gives 12, 0.
int32_t StringWidths(const WidthContext& c, const uint8_t* t, int32_t length, uint32_t charset, float* widths) {
    const FontSpec& s = c.font->spec;
    const uint32_t set = EffectiveCharset(c.font, charset);
    const bool twoByte = TwoByteSet(set);
    const bool dgn = strncmp(s.faceName, "DGN", 3) == 0;
    const bool plain = PlainBytes(c, set);
    // Plain bytes: each byte's width as the loop below gives it, kept between calls.
    if (ByteWidths* b = PlainByteWidths(c, set)) {
        for (int32_t pos = 0; pos < length; ++pos) {
            const uint8_t code = t[pos];
            float w = b->Width(code);
            // In a DGN face a space takes the entry before it plus the word spacing, which depends
            // on its neighbour and so cannot come from the table. After a letter of 7 with word
            // spacing 1 it gets 8, and a second space gets 9.
            if (code == 32 && dgn && pos > 0) w = widths[pos - 1] + s.wordSpacing;
            widths[pos] = w;
        }
        return 0;
    }
    for (int32_t pos = 0; pos < length;) {
        uint16_t code = 0;
        int32_t n = Decode(c, plain, t + pos, length - pos, set, &code);
        // A count of 0 or less still moves on by one byte, so the loop ends; a count past the text
        // is cut, so the zeros below stay inside widths.
        if (n <= 0) n = 1;
        if (n > length - pos) n = length - pos;
        for (int32_t i = 0; i < n; ++i) widths[pos + i] = 0;
        if (code == 0) {
            pos += n;
            continue;
        }
        double w = 0;
        if (WidthOf(c, code, &s, &w) == 0) {
            if (w > c.em && twoByte) w = c.em;
        } else {
            // Without a group, a two-byte character of a two-byte set takes a full em, as does an
            // item of 8 bytes; the rest take the size's missing width.
            w = (twoByte && n == 2) || n == 8 ? c.em : c.size->missingWidth * c.u;
        }
        if (code == 32 && dgn && pos > 0) w = widths[pos - 1] + s.wordSpacing;
        else if (code == 32) w += s.charSpacing + s.wordSpacing;
        else w += s.charSpacing;
        widths[pos] = float(w);
        pos += n;
    }
    return 0;
}

// The total need not equal the sum of StringWidths: the em limit goes by the byte count of the
// character and not by the set, spaces of DGN faces get no rule of their own, and nothing is
// rounded to float on the way.
double StringWidth(const WidthContext& c, const uint8_t* t, int32_t length, uint32_t charset) {
    const FontSpec& s = c.font->spec;
    const uint32_t set = EffectiveCharset(c.font, charset);
    double total = 0;
    const bool plain = PlainBytes(c, set);
    for (int32_t pos = 0; pos < length;) {
        uint16_t code = 0;
        int32_t n = Decode(c, plain, t + pos, length - pos, set, &code);
        // n may reach past the end, since nothing is written per byte and the loop then just
        // stops.
        if (n <= 0) n = 1;
        if (code == 0) {
            pos += n;
            continue;
        }
        double w = 0;
        if (WidthOf(c, code, &s, &w) == 0) {
            if (w > c.em && n == 2) w = c.em;
        } else {
            w = n == 2 || n == 8 ? c.em : c.size->missingWidth * c.u;
        }
        w += s.charSpacing;
        if (code == 32) w += s.wordSpacing;
        total += w;
        pos += n;
    }
    return total;
}

} // namespace vx::fnt

using namespace vx::fnt;

namespace {

const uint8_t* Bytes(const char* t) { return reinterpret_cast<const uint8_t*>(t); }

bool HasCharWidth(const WidthContext& c, uint16_t code) {
    const FontSpec& s = c.font->spec;
    // Such codes count as available without a search; measuring gives them an em when no group
    // holds them.
    if (code > 0x8120 && TwoByteSet(s.charset)) return true;
    if (code == 10 || code == 13) return true;
    if ((code == kUnderlineToggle || code == kOverlineToggle) && s.charset == 36) return true;
    for (const WidthGroup* g = c.size->groups; g; g = g->next)
        if (code >= g->first && code <= g->last) return true;
    return false;
}

} // namespace

int32_t FNT_FontQueryCharWidAvailable(FontObject* font, uint16_t code) {
    WidthContext c;
    if (PrepareWidths(font, &c) != 0) return 0;
    return HasCharWidth(c, code) ? 1 : 0;
}

int32_t FNT_FontGetCharWids(FontObject* font, uint16_t first, uint16_t last, float* widths) {
    WidthContext c;
    if (PrepareWidths(font, &c) != 0) return -1;
    // An empty range or a missing array is no error: nothing is written and the result is 0.
    if (first > last || !widths) return 0;
    const FontSpec& s = font->spec;
    const bool twoByte = TwoByteSet(s.charset);
    // The counter is wider than the codes because a 16-bit one could never pass a last of 65535.
    for (uint32_t code = first; code <= last; ++code) {
        double w = 0;
        if (GlyphWidth(c, uint16_t(code), &s, &w) == 0) {
            if (w > c.em && twoByte) w = c.em;
        } else {
            // No byte count is known here, so a code above 255 counts as a two-byte character.
            w = twoByte && code > 255 ? c.em : c.size->missingWidth * c.u;
        }
        w += s.charSpacing;
        if (code == 32) w += s.wordSpacing;
        widths[code - first] = float(w);
    }
    return 0;
}

int32_t FNT_FontGetStringWidth(FontObject* font, const char* text, int32_t length, uint8_t charset, float* width) {
    WidthContext c;
    if (PrepareWidths(font, &c) != 0 || (!text && length > 0)) return -1;
    const double w = length > 0 ? StringWidth(c, Bytes(text), length, charset) : 0.0;
    if (width) *width = float(w);
    return 0;
}

int32_t FNT_FontGetStringWids(FontObject* font, const char* text, int32_t length, uint8_t charset, float* total,
                              float* widths) {
    WidthContext c;
    if (PrepareWidths(font, &c) != 0 || (length > 0 && (!text || !widths))) return -1;
    if (length <= 0) {
        if (total) *total = 0;
        return 0;
    }
    if (StringWidths(c, Bytes(text), length, charset, widths) != 0) return -1;
    double sum = 0;
    // Adds the entries already rounded to float, so total includes the DGN rule and agrees with
    // widths.
    for (int32_t i = 0; i < length; ++i) sum += widths[i];
    if (total) *total = float(sum);
    return 0;
}

// Cuts the text into a word, a break run, a word and so on, and measures each piece by itself. If
// "ab  cd" splits at its two blanks, the starts are 0, 2, 4 and the closing 6, with a count of 3.
int32_t FNT_FontGetStringWordWids(FontObject* font, const char* text, int32_t length, uint8_t charset,
                                  float* total, float* pieceWidths, int16_t* pieceStarts, int16_t* pieceCount,
                                  int16_t capacity) {
    WidthContext c;
    if (PrepareWidths(font, &c) != 0 || !pieceWidths || !pieceStarts || capacity < 1) return -1;
    if (length < 0 || !text) length = 0;
    // Starts are stored in 16 bits, so a longer text is refused before a piece is written.
    if (length > 32767) return -1;
    const uint8_t* t = Bytes(text);
    const uint32_t set = EffectiveCharset(font, charset);
    int32_t count = 0;
    double sum = 0;
    auto put = [&](int32_t start, int32_t n) {
        const double w = StringWidth(c, t + start, n, charset);
        pieceWidths[count] = float(w);
        pieceStarts[count] = int16_t(start);
        sum += w;
        ++count;
    };
    int32_t pos = WordLength(t, length, set);
    put(0, pos);
    while (pos < length) {
        // The end of the text needs an entry after the last piece, hence the 1: with a capacity of
        // 4, three pieces fit. On failure the pieces put so far remain in the arrays, but total
        // and pieceCount are not set.
        if (count + 1 >= capacity) return -1;
        int32_t n = BreakRunLength(t + pos, length - pos, set);
        if (n <= 0) n = 1;
        put(pos, n);
        pos += n;
        if (pos >= length) break;
        if (count + 1 >= capacity) return -1;
        n = WordLength(t + pos, length - pos, set);
        if (n <= 0) n = 1;
        put(pos, n);
        pos += n;
    }
    pieceStarts[count] = int16_t(length);
    if (total) *total = float(sum);
    if (pieceCount) *pieceCount = int16_t(count);
    return 0;
}
