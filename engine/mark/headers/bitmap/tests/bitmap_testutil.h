// Helpers of the palette and bitmap header tests: a file's strips run through the decoding
// stages, netpbm images parsed, the peers' Python and headers made for the writers.
#pragma once

#include <functional>
#include <sstream>

#include "hdr_testutil.h"
#include "stage_harness.h"
#include "vx/sel_clor.h"

namespace bmptest {

using namespace hdrtest;
using marktest::B;

struct Pnm {
    int kind = 0, width = 0, height = 0, maxval = 0;
    Bytes raster;
};

inline Pnm ParsePnm(const Bytes& b) {
    Pnm p;
    std::istringstream s(b);
    std::string magic;
    s >> magic;
    if (magic.size() != 2 || magic[0] != 'P') return p;
    p.kind = magic[1] - '0';
    s >> p.width >> p.height;
    if (p.kind != 4) s >> p.maxval;
    s.get();
    p.raster = b.substr(size_t(s.tellg()));
    return p;
}

inline std::string Peers() { return "/usr/bin/python3 " + markkit::KitDir() + "/palette_peers.py "; }

// Bytes through source -> stages -> sink, the source sending each of `messages` in a call of its own.
inline Bytes Through(const std::vector<Bytes>& messages, const std::function<int32_t(PipeLine*)>& add, int32_t* result = nullptr,
                 int32_t form = TRL_MSB) {
    marktest::Source src;
    src.form = form;
    for (const Bytes& b : messages) src.groups.push_back({b});
    marktest::Sink sink;
    sink.per = 1;
    const int32_t r = marktest::RunPipe(src, sink, add);
    if (result) *result = r;
    Bytes all;
    for (const Bytes& b : marktest::Flat(sink)) all += b;
    return all;
}

// Every strip the header names, read from the file.
inline std::vector<Bytes> Strips(const std::string& path, const Header* h) {
    std::vector<Bytes> v;
    for (uint32_t i = 0; h && i < h->stripCount; ++i) v.push_back(Strip(path, h, i));
    return v;
}

// From the first strip's offset to the end of the file.
inline Bytes Rest(const std::string& path, const Header* h) {
    const Bytes all = ReadFile(path);
    return h && h->stripCount && h->stripOffsets[0] <= all.size() ? all.substr(h->stripOffsets[0]) : Bytes();
}

// A page for the writers: size, resolution, a colour map of 1, 8 (grey or palette) or 24 bits.
struct Page {
    OBJ_Object* obj = HEL_AllocateHeader();
    Page(int32_t width, int32_t length, int32_t bits, double dpi, bool grey = false, int32_t colours = 256) {
        Header* p = h();
        p->width = width, p->length = length;
        p->imageWidth = uint32_t(width), p->imageLength = uint32_t(length);
        p->xres = p->yres = dpi;
        SEL_CLOR_Free(p->colours);
        p->colours = SEL_CLOR_Alloc(bits == 1 ? 2 : bits == 8 ? 256 : 16777216);
        if (bits == 8) {
            p->colours->coloursUsed = colours;
            if (grey) SEL_CLOR_SetDefault(p->colours, SEL_CLOR_DEFAULT_GREY);
            p->colours->greyKind = grey ? 1 : 0;
            if (!grey)
                for (int i = 0; i < colours; ++i)
                    p->colours->entries[i] = SEL_CLOR_Entry{uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), 0};
        }
    }
    ~Page() { OBJ_DestroyObjectTrace(obj, VX_HERE); }
    Header* h() const { return HEL_Data(obj); }
};

inline std::string Hex(uint8_t r, uint8_t g, uint8_t b) {
    char s[8];
    snprintf(s, sizeof s, "%02x%02x%02x", r, g, b);
    return s;
}

} // namespace bmptest
