// Engine bitmaps and their platform forms.
#include "vx/sel_bmap.h"

#include "sel_bitmaps.h"
#include "sel_colour_maps.h"

#include "vx/rmm.h"

#include "os/bitmap.h"
#include "os/path.h"
#include "os/safefile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <unistd.h>
#include "vx/alloc_guard.h"

namespace vx::bmap {
namespace {

// Shared by the whole module. While the reader is null, SEL_GetPaletteFromGUI skips it and asks
// for the device context of window 0.
struct BmapState {
    GuiReader guiReader = nullptr;
} g_bmap;

// Each pixel block carries 4 extra bytes, and allocatedBytes holds the total in 32 bits; taking 4
// off here keeps that sum from wrapping.
constexpr uint64_t kMaxImageBytes = 0xFFFFFFFFull - 4;

bool ValidAlignment(int64_t a) { return a == 8 || a == 16 || a == 32; }

// The alignment is in bits, not bytes: the row's bits are rounded up to a multiple of it and then
// divided by 8. Ten 1-bit pixels at alignment 32 round up to 32 bits, so 4 bytes; at alignment 8
// they take 16 bits, so 2 bytes. A width or depth of zero or less gives 0. The sum is done in 64
// bits so callers can test it against their 32-bit fields before narrowing.
uint64_t RowBytes(int64_t width, int64_t bits, int64_t alignment) {
    if (width <= 0 || bits <= 0) return 0;
    uint64_t rowBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
    uint64_t a = static_cast<uint64_t>(alignment);
    return a * ((rowBits + a - 1) / a) / 8;
}

// A bitmap without a colour map counts as 1 bit deep.
int MapBits(const SEL_BMAP* b) { return b->colours ? b->colours->bits : 1; }

// The one rule for the meaning of 1-bit pixels: a map of exactly two entries says which
// value is the lighter; otherwise a non-zero kind word makes 0 white.
bool ZeroIsWhite(const SEL_BMAP* b) {
    const SEL_CLOR* m = b->colours;
    // Two entries of equal brightness give false, so 0 then counts as black.
    if (m && m->entries && m->coloursUsed == 2)
        return vx::clor::Brightness(m->entries[0]) > vx::clor::Brightness(m->entries[1]);
    return b->kindWord != 0;
}

// Counts rows as they are stored, whatever rowOrder says; callers that care about top and bottom
// must map y themselves, as Repack does. The product is taken in size_t because a block may exceed
// what 32-bit signed arithmetic holds.
uint8_t* Row(const SEL_BMAP* b, int32_t y) { return b->pixels + static_cast<size_t>(y) * b->rowBytes; }

// Writes the lowest byte first on any host, as the bitmap file format wants: 1078, which is 0x436,
// goes out as 36 04 00 00.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The header of the bitmap as a device-independent bitmap: the height's sign tells the
// row order, the image size is that of rows padded to 4 bytes.
os::bitmap::BitmapInfoHeader InfoHeader(const SEL_BMAP* b) {
    os::bitmap::BitmapInfoHeader h;
    int bits = MapBits(b);
    h.width = b->width;
    // Positive means bottom-up and negative top-down. Callers that repack the rows into a fixed
    // order must overwrite this sign to match, as SEL_BMAP_Dump and SEL_BMAPtoWIN do.
    h.height = b->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP ? b->height : -b->height;
    h.planes = 1;
    h.bitCount = static_cast<uint16_t>(bits);
    h.sizeImage = os::bitmap::DibRowBytes(b->width, static_cast<uint32_t>(bits)) * static_cast<uint32_t>(b->height);
    // 3780 pixels per metre comes to 96 per inch.
    h.xPelsPerMeter = h.yPelsPerMeter = 3780;
    if (bits == 1) {
        h.clrUsed = 2;
    } else if (bits <= 8 && b->colours) {
        // The clamp keeps the count within what the depth can index, so a 4-bit bitmap announces
        // at most 16 colours even if its map says more.
        h.clrUsed = static_cast<uint32_t>(std::clamp(b->colours->coloursUsed, 0, 1 << bits));
    }
    h.clrImportant = h.clrUsed;
    return h;
}

// The colour table of a bitmap of up to 8 bits: 2^bits entries, blue, green, red, 0.
std::vector<os::bitmap::RGBQuad> ColourTable(const SEL_BMAP* b) {
    int bits = MapBits(b);
    // Above 8 bits the table is empty, and callers take that as the sign that there is no palette
    // to write or pass on.
    std::vector<os::bitmap::RGBQuad> t(bits <= 8 ? (1u << bits) : 0);
    const SEL_CLOR* m = b->colours;
    // A 1-bit bitmap without a proper two-entry map gets plain black and white, ordered by the
    // same rule the rest of the module uses, so exported pixels keep their meaning.
    if (bits == 1 && !(m && m->entries && m->coloursUsed == 2)) {
        os::bitmap::RGBQuad white{255, 255, 255, 0}, black{0, 0, 0, 0};
        t[0] = ZeroIsWhite(b) ? white : black;
        t[1] = ZeroIsWhite(b) ? black : white;
        return t;
    }
    if (m && m->entries) {
        // Entries past the used count keep their initial value; the table still has its full
        // 2^bits length.
        int used = std::clamp(m->coloursUsed, 0, static_cast<int>(t.size()));
        for (int i = 0; i < used; ++i) t[i] = os::bitmap::RGBQuad{m->entries[i].blue, m->entries[i].green, m->entries[i].red, 0};
    }
    return t;
}

// Rows in the platform's order and padding: top-down, each padTo bytes wide.
std::vector<uint8_t> Repack(const SEL_BMAP* b, uint32_t dibRow, bool topDown, bool invert) {
    std::vector<uint8_t> out(static_cast<size_t>(dibRow) * static_cast<size_t>(std::max(b->height, 0)), 0);
    // The two row lengths can differ either way. Ten 1-bit pixels at alignment 8 are stored in 2
    // bytes but need 4 in a DIB: 2 are copied and the rest stay 0. Taking the smaller length keeps
    // the copy inside both rows.
    uint32_t copy = std::min(dibRow, b->rowBytes);
    for (int32_t y = 0; y < b->height; ++y) {
        bool storedTopDown = b->rowOrder != SEL_BMAP_ROWS_BOTTOM_UP;
        // Rows are mirrored only when the stored and wanted orders differ. With 5 rows stored
        // top-down and bottom-up wanted, output row 0 comes from stored row 4.
        int32_t src = storedTopDown == topDown ? y : b->height - 1 - y;
        uint8_t* d = out.data() + static_cast<size_t>(y) * dibRow;
        memcpy(d, Row(b, src), copy);
        // Only the copied bytes are flipped; padding added here stays 0.
        if (invert)
            for (uint32_t i = 0; i < copy; ++i) d[i] = static_cast<uint8_t>(~d[i]);
    }
    return out;
}

// Works out the row and image sizes again after a change of depth or alignment. A row may never
// grow past maxRowBytes, the length the pixel block was sized for, and a refusal leaves both sizes
// as they were. Pixels are not moved, so their old contents are read with the new row length
// afterwards.
bool RecomputeRows(SEL_BMAP* b, int bits) {
    uint64_t rb = RowBytes(b->width, bits, b->rowAlignment);
    if (rb > b->maxRowBytes) return false;
    b->rowBytes = static_cast<uint32_t>(rb);
    b->imageBytes = static_cast<uint32_t>(rb * static_cast<uint64_t>(std::max(b->height, 0)));
    return true;
}

} // namespace

// The reader is stored as given, and null removes it.
void SetGuiReader(GuiReader reader) { g_bmap.guiReader = reader; }

} // namespace vx::bmap

