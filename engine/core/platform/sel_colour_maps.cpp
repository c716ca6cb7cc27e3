// Colour maps.
#include "vx/sel_clor.h"

#include "sel_colour_maps.h"

#include "vx/rmm.h"
#include "vx/sel_bmap.h"
#include "vx/sel_os.h"

#include "os/bitmap.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <vector>
#include "vx/alloc_guard.h"

namespace vx::clor {
namespace {

// An entry's position here is its index in a map filled from the table, so reordering changes what
// stored pixel indexes mean. Ties in SEL_CLOR_SnapToSystemRGB also go to the earlier entry.
constexpr uint32_t kStandard16[16] = {
    0x000000, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0xC0C0C0,
    0x000080, 0x008080, 0x800000, 0x808000, 0x008000, 0x800080, 0x808080, 0xFFFFFF,
};
// The first seven entries match kStandard16 index for index, but white sits at 7 here and at 15
// there.
constexpr uint32_t kStandard8[8] = {0x000000, 0x0000FF, 0x00FFFF, 0xFF0000,
                                    0xFFFF00, 0x00FF00, 0xFF00FF, 0xFFFFFF};

// Colour words are 0x00RRGGBB: 0xFF8040 gives blue 0x40, green 0x80, red 0xFF. The top byte is
// ignored, so a flag must be passed separately.
SEL_CLOR_Entry FromColour(uint32_t c, uint8_t flag = 0) {
    return SEL_CLOR_Entry{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), flag};
}
// The flag byte is left out, so a flagged entry still compares equal to a plain colour.
uint32_t ToColour(const SEL_CLOR_Entry& e) {
    return static_cast<uint32_t>(e.blue) | (static_cast<uint32_t>(e.green) << 8) | (static_cast<uint32_t>(e.red) << 16);
}
int R(uint32_t c) { return (c >> 16) & 0xFF; }
int G(uint32_t c) { return (c >> 8) & 0xFF; }
int B(uint32_t c) { return c & 0xFF; }

// The pointer must go back to null: the histogram builders refuse to run while a lookup exists,
// and SEL_CLOR_GetNumBits reports 24 for as long as one is set.
void DropLookup(SEL_CLOR* m) {
    RMM_Free(m->lookup);
    m->lookup = nullptr;
    m->lookupKind = 0;
}

// Needed after every edit of entries, because a lookup table caches indexes computed from the old
// colours.
void EntriesChanged(SEL_CLOR* m) {
    m->changed = 1;
    DropLookup(m);
}

int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The halved-difference distance of the nearest-index search.
int HalfDistance(uint32_t a, uint32_t b) {
    // Halving truncates, so channels that differ by 1 count as equal. The largest possible result
    // is 3 * 127 * 127 = 48387.
    int dg = (G(a) - G(b)) / 2, db = (B(a) - B(b)) / 2, dr = (R(a) - R(b)) / 2;
    return dg * dg + db * db + dr * dr;
}

int SearchNearest(const SEL_CLOR* m, uint32_t colour) {
    int best = 0;
    // Above any reachable distance, even 48387 plus the white penalty of 4096, so a map with at
    // least one colour always yields a real entry. An empty map yields 0.
    int bestD = 0xFFFF;
    int used = std::clamp(m->coloursUsed, 0, 256);
    for (int i = 0; i < used; ++i) {
        uint32_t e = ToColour(m->entries[i]);
        int d = HalfDistance(e, colour);
        // White is picked only for a near exact match. For 0xE8E8E8, white scores 3 * 11 * 11 +
        // 4096 = 4459 and loses to 0xC0C0C0 with 3 * 20 * 20 = 1200.
        if (d != 0 && e == 0xFFFFFF) d += 4096;
        // Strictly less, so the lowest index wins among equal distances.
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

bool SameTop6(uint32_t a, uint32_t b) { return (a & 0xFCFCFC) == (b & 0xFCFCFC); }

// Distance of the palette merge: differences shifted right by 2.
int MergeDistance(uint32_t a, uint32_t b) {
    // Each channel is shifted before subtracting, so the result is 0 exactly when the top six bits
    // of all channels agree. The maximum is 9 * 63 * 63 = 35721, which keeps 0xFFFF free as a mark
    // for "no neighbour".
    int dr = (R(a) >> 2) - (R(b) >> 2), dg = (G(a) >> 2) - (G(b) >> 2), db = (B(a) >> 2) - (B(b) >> 2);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// A table always has room for 256 entries, however few are in use; other code relies on that when
// it fills by index.
bool EnsureTable(SEL_CLOR* m) {
    if (m->entries) return true;
    m->entries = static_cast<SEL_CLOR_Entry*>(RMM_Calloc(256, sizeof(SEL_CLOR_Entry)));
    if (!m->entries) return false;
    m->capacity = 256;
    return true;
}

void FillGreyRamp(SEL_CLOR_Entry* e, int n, bool falling) {
    for (int i = 0; i < n; ++i) {
        int k = falling ? n - 1 - i : i;
        // Spreads 0 to 255 over n entries: with n = 16 the step is 17, so entry 3 is 51 rising and
        // 204 falling. A single entry would divide by zero, so it takes the ramp's starting value
        // instead.
        int v = n > 1 ? k * 255 / (n - 1) : (falling ? 255 : 0);
        e[i] = SEL_CLOR_Entry{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0};
    }
}

} // namespace

// ((B + 3 R) / 6 + G) * 3 / 5 is (B + 3 R + 6 G) / 10: one rounding instead of a truncation
// at each step, so greys keep their value and invert exactly.
int Brightness(const SEL_CLOR_Entry& e) { return (e.blue + 3 * e.red + 6 * e.green + 5) / 10; }

// Maps brightness l to t = (a * l + b) / c, moves red and blue by the same t - l, then solves the
// brightness formula for green. A zero divisor leaves the entry alone, and the flag is never
// touched.
void ChangeBrightness(SEL_CLOR_Entry* e, int a, int b, int c) {
    if (c == 0) return;
    int l = Brightness(*e);
    int t = (a * l + b) / c;
    int r = e->red + t - l;
    int bl = e->blue + t - l;
    // G = 5 T / 3 - (3 R + B) / 6, rounded once to the nearest.
    int num = 10 * t - 3 * r - bl;
    // Inverting grey 64 gives t = 191, red and blue 191, num = 1910 - 573 - 191 = 1146 and g =
    // 1149 / 6 = 191, so it stays grey. The negative branch exists because integer division
    // truncates towards zero.
    int g = num >= 0 ? (num + 3) / 6 : -((-num + 2) / 6);
    // Clamping comes last, since green has to be solved from the unclamped red and blue.
    e->red = static_cast<uint8_t>(Clamp(r));
    e->green = static_cast<uint8_t>(Clamp(g));
    e->blue = static_cast<uint8_t>(Clamp(bl));
}

} // namespace vx::clor

using namespace vx::clor;

// The new map has one reference and no colours in use; count only selects depth and storage. Up to
// 256 it gets a full table; above that it has no entries, so callers must check the pointer.
SEL_CLOR* SEL_CLOR_Alloc(int32_t count) {
    if (count > 16777216) return nullptr;
    auto* m = static_cast<SEL_CLOR*>(RMM_Calloc(1, sizeof(SEL_CLOR)));
    if (!m) return nullptr;
    m->refCount = 1;
    m->changed = 1;
    m->bits = count <= 2 ? 1 : (count <= 256 ? 8 : 24);
    m->allocBits = m->bits;
    if (count <= 256) {
        if (!EnsureTable(m)) {
            RMM_Free(m);
            return nullptr;
        }
    } else {
        m->capacity = count;
    }
    return m;
}

int32_t SEL_CLOR_Free(SEL_CLOR* map) {
    if (!map) return 0;
    // A shared map only loses a reference, and the value returned is the count before the
    // decrement. Storage goes with the last reference, which returns 0.
    if (map->refCount > 1) return map->refCount--;
    RMM_Free(map->entries);
    RMM_Free(map->lookup);
    RMM_Free(map);
    return 0;
}

// Makes a deep copy with its own table, lookup and a reference count of 1. The fields set by
// SEL_CLOR_Alloc from the count are overwritten with those of the source.
SEL_CLOR* SEL_CLOR_Duplicate(const SEL_CLOR* map) {
    if (!map) return nullptr;
    SEL_CLOR* d = SEL_CLOR_Alloc(std::max(map->coloursUsed, 0));
    if (!d) return nullptr;
    d->allocBits = map->allocBits;
    d->bits = map->bits;
    d->coloursUsed = map->coloursUsed;
    d->modeWord = map->modeWord;
    d->greyKind = map->greyKind;
    d->changed = map->changed;
    d->inverted = map->inverted;
    d->word7 = map->word7;
    d->defaultPalette = map->defaultPalette;
    d->lookupKind = map->lookupKind;
    d->displayFlag = map->bits == 8 ? map->displayFlag : 0;
    int used = std::clamp(map->coloursUsed, 0, 256);
    if (d->entries && map->entries) memcpy(d->entries, map->entries, static_cast<size_t>(used) * sizeof(SEL_CLOR_Entry));
    else if (d->entries) FillGreyRamp(d->entries, used, false);
    if (map->lookup) {
        // The kind decides the size: 16 levels cubed is 4096 cells, 32 levels cubed is 32768. It
        // must match what the builders allocate.
        size_t n = map->lookupKind == 2 ? 4096 : 32768;
        d->lookup = static_cast<uint8_t*>(RMM_Alloc(n, 1));
        if (!d->lookup) {
            SEL_CLOR_Free(d);
            return nullptr;
        }
        memcpy(d->lookup, map->lookup, n);
    } else {
        d->lookupKind = 0;
    }
    return d;
}

SEL_CLOR* SEL_CLOR_Copy(const SEL_CLOR* map) { return SEL_CLOR_Duplicate(map); }

// Returns 1 for equal, unlike memcmp. Flag bytes take part, so the same colours with different
// flags compare unequal.
int32_t SEL_CLOR_ComparePal(const SEL_CLOR* a, const SEL_CLOR* b) {
    if (!a || !b || a->coloursUsed != b->coloursUsed) return 0;
    int used = std::clamp(a->coloursUsed, 0, 256);
    if (used == 0) return 1;
    if (!a->entries || !b->entries) return a->entries == b->entries ? 1 : 0;
    return memcmp(a->entries, b->entries, static_cast<size_t>(used) * sizeof(SEL_CLOR_Entry)) == 0 ? 1 : 0;
}

int32_t SEL_CLOR_GetNearestIndex(const SEL_CLOR* map, uint32_t colour, VXHANDLE palette) {
    if (!map) return 0;
    if (!map->entries) {
        // Without a table the index is the grey level itself. The weights add up to 254, so white
        // gives 255 and black 0.
        if (map->greyKind == 1 || map->greyKind == 2) return ((145 * G(colour) + 35 * B(colour) + 74 * R(colour)) / 254) & 0xFF;
        return 0;
    }
    if (palette) {
        uint32_t i = os::bitmap::GetNearestPaletteIndex(
            palette, os::bitmap::RGB(static_cast<uint8_t>(R(colour)), static_cast<uint8_t>(G(colour)), static_cast<uint8_t>(B(colour))));
        // If the palette query fails, the search through the map's own entries below takes over.
        if (i != os::bitmap::CLR_INVALID) return static_cast<int32_t>(i & 0xFF);
    }
    return SearchNearest(map, colour) & 0xFF;
}

// Fills the entries in use with a blend from first to last; coloursUsed must be set beforehand, as
// it is not changed here.
int32_t SEL_CLOR_SetContinuosColours(SEL_CLOR* map, uint32_t first, uint32_t last, int32_t linear) {
    if (!map || !map->entries || map->coloursUsed > 256) return -1;
    int n = std::max(map->coloursUsed, 0);
    const int from[3] = {R(first), G(first), B(first)};
    const int delta[3] = {R(last) - R(first), G(last) - G(first), B(last) - B(first)};
    // S: the sum of the shrinking weights; a single entry takes the first colour.
    long s = 0;
    for (int i = 0; i <= n - 2; ++i) s += n - 1 - i;
    long w = 0;
    for (int j = 0; j < n; ++j) {
        int ch[3];
        for (int k = 0; k < 3; ++k) {
            if (n <= 1) ch[k] = from[k];
            else if (linear) ch[k] = from[k] + j * delta[k] / (n - 1);
            else ch[k] = from[k] + static_cast<int>(w * delta[k] / s);
        }
        map->entries[j] = SEL_CLOR_Entry{static_cast<uint8_t>(ch[2]), static_cast<uint8_t>(ch[1]), static_cast<uint8_t>(ch[0]), 0};
        w += n - 1 - j;
    }
    map->greyKind = linear ? 1 : 0;
    EntriesChanged(map);
    return 0;
}

// Merges both maps into a new one owned by the caller, taking entries alternately from a and b.
// While there are too many, it drops the entry closest to an earlier one. Returns null when
// neither map has a usable colour.
SEL_CLOR* SEL_CLOR_Combine(const SEL_CLOR* a, const SEL_CLOR* b, int32_t maximum) try {
    auto usable = [](const SEL_CLOR* m) {
        return m && m->entries && m->coloursUsed <= 256 ? std::clamp(m->coloursUsed, 0, 256) : 0;
    };
    int na = usable(a), nb = usable(b);
    if (na + nb == 0) return nullptr;
    struct Kept {
        SEL_CLOR_Entry e;
        int dist;
        // Always points to an earlier entry, so of two close colours the later one is dropped.
        // Entry 0 has no neighbour and is therefore never dropped.
        int nearest;   // index into kept, -1 for none
        bool removed;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < std::max(na, nb); ++i) {
        for (int side = 0; side < 2; ++side) {
            const SEL_CLOR* m = side ? b : a;
            if (i >= (side ? nb : na)) continue;
            SEL_CLOR_Entry e = m->entries[i];
            int best = 0xFFFF, at = -1;
            for (size_t k = 0; k < kept.size(); ++k) {
                int d = MergeDistance(ToColour(kept[k].e), ToColour(e));
                if (d < best) {
                    best = d;
                    at = static_cast<int>(k);
                }
            }
            // Colours equal in their top six bits are merged here, and the first one seen keeps
            // its exact value and flag.
            if (at >= 0 && best == 0) continue;
            kept.push_back({e, best, at, false});
        }
    }
    // Never more than one entry table holds.
    int limit = std::clamp(maximum, 1, 256);
    int alive = static_cast<int>(kept.size());
    while (alive > limit) {
        int victim = -1;
        for (size_t k = 0; k < kept.size(); ++k) {
            Kept& c = kept[k];
            // System colours are never dropped, but they still serve as neighbours for others.
            if (c.removed || (c.e.flag & SEL_CLOR_SYSTEM_COLOUR)) continue;
            // A distance to a dropped entry is stale, so the nearest surviving earlier entry is
            // looked up again before this one can be chosen.
            if (c.nearest >= 0 && kept[c.nearest].removed) {
                c.dist = 0xFFFF;
                c.nearest = -1;
                for (size_t j = 0; j < k; ++j) {
                    if (kept[j].removed) continue;
                    int d = MergeDistance(ToColour(kept[j].e), ToColour(c.e));
                    if (d < c.dist) {
                        c.dist = d;
                        c.nearest = static_cast<int>(j);
                    }
                }
            }
            if (c.dist < 0xFFFE && (victim < 0 || c.dist < kept[victim].dist)) victim = static_cast<int>(k);
        }
        // Only protected entries are left, so the result may hold more than the limit; the copy
        // loop below still stops at 256.
        if (victim < 0) break;
        kept[victim].removed = true;
        --alive;
    }
    SEL_CLOR* out = SEL_CLOR_Alloc(limit);
    if (!out) return nullptr;
    int n = 0;
    for (const Kept& k : kept)
        if (!k.removed && n < 256) out->entries[n++] = k.e;
    out->coloursUsed = n;
    out->displayFlag = (a ? a->displayFlag : 0) && (b ? b->displayFlag : 0) ? 1 : 0;
    out->changed = 1;
    return out;
} VX_ON_ALLOC_FAILURE(nullptr)

int32_t SEL_CLOR_AddUniqueColour(SEL_CLOR* map, uint32_t colour) {
    // Does not look for duplicates; SEL_CLOR_AddColour does that first. A full map is refused with
    // -1 and left unchanged.
    if (!map || !map->entries || map->coloursUsed >= std::min(map->capacity, 256) || map->coloursUsed < 0) return -1;
    uint32_t word = colour;   // the colour word, its top byte becoming the flag
    SEL_CLOR_Entry e{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                       static_cast<uint8_t>(word >> 24)};
    map->entries[map->coloursUsed++] = e;
    EntriesChanged(map);
    return 0;
}

// Compares only the top six bits of each channel, so 0x030303 counts as present when the map holds
// black.
int32_t SEL_CLOR_IsColourPresent(const SEL_CLOR* map, uint32_t colour) {
    if (!map || !map->entries) return 0;
    int used = std::clamp(map->coloursUsed, 0, 256);
    int i = 0;
#if defined(__SSE2__)
    // Each drawn fill asks again: four entries (blue, green, red, flag) to a step, the flag
    // byte masked off as ToColour drops it.
    static_assert(sizeof(SEL_CLOR_Entry) == 4);
    // The mask has a zero top byte, which removes the flag from each entry before comparing.
    const __m128i top6 = _mm_set1_epi32(0xFCFCFC), want = _mm_set1_epi32(int32_t(colour & 0xFCFCFC));
    // Stops at the last whole group of four, and the plain loop finishes: with 10 colours, two
    // steps cover 8 and the loop checks 2.
    for (; i + 4 <= used; i += 4) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(map->entries + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(e, top6), want))) return 1;
    }
