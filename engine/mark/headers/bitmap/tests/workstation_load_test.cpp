// Sun raster and Targa files of the peers loaded through the raster load: run-length Sun
// files of 1, 8 and 24 bits and 16- and 24-bit Targa files, raw and run-length, give the
// pixels the peers decode.
#include "bitmap_testutil.h"

#include "vx/pil_load.h"

using namespace bmptest;

namespace {

// 16-bit Targa files written from a PPM (the peers write no such depth): raw (type 2) or
// run-length (type 10), top-down or bottom-up.
constexpr const char* kTarga16 = R"(
import sys
src, out, kind, top = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == '1'
d = open(src, 'rb').read().split(b'\n', 3)
w, h = map(int, d[1].split()); rgb = d[3]
rows = []
for y in range(h):
    r = []
    for x in range(w):
        p = rgb[3 * (y * w + x):3 * (y * w + x) + 3]
        r.append((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3))
    rows.append(r)
if not top: rows.reverse()
px = [v for r in rows for v in r]
head = bytes([0, 0, kind, 0, 0, 0, 0, 0, 0, 0, 0, 0, w & 255, w >> 8, h & 255, h >> 8, 16, 0x20 if top else 0])
body = bytearray()
if kind == 2:
    for v in px: body += v.to_bytes(2, 'little')
else:
    i = 0
    while i < len(px):
        n = 1
        while i + n < len(px) and n < 128 and px[i + n] == px[i]: n += 1
        if n > 1:
            body.append(127 + n); body += px[i].to_bytes(2, 'little'); i += n; continue
        n = 1
        while i + n < len(px) and n < 128 and (i + n + 1 >= len(px) or px[i + n + 1] != px[i + n]): n += 1
        body.append(n - 1)
        for v in px[i:i + n]: body += v.to_bytes(2, 'little')
        i += n
open(out, 'wb').write(head + body)
)";

// netpbm writes 24-bit Sun files raw only: a raw file's data put into the 0x80 escape
// runs (type 2), which rasttopnm decodes.
constexpr const char* kSunRle = R"(
import sys
d = open(sys.argv[1], 'rb').read()
n = int.from_bytes(d[28:32], 'big')
head, data = bytearray(d[:32 + n]), d[32 + n:]
head[20:24] = (2).to_bytes(4, 'big')
out, i = bytearray(), 0
while i < len(data):
    k = 1
    while i + k < len(data) and k < 256 and data[i + k] == data[i]: k += 1
    if k > 2 or data[i] == 0x80:
        out += bytes([0x80, k - 1, data[i]]) if k > 1 or data[i] != 0x80 else bytes([0x80, 0])
    else:
        out += data[i:i + k]
    i += k
head[16:20] = len(out).to_bytes(4, 'big')
open(sys.argv[2], 'wb').write(head + out)
)";

// The store's pixels as RGB in file row order.
Bytes StoreRgb(OBJ_Object* store, const Header* h, int32_t width, int32_t length, int32_t* form) {
    RSL_Rect rect = {0, width - 1, 0, length - 1};
    int32_t lines = 0, pixels = 0;
    marktest::Sink sink;
    sink.per = 1;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenRSLRead(p, form, &rect, &lines, &pixels, 0, store, nullptr);
    if (r == 0 && *form == TRL_TBL) r = TRL_OpenTBLtoMSB(p, width);
    if (r == 0 && *form == TRL_PLANES) r = TRL_OpenBitPlanestoRGB(p, pixels, 1);
    if (r == 0) r = ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    Bytes rgb;
    for (const Bytes& line : marktest::Flat(sink)) {
        for (int32_t x = 0; x < width; ++x) {
            if (*form == TRL_PLANES) {
                rgb += 3 * size_t(x) + 2 < line.size() ? line.substr(3 * size_t(x), 3) : Bytes(3, '?');
            } else if (*form == TRL_TBL) {
                // A set bit is black.
                const bool set = size_t(x / 8) < line.size() && (uint8_t(line[size_t(x / 8)]) >> (7 - x % 8) & 1);
                rgb += Bytes(3, char(set ? 0 : 255));
            } else {
                const SEL_CLOR_Entry e = h->colours->entries[size_t(x) < line.size() ? uint8_t(line[size_t(x)]) : 0];
                rgb += char(e.red), rgb += char(e.green), rgb += char(e.blue);
            }
        }
    }
    return rgb;
}

// RGB rows turned and mirrored as the header says.
Bytes Oriented(const Bytes& rgb, const Header* h, int32_t w, int32_t l) {
    if (rgb.size() != size_t(w) * l * 3) return rgb;
    const bool down = h->rotation == 180, across = (h->rotation == 180) != (h->mirror == 1);
    Bytes out;
    for (int32_t y = 0; y < l; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sy = down ? l - 1 - y : y, sx = across ? w - 1 - x : x;
            out += rgb.substr((size_t(sy) * w + sx) * 3, 3);
        }
    return out;
}