using namespace vx::bmap;

// Creates a zeroed top-down bitmap with its own colour map, or returns null with everything
// already taken released again. Zero width or height is accepted. The depth is not a parameter: it
// comes from the map that SEL_CLOR_Alloc makes for the colour count. The caller gives the result
// back through SEL_BMAP_Free.
SEL_BMAP* SEL_BMAP_Alloc(int32_t width, int32_t height, int32_t rowAlignment, int32_t kindWord, int32_t secondFlag,
                         int32_t colours) {
    if (width < 0 || height < 0 || !ValidAlignment(rowAlignment)) return nullptr;
    auto* b = static_cast<SEL_BMAP*>(RMM_Calloc(1, sizeof(SEL_BMAP)));
    if (!b) return nullptr;
    b->colours = SEL_CLOR_Alloc(colours);
    if (!b->colours) {
        RMM_Free(b);
        return nullptr;
    }
    int bits = b->colours->bits;
    uint64_t rb = RowBytes(width, bits, rowAlignment);
    uint64_t image = rb * static_cast<uint64_t>(height);
    // Tested in 64 bits before the sizes are narrowed into the 32-bit fields below.
    if (rb > 0xFFFFFFFFull || image > kMaxImageBytes) {
        SEL_CLOR_Free(b->colours);
        RMM_Free(b);
        return nullptr;
    }
    // The 4 extra bytes also mean that an empty image still asks for a block of nonzero size.
    b->pixels = static_cast<uint8_t*>(RMM_Calloc(static_cast<size_t>(image) + 4, 1));
    if (!b->pixels) {
        SEL_CLOR_Free(b->colours);
        RMM_Free(b);
        return nullptr;
    }
    // The max fields record what the block was made for and are not touched again here;
    // SEL_BMAP_SetAttrib measures later changes against them, so a bitmap can shrink and grow back
    // without a new allocation.
    b->width = b->maxWidth = width;
    b->height = b->maxHeight = height;
    b->rowAlignment = b->maxAlignment = rowAlignment;
    b->kindWord = kindWord;
    b->secondFlag = secondFlag;
    b->planes = 1;
    b->rowOrder = SEL_BMAP_ROWS_TOP_DOWN;
    b->maxBits = bits;
    b->maxColours = 1u << bits;
    b->rowBytes = b->maxRowBytes = static_cast<uint32_t>(rb);
    b->imageBytes = static_cast<uint32_t>(image);
    b->allocatedBytes = static_cast<uint32_t>(image + 4);
    if (bits == 1) {
        SEL_CLOR_Entry white{255, 255, 255, 0}, black{0, 0, 0, 0};
        // The two entries spell out what kindWord says, a nonzero word making 0 white, so
        // ZeroIsWhite gives the same answer from the map as it would from the word.
        b->colours->entries[0] = kindWord ? white : black;
        b->colours->entries[1] = kindWord ? black : white;
        b->colours->coloursUsed = 2;
    }
    return b;
}

