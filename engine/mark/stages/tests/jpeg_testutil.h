// JPEG test helpers: a marker reader that fills the table record as the JFIF header reader
// will, djpeg's output as an image, and a decode through the stages.
#pragma once

#include <cstdlib>

#include "mark_testutil.h"
#include "vx/jpeg_tables.h"

namespace jpegtest {

using marktest::Bytes;

// What Parse gets from a JPEG and Decode needs: the tables for opening the stages, and the bytes
// to feed them.
struct File {
    JPEG_TABLES tables{};
    Bytes data; // the entropy-coded data from the scan header on, with the end marker
};

inline uint32_t U16(const Bytes& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }

// Baseline markers into the record; false on anything else.
inline bool Parse(const Bytes& b, File& f) {
    JPEG_TABLES& t = f.tables;
    t = JPEG_TABLES{};
    // This default holds unless an Adobe segment brings its own transform byte.
    t.colourTransform = 1;
    uint8_t ids[3] = {};
    if (b.size() < 4 || U16(b, 0) != 0xFFD8) return false;
    // Four bytes must remain, for a marker and its length; the loop moves from segment to segment
    // until the scan header returns.
    for (size_t at = 2; at + 4 <= b.size();) {
        const uint32_t marker = U16(b, at), len = U16(b, at + 2);
        // The length counts its own two bytes but not the marker. With at = 2 and len = 16, the
        // payload starts at 6 and the next marker at 20.
        const size_t seg = at + 4, end = at + 2 + len;
        if ((marker & 0xFF00) != 0xFF00 || end > b.size()) return false;
        switch (marker) {
        case 0xFFC0: case 0xFFC1: {
            t.height = uint16_t(U16(b, seg + 1));
            t.width = uint16_t(U16(b, seg + 3));
            t.components = uint8_t(b[seg + 5]);
            for (int i = 0; i < t.components && i < 3; ++i) {
                ids[i] = uint8_t(b[seg + 6 + 3 * i]);
                // One byte holds both factors, horizontal in the high half: 0x21 gives 2 and 1.
                t.sampling[2 * i] = uint8_t(b[seg + 7 + 3 * i]) >> 4;
                t.sampling[2 * i + 1] = uint8_t(b[seg + 7 + 3 * i]) & 15;
                t.quantSelect[i] = uint8_t(b[seg + 8 + 3 * i]);
            }
            // A scan of a single component is not interleaved, so its unit is one block whatever
            // factors the file states.
            if (t.components == 1) t.sampling[0] = t.sampling[1] = 1;
            break;
        }
        case 0xFFC4:
            // One segment may carry several Huffman tables back to back.
            for (size_t p = seg; p < end;) {
                const int cls = uint8_t(b[p]) >> 4, id = uint8_t(b[p]) & 15;
                // DC tables take slots 0 and 1, AC tables 2 and 3: the byte 0x11 (class 1, id 1)
                // selects slot 3.
                JPEG_HUFF& h = t.huff[(cls ? 2 : 0) + (id ? 1 : 0)];
                h.symbolCount = 0;
                for (int i = 0; i < 16; ++i) h.symbolCount += (h.counts[i] = uint8_t(b[p + 1 + i]));
                for (uint32_t i = 0; i < h.symbolCount && i < 400; ++i) h.symbols[i] = uint8_t(b[p + 17 + i]);
                // Steps over the class and id byte, the 16 counts and the symbols to the next
                // table.
                p += 17 + h.symbolCount;
            }
            break;
        case 0xFFDB:
            // A table is one id byte and 64 one-byte values, kept in the order of the file
            // (zigzag) without reordering.
            for (size_t p = seg; p < end; p += 65) {
                const int id = uint8_t(b[p]) & 3;
                for (int k = 0; k < 64; ++k) t.quant[id][k] = uint8_t(b[p + 1 + k]);
            }
            break;
        case 0xFFDD: t.restartInterval = uint16_t(U16(b, seg)); break;
        case 0xFFEE:
            if (len >= 12 && b.compare(seg, 5, "Adobe") == 0) {
                t.adobe = 1;
                t.colourTransform = uint8_t(b[seg + 11]);
            }
            break;
        case 0xFFDA: {
            t.scanComponents = uint8_t(b[seg]);
            for (int i = 0; i < t.scanComponents && i < 3; ++i) {
                t.scan[i].id = uint8_t(b[seg + 1 + 2 * i]);
                t.scan[i].tables = uint8_t(b[seg + 2 + 2 * i]);
            }
            // Past the component count and two bytes per component: with 3 components this is seg
            // + 7.
            const size_t s = seg + 1 + 2 * t.scanComponents;
            t.spectralStart = uint8_t(b[s]);
            t.spectralEnd = uint8_t(b[s + 1]);
            t.approximation = uint8_t(b[s + 2]);
            // Parsing stops at the first scan header. Everything behind it is kept, so restart
            // markers stay in the data for the decoder.
            f.data = b.substr(end);
            (void)ids;
            return true;
        }
        default:
            // Other frame types are refused here, while segments such as comments are skipped by
            // their length. 0xFFC4, 0xFFC8 and 0xFFCC lie in the same range but do not start a
            // frame.
            if (marker >= 0xFFC2 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC)
                return false; // not baseline
        }
        at = end;
    }
    // The segments ran out before a scan header came.
    return false;
}

struct Image {
    int32_t width = 0, height = 0, planes = 1;
    std::vector<uint8_t> pixels; // interleaved samples, row by row
    int32_t dataError = 0, result = 0;
    // A one-plane image ignores k. The cast to size_t makes the index arithmetic 64-bit on 64-bit
    // platforms, before the multiplication.
    int32_t At(int32_t x, int32_t y, int32_t k) const {
        return pixels[(size_t(y) * width + x) * planes + (planes == 3 ? k : 0)];
    }
};

inline Image Djpeg(const std::string& jpg, const std::string& options) {
    Image im;
    const Bytes b = marktest::Shell("djpeg -pnm " + options + " " + jpg);
    size_t at = 0;
    // Both loops move the shared position, which is left on the whitespace right behind the token.
    auto token = [&]() {
        while (at < b.size() && isspace(uint8_t(b[at]))) ++at;
        std::string t;
        while (at < b.size() && !isspace(uint8_t(b[at]))) t += b[at++];
        return t;
    };
    const std::string magic = token();
    im.planes = magic == "P6" ? 3 : 1;
    im.width = atoi(token().c_str());
    im.height = atoi(token().c_str());
    // The maximum sample value is read past and not kept.
    token();
    // Exactly one whitespace byte ends the header. Skipping more could swallow samples, since a
    // value such as 10 or 32 counts as whitespace too.
    ++at;
    // If djpeg printed nothing, the position is already past the end, so it is clamped. Width and
    // height are then 0, which MaxDiff and MeanDiff answer with 999.
    im.pixels.assign(b.begin() + std::min(at, b.size()), b.end());
    im.pixels.resize(size_t(im.width) * im.height * im.planes);
    return im;
}

// Runs the entropy and the MCU stage over the pieces, collecting the lines.
inline Image Decode(const File& f, const std::vector<Bytes>& pieces, RSL_Rect* want = nullptr,
                    RSL_Rect* region = nullptr, int32_t eighth = 0, bool twoStep = false, int32_t perStrip = 0) {
    Image im;
    marktest::Source src;
    for (const Bytes& piece : pieces) src.groups.push_back({piece});
    marktest::Sink sink;
    // The stages get a pointer to this copy, so the caller's File stays as it was and one File can
    // serve several decodes.
    JPEG_TABLES t = f.tables;
    int32_t mark = 0;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, marktest::SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB);
    if (r == 0) r = TRL_OpenHuffmantoDCT(p, &t, nullptr, want, region, perStrip);
    // lastPixel is inclusive: pixels 8 to 23 make a width of 16.
    const int32_t width = region ? region->lastPixel - region->firstPixel + 1 : t.width;
    // The two-step path goes through samples to planes in separate stages; it uses neither the
    // region width nor eighth.
    if (r == 0 && twoStep) {
        r = TRL_OpenDCTtoSample(p, JPEG_SizeWord(&t), JPEG_SamplingWord(&t, 0), JPEG_SamplingWord(&t, 1),
                                JPEG_SamplingWord(&t, 2), JPEG_FrameWord(&t));
        if (r == 0)
            r = TRL_OpenYUVBlocksToBitPlanes(p, JPEG_SizeWord(&t), JPEG_SamplingWord(&t, 0),
                                             JPEG_SamplingWord(&t, 1), JPEG_SamplingWord(&t, 2), JPEG_FrameWord(&t));
    } else if (r == 0) {
        r = TRL_OpenDCTtoMCU(p, JPEG_SizeWord(&t), JPEG_SamplingWord(&t, 0), JPEG_SamplingWord(&t, 1),
                             JPEG_SamplingWord(&t, 2), JPEG_FrameWord(&t), width, eighth);
    }
    // The sink takes whatever form the last opened stage puts out, so both paths share this line.
    if (r == 0) r = ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, ICL_GetCurTrans(p)->outputForm);
    if (r == 0) {
        r = ICL_PoolCopy(p);
        // ICL_END is a normal end here, not a failure.
        if (r == ICL_END) r = 0;
        // The mark must be read before the pipeline is closed. It stays 0 if a stage failed to
        // open.
        mark = p->dataError;
    }
    ICL_ClosePipeLine(p);
    im.result = r;
    im.dataError = mark;
    if (r != 0) return im;
    im.planes = t.components == 3 ? 3 : 1;
    im.height = int32_t(sink.got.size());
    // The size comes from the lines that arrived, not from the frame header, so it may differ from
    // t.width and t.height.
    im.width = im.height ? int32_t(sink.got[0][0].size()) : 0;
    // A group holds one line with a string per plane; the loops interleave them as djpeg does, to
    // let At address both images alike.
    for (const auto& g : sink.got)
        for (int32_t x = 0; x < im.width; ++x)
            for (int32_t k = 0; k < im.planes; ++k) im.pixels.push_back(uint8_t(g[size_t(k)][size_t(x)]));
    return im;
}