#endif
    for (; i < used; ++i)
        if (SameTop6(ToColour(map->entries[i]), colour)) return 1;
    return 0;
}

// Returns 0 both when the colour was added and when a close match was already there; -1 means no
// map, no table or no room.
int32_t SEL_CLOR_AddColour(SEL_CLOR* map, uint32_t colour) {
    if (!map) return -1;
    if (SEL_CLOR_IsColourPresent(map, colour)) return 0;
    return SEL_CLOR_AddUniqueColour(map, colour);
}

// Only the low 16 bits are the percentage, and its top byte is passed into the result. A channel
// of 200 becomes 100 at 50 percent and is capped at 255 at 150 percent.
uint32_t SEL_CLOR_GetShadeOf(uint32_t colour, uint32_t percentage) {
    uint32_t pct = percentage & 0xFFFF;
    auto ch = [&](int v) { return static_cast<uint32_t>(std::min<uint32_t>(static_cast<uint32_t>(v) * pct / 100, 255)); };
    return (percentage & 0xFF000000u) | (ch(R(colour)) << 16) | (ch(G(colour)) << 8) | ch(B(colour));
}

int32_t SEL_CLOR_Invert(SEL_CLOR* map) {
    if (!map) return 0;
    if (map->entries) {
        int used = std::clamp(map->coloursUsed, 0, 256);
        // With -1, 255 and 1 the new brightness is 255 minus the old one, so hue shifts are
        // limited to what clamping causes.
        for (int i = 0; i < used; ++i) ChangeBrightness(&map->entries[i], -1, 255, 1);
    }
    // An inverted rising ramp is a falling one, so the kind has to swap along with the entries.
    if (map->greyKind == 1) map->greyKind = 2;
    else if (map->greyKind == 2) map->greyKind = 1;
    map->inverted = !map->inverted;
    EntriesChanged(map);
    return 0;
}