// Frees the pixels and the map before the struct that points to them. Null is accepted, and the
// result is 0 in either case.
int32_t SEL_BMAP_Free(SEL_BMAP* bitmap) {
    if (!bitmap) return 0;
    RMM_Free(bitmap->pixels);
    SEL_CLOR_Free(bitmap->colours);
    RMM_Free(bitmap);
    return 0;
}

// Gives the bitmap its own copy of the map, so the caller keeps the one passed in. The pixels are
// not converted to the new depth; only the row and image sizes follow it.
int32_t SEL_BMAP_SetColours(const SEL_CLOR* map, SEL_BMAP* bitmap) {
    if (!map || !bitmap) return -1;
    // A deeper map than the pixel block can hold at its full height is refused.
    uint64_t rb = RowBytes(bitmap->width, map->bits, bitmap->rowAlignment);
    // A 100 by 100 bitmap made at 8 bits and alignment 32 holds 100 * 100 + 4 = 10004 bytes. A
    // 24-bit map would need 300 * 100 + 4 = 30004 and is refused.
    if (rb * static_cast<uint64_t>(std::max(bitmap->maxHeight, bitmap->height)) + 4 > bitmap->allocatedBytes) return -1;
    // Copied before the old map is freed: a failed copy leaves the bitmap as it was, and passing
    // the bitmap's own map works too.
    SEL_CLOR* copy = SEL_CLOR_Duplicate(map);
    if (!copy) return -1;
    SEL_CLOR_Free(bitmap->colours);
    bitmap->colours = copy;
    bitmap->rowBytes = static_cast<uint32_t>(rb);
    bitmap->imageBytes = static_cast<uint32_t>(rb * static_cast<uint64_t>(std::max(bitmap->height, 0)));
    return 0;
}

// Pointers come back as integers and still belong to the bitmap; a map pointer goes stale once
// SEL_BMAP_SetColours replaces the map. A null bitmap or unknown attribute gives 0, which looks
// the same as a real value of 0.
VXLPARAM SEL_BMAP_GetAttrib(const SEL_BMAP* b, int32_t attribute) {
    if (!b) return 0;
    switch (attribute) {
    case SEL_BMAP_ATTR_HEIGHT: return b->height;
    case SEL_BMAP_ATTR_WIDTH: return b->width;
    case SEL_BMAP_ATTR_ALIGNMENT: return b->rowAlignment;
    case SEL_BMAP_ATTR_PIXELS: return reinterpret_cast<VXLPARAM>(b->pixels);
    case SEL_BMAP_ATTR_COLOURS_USED: return b->colours ? b->colours->coloursUsed : 0;
    case SEL_BMAP_ATTR_BITS: return MapBits(b);
    case SEL_BMAP_ATTR_PLANES: return b->planes;
    case SEL_BMAP_ATTR_ROW_ORDER: return b->rowOrder;
    case SEL_BMAP_ATTR_ROW_BYTES: return static_cast<VXLPARAM>(b->rowBytes);
    case SEL_BMAP_ATTR_COLOUR_MAP: return reinterpret_cast<VXLPARAM>(b->colours);
    case SEL_BMAP_ATTR_KIND: return b->kindWord;
    case SEL_BMAP_ATTR_MODE: return b->colours ? b->colours->modeWord : 0;
    case SEL_BMAP_ATTR_IMAGE_BYTES: return static_cast<VXLPARAM>(b->imageBytes);
    default: return 0;
    }
}

