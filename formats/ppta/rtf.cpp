// The RTF frame of a slide: the emitters over the one growing buffer, the font and colour
// tables, the page and the order of the shapes.
#include "ppta.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ppta {

// Builds a slide's RTF by appending to one heap buffer. The emitters make room before they write,
// and a refused allocation sets `failed`, after which growth stops and the writers that test it
// add nothing. PptRtf_Document fixes the order: header words, font table, colour table, page
// words, then the shape slots from 0 up, where a group is opened by one slot and closed by a later
// one. The font table's bytes are kept in the Adapter and copied out again as long as the next
// slide's fonts compare equal.
void Rtf::GrowFor(size_t more) {
    if (failed) return;
    if (length + more + 1 <= capacity) return;
    // Capacity grows by half of itself, and by at least kRtfStart a step, so a long run of small
    // appends needs few reallocations. The extra 1 in the tests keeps a spare byte past `length`.
    size_t want = std::max<size_t>(capacity ? capacity : size_t(kRtfStart), 1);
    while (want < length + more + 1) want += std::max<size_t>(want / 2, kRtfStart);
    char* grown = static_cast<char*>(Grow(data, want, "adapterReader"));
    if (!grown) {
        failed = true;
        return;
    }
    // Starts at the old capacity, because the bytes below it may already hold text; `data` and
    // `capacity` are replaced only once the larger block exists.
    FillUnwritten(grown + capacity, want - capacity);
    data = grown;
    capacity = want;
}

void Rtf::TextGrowing(const char* s, size_t n) {
    Reserve(n);
    if (failed || n == 0) return;
    memcpy(data + length, s, n);
    length += n;
}

namespace {
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of v, ending at `end`: two at a time from the last.
template <typename T>
void Fill(char* end, T v) {
    // For 12345 this writes 45, then 23, and leaves 1 for the single-digit case below. A v of 0
    // skips the loop and still gives one digit.
    while (v >= 100) {
        const unsigned pair = unsigned(v % 100);
        v /= 100;
        end -= 2;
        memcpy(end, kPairs + 2 * pair, 2);
    }
    if (v >= 10) memcpy(end - 2, kPairs + 2 * v, 2);
    else end[-1] = char('0' + v);
}
}  // namespace

// Numbers are written by hand: the emitters run for every word of every slide, and the
// formatted-print path was the larger part of a slide's time.
char* Rtf::DigitsLong(char* at, long long number) {
    unsigned long long v = static_cast<unsigned long long>(number);
    if (number < 0) {
        *at++ = '-';
        // Negating as unsigned also works for the smallest long long, whose magnitude does not fit
        // the signed type.
        v = 0 - v;
    }
    // Shape positions and sizes in twips and EMUs: below 10^9, in 32-bit arithmetic.
    if (v < 1000000000) {
        const uint32_t w = uint32_t(v);
        // The digit count must be known first, since Fill writes backwards from the end of the
        // number.
        const int n = w < 10000 ? (w < 100 ? (w < 10 ? 1 : 2) : (w < 1000 ? 3 : 4))
                    : w < 1000000 ? (w < 100000 ? 5 : 6)
                    : w < 100000000 ? (w < 10000000 ? 7 : 8) : 9;
        Fill(at + n, w);
        return at + n;
    }
    // At this point v has at least 10 digits, and p is 10^n at each test. The n < 20 bound ends
    // the loop before p, which wraps after 10^19, is compared again.
    int n = 10;
    for (unsigned long long p = 10000000000ull; n < 20 && v >= p; p *= 10) ++n;
    Fill(at + n, v);
    return at + n;
}

void Rtf::Hex(uint32_t v) {
    char b[16];
    const auto end = std::to_chars(b, b + sizeof b, v, 16).ptr;
    Text(b, size_t(end - b));
}

void Rtf::Unicode(const uint16_t* units, size_t count) {
    Text("\\quorelunicodebin");
    // The count is in bytes, two a unit. The units follow raw, low byte first and unescaped, so
    // this number alone tells where they end.
    Number((long long)(count * 2));
    Text(" ", 1);
    Reserve(count * 2);
    if (failed) return;
    for (size_t i = 0; i < count; ++i) {
        data[length++] = char(units[i] & 0xFF);
        data[length++] = char(units[i] >> 8);
    }
}