SEL_CLOR* SEL_CLOR_GetDefaultPalette(void) {
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    if (!m) return nullptr;
    os::bitmap::HPALETTE stock = os::bitmap::GetStockPalette();
    os::bitmap::PaletteEntry pe[256];
    uint32_t n = os::bitmap::GetPaletteEntries(stock, 0, 256, pe);
    for (uint32_t i = 0; i < n; ++i) m->entries[i] = SEL_CLOR_Entry{pe[i].blue, pe[i].green, pe[i].red, 0};
    m->coloursUsed = static_cast<int32_t>(n);
    // Colours close to a stock entry are skipped, so fewer than 16 may be added.
    for (uint32_t c : kStandard16) SEL_CLOR_AddColour(m, c);
    // Runs after the additions, because they store a zero flag. The flag keeps these entries from
    // being dropped in SEL_CLOR_Combine.
    for (int i = 0; i < m->coloursUsed; ++i) m->entries[i].flag = SEL_CLOR_SYSTEM_COLOUR;
    m->defaultPalette = 1;
    return m;
}

void SEL_CLOR_SetDefault(SEL_CLOR* map, int32_t kind) {
    if (!map) return;
    switch (kind) {
    case SEL_CLOR_DEFAULT_STANDARD16:
        if (map->capacity < 16 || !map->entries) {
            RMM_Free(map->entries);
            map->entries = nullptr;
            if (!EnsureTable(map)) return;
        }
        for (int i = 0; i < 16; ++i) map->entries[i] = FromColour(kStandard16[i]);
        map->coloursUsed = 16;
        break;
    case SEL_CLOR_DEFAULT_GREY:
        if (!map->entries) return;
        // Rewrites only the entries already in use; the count stays as it was.
        FillGreyRamp(map->entries, std::clamp(map->coloursUsed, 0, 256), map->greyKind == 2);
        break;
    case SEL_CLOR_DEFAULT_STOCK_CUBE: {
        if (!EnsureTable(map)) return;
        SEL_CLOR* stock = SEL_CLOR_GetDefaultPalette();
        if (!stock) return;
        memcpy(map->entries, stock->entries, static_cast<size_t>(stock->coloursUsed) * sizeof(SEL_CLOR_Entry));
        map->coloursUsed = stock->coloursUsed;
        SEL_CLOR_Free(stock);
        static const int kLevels[6] = {0, 44, 86, 135, 192, 255};
        // The cube offers 6 * 6 * 6 = 216 colours and the loop after it 30 greys from 0x101010 to
        // 0xF8F8F8. Near duplicates are skipped, and once 256 entries are used further additions
        // fail without effect.
        for (int r : kLevels)
            for (int g : kLevels)
                for (int b : kLevels) SEL_CLOR_AddColour(map, static_cast<uint32_t>((r << 16) | (g << 8) | b));
        for (uint32_t i = 2; i <= 31; ++i) SEL_CLOR_AddColour(map, i * 0x080808u);
        map->bits = 8;
        break;
    }
    case SEL_CLOR_DEFAULT_STANDARD8:
        if (!EnsureTable(map)) return;
        for (int i = 0; i < 8; ++i) map->entries[i] = FromColour(kStandard8[i]);
        map->coloursUsed = 8;
        break;
    // An unknown kind discards the lookup but leaves the colours and the default mark alone.
    default: DropLookup(map); return;
    }
    map->defaultPalette = 1;
    EntriesChanged(map);
}