// Returns 0 when the value was taken and -1 when refused. Dimensions, alignment, depth and colour
// count are bounded by the maxima noted at allocation, because the pixel block is never enlarged
// here. Attributes that can be read but have no case here, such as the pixel pointer or the row
// bytes, are refused.
int32_t SEL_BMAP_SetAttrib(SEL_BMAP* b, int32_t attribute, VXLPARAM value) {
    if (!b) return -1;
    switch (attribute) {
    case SEL_BMAP_ATTR_HEIGHT:
        if (value < 0 || value > b->maxHeight) return -1;
        b->height = static_cast<int32_t>(value);
        return 0;
    case SEL_BMAP_ATTR_WIDTH:
        if (value < 0 || value > b->maxWidth) return -1;
        b->width = static_cast<int32_t>(value);
        return 0;
    case SEL_BMAP_ATTR_ALIGNMENT:
        if (!ValidAlignment(value) || value > b->maxAlignment) return -1;
        b->rowAlignment = static_cast<int32_t>(value);
        return RecomputeRows(b, MapBits(b)) ? 0 : -1;
    case SEL_BMAP_ATTR_COLOURS_USED:
        if (!b->colours || value < 0 || static_cast<uint64_t>(value) > b->maxColours) return -1;
        b->colours->coloursUsed = static_cast<int32_t>(value);
        return 0;
    case SEL_BMAP_ATTR_BITS:
        if (!b->colours || value <= 0 || value > b->maxBits) return -1;
        // The depth lives in the colour map, so this changes the map, and the row sizes must be
        // worked out again to agree with it.
        b->colours->bits = static_cast<int32_t>(value);
        return RecomputeRows(b, static_cast<int>(value)) ? 0 : -1;
    case SEL_BMAP_ATTR_ROW_ORDER: b->rowOrder = static_cast<int32_t>(value); return 0;
    case SEL_BMAP_ATTR_KIND: b->kindWord = static_cast<int32_t>(value); return 0;
    case SEL_BMAP_ATTR_MODE:
        if (!b->colours) return -1;
        b->colours->modeWord = static_cast<int32_t>(value);
        return 0;
    default: return -1;
    }
}

// Spreads the brightness of the map's colours according to how often the given pixels use them;
// the pixels themselves are only read. It counts pixels per brightness level, turns the counts
// into a target level for each, then moves every used entry to its target. The result is 0 whether
// or not anything was done.
int32_t SEL_BMAP_HistogramEqualization(SEL_BMAP* b, const uint8_t* pixels, int32_t count, int32_t exponent) {
    if (!b || !b->colours || !b->colours->entries || !pixels || count <= 0) return 0;
    SEL_CLOR* m = b->colours;
    int n = std::clamp(m->coloursUsed, 0, 256);
    // For these two kinds the entries are first filled with a grey ramp, entry 100 becoming 100,
    // 100, 100, since the steps below read real colours. Each flag is kept, and the kind is
    // cleared because the entries now speak for themselves.
    if (m->greyKind == 1 || m->greyKind == 2) {
        for (int i = 0; i < 256; ++i)
            m->entries[i] = SEL_CLOR_Entry{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), m->entries[i].flag};
        m->greyKind = 0;
    }
    // Weighs green 6, red 3 and blue 1 in tenths: red 200, green 100, blue 50 gives (600 + 600 +
    // 50) / 10 = 125.
    auto level = [](const SEL_CLOR_Entry& e) { return std::clamp((6 * e.green + 3 * e.red + e.blue) / 10, 0, 255); };
    long hist[256] = {0};
    for (int32_t i = 0; i < count; ++i) ++hist[level(m->entries[pixels[i]])];
    int target[256];
    long below = 0;
    int16_t ex = static_cast<int16_t>(exponent);
    for (int i = 0; i < 256; ++i) {
        // The level's own pixels are left out of the total, so the ratio runs from 0 at the
        // darkest level in use to 1 at the brightest. With 100 pixels, 20 on this level and 40
        // below it, the ratio is 40 / 80 = 0.5, and a map of 256 colours gives the target 127.
        long rest = count - hist[i];
        if (rest <= 0) {
            target[i] = i;   // every pixel on this one level: nothing to spread
        } else {
            double ratio = static_cast<double>(below) / static_cast<double>(rest);
            // The exponent is in 256ths, so 256 means 1 and skips the power. 128 takes the square
            // root, turning a ratio of 0.25 into 0.5 and so brightening the middle levels.
            if (ex != 256) ratio = std::pow(ratio, ex / 256.0);
            target[i] = static_cast<int>(std::clamp((n - 1) * ratio, 0.0, 255.0));
        }
        // Added after the level's target is set, so that below counts strictly darker pixels.
        below += hist[i];
    }
    for (int i = 0; i < n; ++i) {
        int l = level(m->entries[i]);
        // Entries so dark that their level rounds down to 0 are left as they are.
        if (l != 0) vx::clor::ChangeBrightness(&m->entries[i], target[l], l / 2, l);
    }
    m->changed = 1;
    // The lookup belongs to the colours as they were, so it is dropped along with its kind;
    // clearing the pointer keeps the freed block from being used or freed again.
    RMM_Free(m->lookup);
    m->lookup = nullptr;
    m->lookupKind = 0;
    return 0;
}