void Rtf::Escaped(const char* s, size_t n) {
    // Room for the worst case, where one byte becomes four: 0xE9 goes out as \'e9. The loop can
    // then store without checking again.
    Reserve(n * 4);
    if (failed) return;
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(s[i]);
        if (c == '\\' || c == '{' || c == '}') {
            data[length++] = '\\';
            data[length++] = char(c);
        } else if (c >= 0x80 || c < 0x20) {
            data[length++] = '\\';
            data[length++] = '\'';
            data[length++] = digits[c >> 4];
            data[length++] = digits[c & 15];
        } else {
            data[length++] = char(c);
        }
    }
}


void Rtf::PropertyText(const char* name, const char* value) {
    // Neither the name nor the value is escaped here, so a brace or backslash in them would change
    // the group structure.
    Text("{\\sp{\\sn ");
    Text(name);
    Text("}{\\sv ");
    Text(value);
    Text("}}");
}

int32_t ToInt(double v) {
    // NaN is the one value unequal to itself. Clamping would let it through, and converting it to
    // an integer is undefined.
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Red is the low byte: r 255, g 128, b 0 gives 255 + 32768 = 33023.
uint32_t ColourValue(const PPTH_Colour& c) { return uint32_t(c.r) + 256u * c.g + 65536u * c.b; }

bool DoubleByteCharset(uint32_t charset) {
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

namespace {

size_t WideLength(const uint16_t* name) {
    // A name may fill all 32 units without a terminating zero.
    size_t n = 0;
    while (n < 32 && name[n]) ++n;
    return n;
}

const char* Narrow(const PPTH_Font& f) { return reinterpret_cast<const char*>(f.faceName); }

void Entry(Adapter* a, long long number, uint32_t charset, const PPTH_Font& f, const char* suffix) {
    Rtf& r = a->rtf;
    r.Text("{");
    r.Word("f", number);
    r.Word("fcharset", charset);
    r.Word("fprq", f.pitch & 3);
    r.Text(" ");
    // Tests the font's own charset, not the one passed in, because it decides how the name's bytes
    // are stored: as 16-bit units or as single bytes. The suffix is added to single-byte names
    // only.
    if (DoubleByteCharset(f.charSet)) {
        r.Unicode(f.faceName, WideLength(f.faceName));
    } else {
        const char* n = Narrow(f);
        r.Escaped(n, strnlen(n, sizeof f.faceName));
        r.Text(suffix);
    }
    r.Text(";}");
}

}  // namespace

namespace {

bool SameFonts(const Adapter* a) {
    // The count is checked against PPTH_MAX_FONTS before the comparison, which would otherwise
    // read past the kept fonts.
    return a->table && a->fonts && a->fontCount == a->tableFontCount && a->fontCount <= PPTH_MAX_FONTS &&
           memcmp(a->fonts, a->tableFonts, a->fontCount * sizeof(PPTH_Font)) == 0;
}

// The table just written at `from` is kept for the next slide; without room it is not.
void KeepTable(Adapter* a, size_t from) {
    // The old copy goes first, so every early return below leaves no table and SameFonts then
    // answers false.
    Free(a->table);
    a->table = nullptr;
    a->tableLength = 0;
    const Rtf& r = a->rtf;
    if (r.failed || !a->fonts || a->fontCount > PPTH_MAX_FONTS) return;
    const size_t n = r.length - from;
    a->table = static_cast<char*>(Alloc(1, n ? n : 1, "rtf"));
    if (!a->table) return;
    memcpy(a->table, r.data + from, n);
    a->tableLength = n;
    a->tableFontCount = a->fontCount;
    memcpy(a->tableFonts, a->fonts, a->fontCount * sizeof(PPTH_Font));
}

}  // namespace

void PptRtf_FontTable(Adapter* a) {
    Rtf& r = a->rtf;
    if (SameFonts(a)) {
        r.Text(a->table, a->tableLength);
        return;
    }
    const size_t from = r.length;
    r.Text("{\\fonttbl");
    static const uint32_t sets[5] = {238, 204, 161, 162, 186};
    static const char* const suffixes[5] = {" CE", " Cyr", " Greek", " Tur", " Baltic"};
    for (uint32_t i = 0; a->fonts && i < a->fontCount; ++i) {
        const PPTH_Font& f = a->fonts[i];
        Entry(a, i, f.charSet, f, "");
        // A font of charset 0 gets five more entries, numbered after all the plain ones. With 3
        // fonts, font 0 takes 4 to 8 and font 1 takes 9 to 13, so no two entries share a number.
        if (f.charSet == 0)
            for (uint32_t j = 1; j <= 5; ++j) Entry(a, a->fontCount + 5ll * i + j, sets[j - 1], f, suffixes[j - 1]);
    }
    r.Text("}");
    KeepTable(a, from);
}

void PptRtf_ColourTable(Adapter* a) {
    Rtf& r = a->rtf;
    r.Text("{\\colortbl;");
    auto colour = [&](const PPTH_Colour& c) {
        r.Word("red", c.r);
        r.Word("green", c.g);
        r.Word("blue", c.b);
        r.Text(";");
    };
    const SlideModel* m = a->model;
    // The lone semicolon above is entry 0, so bullet colours start at 1 and run colours follow
    // them. With 3 paragraphs, bullets are 1 to 3 and the run colour k is 4 + k.
    for (uint32_t k = 0; k < a->paragraphs; ++k) colour(m->paragraphs[k].run.bulletColour);
    for (uint32_t k = 0; k <= a->characters && k < kRunSlots; ++k) colour(m->characters[k].run.colour);
    r.Text("}");
}

void PptRtf_Document(Adapter* a) {
    Rtf& r = a->rtf;
    a->cjk = false;
    a->firstLineOfShape = false;
    r.Text("{");
    r.Word("rtf", 1);
    r.Word("ansi");
    r.Word("ansicpg", 1252);
    r.Text(" ");
    r.Word("deff", 0);
    r.Word("deflang", 1033);
    PptRtf_FontTable(a);
    PptRtf_ColourTable(a);
    const double width = a->widthInches;
    auto twips16 = [](double inches) { return (long long)uint16_t(ToInt(inches * 1440)); };
    // Keeps a margin between 0 and the page width; the inner max keeps the upper bound from
    // falling below 0, which clamp does not allow.
    auto bounded = [&](double v) { return (long long)std::clamp<int64_t>(ToInt(v), 0, std::max<int64_t>(0, ToInt(width * 1440))); };
    r.Word("paperw", twips16(width));
    r.Word("paperh", twips16(a->heightInches));
    r.Word("margl", bounded(a->model->margins[1] * 1440));
    // margins[2] is measured from the left edge: on a 10 inch page, 9.5 gives a right margin of
    // 720 twips.
    r.Word("margr", bounded((width - a->model->margins[2]) * 1440));
    r.Word("margt", 0);
    r.Word("margb", 0);
    r.Word("widowctrl");
    r.Word("ftnbj");
    r.Word("aenddoc");
    r.Word("formshade");
    r.Text(" ");
    r.Word("fet", 0);
    r.Word("sectd");
    r.Word("linex", 0);
    r.Word("endnhere");
    for (uint32_t i = 0; i <= a->shapes && i < kShapeSlots; ++i) {
        const ShapeSlot& s = ShapeAt(a, i);
        if (s.shape.shapeType == PPTH_GROUP_START) {
            PptRtf_ShapeGroup(a, s);
        } else if (s.shape.shapeType == PPTH_GROUP_END) {
            // Closes the two groups that PptRtf_ShapeGroup left open, so the shapes between the
            // two slots lie inside them.
            r.Text("}}");
        } else {
            PptRtf_Shape(a, i);
        }
    }
    r.Text(" ");
    r.Word("widctlpar");
    r.Text(" }");
}

}  // namespace ppta
