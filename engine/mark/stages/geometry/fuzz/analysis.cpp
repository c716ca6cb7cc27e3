// The analysis stages (despeckle, skew measurement, rotation, count, crop) over malformed
// run tables: unsorted, beyond the width, empty, very long; extreme angles and sizes.
#include <cstring>
#include <string>
#include <vector>

#include "autocrop.h"
#include "deskew.h"
#include "despeck.h"
#include "fuzz_cuts.h"
#include "vx/trl.h"

namespace {

// Owns the bytes of the run tables. Messages point into these strings, so the object must outlive
// the pipeline and its strings must not change during the copy.
struct Lines {
    std::vector<std::string> lines;
    size_t next = 0;
};

// Source stage: each data request hands out the next line, and ICL_END follows the last one. Other
// messages are passed on.
int32_t LinesProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Lines*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->next >= s->lines.size()) return ICL_END;
    std::string& l = s->lines[s->next++];
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(l.data());
    out->length = uint32_t(l.size());
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// A sink that reads nothing and accepts every message.
int32_t Check(PipeLine*, void*, int32_t) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes 0 to 7 are the settings read below; the line entries start at byte 8.
    if (size < 8) return 0;
    // Gives widths from 15 to 3014; bytes FF FF make 65535 % 3000 + 15 = 2550.
    const int32_t width = 15 + int32_t((data[0] | data[1] << 8) % 3000);
    const int32_t which = data[2] % 6;
    static const double kAngles[] = {-0.1, 0.25, -1, 2, -5, 7, -12, 45, -89.9, 1e-9, -179, 360.5};
    const double angle = kAngles[data[3] % 12];
    const int32_t area = 1 + data[4] * 4, speck = 1 + data[5] % 40;
    const int32_t marker = data[6] & 1;
    // Lines of entries from the rest: a zero byte pair ends a line; a line may hold up to
    // 60,000 entries when byte 7 asks for a long one.
    Lines src;
    std::vector<int32_t> e;
    for (size_t i = 8; i + 1 < size; i += 2) {
        const int32_t v = int32_t(data[i] | data[i + 1] << 8);
        if (v == 0) {
            std::string l(reinterpret_cast<const char*>(e.data()), e.size() * 4);
            src.lines.push_back(l);
            e.clear();
            continue;
        }
        // Entries run from -10 to width + 29, so they can fall on either side of the line, in any
        // order and repeated.
        e.push_back(v % (width + 40) - 10);
    }
    // The last line needs no closing zero pair.
    if (!e.empty()) src.lines.emplace_back(reinterpret_cast<const char*>(e.data()), e.size() * 4);
    if (data[7] == 0xFF) {
        std::vector<int32_t> big(60000);
        // Values climb from 1 to width + 2 and then drop back to 1, so the table is both too long
        // and unsorted.
        for (size_t k = 0; k < big.size(); ++k) big[k] = int32_t(1 + k % size_t(width + 2));
        src.lines.emplace_back(reinterpret_cast<const char*>(big.data()), big.size() * 4);
    }
    // At least 15 lines are announced, even when the source holds fewer.
    const int32_t lines = std::max<int32_t>(int32_t(src.lines.size()), 15);
    if (PipeLine* p = ICL_OpenPipeLine()) {
        // Results are joined with |=, so one failed opening keeps r nonzero and the copy is not
        // run.
        int32_t r = ICL_AddTransToPipe(p, LinesProc, &src, 0, ICL_KIND_SOURCE, TRL_TBL);
        double skew = 0;
        int32_t rect[4];
        // The counting stage writes through these pointers on the close message, so they must live
        // past ICL_ClosePipeLine.
        int64_t black = 0, white = 0;
        int32_t l = lines, w = width;
        switch (which) {
        case 0: r |= despeck_Open(p, area, speck, width, marker); break;
        case 1: r |= deskang_OpenAngle(p, lines, width, &skew); break;
        // Bits above the marker bit choose a factor of 1.0, 1.5 or 2.0.
        case 2: r |= deskew2_OpenSigned(p, &l, &w, angle, 0, 1.0 + (data[6] >> 1) % 3 * 0.5); break;
        case 3: r |= deskew2_OpenSigned(p, &l, &w, angle, 1, 1.0); break;
        case 4: r |= rastct_Open(p, &black, &white) | autocrop_Open(p, lines, width, rect); break;
        default:
            r |= despeck_Open(p, area, speck, width, marker) | deskew2_OpenSigned(p, &l, &w, angle, 0, 1.0);
            // Takes l and w, not lines and width, since a rotation can change the size.
            r |= deskang_OpenAngle(p, l, w, &skew);
            break;
        }
        // Cases 1, 4 and 5 run without the extra sink.
        if (r == 0 && which != 1 && which != 4 && which != 5)
            r = ICL_AddTransToPipe(p, Check, nullptr, 0, ICL_KIND_SINK, TRL_TBL);
        if (r == 0) ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
    }
    return 0;
}