// With entries present the pixels stay untouched, as inverting the colours they name is enough.
// Without entries the pixel values are the colours, so each byte is inverted instead, 10 becoming
// 245, row padding included.
int32_t SEL_BMAP_InvertColourMap(SEL_BMAP* b) {
    if (!b || !b->colours) return 0;
    SEL_CLOR_Invert(b->colours);
    if (!b->colours->entries)
        for (uint32_t i = 0; i < b->imageBytes; ++i) b->pixels[i] = static_cast<uint8_t>(255 - b->pixels[i]);
    return 0;
}

// The copy belongs to the caller and is released with RMM_Free. Null entries or a count of zero or
// less give null, as does a failed allocation.
SEL_CLOR_Entry* SEL_BMAP_CopyRGB(const SEL_CLOR_Entry* entries, int32_t count) {
    if (!entries || count <= 0) return nullptr;
    auto* c = static_cast<SEL_CLOR_Entry*>(RMM_Alloc(static_cast<size_t>(count), sizeof(SEL_CLOR_Entry)));
    if (c) memcpy(c, entries, static_cast<size_t>(count) * sizeof(SEL_CLOR_Entry));
    return c;
}

// Swaps red and blue in place, so calling it twice restores the bitmap. Map entries and 24-bit
// pixels are handled separately, because at 24 bits the colour is in the pixel and not in the map.
void SEL_BMAP_CvtRGBToBGR(SEL_BMAP* b) {
    if (!b || !b->colours) return;
    SEL_CLOR* m = b->colours;
    if (m->entries && m->coloursUsed <= 256)
        for (int i = 0; i < std::max(m->coloursUsed, 0); ++i) std::swap(m->entries[i].blue, m->entries[i].red);
    if (MapBits(b) == 24) {
        // Bounded by the row length as well as the width, so that the swap of bytes 3x and 3x + 2
        // stays inside the row.
        uint32_t pixelsPerRow = std::min<uint32_t>(static_cast<uint32_t>(std::max(b->width, 0)), b->rowBytes / 3);
        for (int32_t y = 0; y < b->height; ++y) {
            uint8_t* r = Row(b, y);
            for (uint32_t x = 0; x < pixelsPerRow; ++x) std::swap(r[3 * x], r[3 * x + 2]);
        }
    }
}

// Returns 1 on success, including when there is nothing to swap, and 0 for a null bitmap or when
// the spare row cannot be had; in that case no row has moved yet. The pixels change places while
// rowOrder stays the same, which is what turns the picture over.
int32_t SEL_BMAP_FlipVertical(SEL_BMAP* b) {
    if (!b) return 0;
    if (b->rowBytes == 0 || b->height < 2) return 1;
    auto* tmp = static_cast<uint8_t*>(RMM_Alloc(b->rowBytes, 1));
    if (!tmp) return 0;
    // Half the height rounded down: with 5 rows, 0 and 4 then 1 and 3 change places, and row 2
    // stays.
    for (int32_t i = 0; i < b->height / 2; ++i) {
        uint8_t* top = Row(b, i);
        uint8_t* bottom = Row(b, b->height - 1 - i);
        memcpy(tmp, top, b->rowBytes);
        memcpy(top, bottom, b->rowBytes);
        memcpy(bottom, tmp, b->rowBytes);
    }
    RMM_Free(tmp);
    return 1;
}

// Builds a header followed by the colour table in one block, which the caller frees with RMM_Free.
// The block is zeroed first, so a bitmap above 8 bits, whose table is empty, has only zeros after
// the header.
uint8_t* SEL_GetBitInfoWIN(const SEL_BMAP* b) try {
    if (!b) return nullptr;
    int bits = MapBits(b);
    size_t size = bits <= 8 ? SEL_BITINFO_SIZE : SEL_BITINFO_SIZE_TRUECOLOUR;
    auto* block = static_cast<uint8_t*>(RMM_Calloc(size, 1));
    if (!block) return nullptr;
    os::bitmap::WriteInfoHeader(InfoHeader(b), block);
    std::vector<os::bitmap::RGBQuad> table = ColourTable(b);
    for (size_t i = 0; i < table.size(); ++i) {
        // The table starts right after the 40-byte header, 4 bytes an entry, so entry 2 sits at
        // byte 48.
        uint8_t* p = block + 40 + 4 * i;
        p[0] = table[i].blue;
        p[1] = table[i].green;
        p[2] = table[i].red;
        p[3] = 0;
    }
    return block;
} VX_ON_ALLOC_FAILURE(nullptr)