int32_t SEL_CLOR_Test_Greyscale(SEL_CLOR* map) {
    if (!map) return 0;
    if (map->coloursUsed > 256) return 1;
    if (!map->entries) {
        map->greyKind = 1;
        return 1;
    }
    int n = std::max(map->coloursUsed, 0);
    auto ramp = [&](bool falling) {
        for (int i = 0; i < n; ++i) {
            // Each value must equal its index, or its mirrored index, so a full 256-entry ramp
            // passes while 0, 17, 34 does not. An empty map passes as rising.
            int v = falling ? n - 1 - i : i;
            const SEL_CLOR_Entry& e = map->entries[i];
            if (e.red != v || e.green != v || e.blue != v) return false;
        }
        return true;
    };
    if (ramp(false)) {
        map->greyKind = 1;
        return 1;
    }
    if (ramp(true)) {
        map->greyKind = 2;
        return 1;
    }
    return 0;
}

uint32_t SEL_CLOR_SnapToSystemRGB(uint32_t colour) {
    // The top byte has to go first, or the exact comparison below could never match a flagged
    // colour.
    colour &= 0xFFFFFF;
    uint32_t best = kStandard16[0];
    int bestD = -1;
    for (uint32_t c : kStandard16) {
        int d = HalfDistance(c, colour);
        if (c == colour) return c;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = c;
        }
    }
    return best;
}

