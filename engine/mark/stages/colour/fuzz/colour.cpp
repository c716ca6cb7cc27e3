// The colour stages with random lines, lengths, maps and transforms: runs past the width,
// values above the colours used, degenerate turns.
#include <cmath>
#include <string>
#include <vector>

#include "mark_colour.h"
#include "vx/mpl.h"
#include "vx/trl.h"

namespace {

// Decodes one input front to back into a stage number, a width, two colour maps, a parameter word,
// an angle, a scale and then the line data, and builds and runs a single pipeline from them.
// LinesProc feeds the stored groups in, the selected stage converts or paints them, and Drain ends
// the pipe for stages that send lines on. The order of the reads is the input format, so moving
// one changes what stored inputs mean. The messages point into the strings held here, so this
// object has to outlive the pipe.
struct Lines {
    std::vector<std::vector<std::string>> groups;
    size_t next = 0;
};

int32_t LinesProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Lines*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    // One group goes out per data message; ICL_END tells the pipe that the groups have run out.
    if (s->next >= s->groups.size()) return ICL_END;
    auto& g = s->groups[s->next++];
    ICL_StartOutList(p);
    for (std::string& b : g) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        // The string keeps the bytes, so the message must not count as their owner.
        out->owns = 0;
        out->data = reinterpret_cast<uint8_t*>(b.data());
        out->length = uint32_t(b.size());
    }
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

int32_t Drain(PipeLine*, void*, int32_t) { return 0; }

struct Reader {
    const uint8_t* d;
    size_t n, at = 0;
    // Past the end this yields 0 instead of stopping, so a short input still decodes to a full set
    // of parameters.
    uint32_t Byte() { return at < n ? d[at++] : 0; }
    uint32_t Word() { return Byte() | Byte() << 8; }
};