VXSTATUS SEL_BMAP_Dump(const char* fileName, const SEL_BMAP* b) try {
    if (!fileName || !b || !b->colours) return VX_ERR_PARAM;
    int bits = MapBits(b);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return VX_ERR_PARAM;
    // Rows go out bottom-up and padded to 4 bytes, as every reader expects.
    os::bitmap::BitmapInfoHeader h = InfoHeader(b);
    // Positive whatever the stored order, to match the bottom-up rows that Repack is asked for
    // below.
    h.height = b->height;
    uint32_t dibRow = os::bitmap::DibRowBytes(b->width, static_cast<uint32_t>(bits));
    std::vector<os::bitmap::RGBQuad> table = ColourTable(b);
    // The whole table is written, so a pixel beyond the used colours still names an entry.
    if (!table.empty()) h.clrUsed = h.clrImportant = static_cast<uint32_t>(table.size());
    uint32_t paletteBytes = static_cast<uint32_t>(table.size() * 4);
    uint8_t head[14 + 40];
    head[0] = 'B';
    head[1] = 'M';
    Put32(head + 2, 54 + paletteBytes + h.sizeImage);
    Put16(head + 6, 0);
    Put16(head + 8, 0);
    // Where the pixels start: an 8-bit bitmap has 256 palette entries of 4 bytes, so 54 + 1024 =
    // 1078. At 24 bits there is no palette and it is 54.
    Put32(head + 10, 54 + paletteBytes);
    os::bitmap::WriteInfoHeader(h, head + 14);
    std::vector<uint8_t> bytes(head, head + sizeof head);
    for (const auto& q : table) bytes.insert(bytes.end(), {q.blue, q.green, q.red, 0});
    std::vector<uint8_t> rows = Repack(b, dibRow, false, false);
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    // The dump replaces the file in one step: a kill midway leaves the old one whole.
    os::safefile::Pending out;
    if (!os::safefile::Begin(os::path::FromWindows(fileName), out)) return VX_ERR_NOTFOUND;
    // One write may take only part of the data, so the loop goes on from where the last one
    // stopped. A call interrupted by a signal is repeated; any other failure, or no progress at
    // all, abandons the pending file.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            os::safefile::Abandon(out);
            return VX_ERR_GENERAL;
        }
        done += static_cast<size_t>(n);
    }
    return os::safefile::Commit(out) ? VX_OK : VX_ERR_GENERAL;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

