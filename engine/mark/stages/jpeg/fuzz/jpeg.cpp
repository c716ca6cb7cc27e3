// Baseline JPEG decoding in random cuts: the first bytes choose the table record's shape
// (standard tables, sampling, restart interval, size) and whether the lines are read, the
// rest is the entropy-coded data.
#include <algorithm>
#include <cstring>

#include "fuzz_cuts.h"
#include "mark_stages.h"
#include "vx/trl.h"

namespace {

// The usual tables: luminance DC and AC (T.81 K.3 and K.5), reused for chroma.
const uint8_t kDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kAcCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kAcSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Entries 0 and 1 are DC tables, 2 and 3 AC, the order in which iTRL_OpenHuffmantoDCT builds them.
void Tables(JPEG_TABLES& t) {
    for (int i = 0; i < 4; ++i) {
        JPEG_HUFF& h = t.huff[i];
        const bool dc = i < 2;
        memcpy(h.counts, dc ? kDcCounts : kAcCounts, 16);
        // BuildHuff refuses a table whose counts do not add up to symbolCount: the DC counts give
        // 12, the AC counts 162.
        h.symbolCount = dc ? 12 : 162;
        for (uint32_t k = 0; k < h.symbolCount; ++k) h.symbols[k] = dc ? uint16_t(k) : kAcSymbols[k];
    }
    // The values stay within 1 to 255, since the open refuses larger ones.
    for (auto& q : t.quant)
        for (int k = 0; k < 64; ++k) q[k] = uint16_t(1 + (k * 7) % 255);
}

} // namespace

// Six bytes steer the run and the rest is entropy-coded data. With data[0] = 5, bit 0 asks for
// colour and bits 1 and 2 pick sampling entry 2, which is 2 x 2.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    static JPEG_TABLES t;
    // The record is static and the Huffman stage keeps a pointer to it, so it is reset here lest a
    // run inherit the last one's values.
    t = JPEG_TABLES{};
    Tables(t);
    const bool colour = data[0] & 1;
    static const uint16_t kSampling[4][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    t.components = t.scanComponents = colour ? 3 : 1;
    t.sampling[0] = kSampling[(data[0] >> 1) & 3][0];
    t.sampling[1] = kSampling[(data[0] >> 1) & 3][1];
    // Chroma factors other than 1 would be refused by the open.
    for (int i = 2; i < 6; ++i) t.sampling[i] = 1;
    t.colourTransform = (data[0] >> 3) & 1;
    t.adobe = (data[0] >> 4) & 1;
    t.restartInterval = data[1] % 5;
    t.width = uint16_t(1 + data[2] % 97);
    t.height = uint16_t(1 + data[3] % 61);
    t.spectralEnd = 63;
    for (int i = 0; i < 3; ++i) {
        t.scan[i].tables = i ? 0x11 : 0;
        t.quantSelect[i] = uint8_t(i ? 1 : 0);
    }
    const int32_t eighth = (data[0] >> 5) & 1;
    const bool perStrip = (data[0] >> 6) & 1;
    // The far edges of 200 lie past the largest image and are cut to region. A first pixel beyond
    // the width makes the open fail, which just ends the run.
    RSL_Rect want{int32_t(data[4] % 40), 200, int32_t(data[4] % 23), 200}, region{0, t.width - 1, 0, t.height - 1};
    const bool clip = data[0] & 0x80;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    // Runs whose lines nobody reads (the load's check) take the same data.
    if (data[1] & 0x80) ICL_SetMode(p, ICL_MODE_UNREAD);
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 6, data[5]);
    int32_t r = ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_JPEG);
    if (r == 0) r = iTRL_OpenHuffmantoDCT(p, &t, nullptr, clip ? &want : nullptr, clip ? &region : nullptr, perStrip);
    // Must follow the Huffman open, which widens region to MCU edges: an image 20 wide at h 2,
    // clipped from pixel 17, gives pixels 16 to 31 and a width of 16.
    const int32_t width = clip ? region.lastPixel - region.firstPixel + 1 : t.width;
    if (r == 0)
        r = iTRL_OpenDCTtoMCU(p, JPEG_SizeWord(&t), JPEG_SamplingWord(&t, 0), JPEG_SamplingWord(&t, 1),
                              JPEG_SamplingWord(&t, 2), JPEG_FrameWord(&t), width, eighth);
    if (r == 0) r = ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_8BIT);
    if (r == 0) {
        r = ICL_PoolCopy(p);
        // Damaged entropy data is reported through dataError, not a return code, so any other
        // result is trapped for the fuzzer to report.
        if (r != 0 && r != ICL_END) __builtin_trap();
    }
    // Reached after a failed open too, so the stages already added are closed.
    ICL_ClosePipeLine(p);
    return 0;
}