// "" when the samples agree within `slack`, else the first difference.
std::string Mismatch(const Bytes& a, const Bytes& b, int slack) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))) <= slack) ++i;
    if (i == a.size() && i == b.size()) return "";
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(i) + (i < a.size() && i < b.size() ? ": " + std::to_string(uint8_t(a[i])) + " against " + std::to_string(uint8_t(b[i])) : "");
}

TEST(WorkstationLoad, RunLengthSunAndTargaFilesLoadAsThePeersDecodeThem) {
    for (const char* t : {"convert", "ppmtoppm", "pnmtorast", "rasttopnm", "pamtotga"})
        if (!Have(t)) GTEST_SKIP() << t << " missing";
    OpenLib();
    const std::string d = TempDir("wksload");
    Shell(markkit::Python() + "text " + d + "/t.pbm 101 43");
    Shell("convert -size 101x43 plasma:fractal -seed 5 -depth 8 " + d + "/c.ppm");
    Shell("convert " + d + "/c.ppm -colors 50 +dither -depth 8 " + d + "/p.ppm");
    // Flat areas give the 16-bit run-length files runs as well as literal packets.
    Shell("convert " + d + "/c.ppm -fill '#606060' -draw 'rectangle 5,3 95,30' -depth 8 " + d + "/c16.ppm");
    WriteFile(d + "/t16.py", kTarga16);
    WriteFile(d + "/srle.py", kSunRle);
    Shell("pnmtorast -standard " + d + "/c16.ppm > " + d + "/raw24.ras");
    const std::string t16 = "/usr/bin/python3 " + d + "/t16.py " + d + "/c16.ppm ";
    struct Case {
        const char* name;
        std::string make;
        int32_t family, type, depth;  // the type word or byte and depth the file must have
    } cases[] = {
        {"s1.ras", "pnmtorast -rle " + d + "/t.pbm", 11264, 2, 1},
        {"s8.ras", "pnmtorast -rle " + d + "/p.ppm", 11264, 2, 8},
        {"s24.ras", "/usr/bin/python3 " + d + "/srle.py " + d + "/raw24.ras /dev/stdout", 11264, 2, 24},
        {"t24.tga", "convert " + d + "/c.ppm -compress None tga:-", 13568, 2, 24},
        {"t24r.tga", "convert " + d + "/c.ppm -compress RLE tga:-", 13568, 10, 24},
        {"t24p.tga", "pamtotga -rgb " + d + "/c.ppm", 13568, 10, 24},
        {"t16.tga", t16 + "/dev/stdout 2 1", 13568, 2, 16},
        {"t16b.tga", t16 + "/dev/stdout 2 0", 13568, 2, 16},
        {"t16r.tga", t16 + "/dev/stdout 10 0", 13568, 10, 16},
        {"t16rt.tga", t16 + "/dev/stdout 10 1", 13568, 10, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = d + "/" + c.name;
        Shell(c.make + " > " + f);
        const Bytes file = ReadFile(f);
        ASSERT_GE(file.size(), 32u);
        if (c.family == 11264) {
            ASSERT_EQ(uint8_t(file[23]), c.type);
            ASSERT_EQ(uint8_t(file[15]), c.depth);
        } else {
            ASSERT_EQ(uint8_t(file[2]), c.type);
            ASSERT_EQ(uint8_t(file[16]), c.depth);
        }
        // PIL turns a Targa's rows as its origin bits say (ImageMagick keeps them in file order).
        Pnm want;
        if (c.family == 11264) {
            want = ParsePnm(Shell("rasttopnm " + f + " 2>/dev/null | ppmtoppm"));
            ASSERT_EQ(want.maxval, 255);
        } else {
            Shell(Peers() + "pixels " + f + " " + d + "/pil.rgb");
            want.width = int(uint8_t(file[12]) | uint8_t(file[13]) << 8);
            want.height = int(uint8_t(file[14]) | uint8_t(file[15]) << 8);
            want.raster = ReadFile(d + "/pil.rgb");
        }
        Read r(f, c.family);
        ASSERT_EQ(r.result, 0);
        FLR_FileSpec s = markkit::SpecOf(f);
        OBJ_Object* in = nullptr;
        ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &in), 0);
        OBJ_Object* store = PIL_LoadRaster(in, r.obj);
        FLR_Close(in);
        ASSERT_NE(store, nullptr);
        int32_t form = 0;
        const Bytes got = StoreRgb(store, r.h(), want.width, want.height, &form);
        OBJ_DestroyObjectTrace(store, VX_HERE);
        EXPECT_EQ(form, c.depth == 1 ? TRL_TBL : c.depth == 8 ? TRL_8BIT : TRL_PLANES);
        // Five-bit samples widen by bit replication; PIL truncates 255 / 31 steps, one lower at most.
        EXPECT_EQ(Mismatch(Oriented(got, r.h(), want.width, want.height), want.raster, c.depth == 16 ? 1 : 0), "");
    }
    std::filesystem::remove_all(d);
}

} // namespace