SEL_BMAP* SEL_BMAP_FromGUI(const VXHANDLE* deviceContext) try {
    if (!deviceContext || !*deviceContext) return nullptr;
    VXHANDLE dc = *deviceContext;
    os::bitmap::HBITMAP tmp = os::bitmap::CreateCompatibleBitmap(dc, 1, 1);
    if (!tmp) return nullptr;
    os::bitmap::HBITMAP own = os::bitmap::SelectObject(dc, tmp);
    if (!own) {
        os::bitmap::DeleteObject(tmp);
        return nullptr;
    }
    SEL_BMAP* result = nullptr;
    os::bitmap::BitmapInfoHeader h;
    std::vector<os::bitmap::RGBQuad> colours(256);
    // This first call passes no pixel buffer and serves to learn the size and depth.
    if (os::bitmap::GetDIBits(dc, own, 0, 0, nullptr, &h, colours.data(), os::bitmap::DIB_RGB_COLORS) > 0) {
        int depth = h.bitCount;
        // Deeper than 24 bits, or 16, the rows are kept at 24 bits: no colour map is 2^32 deep.
        int keep = depth <= 8 ? depth : 24;
        int32_t count = keep == 24 ? 16777216 : (1 << keep);
        SEL_BMAP* b = SEL_BMAP_Alloc(h.width, h.height, 32, depth == 1 ? 0 : 1, 1, count);
        // Rows of up to 8 bits are copied byte for byte further down, so the map must have exactly
        // the source's depth.
        if (b && depth <= 8 && b->colours->bits != depth) SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_BITS, depth);
        if (b) {
            os::bitmap::BitmapInfoHeader q = h;
            q.height = -h.height;   // top-down, as the engine keeps rows
            uint32_t row = os::bitmap::DibRowBytes(h.width, h.bitCount);
            std::vector<uint8_t> rows(static_cast<size_t>(row) * static_cast<size_t>(h.height));
            int got = os::bitmap::GetDIBits(dc, own, 0, static_cast<uint32_t>(h.height), rows.data(), &q, nullptr,
                                            os::bitmap::DIB_RGB_COLORS);
            // A partial read is treated as a failure: the new bitmap is freed and null is
            // returned.
            if (got != h.height) {
                SEL_BMAP_Free(b);
                b = nullptr;
            } else {
                for (int32_t y = 0; y < h.height; ++y) {
                    const uint8_t* s = rows.data() + static_cast<size_t>(y) * row;
                    uint8_t* d = b->pixels + static_cast<size_t>(y) * b->rowBytes;
                    if (depth == keep) {
                        // The source rows are padded to 4 bytes; the smaller length keeps the copy
                        // within both rows.
                        memcpy(d, s, std::min(row, b->rowBytes));
                    } else {
                        for (int32_t x = 0; x < h.width; ++x) {
                            if (depth == 32) {
                                // Keeps the three colour bytes and drops the fourth.
                                memcpy(d + 3 * x, s + 4 * x, 3);
                            } else {   // 5-5-5
                                uint16_t v = static_cast<uint16_t>(s[2 * x] | (s[2 * x + 1] << 8));
                                int r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                                // Repeating the top three bits in the low ones stretches 0..31
                                // over the full 0..255: 31 becomes 248 | 7 = 255 and 16 becomes
                                // 128 | 4 = 132. A shift alone would leave white at 248.
                                d[3 * x] = static_cast<uint8_t>((b5 << 3) | (b5 >> 2));
                                d[3 * x + 1] = static_cast<uint8_t>((g5 << 3) | (g5 >> 2));
                                d[3 * x + 2] = static_cast<uint8_t>((r5 << 3) | (r5 >> 2));
                            }
                        }
                    }
                }
                if (depth <= 8) {
                    int n = 1 << depth;
                    for (int i = 0; i < n; ++i)
                        b->colours->entries[i] = SEL_CLOR_Entry{colours[i].blue, colours[i].green, colours[i].red, 0};
                    b->colours->coloursUsed = n;
                }
                result = b;
            }
        }
    }
    // The context gets its own bitmap back first, as GDI does not delete a bitmap that is still
    // selected.
    os::bitmap::SelectObject(dc, own);
    os::bitmap::DeleteObject(tmp);
    return result;
} VX_ON_ALLOC_FAILURE(nullptr)

void SEL_CompactPaletteAndBitmapWIN(SEL_BMAP* b) {
    if (!b || !b->colours || !b->colours->entries || MapBits(b) != 8) return;
    SEL_CLOR* m = b->colours;
    uint32_t width = std::min<uint32_t>(static_cast<uint32_t>(std::max(b->width, 0)), b->rowBytes);
    // Only pixels count: the padding at the end of each row is not an index.
    long uses[256] = {0};
    for (int32_t y = 0; y < b->height; ++y) {
        const uint8_t* r = Row(b, y);
        for (uint32_t x = 0; x < width; ++x) ++uses[r[x]];
    }
    uint8_t renumber[256] = {0};
    int next = 0;
    for (int i = 0; i < 256; ++i) {
        if (!uses[i]) continue;
        renumber[i] = static_cast<uint8_t>(next);
        // Moving entries in place works because next never passes i: a slot is overwritten only
        // after its own colour has been moved or found unused.
        m->entries[next].blue = m->entries[i].blue;
        m->entries[next].green = m->entries[i].green;
        m->entries[next].red = m->entries[i].red;
        ++next;
    }
    m->coloursUsed = next;
    m->changed = 1;
    RMM_Free(m->lookup);
    m->lookup = nullptr;
    m->lookupKind = 0;
    // A second pass over the same pixels, possible only now that every index in use has its new
    // number.
    for (int32_t y = 0; y < b->height; ++y) {
        uint8_t* r = Row(b, y);
        for (uint32_t x = 0; x < width; ++x) r[x] = renumber[r[x]];
    }
}

// Makes a platform palette from a map of 1 to 256 colours; other counts give 0. The platform's
// entries start with red where the map's start with blue, so the fields are copied by name.
VXHANDLE SEL_GetPaletteWIN(const SEL_CLOR* map) try {
    if (!map || !map->entries || map->coloursUsed > 256 || map->coloursUsed <= 0) return 0;
    std::vector<os::bitmap::PaletteEntry> e(static_cast<size_t>(map->coloursUsed));
    for (size_t i = 0; i < e.size(); ++i) e[i] = {map->entries[i].red, map->entries[i].green, map->entries[i].blue, 0};
    return os::bitmap::CreatePalette(0x300, e.data(), static_cast<uint32_t>(e.size()));
} VX_ON_ALLOC_FAILURE(0)