// Largest difference over the peer's image; 999 when ours is smaller.
inline int32_t MaxDiff(const Image& got, const Image& want) {
    // A larger image of ours is accepted, and just the peer's area is compared. A different plane
    // count or an empty peer image also gives 999, so a djpeg run without output cannot pass as a
    // match.
    if (got.width < want.width || got.height < want.height || got.planes != want.planes || !want.width) return 999;
    int32_t worst = 0;
    for (int32_t y = 0; y < want.height; ++y)
        for (int32_t x = 0; x < want.width; ++x)
            for (int32_t k = 0; k < want.planes; ++k) worst = std::max(worst, std::abs(got.At(x, y, k) - want.At(x, y, k)));
    return worst;
}

// Mean difference over the peer's image.
inline double MeanDiff(const Image& got, const Image& want) {
    if (got.width < want.width || got.height < want.height || got.planes != want.planes || !want.width) return 999;
    double sum = 0;
    for (int32_t y = 0; y < want.height; ++y)
        for (int32_t x = 0; x < want.width; ++x)
            for (int32_t k = 0; k < want.planes; ++k) sum += std::abs(got.At(x, y, k) - want.At(x, y, k));
    // The division is by samples, not pixels. Starting from a double keeps the product from
    // overflowing 32 bits.
    return sum / (double(want.width) * want.height * want.planes);
}

} // namespace jpegtest
