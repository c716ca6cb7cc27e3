// 8-bit indices of one palette to the nearest entries of another.
#include <algorithm>

#include "mark_colour.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

// Translates indices from one palette to another by nearest colour. The search runs once at
// opening and fills a table for all 256 byte values; lines then need a single lookup per pixel,
// and neither palette is used after opening.
constexpr const char* k8bitpalModule = "8bitpal";

struct PalState {
    int32_t width;
    uint8_t map[256];
};

// The first target entry nearest to the colour; 0 for a target without colours.
uint8_t Nearest(const SEL_CLOR* target, int32_t r, int32_t g, int32_t b) {
    // The count is read as unsigned 16 bits, so -1 becomes 65535 and is cut to 256; a target with
    // a negative count needs 256 readable entries.
    const int32_t n = std::min<int32_t>(uint16_t(target->coloursUsed), 256);
    int64_t best = -1;
    uint8_t index = 0;
    for (int32_t j = 0; j < n; ++j) {
        const SEL_CLOR_Entry& e = target->entries[j];
        const int64_t dr = e.red - r, dg = e.green - g, db = e.blue - b;
        const int64_t d = dr * dr + dg * dg + db * db;
        // Only a smaller distance replaces the best, so ties keep the first entry: grey 150
        // against greys 0, 100 and 200 is 7500 from the last two and gives index 1.
        if (best < 0 || d < best) best = d, index = uint8_t(j);
    }
    return index;
}

int32_t PalProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<PalState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || (c->width && !out->data)) return -1;
    // A long line is cut to the width, which the buffer was sized for; a short one stays short.
    const uint32_t n = std::min<uint32_t>(Length(in), uint32_t(c->width));
    for (uint32_t i = 0; i < n; ++i) out->data[i] = c->map[in->data[i]];
    out->length = n;
    return Send(p, self);
}

bool Usable(const SEL_CLOR* m) { return m && m->entries && m->coloursUsed <= 256; }

} // namespace

extern "C" int32_t iTRL_OpenPalToPal(PipeLine* p, int32_t width, SEL_CLOR* source, SEL_CLOR* target) {
    if (CurrentForm(p) != TRL_8BIT || !Usable(source) || !Usable(target) || width < 0) return -1;
    auto* c = NewContext<PalState>(k8bitpalModule);
    if (!c) return -1;
    c->width = width;
    // Values beyond the source's colours go to the target entry nearest white.
    memset(c->map, Nearest(target, 255, 255, 255), sizeof c->map);
    // A negative source count fills nothing here, leaving every byte on the entry nearest white.
    for (int32_t i = 0; i < std::max(source->coloursUsed, 0); ++i) {
        const SEL_CLOR_Entry& e = source->entries[i];
        c->map[i] = Nearest(target, e.red, e.green, e.blue);
    }
    return AddNode(p, PalProc, c, width + 10, ICL_KIND_FILTER, TRL_8BIT);
}
