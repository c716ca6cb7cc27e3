// 8-bit palette indices to colour planes.
#include <algorithm>

#include "mark_colour.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

// Expands palette indices into separate red, green and blue planes. The three output messages are
// fetched once, at ICL_MSG_START, and reused for each line, so the start message has to come
// before the data. The caller's entries are kept by pointer and must stay valid while the stage
// runs.
constexpr const char* k8bit2rgbModule = "8bit2rgb";

struct RgbPlanesState {
    int32_t width;
    const SEL_CLOR_Entry* entries;
    int32_t count; // entries that may be read
    Msg* planes[3];
};

int32_t RgbPlanesProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RgbPlanesState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message == ICL_MSG_START) {
        ICL_StartOutList(p);
        for (Msg*& m : c->planes) {
            m = ICL_GetNextOutMsg(p);
            // A width of 0 needs no buffer, so missing data counts as a failure only for a real
            // width.
            if (!m || (c->width && !m->data)) return -1;
            m->length = uint32_t(c->width);
        }
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    if (!c->planes[0]) return -1;
    Msg* in = FirstIn(p);
    const uint32_t n = Length(in);
    uint8_t *r = c->planes[0]->data, *g = c->planes[1]->data, *b = c->planes[2]->data;
    for (int32_t i = 0; i < c->width; ++i) {
        // Values beyond the entries, and pixels beyond the line, are white.
        const int32_t v = uint32_t(i) < n ? in->data[i] : 256;
        if (v < c->count) {
            const SEL_CLOR_Entry& e = c->entries[v];
            r[i] = e.red, g[i] = e.green, b[i] = e.blue;
        } else {
            r[i] = g[i] = b[i] = 255;
        }
    }
    // The messages are reused, so their length is set afresh before each send.
    for (Msg* m : c->planes) m->length = uint32_t(c->width);
    return Send(p, self);
}

} // namespace

extern "C" int32_t iTRL_Open8Bit2RGB(PipeLine* p, int32_t width, const SEL_CLOR_Entry* entries, int32_t count) {
    if (width < 0 || width > 128000 || !entries) return -1;
    auto* c = NewContext<RgbPlanesState>(k8bit2rgbModule);
    if (!c) return -1;
    c->width = width;
    c->entries = entries;
    // The upper limit keeps 256 free to mean no pixel; a negative count becomes 0 and turns the
    // whole line white.
    c->count = std::clamp(count, 0, 256);
    return AddNode(p, RgbPlanesProc, c, width + 10, ICL_KIND_FILTER, TRL_PLANES);
}
