// Colour planes to a popularity palette and to its indices, and interleaved colour to the
// fixed 3-3-2 palette.
#include <algorithm>

#include "mark_colour.h"
#include "stage_util.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

// Reduces colour lines to 8 bits, either through a palette picked from the pixels themselves or by
// packing each pixel into a 3-3-2 index. The palette stage passes plane lines on untouched while
// it counts samples in coarse colour cells, and turns the counts into the caller's map at
// ICL_MSG_END. The index stage then swaps plane pixels for entry numbers through that map's lookup
// table. Both work on the caller's map by pointer, so the map must outlive them.
constexpr const char* kModule = "24bitpal";
constexpr int32_t kLineBuffer = 128000;
// Four bits each of red, green and blue give 16 x 16 x 16 cells.
constexpr int32_t kCells = 4096;
constexpr int32_t kPaletteSize = 236;

// The histogram belongs to the stage and goes at close; the map stays the caller's and is written
// when the data ends.
struct PaletteState {
    int16_t* histogram;
    SEL_CLOR* map;
    int32_t lines;
};

// The most popular cells, falling count, equal counts in visiting order; cell 0 starts the
// list.
int32_t ChoosePalette(const int16_t* h, int32_t* list) {
    int32_t n = 1;
    list[0] = 0;
    for (int32_t cell = 1; cell < kCells; ++cell) {
        const int32_t count = h[cell];
        // While the list has room, a count above 0 is enough to enter; once it is full, a cell
        // must beat the last one listed. Cell 0 holds no reserved place and can be pushed out like
        // the others.
        const int32_t bar = n < kPaletteSize ? 0 : h[list[n - 1]];
        if (count <= bar) continue;
        int32_t lo = 0, hi = n; // first listed cell whose count is below this one
        while (lo < hi) {
            const int32_t mid = (lo + hi) / 2;
            // Going right on equal counts puts a new cell behind its equals. With counts 0, 5, 9,
            // 5 for cells 0 to 3 the list becomes 2, 1, 3, 0.
            if (h[list[mid]] >= count) lo = mid + 1;
            else hi = mid;
        }
        // On a full list n stays, and the shift below overwrites the last cell.
        if (n < kPaletteSize) ++n;
        for (int32_t i = n - 1; i > lo; --i) list[i] = list[i - 1];
        list[lo] = cell;
    }
    return n;
}

void FillPalette(PaletteState* c) {
    int32_t list[kPaletteSize];
    const int32_t n = ChoosePalette(c->histogram, list);
    SEL_CLOR* m = c->map;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t cell = list[i];
        SEL_CLOR_Entry& e = m->entries[i];
        // Undoes the packing of PaletteProc: cell 0xABC gives red 0xA0, green 0xB0 and blue 0xC0,
        // the low edge of the cell.
        e.blue = uint8_t((cell & 0x0F) * 16);
        e.green = uint8_t(cell & 0xF0);
        e.red = uint8_t((cell >> 4) & 0xF0);
        e.flag = 0;
        // The brightest cell would come out as 240, 240, 240, so it alone is raised to full white.
        if (e.blue == 240 && e.green == 240 && e.red == 240) e.blue = e.green = e.red = 255;
    }
    // Replaces the provisional count set at opening. It has to be in place, with the entries,
    // before the call below works on the map.
    m->coloursUsed = n;
    SEL_CLOR_Build15BitHistogram(m);
}

int32_t PaletteProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<PaletteState*>(context);
    if (message == ICL_MSG_CLOSE) {
        // The histogram is reached through c, so it is freed before c is handed to Close.
        RMM_Free(c->histogram);
        return Close(p, c);
    }
    if (message == ICL_MSG_END) {
        // The palette is filled before the message moves on, so that stages further down find it
        // ready when the end reaches them.
        FillPalette(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in[3] = {};
    Inputs(p, in, 3);
    ICL_StartOutList(p);
    for (Msg* m : in) {
        Msg* o = ICL_GetNextOutMsg(p);
        if (!o) return -1;
        // The planes go on by pointer without a copy, which is why the stage was added with a
        // buffer size of 0.
        o->owns = 0;
        o->data = m ? m->data : nullptr;
        o->length = Length(m);
    }
    ++c->lines;
    const uint32_t n = std::min({Length(in[0]), Length(in[1]), Length(in[2])});
    // Every third pixel is counted, and the start moves with the line: 1, 2, 0, then 1 again, so
    // that the samples do not stand in fixed columns.
    for (uint32_t k = uint32_t(c->lines % 3); k < n; k += 3) {
        const int32_t cell = (in[0]->data[k] & 0xF0) * 16 + (in[1]->data[k] & 0xF0) + (in[2]->data[k] >> 4);
        // Stops at the int16_t maximum; a wrapped count would turn negative and drop a very common
        // colour from the list.
        if (c->histogram[cell] < 32767) ++c->histogram[cell];
    }
    return Send(p, self);
}

struct To8BitState {
    SEL_CLOR* map;
    // Taken from the map at opening, while the table itself is fetched for each line; the map must
    // therefore keep a table of this kind.
    int32_t kind;
};

int32_t To8BitProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<To8BitState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in[3] = {};
    Inputs(p, in, 3);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const uint32_t len = Length(in[0]);
    if (len > uint32_t(kLineBuffer)) return ICL_BRANCH_DONE;
    const uint8_t* table = c->map->lookup;
    // A plane shorter than the red one reads as white.
    auto at = [&](int i, uint32_t x) { return x < Length(in[i]) ? in[i]->data[x] : uint8_t(255); };
    for (uint32_t x = 0; x < len; ++x) {
        const uint32_t r = at(0, x), g = at(1, x), b = at(2, x);
        // Kind 1 keeps five bits a channel, kind 2 four. Red 200, green 100, blue 50 gives 25 *
        // 1024 + 12 * 32 + 6 = 25990, or 12 * 256 + 6 * 16 + 3 = 3171.
        const uint32_t index = c->kind == 1 ? (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)
                                            : (r >> 4) * 256 + (g >> 4) * 16 + (b >> 4);
        out->data[x] = table[index];
    }
    out->length = len;
    return Send(p, self);
}

