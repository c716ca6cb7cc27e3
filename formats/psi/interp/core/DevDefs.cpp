// The device defaults file: value lines in a fixed order, comments, the palette entries
// inside the palette-size line, and the fixed entries no file sets.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FFs.h"
#include "cspace.h"
#include "ps.h"

namespace {
// One table for the whole process: a device's palette points here, owns nothing, and sees the
// entries change when another file is parsed.
uint16_t g_palette[PS_PALETTE_MAX][4];

const char* const kStdFonts[PS_STD_FONTS] = {
    "Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic", "Helvetica", "Helvetica-Oblique",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Courier", "Courier-Oblique", "Courier-Bold",
    "Courier-BoldOblique", "Symbol", "ZapfDingbats"};

bool blank(char c) { return c == ' ' || c == '\t'; }
// Stops at the terminating zero as well, since that is not a blank.
const char* skipBlanks(const char* p) {
    while (blank(*p)) ++p;
    return p;
}
// The C library's text-to-integer reading, kept inside 32 bits.
int32_t toInt(const char* p, const char** end) {
    // With no digits at p the value is 0 and *end equals p, which is how PS_DefaultsQuad tells a
    // missing number from a zero. A number too big is held at the limit: 99999999999 gives
    // 2147483647.
    char* e;
    errno = 0;
    long long v = std::strtoll(p, &e, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    if (end) *end = e;
    return int32_t(v);
}
// The sign is dropped in 64 bits because the negation of INT32_MIN does not fit in 32. So -16
// gives 16, though the parser reads entry lines only for a positive size.
int32_t paletteSize(int32_t n) {
    int64_t v = n < 0 ? -int64_t(n) : n;
    return int32_t(v > PS_PALETTE_MAX ? int64_t(PS_PALETTE_MAX) : v);
}
}  // namespace

// line must have room for PS_DEFAULTS_LINE_MAX + 1 bytes. Returns 0 only when the stream is
// already at its end; an empty line gives 1 and "", and a last line without a line end is still
// returned.
int PS_ReadDefaultsLine(PsStream* s, char* line) {
    int32_t n = 0;
    int c = s->getc(s);
    if (c < 0) {
        line[0] = 0;
        return 0;
    }
    // Bytes past the line's room are dropped up to its end.
    while (c >= 0 && c != '\n' && c != '\r') {
        if (n < PS_DEFAULTS_LINE_MAX) line[n++] = char(c);
        c = s->getc(s);
    }
    // CR LF counts as one line end. After a lone CR the byte read ahead belongs to the next line
    // and goes back.
    if (c == '\r') {
        const int d = s->getc(s);
        if (d >= 0 && d != '\n') s->pushBack(s, d);
    }
    line[n] = 0;
    return 1;
}

// Empty lines count as comments too, so neither moves the parser on to its next setting.
int PS_DefaultsIsComment(const char* line) {
    const char* p = skipBlanks(line);
    return *p == 0 || *p == ';';
}

int32_t PS_DefaultsInteger(const char* line) { return toInt(skipBlanks(line), nullptr); }

// The whole first word must match, in capitals: "CMYK" gives 3, while "cmyk" and "CMYKX" both fall
// to 2.
int32_t PS_DefaultsColorModel(const char* line) {
    const char* p = skipBlanks(line);
    size_t n = 0;
    while (p[n] && !blank(p[n])) ++n;
    if (n == 4 && std::strncmp(p, "CMYK", 4) == 0) return 3;
    if (n == 4 && std::strncmp(p, "GRAY", 4) == 0) return 4;
    return 2;
}

int PS_DefaultsYes(const char* line) {
    const char c = *skipBlanks(line);
    return c == 'y' || c == 'Y';
}

// Returns how many numbers were read and leaves the rest of out untouched, so the caller clears it
// first. Each value keeps its low 16 bits: 65536 is stored as 0.
int32_t PS_DefaultsQuad(const char* line, uint16_t out[4]) {
    int32_t k = 0;
    const char* p = line;
    while (k < 4) {
        p = skipBlanks(p);
        const char* e;
        const int32_t v = toInt(p, &e);
        if (e == p) break;
        out[k++] = uint16_t(v);
        p = e;
    }
    return k;
}

// Reading stops at the first thing that is not a number, and the values after it keep their
// defaults: "5 10" gives 5, 10, 100, 100.
void PS_DefaultsBox(const char* line, float out[4]) {
    const float defaults[4] = {0, 0, 100, 100};
    std::memcpy(out, defaults, sizeof defaults);
    const char* p = line;
    for (int k = 0; k < 4; ++k) {
        p = skipBlanks(p);
        char* e;
        const double v = std::strtod(p, &e);
        if (e == p) break;
        // Held inside float's range first, since converting a double beyond it is undefined.
        out[k] = v > 3.4e38 ? 3.4e38f : v < -3.4e38 ? -3.4e38f : float(v);
        p = e;
    }
}

int PS_ParseDeviceDefaults(PsStream* s, PsDevice* d) {
    char line[PS_DEFAULTS_LINE_MAX + 1];
    // Counts value lines only, and its value alone decides what a line means. Past 28 the
    // remaining lines are read and ignored.
    int32_t index = 0;
    d->palette = g_palette;
    while (PS_ReadDefaultsLine(s, line)) {
        if (PS_DefaultsIsComment(line) || index > 28) continue;
        switch (index) {
        case 0: d->xResolution = PS_DefaultsInteger(line); break;
        case 1: d->yResolution = PS_DefaultsInteger(line); break;
        case 2: d->flipHeight = PS_DefaultsInteger(line); break;
        case 3: d->paintColorModel = PS_DefaultsColorModel(line); break;
        case 4: d->imageColorModel = PS_DefaultsColorModel(line); break;
        case 5: {
            const int32_t n = PS_DefaultsInteger(line);
            d->paletteCount = paletteSize(n);
            // Entries past the table's room are read and dropped, so the settings keep their order.
            for (int32_t read = 0; n > 0 && read < n;) {
                if (!PS_ReadDefaultsLine(s, line)) break;
                if (PS_DefaultsIsComment(line)) continue;
                if (read < PS_PALETTE_MAX) {
                    std::memset(g_palette[read], 0, sizeof g_palette[read]);
                    PS_DefaultsQuad(line, g_palette[read]);
                }
                ++read;
            }
            break;
        }
        case 6: d->largestDash = PS_DefaultsInteger(line); break;
        case 7: d->widestPen = PS_DefaultsInteger(line); break;
        case 8: d->clipMode = PS_DefaultsInteger(line); break;
        case 9: PS_DefaultsBox(line, d->pageBox); break;
        case 27: {
            const int32_t f = PS_DefaultsInteger(line);
            // The file gives hundredths: 150 becomes 1.5. Zero, which is also what a line without
            // a number reads as, selects 2.0.
            d->flatness = f == 0 ? 2.0f : float(f) * 0.01f;
            break;
        }
        case 28:
            if (PS_DefaultsYes(line)) d->flags |= PS_DEV_FONTS;
            else d->flags &= ~uint32_t(PS_DEV_FONTS);
            break;
        default: {
            const uint32_t bit = 1u << (index - 10);
            if (PS_DefaultsYes(line)) d->flags |= bit;
            else d->flags &= ~bit;
        }
        }
        ++index;
    }
    // Set after the loop, so these hold whatever the file contains, even when it is empty.
    d->flags |= PS_DEV_TEXT | PS_DEV_FONTS;
    d->stdFontCount = PS_STD_FONTS;
    for (int i = 0; i < PS_STD_FONTS; ++i) d->stdFontNames[i] = kStdFonts[i];
    d->imageCounters[0] = d->imageCounters[1] = 0;
    return 0;
}

int PS_ReadDeviceDefaults(const char* fileName) {
    PsStream* s = fileName ? PS_OpenFileStream(fileName, 1) : nullptr;
    if (!s) return 1;
    // Every job reads the file: taken in blocks and parsed from memory, since a file stream
    // fetches each byte through the storage layer. A file past the bound parses from the file.
    constexpr size_t kInMemory = size_t(1) << 20;
    std::string text;
    unsigned char block[4096];
    // The size is tested before each read, so a file past the bound leaves the loop with slightly
    // more than kInMemory bytes. That excess rules out the string stream, and the file is then
    // rewound and parsed directly.
    for (int32_t k; text.size() <= kInMemory && (k = s->read(s, block, int32_t(sizeof block))) > 0;)
        text.append(reinterpret_cast<const char*>(block), size_t(k));
    PsStream* m = text.size() <= kInMemory ? PS_OpenStringStream(text.data(), int32_t(text.size())) : nullptr;
    if (m) {
        PS_ParseDeviceDefaults(m, &g_ps->device);
        PS_ReleaseStream(m);
    } else if (s->seek(s, 0, 0)) {
        PS_ParseDeviceDefaults(s, &g_ps->device);
    }
    PS_ReleaseStream(s);
    return 0;
}

int PS_LoadDeviceDefaults(const char* fileName) {
    // The result is not tested: when the file cannot be opened the device keeps the values it had.
    // The device call comes next, so it sees the file's values and can change them or refuse.
    PS_ReadDeviceDefaults(fileName);
    PsDevice* d = &g_ps->device;
    if (g_ps->deviceCall && g_ps->deviceCall(0, d) != 0) return 1;
    if (!(d->flags & 0x40) && (d->flags & 0x100)) {
        // Still null when no file was parsed and the device call set none.
        if (!d->palette) d->palette = g_palette;
        // Only the layout fields are written; the states made later take them from the context.
        PsGState layout{};
        if (PS_BuildDevicePalette(d, &layout, d->paletteCount) != 0) return 1;
        g_ps->paletteLayout[0] = layout.cubeSize;
        g_ps->paletteLayout[1] = layout.cubeLevels;
        g_ps->paletteLayout[2] = layout.grayRampSize;
        PsPaletteRequest r{d->paletteCount, d->palette, d};
        if (g_ps->deviceCall && g_ps->deviceCall(3, &r) != 0) return 1;
    }
    PsList* l = PS_LevelGStates(PS_CurrentLevel());
    // Graphics states that already exist were made before this layout was known, so the current
    // one is updated here.
    if (l && PS_ListCount(l) > 0) {
        g_psGState = PS_GS();
        if (g_psGState) {
            g_psGState->cubeSize = g_ps->paletteLayout[0];
            g_psGState->cubeLevels = g_ps->paletteLayout[1];
            g_psGState->grayRampSize = g_ps->paletteLayout[2];
        }
    }
    return 0;
}
