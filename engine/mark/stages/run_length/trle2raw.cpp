// TGA run-length packets into lines: a header byte h, then (h & 127) + 1 pixels as they
// come (h < 128) or one pixel repeated that often. Packets go on across line ends.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

enum { kHeader = 0, kRunPixel = 2, kRaw = 3 };

struct TgaState {
    int32_t pixelSize;
    int32_t lineBytes;
    int32_t state;
    int32_t count;   // pixels of the packet (run), bytes still to copy (raw)
    int32_t got;     // bytes of the run pixel read so far
    uint8_t pixel[4];
    int32_t write;
};

int32_t TgaProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TgaState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message == ICL_MSG_START) c->write = 0;
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    const int32_t L = c->lineBytes, ps = c->pixelSize;
    uint8_t* o = out->data;
    int32_t i = 0;
    auto flush = [&]() -> int32_t {
        if (c->write < L) return 0;
        out->length = uint32_t(L);
        c->write = 0;
        return Send(p, self);
    };
    while (i < n) {
        // 8-bit packets that fit the line, with the write position in a register: short ones
        // in whole 16-byte moves (the output has 256 spare bytes past the line, and the
        // input is read only where it holds that much more).
        if (ps == 1 && c->state == kHeader) {
            int32_t w = c->write;
            while (n - i >= 33) {
                const uint8_t h = s[i];
                const int32_t count = (h & 127) + 1;
                if (count > L - w || (h < 128 && count > 32 && count >= n - i)) break;
                ++i;
                uint8_t* to = o + w;
                if (h >= 128) {
                    if (count <= 32) memset(to, s[i], 32);
                    else memset(to, s[i], size_t(count));
                    ++i;
                } else {
                    if (count <= 32) {
                        memcpy(to, s + i, 16);
                        if (count > 16) memcpy(to + 16, s + i + 16, 16);
                    } else {
                        memcpy(to, s + i, size_t(count));
                    }
                    i += count;
                }
                w += count;
                if (w == L) {
                    c->write = w;
                    if (int32_t r = flush()) return r;
                    w = 0;
                }
            }
            c->write = w;
            if (i >= n) break;
        }
        switch (c->state) {
        case kHeader: {
            const uint8_t h = s[i++];
            c->count = (h & 127) + 1;
            c->got = 0;
            // Short packets of 8-bit pixels, the most of a scan's, in whole 16-byte moves:
            // the output has 256 spare bytes past the line, and the input is read only
            // where it holds that much more.
            if (ps == 1 && c->count <= L - c->write && c->count <= 32 && n - i >= 33) {
                uint8_t* to = o + c->write;
                if (h < 128) {
                    memcpy(to, s + i, 16);
                    if (c->count > 16) memcpy(to + 16, s + i + 16, 16);
                    i += c->count;
                } else {
                    memset(to, s[i++], 32);
                }
                c->write += c->count;
                if (c->write == L)
                    if (int32_t r = flush()) return r;
                break;
            }
            // A whole packet that fits the line and the input at once.
            if (h < 128 && c->count * ps <= std::min(n - i, L - c->write)) {
                memcpy(o + c->write, s + i, size_t(c->count * ps));
                c->write += c->count * ps;
                i += c->count * ps;
                if (int32_t r = flush()) return r;
                break;
            }
            if (h >= 128 && ps == 1 && i < n && c->count <= L - c->write) {
                memset(o + c->write, s[i++], size_t(c->count));
                c->write += c->count;
                if (int32_t r = flush()) return r;
                break;
            }
            if (h < 128) {
                c->count *= ps;
                c->state = kRaw;
            } else {
                c->state = kRunPixel;
            }
            break;
        }
        case kRaw: {
            const int32_t k = std::min({c->count, n - i, L - c->write});
            memcpy(o + c->write, s + i, size_t(k));
            c->write += k;
            i += k;
            if ((c->count -= k) == 0) c->state = kHeader;
            if (int32_t r = flush()) return r;
            break;
        }
        default: {
            const int32_t k = std::min(ps - c->got, n - i);
            memcpy(c->pixel + c->got, s + i, size_t(k));
            c->got += k;
            i += k;
            if (c->got < ps) break;
            c->state = kHeader;
            // The pixel written count times, byte by byte so a pixel may straddle lines.
            for (int32_t r = 0; r < c->count; ++r) {
                if (ps == 1 && L - c->write > 0) {
                    const int32_t m = std::min(c->count - r, L - c->write);
                    memset(o + c->write, c->pixel[0], size_t(m));
                    c->write += m;
                    r += m - 1;
                } else {
                    for (int32_t b = 0; b < ps; ++b) {
                        o[c->write++] = c->pixel[b];
                        if (int32_t e = flush()) return e;
                    }
                    continue;
                }
                if (int32_t e = flush()) return e;
            }
            break;
        }
        }
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenTARGARLEtoRAW(PipeLine* p, int32_t bits, int32_t pixels) {
    if (bits <= 0 || bits > 32 || pixels <= 0 || pixels > (INT32_MAX - 256) / 4) return -1;
    auto* c = NewContext<TgaState>("trle2raw");
    if (!c) return -1;
    c->pixelSize = bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : 4;
    // A line holds every pixel's bytes: 16 and 32 bits are 2 and 4 bytes a pixel.
    c->lineBytes = bits == 1 ? (pixels + 7) / 8 : pixels * c->pixelSize;
    const int32_t form = bits == 8 ? TRL_8BIT : bits == 24 ? TRL_RGB : TRL_MSB;
    return AddNode(p, TgaProc, c, c->lineBytes + 256, ICL_KIND_FILTER, form);
}