int32_t SEL_CLOR_Build12BitHistogram(SEL_CLOR* map) {
    // An existing lookup is kept as it is; entry edits discard it through EntriesChanged, after
    // which it can be built again.
    if (!map || !map->entries || map->lookup) return 0;
    auto* table = static_cast<uint8_t*>(RMM_Alloc(4096, 1));
    if (!table) return -1;
    VXHANDLE palette = SEL_GetPaletteWIN(map);
    for (uint32_t cell = 0; cell < 4096; ++cell) {
        // Multiplying by 17 stretches 0 to 15 over the full 0 to 255. Cell 0xF80 stands for red
        // 255, green 136, blue 0.
        uint32_t r = ((cell >> 8) & 15) * 17, g = ((cell >> 4) & 15) * 17, b = (cell & 15) * 17;
        table[cell] = static_cast<uint8_t>(SEL_CLOR_GetNearestIndex(map, (r << 16) | (g << 8) | b, palette));
    }
    // The palette was obtained only for this build and is released once all cells are filled.
    if (palette) os::bitmap::DeleteObject(palette);
    map->lookup = table;
    map->lookupKind = 2;
    return 0;
}

int32_t SEL_CLOR_Build15BitHistogram(SEL_CLOR* map) {
    // Also catches a null map, for which the bit count is 1, so the map can be dereferenced below.
    if (SEL_CLOR_GetNumBits(map) == 1) return -1;
    if (!map->entries || map->lookup) return 0;
    // Default palettes use the smaller table, and lookupKind tells readers which cell layout
    // applies.
    if (map->defaultPalette) return SEL_CLOR_Build12BitHistogram(map);
    auto* table = static_cast<uint8_t*>(RMM_Alloc(32768, 1));
    if (!table) return -1;
    for (uint32_t cell = 0; cell < 32768; ++cell) {
        // Each cell is judged by its centre: level 0 is looked up as 4 and level 31 as 252.
        uint32_t r = ((cell >> 10) & 31) * 8 + 4, g = ((cell >> 5) & 31) * 8 + 4, b = (cell & 31) * 8 + 4;
        table[cell] = static_cast<uint8_t>(SEL_CLOR_GetNearestIndex(map, (r << 16) | (g << 8) | b, 0));
    }
    // The corner cells are looked up again with true black and white. At its centre 0xFCFCFC,
    // white would score 3 + 4096 and lose to a nearby light grey.
    table[0] = static_cast<uint8_t>(SEL_CLOR_GetNearestIndex(map, 0x000000, 0));
    table[32767] = static_cast<uint8_t>(SEL_CLOR_GetNearestIndex(map, 0xFFFFFF, 0));
    map->lookup = table;
    map->lookupKind = 1;
    return 0;
}