SEL_CLOR* RandomMap(Reader& r) {
    const uint32_t kind = r.Byte() % 4;
    SEL_CLOR* m = SEL_CLOR_Alloc(kind == 0 ? 2 : (kind == 3 ? 16777216 : 256));
    if (!m) return nullptr;
    if (m->entries) {
        // Ranges over 0 to 257, so the count can be zero or one more than 8-bit values can
        // address.
        m->coloursUsed = int32_t(r.Byte() % 258);
        m->greyKind = int32_t(r.Byte() % 3);
        // The products wrap at 256: entry 100 becomes 188, 44, 155.
        for (int i = 0; i < 256; ++i) m->entries[i] = {uint8_t(i * 7), uint8_t(i * 3), uint8_t(255 - i), 0};
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    Reader r{data, size};
    const uint32_t stage = r.Byte() % 13;
    const int32_t width = int32_t(r.Word() % 700);
    const int32_t lines = int32_t(1 + r.Byte() % 40);
    // Only stage 2 spends another byte here; its low bit picks planes or 8-bit lines, while the
    // other stages have one fixed form.
    const bool planes = stage == 0 || stage == 1 || stage == 8 || stage == 10 || stage == 11 || (stage == 2 && r.Byte() & 1);
    // Indexed by stage, so the order must match the cases of the switch below. The entry for stage
    // 2 is overridden on the next statement.
    static const int32_t kForms[] = {TRL_PLANES, TRL_PLANES, TRL_8BIT, TRL_RGB, TRL_8BIT, TRL_8BIT,
                                     TRL_8BIT, TRL_TBL, TRL_PLANES, TRL_8BIT, TRL_PLANES, TRL_PLANES, TRL_8BIT};
    const int32_t form = stage == 2 ? (planes ? TRL_PLANES : TRL_8BIT) : kForms[stage];
    SEL_CLOR* a = RandomMap(r);
    SEL_CLOR* b = RandomMap(r);
    const uint32_t param = r.Word();
    // The angle runs from -32.768 to 32.767 and the scale from 1/64 to 4.
    const double angle = (int32_t(r.Word()) - 32768) / 1000.0, scale = (1 + r.Byte()) / 64.0;
    Lines src;
    for (int32_t y = 0; y < lines && r.at < size; ++y) {
        std::vector<std::string> g;
        for (int k = 0; k < (form == TRL_PLANES ? 3 : 1); ++k) {
            // Each plane draws its own length of up to 899 bytes, so planes of one line can differ
            // and can be longer than the width, which stays below 700.
            const size_t len = r.Word() % 900;
            std::string l;
            for (size_t i = 0; i < len; ++i) l.push_back(char(r.Byte()));
            g.push_back(l);
        }
        src.groups.push_back(g);
    }
    // A parameter of 200 gives a bitmap 7 wide and 3 high.
    SEL_BMAP* bmp = SEL_BMAP_Alloc(1 + int32_t(param % 97), 1 + int32_t(param / 97 % 61), 32, 0, 0,
                                   stage == 12 ? 256 : 16777216);
    MPL_Map* map = MPL_AllocMap();
    MPL_Xform* xf = MPL_Srv_AllocXform();
    if (map) MPL_SetMap(scale, 1.0 + (param % 5) / 4.0, 0, 0, map);
    if (xf) MPL_Set_Xform(-width / 2.0, -lines / 2.0, scale, 1.0, angle, int32_t(param & 1), 30, 20, xf);
    // The display rectangle may start left of zero or be turned inside out, and a width of 0 gives
    // comp a right edge of -1.
    const MPL_Rect comp{0, width - 1, 0, lines - 1}, disp{int32_t(param % 13) - 6, int32_t(param % 200), 0, int32_t(param % 50)};
    const MPL_Rect rect{0, bmp ? bmp->width - 1 : 0, 0, bmp ? bmp->height - 1 : 0};
    if (PipeLine* p = ICL_OpenPipeLine()) {
        int32_t ok = ICL_AddTransToPipe(p, LinesProc, &src, 0, ICL_KIND_SOURCE, form);
        bool sink = true;
        // If an allocation failed, the stage is left out and the source runs straight into the
        // drain.
        if (ok == 0 && a && b && map && xf && bmp) {
            switch (stage) {
            case 0: ok = iTRL_Open24BitToPal(p, a); break;
            case 1: ok = iTRL_Open24BitTo8Bit(p, width, b, int32_t(param & 1)); break;
            case 2: ok = iTRL_OpenDiffuse(p, width, planes ? a : b, (param & 1) ? a : nullptr, int32_t(param % 300) - 150); break;
            case 3: ok = iTRL_OpenRGBTo8Bit(p, a, int32_t(param & 1)); break;
            case 4: ok = iTRL_Open8Bit2MSB(p, width, int32_t(param), b); break;
            case 5: ok = iTRL_Open8Bit2RGB(p, width, b->entries ? b->entries : a->entries, int32_t(param % 300)); break;
            case 6: ok = iTRL_OpenPalToPal(p, width, a, b); break;
            case 7: ok = iTRL_OpenTBLto8BIT(p, width); break;
            case 8: ok = iTRL_OpenScale24Bit(p, &comp, &disp, map, param * 977u, int32_t(param & 1)); break;
            case 9: ok = iTRL_OpenScale8Bit(p, &comp, &disp, map, (param & 2) ? a : nullptr, int32_t(param & 0xFF), int32_t(param & 1)); break;
            // The painters end the pipe themselves, so no drain may follow them.
            case 10: ok = iTRL_OpenPaint24Bit(p, &rect, int32_t(param % 11), bmp); sink = false; break;
            case 11:
                // Replaces the random angle with a whole number of quarter turns, 0 to 4.
                xf->angle = (param % 5) * M_PI / 2;
                ok = iTRL_Open24BP_To_RotBMP(p, bmp, xf);
                sink = false;
                break;
            case 12: ok = iTRL_Open8BitToRotBMP(p, bmp, xf, width, lines, int32_t(param & 1)); sink = false; break;
            }
        }
        if (ok == 0 && sink) ok = ICL_AddTransToPipe(p, Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB);
        if (ok == 0) ICL_PoolCopy(p);
        // The pipe is closed before the maps, bitmap and transform that its stages were given are
        // freed.
        ICL_ClosePipeLine(p);
    }
    SEL_CLOR_Free(a);
    SEL_CLOR_Free(b);
    SEL_BMAP_Free(bmp);
    MPL_FreeMap(map);
    MPL_Srv_FreeXform(xf);
    return 0;
}
