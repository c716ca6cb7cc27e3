// IOCA image segments: self-defining fields walked by their lengths up to the image data;
// the size field gives the resolutions and size, the encoding field the decoder's choice.
#include <algorithm>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

constexpr int32_t kFamily = 15616;
constexpr uint32_t kKept = 128;

// Tenths of pixels per ten inches (base 0) or per ten centimetres (base 1).
double Dpi(uint32_t base, uint32_t v) {
    if (v == 0) return 200;
    return base == 1 ? v * 0.254 : v / 10.0;
}

} // namespace

extern "C" {

int32_t helioca_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    const uint32_t room = std::min<uint32_t>(*size, kKept);
    const int64_t start = Tell(f), fileSize = FileSize(f);
    if (start < 0 || fileSize < 0) return kShort;
    uint32_t kept = 0;
    auto keep = [&](const uint8_t* p, uint32_t n) {
        const uint32_t k = std::min(n, room - std::min(room, kept));
        if (k) memcpy(raw + kept, p, k);
        kept += k;
    };
    int32_t encoding = 0;
    int64_t data = -1;
    h->xres = h->yres = 200;
    uint32_t width = 0, lines = 0;
    for (int64_t at = start; at + 2 <= fileSize;) {
        uint8_t id[2];
        if (!SeekTo(f, at) || !ReadExact(f, id, 2)) return kShort;
        if (id[0] == 0xFE) {
            uint8_t l[2];
            if (!ReadExact(f, l, 2)) return kShort;
            if (id[1] == 0x92) {
                data = at;
                break;
            }
            keep(id, 2), keep(l, 2);
            at += 4 + int64_t(Be16(l));
            continue;
        }
        const uint32_t length = id[1];
        uint8_t body[255];
        if (!ReadExact(f, body, length)) return kShort;
        keep(id, 2), keep(body, length);
        if (id[0] == 0x94 && length >= 9) {
            h->xres = Dpi(body[0], Be16(body + 1));
            h->yres = Dpi(body[0], Be16(body + 3));
            width = Be16(body + 5);
            lines = Be16(body + 7);
        } else if (id[0] == 0x95 && length >= 1) {
            encoding = body[0];
        } else if (id[0] == 0x93 || id[0] == 0x71) {
            break;   // the image content or the segment ended without data
        }
        at += 2 + int64_t(length);
    }
    if (data > int64_t(UINT32_MAX)) return kShort;
    if (!SetColours(h, 1, false)) return kNoMemory;
    const uint32_t offset = data < 0 ? uint32_t(std::min<int64_t>(fileSize, UINT32_MAX)) : uint32_t(data);
    if (!OneStrip(h, lines, width, offset, uint32_t(std::min<int64_t>(fileSize - offset, UINT32_MAX)))) return kNoMemory;
    h->format = kFamily | 56;
    memcpy(h->formatArea, &encoding, 4);
    h->rotation = 0, h->mirror = 0, h->negative = 0;
    *size = uint16_t(std::min(kept, room));
    return 0;
}

} // extern "C"