int32_t SEL_CLOR_GetNumBits(const SEL_CLOR* map) {
    if (!map) return 1;
    // A lookup table makes an indexed map count as 24 bits, whatever its own depth.
    if (map->lookup || map->bits >= 24) return 24;
    return map->bits == 8 ? 8 : 1;
}

// Turns a 0xRRGGBB colour into a device colour for the display's mode. Without a display, mode 0
// applies, which swaps pure black and white and passes other colours through as palette-relative
// values.
uint32_t SEL_CLOR_XlatCOLOURtoGUI(uint32_t colour, const SEL_DSP* display) {
    DisplayColour dc;
    bool have = display != nullptr;
    if (have) {
        dc.colourMode = display->colourMode;
        dc.overrideOn = display->overrideSwitch;
        dc.overrideColour = display->overrideColour;
        dc.threshold = display->greyThreshold;
    }
    colour &= 0xFFFFFF;
    // Black is exempt from the override and keeps its own handling in each mode.
    if (have && dc.overrideOn && colour != 0 && dc.overrideColour != SEL_CLOR_NO_OVERRIDE)
        colour = dc.overrideColour & 0xFFFFFF;
    const uint32_t white = 0xFFFFFF, black = 0;
    auto paletteRelative = [](uint32_t c) {
        // Red and blue trade places, as a Windows colour value has red in the low byte, and the
        // leading 2 requests a palette match. 0xFF8000 becomes 0x020080FF.
        return 0x02000000u | (static_cast<uint32_t>(B(c)) << 16) | (static_cast<uint32_t>(G(c)) << 8) | static_cast<uint32_t>(R(c));
    };
    // The weights add up to 1000, so the result stays within 0 to 255; pure red gives 76.
    uint32_t l = (587u * G(colour) + 299u * R(colour) + 114u * B(colour)) / 1000u;
    int mode = have ? dc.colourMode : 0;
    switch (mode) {
    case 1:
    case 20481: return colour == 0 ? white : black;
    case 4097: return colour == 0 ? black : white;
    case 4098: return paletteRelative(colour);
    case 8193:
        if (colour == 0) return white;
        if (colour == white) return black;
        // With a threshold of 100, pure red at 76 turns black here and white in mode 16385. Pure
        // black and white are settled before this and ignore the threshold.
        return static_cast<int64_t>(dc.threshold) < static_cast<int64_t>(l) ? white : black;
    case 16385:
        if (colour == 0) return black;
        if (colour == white) return white;
        return static_cast<int64_t>(dc.threshold) < static_cast<int64_t>(l) ? black : white;
    case 8197:
    case 8201:
    case 16389:
    case 16393:
        if (colour == 0) return white;
        if (colour == white) return black;
        // Copies the grey level into all three channels: 76 becomes 0x4C4C4C.
        return l * 0x010101u;
    default:
        if (colour == 0) return white;
        if (colour == white) return black;
        return paletteRelative(colour);
    }
}

// Both sides use the same channel order, so converting only clears the top byte.
uint32_t SEL_CLOR_EGFtoSEL(uint32_t colour) { return colour & 0xFFFFFF; }
uint32_t SEL_CLOR_SELtoEGF(uint32_t colour) { return colour & 0xFFFFFF; }
uint32_t SEL_CLOR_EGFtoSEL2(uint32_t colour, uint32_t* out) {
    uint32_t c = colour & 0xFFFFFF;
    // The output pointer is optional; the result is returned either way.
    if (out) *out = c;
    return c;
}
