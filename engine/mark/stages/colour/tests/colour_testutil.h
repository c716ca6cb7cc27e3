// Helpers of the colour stage tests: grey and colour PNM files, plane images, the kit's
// colour oracles and pipelines from fixed lines into the stages.
#pragma once

#include <vector>

#include "mark_colour.h"
#include "mark_testutil.h"

namespace colourtest {

using marktest::Bytes;

struct Image {
    int32_t width = 0, height = 0, channels = 1;
    std::vector<uint8_t> px; // rows of width x channels bytes
    uint8_t At(int32_t x, int32_t y, int32_t c = 0) const { return px[(size_t(y) * width + x) * channels + c]; }
};

// Reads a binary PGM or PPM (maxval 255); an empty image on anything else.
inline Image ReadPnm(const std::string& path) {
    Image im;
    Bytes b = marktest::ReadFile(path);
    size_t i = 0;
    auto token = [&]() { return marktest::PnmToken(b, i); };
    std::string magic = token();
    if (magic != "P5" && magic != "P6") return {};
    im.channels = magic == "P5" ? 1 : 3;
    im.width = std::stoi(token());
    im.height = std::stoi(token());
    token();
    ++i;
    size_t need = size_t(im.width) * im.height * im.channels;
    if (b.size() < i + need) return {};
    im.px.assign(b.begin() + long(i), b.begin() + long(i + need));
    return im;
}

inline void WritePnm(const std::string& path, const Image& im) {
    Bytes out = std::string(im.channels == 1 ? "P5\n" : "P6\n") + std::to_string(im.width) + " " +
                std::to_string(im.height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(im.px.data()), im.px.size());
    marktest::WriteFile(path, out);
}

inline std::string Peers() { return "/usr/bin/python3 " + std::string(VX_KIT_DIR) + "/colour_peers.py "; }

// Lines of an 8-bit image (one message each) or of a colour image (three planes each).
inline std::vector<marktest::Group> Lines(const Image& im) {
    std::vector<marktest::Group> g;
    for (int32_t y = 0; y < im.height; ++y) {
        marktest::Group line;
        for (int32_t c = 0; c < im.channels; ++c) {
            Bytes plane(size_t(im.width), '\0');
            for (int32_t x = 0; x < im.width; ++x) plane[size_t(x)] = char(im.At(x, y, c));
            line.push_back(plane);
        }
        g.push_back(line);
    }
    return g;
}

// Runs the groups in form `form` through the stages `add` opens; what reaches the sink.
template <class Add>
int32_t RunStages(const std::vector<marktest::Group>& groups, int32_t form, Add add, marktest::Sink* sink) {
    marktest::Source src;
    src.form = form;
    src.groups = groups;
    return marktest::RunPipe(src, *sink, add);
}

// Runs into a sink stage (nothing collects behind it).
template <class Add>
int32_t RunInto(const std::vector<marktest::Group>& groups, int32_t form, Add add) {
    marktest::Source src;
    src.form = form;
    src.groups = groups;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return -99;
    int32_t r = ICL_AddTransToPipe(p, marktest::SourceProc, &src, 0, ICL_KIND_SOURCE, form);
    if (r == 0) r = add(p);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return r;
}

// A pipeline with only a source of the given form, for refusals at opening.
struct Head {
    marktest::Source src;
    PipeLine* p = nullptr;
    explicit Head(int32_t form) {
        src.form = form;
        p = ICL_OpenPipeLine();
        ICL_AddTransToPipe(p, marktest::SourceProc, &src, 0, ICL_KIND_SOURCE, form);
    }
    ~Head() { ICL_ClosePipeLine(p); }
};

} // namespace colourtest