SEL_CLOR* SEL_GetPaletteFromGUI(const void* gui, int32_t maximum) try {
    if (!gui) return nullptr;
    VXHANDLE dc = 0, window = 0;
    // A reader that reports failure ends the call; otherwise it may supply a context, a window or
    // neither.
    if (g_bmap.guiReader && !g_bmap.guiReader(gui, &dc, &window)) return nullptr;
    bool taken = false;
    if (!dc) {
        dc = os::bitmap::GetDC(window);
        if (!dc) return nullptr;
        // Remembers that the context was obtained here, since only then is it released at the end;
        // one supplied by the reader is left to its owner.
        taken = true;
    }
    SEL_CLOR* m = nullptr;
    int n = (os::bitmap::GetDeviceCaps(dc, os::bitmap::RASTERCAPS) & os::bitmap::RC_PALETTE)
                ? os::bitmap::GetDeviceCaps(dc, os::bitmap::SIZEPALETTE) : 0;
    n = std::min(n, std::max(maximum, 0));
    if (n > 0) {
        std::vector<os::bitmap::PaletteEntry> pe(static_cast<size_t>(n));
        uint32_t got = os::bitmap::GetSystemPaletteEntries(dc, 0, static_cast<uint32_t>(n), pe.data());
        if ((m = SEL_CLOR_Alloc(n)) != nullptr) {
            // The device may return fewer entries than asked for, and only those it returned are
            // copied and counted.
            int k = static_cast<int>(std::min<uint32_t>(got, 256));
            for (int i = 0; i < k; ++i) m->entries[i] = SEL_CLOR_Entry{pe[i].blue, pe[i].green, pe[i].red, SEL_CLOR_SYSTEM_COLOUR};
            m->coloursUsed = k;
        }
    } else if ((m = SEL_CLOR_Alloc(256)) != nullptr) {
        for (int i = 0; i < 256; ++i) {
            // The index is read as 3 bits of red, 3 of green and 2 of blue, each moved to the top
            // of its byte.
            int r = ((i >> 5) & 7) << 5, g = ((i >> 2) & 7) << 5, b = (i & 3) << 6;
            // The upper steps are raised so that the highest reaches full strength: red step 7 is
            // 224 + 31 = 255 and step 5 is 191, while step 4 stays at 128. Index 224 thus gives
            // pure red.
            if (r > 128) r += 31;
            if (g > 128) g += 31;
            if (b == 192) b += 63;
            m->entries[i] = SEL_CLOR_Entry{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0};
        }
        m->coloursUsed = 256;
    }
    if (taken) os::bitmap::ReleaseDC(window, dc);
    return m;
} VX_ON_ALLOC_FAILURE(nullptr)

VXHANDLE SEL_BMAPtoWIN(VXHANDLE deviceContext, const SEL_BMAP* b) try {
    if (!b || !b->colours || !b->pixels || b->width <= 0 || b->height <= 0) return 0;
    int bits = MapBits(b);
    if (bits == 1) {
        // A device bitmap pads rows to 2 bytes and shows bit 0 black: repack and, where
        // the engine's 0 is white, invert.
        uint32_t width = b->rowBytes * 8;
        // Rounds up to an even byte count, so 3 becomes 4 and 4 stays.
        uint32_t ddbRow = (b->rowBytes + 1) & ~1u;
        std::vector<uint8_t> rows = Repack(b, ddbRow, true, ZeroIsWhite(b));
        return os::bitmap::CreateBitmap(static_cast<int32_t>(width), b->height, 1, 1, rows.data());
    }
    bool taken = false;
    VXHANDLE dc = deviceContext;
    if (!dc) {
        dc = os::bitmap::GetDC(0);
        taken = true;
    }
    os::bitmap::BitmapInfoHeader h = InfoHeader(b);
    uint32_t dibRow = os::bitmap::DibRowBytes(b->width, static_cast<uint32_t>(bits));
    // Negative whatever the stored order, because Repack delivers the rows top-down here.
    h.height = -b->height;
    std::vector<uint8_t> rows = Repack(b, dibRow, true, false);
    std::vector<os::bitmap::RGBQuad> table = ColourTable(b);
    VXHANDLE result = os::bitmap::CreateDIBitmap(dc, &h, os::bitmap::CBM_INIT, rows.data(),
                                                 table.empty() ? nullptr : table.data(), os::bitmap::DIB_RGB_COLORS);
    if (taken) os::bitmap::ReleaseDC(0, dc);
    return result;
} VX_ON_ALLOC_FAILURE(0)
