// JPEG test helpers: djpeg's output as an image and a decode through the stages (the marker
// reader is in jpeg_markers.h).
#pragma once

#include <cstdlib>

#include "jpeg_markers.h"
#include "mark_testutil.h"

namespace jpegtest {

// Gives the tests two pictures in one form, djpeg's and the engine's, and measures how far apart
// they are. Djpeg parses the PNM output of the tool; Decode builds a pipeline from a source
// through the JPEG stages to a sink and interleaves the planes it collects. MaxDiff and MeanDiff
// then compare over the peer's area.
struct Image {
    int32_t width = 0, height = 0, planes = 1;
    std::vector<uint8_t> pixels; // interleaved samples, row by row
    int32_t dataError = 0, result = 0;
    int32_t At(int32_t x, int32_t y, int32_t k) const {
        // With one plane k is ignored, so grey images read the same sample for any k.
        return pixels[(size_t(y) * width + x) * planes + (planes == 3 ? k : 0)];
    }
};

inline Image Djpeg(const std::string& jpg, const std::string& options) {
    Image im;
    const Bytes b = marktest::Shell("djpeg -pnm " + options + " " + jpg);
    size_t at = 0;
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
    token();
    // Exactly one whitespace byte ends the header. Skipping more would swallow samples whose value
    // happens to be a space or newline.
    ++at;
    im.pixels.assign(b.begin() + std::min(at, b.size()), b.end());
    // Short output is filled with zeros, so At stays within the buffer.
    im.pixels.resize(size_t(im.width) * im.height * im.planes);
    return im;
}

// Runs the entropy and the MCU stage over the pieces, collecting the lines.
inline Image Decode(const File& f, const std::vector<Bytes>& pieces, RSL_Rect* want = nullptr,
                    RSL_Rect* region = nullptr, int32_t eighth = 0, bool twoStep = false, int32_t perStrip = 0,
                    int32_t mode = 0) {
    Image im;
    marktest::Source src;
    // Each piece becomes a group of its own, which is how a test chooses where the data are cut.
    for (const Bytes& piece : pieces) src.groups.push_back({piece});
    marktest::Sink sink;
    JPEG_TABLES t = f.tables;
    int32_t mark = 0;
    PipeLine* p = ICL_OpenPipeLine();
    ICL_SetMode(p, mode);
    int32_t r = ICL_AddTransToPipe(p, marktest::SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB);
    if (r == 0) r = TRL_OpenHuffmantoDCT(p, &t, nullptr, want, region, perStrip);
    // Taken after the entropy stage opens, because that call rewrites region: a request for pixels
    // 21 to 50 comes back as 16 to 63, so the width is 48.
    const int32_t width = region ? region->lastPixel - region->firstPixel + 1 : t.width;
    if (r == 0 && twoStep) {
        // The two-step road takes neither width nor eighth; they matter only to the combined stage
        // below.
        r = TRL_OpenDCTtoSample(p, JPEG_SizeWord(&t), JPEG_SamplingWord(&t, 0), JPEG_SamplingWord(&t, 1),
                                JPEG_SamplingWord(&t, 2), JPEG_FrameWord(&t));
        if (r == 0)
            r = TRL_OpenYUVBlocksToBitPlanes(p, JPEG_SizeWord(&t), JPEG_SamplingWord(&t, 0),
                                             JPEG_SamplingWord(&t, 1), JPEG_SamplingWord(&t, 2), JPEG_FrameWord(&t));
    } else if (r == 0) {
        r = TRL_OpenDCTtoMCU(p, JPEG_SizeWord(&t), JPEG_SamplingWord(&t, 0), JPEG_SamplingWord(&t, 1),
                             JPEG_SamplingWord(&t, 2), JPEG_FrameWord(&t), width, eighth);
    }
    if (r == 0) r = ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, ICL_GetCurTrans(p)->outputForm);
    if (r == 0) {
        r = ICL_PoolCopy(p);
        // ICL_END is the normal end of a run, reported as 0.
        if (r == ICL_END) r = 0;
        // Must be read before the pipeline is closed.
        mark = p->dataError;
    }
    ICL_ClosePipeLine(p);
    im.result = r;
    im.dataError = mark;
    if (r != 0) return im;
    im.planes = t.components == 3 ? 3 : 1;
    // One group is one line, in whole MCU rows: 43 lines at 2x2 sampling give 48.
    im.height = int32_t(sink.got.size());
    im.width = im.height ? int32_t(sink.got[0][0].size()) : 0;
    for (const auto& g : sink.got)
        for (int32_t x = 0; x < im.width; ++x)
            for (int32_t k = 0; k < im.planes; ++k) im.pixels.push_back(uint8_t(g[size_t(k)][size_t(x)]));
    return im;
}

// Largest difference over the peer's image; 999 when ours is smaller.
inline int32_t MaxDiff(const Image& got, const Image& want) {
    // An empty peer image also gives 999, so a djpeg run without output cannot pass as a perfect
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
    // Averages over samples, not pixels: one channel of three off by 3 everywhere gives 1.
    return sum / (double(want.width) * want.height * want.planes);
}

} // namespace jpegtest