struct RgbState {
    SEL_CLOR* map;
    int32_t rgbOrder;
};

int32_t RgbProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RgbState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const uint32_t len = Length(in);
    if (len > uint32_t(kLineBuffer)) return ICL_BRANCH_DONE;
    // Rounds up, so 4 bytes make two pixels, the second filled with zeros by at().
    const uint32_t pixels = (len + 2) / 3;
    const uint8_t* s = in ? in->data : nullptr;
    auto at = [&](uint32_t i) { return i < len ? s[i] : uint8_t(0); };
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint8_t first = at(3 * i), mid = at(3 * i + 1), last = at(3 * i + 2);
        const uint8_t r = c->rgbOrder ? first : last, b = c->rgbOrder ? last : first;
        // Red keeps three bits, green three and blue two: 200, 100, 50 packs to 192 + 12 + 0 =
        // 204.
        out->data[i] = uint8_t((r & 0xE0) + ((mid >> 3) & 0x1C) + (b >> 6));
    }
    out->length = pixels;
    return Send(p, self);
}

} // namespace

extern "C" {

int32_t iTRL_Open24BitToPal(PipeLine* p, SEL_CLOR* map) {
    if (!map || CurrentForm(p) != TRL_PLANES) return -1;
    auto* c = NewContext<PaletteState>(kModule);
    if (!c) return -1;
    c->histogram = static_cast<int16_t*>(RMM_CallocName(kCells, sizeof(int16_t), kModule, 0));
    // Both allocations come before the stage is added, so a failure leaves the caller's map as it
    // was.
    auto* table = static_cast<SEL_CLOR_Entry*>(RMM_CallocName(256, sizeof(SEL_CLOR_Entry), kModule, 0));
    if (!c->histogram || !table) {
        RMM_Free(table);
        RMM_Free(c->histogram);
        RMM_Free(c);
        return -1;
    }
    c->map = map;
    if (ICL_AddTransToPipe(p, PaletteProc, c, 0, ICL_KIND_FILTER, TRL_PLANES) != 0) {
        RMM_Free(table);
        RMM_Free(c->histogram);
        RMM_Free(c);
        return -1;
    }
    // The caller's map changes only once the stage is in place; its old lookup table
    // belonged to the old entries.
    RMM_Free(map->entries);
    RMM_Free(map->lookup);
    map->entries = table;
    map->capacity = 256;
    map->lookup = nullptr;
    map->lookupKind = 0;
    map->coloursUsed = kPaletteSize;
    map->greyKind = 0;
    map->bits = 8;
    map->changed = 1;
    return 0;
}

int32_t iTRL_Open24BitTo8Bit(PipeLine* p, int32_t width, SEL_CLOR* map, int32_t diffuse) {
    if (!map || CurrentForm(p) != TRL_PLANES) return -1;
    const int32_t built = SEL_CLOR_Build15BitHistogram(map);
    if (diffuse) {
        SEL_CLOR* full = SEL_CLOR_Alloc(16777216);
        if (!full) return -1;
        // The 16777216-colour map only describes the source to the opening call and is freed
        // whether or not that succeeds.
        const int32_t r = TRL_OpenDiffuse(p, width, full, map, 0);
        SEL_CLOR_Free(full);
        return r;
    }
    // The indices come from the map's lookup table, one byte per pixel into the buffer.
    if (width < 0 || width > kLineBuffer || built != 0 || !map->lookup ||
        (map->lookupKind != 1 && map->lookupKind != 2))
        return -1;
    auto* c = NewContext<To8BitState>(kModule);
    if (!c) return -1;
    c->map = map;
    c->kind = map->lookupKind;
    return AddNode(p, To8BitProc, c, kLineBuffer, ICL_KIND_FILTER, TRL_8BIT);
}

int32_t iTRL_OpenRGBTo8Bit(PipeLine* p, SEL_CLOR* map, int32_t rgbOrder) {
    const int32_t form = CurrentForm(p);
    if (!map || (form != TRL_RGB && form != TRL_MSB)) return -1;
    if (!map->entries) {
        // Entries the map already has are overwritten in place, so they need room for all 256.
        map->entries = static_cast<SEL_CLOR_Entry*>(RMM_CallocName(256, sizeof(SEL_CLOR_Entry), kModule, 0));
        if (!map->entries) return -1;
        map->capacity = 256;
    }
    // Lifts levels above 128 so that the top step reaches 255: red runs 0, 32, 64, 96, 128, 191,
    // 223, 255 and blue 0, 64, 128, 255.
    auto level = [](int32_t v, int32_t add) { return uint8_t(v > 128 ? v + add : v); };
    for (int32_t i = 0; i < 256; ++i) {
        SEL_CLOR_Entry& e = map->entries[i];
        e.red = level(i & 0xE0, 31);
        e.green = level((i & 0x1C) * 8, 31);
        e.blue = level((i & 0x03) * 64, 63);
        e.flag = 0;
    }
    map->bits = 8;
    map->coloursUsed = 256;
    map->changed = 1;
    auto* c = NewContext<RgbState>(kModule);
    if (!c) return -1;
    c->map = map;
    c->rgbOrder = rgbOrder;
    return AddNode(p, RgbProc, c, kLineBuffer, ICL_KIND_FILTER, TRL_8BIT);
}

} // extern "C"
