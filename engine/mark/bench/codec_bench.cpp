// Codec speed beside the peers, in one run: deflate streams (an 8-bit A3 300 dpi scan and
// program text, levels 1, 6 and 9) through the decoding stage beside zlib's inflate into
// 4,096-byte pieces.
// Usage: mark_codec_bench [repeats]
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mark_stages.h"
#include "vx/icl.h"
#include "vx/trl.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

std::vector<uint8_t> Scan(int w, int h) {
    std::vector<uint8_t> img(size_t(w) * h);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 236 + int(rng() % 5);
            if ((y / 60) % 3 == 1 && (x / 9) % 7 < 3 && x > 200 && x < w - 200) v = 30 + int(rng() % 20);
            if (y > h * 2 / 3 && y < h * 2 / 3 + 800 && x > 400 && x < 2000) v = (x + y) % 256;
            img[size_t(y) * w + x] = uint8_t(v);
        }
    return img;
}

std::vector<uint8_t> Text(size_t n) {
    static const char* words[] = {"raster ", "strip ", "the ", "decoder ", "of ", "line ", "pipeline ", "stage ",
                                  "window ", "(int32_t) ", "return 0;\n", "    ", "{\n", "}\n", "/* block */ "};
    std::mt19937 rng(2);
    std::vector<uint8_t> t;
    while (t.size() < n) {
        const char* w = words[rng() % 15];
        t.insert(t.end(), w, w + strlen(w));
    }
    t.resize(n);
    return t;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw, int level) {
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(n);
    compress2(z.data(), &n, raw.data(), uLong(raw.size()), level);
    z.resize(n);
    return z;
}

struct Source {
    const std::vector<uint8_t>* z;
    size_t pos;
};

int32_t SourceProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Source*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->pos >= s->z->size()) return ICL_END;
    const size_t n = std::min<size_t>(65536, s->z->size() - s->pos);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    out->owns = 0;
    out->data = const_cast<uint8_t*>(s->z->data() + s->pos);
    out->length = uint32_t(n);
    s->pos += n;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

struct Count {
    uint64_t bytes;
    uint32_t sum;
};

// Touches every byte the way a consumer would.
int32_t CountProc(PipeLine* p, void* context, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    auto* c = static_cast<Count*>(context);
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    c->bytes += in->length;
    c->sum += in->data[0] + in->data[in->length - 1];
    return 0;
}

uint64_t Ours(const std::vector<uint8_t>& z) {
    Source src{&z, 0};
    Count c{0, 0};
    PipeLine* p = ICL_OpenPipeLine();
    if ((ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB) | iTRL_OpenLZ77toRAW(p, 0, 0, nullptr) |
         ICL_AddTransToPipe(p, CountProc, &c, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return c.bytes;
}

uint64_t Zlib(const std::vector<uint8_t>& z) {
    z_stream s{};
    inflateInit(&s);
    s.next_in = const_cast<uint8_t*>(z.data());
    s.avail_in = uInt(z.size());
    static uint8_t out[4096];
    uint64_t total = 0;
    uint32_t sum = 0;
    for (;;) {
        s.next_out = out;
        s.avail_out = sizeof out;
        const int r = inflate(&s, Z_NO_FLUSH);
        const size_t n = sizeof out - s.avail_out;
        if (n) sum += out[0] + out[n - 1];
        total += n;
        if (r != Z_OK) break;
    }
    inflateEnd(&s);
    return total + (sum & 0);
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? atoi(argv[1]) : 5;
    struct Case {
        const char* name;
        std::vector<uint8_t> raw;
    } cases[] = {{"A3 300 dpi 8-bit scan", Scan(3508, 4961)}, {"program text 16 MB", Text(16u << 20)}};
    printf("%-24s %5s %10s %10s %8s\n", "inflate", "level", "ours ms", "zlib ms", "ratio");
    for (auto& c : cases)
        for (int level : {1, 6, 9}) {
            const std::vector<uint8_t> z = Compress(c.raw, level);
            double ours = 1e9, peer = 1e9;
            for (int i = 0; i < repeats; ++i) {
                auto t = Clock::now();
                const uint64_t a = Ours(z);
                ours = std::min(ours, Seconds(t));
                t = Clock::now();
                const uint64_t b = Zlib(z);
                peer = std::min(peer, Seconds(t));
                if (a != c.raw.size() || b != c.raw.size()) {
                    fprintf(stderr, "%s level %d: %llu and %llu bytes, %zu expected\n", c.name, level,
                            (unsigned long long)a, (unsigned long long)b, c.raw.size());
                    return 1;
                }
            }
            printf("%-24s %5d %10.2f %10.2f %7.2fx\n", c.name, level, ours * 1e3, peer * 1e3, peer / ours);
        }
    return 0;
}
