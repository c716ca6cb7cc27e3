// Generic Group 4: plain T.6 data behind a header of a configured size. The descriptions
// come from the "GenericG4 n" settings; the matcher finds the one under which the data
// decode, and holds it so that the reader right after recognition need not search again.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "g4_headers.h"
#include "mark_headers.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/trl.h"

using namespace vx::mark::hdr;

namespace {

constexpr int32_t kFamily = 10752;
constexpr int32_t kUnknown = 256;
constexpr int32_t kSlack = 10240;
// The identification length is 16-bit: the header plus the sample must fit.
constexpr int32_t kMaxHeaderSize = 65535 - kSlack;
constexpr int32_t kMaxWidth = 65535;
constexpr int32_t kMsgWidth = 1490;

struct Description {
    int32_t headerSize, resolution, width, length, lastWidth;
};

// The hold of the last match: mode 1 holds nothing.
struct MatchState {
    int32_t index = -1;
    int32_t width = 0;
    int32_t mode = 1;
    Description held{};
    // The buffer size the registration gave the reader.
    int32_t buffer = 0;
} g_match;

bool Descriptions(std::vector<Description>* out) {
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!file) return false;
    out->clear();
    const int32_t n = file->g4Headers ? std::min(file->g4Count, 100) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const CFG_G4Header& g = file->g4Headers[i];
        out->push_back(Description{g.v[1], g.v[0] & 0xFFFF, g.v[2], g.v[3], g.v[4]});
    }
    return true;
}

// A description the reader can follow: a header that fits and a picture with a size.
bool Usable(const Description& d) {
    return d.headerSize >= 0 && d.headerSize <= kMaxHeaderSize && d.width > 0 && d.width <= kMaxWidth && d.length > 0;
}

int32_t Test(const std::vector<uint8_t>& sample, int32_t got, const Description& d, int32_t mode, int32_t width) {
    if (got < d.headerSize) return -1;
    return TRL_TestG4(sample.data() + d.headerSize, got - d.headerSize, mode, width, d.length);
}

void ShowWidth(const char* text, int32_t width) {
    std::string s = text;
    const std::string n = std::to_string(width);
    size_t at = s.find("%d");
    if (at == std::string::npos) at = s.find("%1");
    if (at != std::string::npos) s.replace(at, 2, n);
    else s += " " + n;
    COM_ModalStatusMsg(s.c_str());
}

} // namespace

namespace vx::mark::hdr {

void ResetGenericG4ForTest() {
    const int32_t buffer = g_match.buffer;
    g_match = MatchState{};
    g_match.buffer = buffer;
}

int32_t GenericG4Largest() {
    std::vector<Description> list;
    if (!Descriptions(&list)) return -2;
    int32_t largest = -1;
    for (const Description& d : list)
        if (Usable(d)) largest = std::max(largest, d.headerSize);
    g_match.buffer = std::max(largest, 0);
    return largest;
}

} // namespace vx::mark::hdr

extern "C" {

int32_t helgeng4_Match(OBJ_Object* f) {
    std::vector<Description> list;
    if (!f || !Descriptions(&list) || list.empty()) return kUnknown;
    int32_t largest = 0;
    for (const Description& d : list)
        if (Usable(d)) largest = std::max(largest, d.headerSize);
    const int64_t at = Tell(f);
    if (at < 0) return kUnknown;
    std::vector<uint8_t> sample(size_t(largest + kSlack));
    const int32_t got = std::max(FLR_Read(f, sample.data(), int32_t(sample.size())), 0);
    SeekTo(f, at);

    // The hold stands only while the list still holds its description where it was.
    if ((g_match.mode == 3 || g_match.mode == 4) && g_match.index >= 0) {
        const bool same = size_t(g_match.index) < list.size() && memcmp(&list[size_t(g_match.index)], &g_match.held, sizeof(Description)) == 0;
        if (same && Usable(g_match.held) && Test(sample, got, g_match.held, g_match.mode, g_match.width) == 0) return kFamily;
        g_match.index = -1;
        g_match.width = 0;
    }
    char text[80] = {};
    bool loaded = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const Description& d = list[i];
        if (!Usable(d) || got < d.headerSize) continue;
        auto hold = [&](int32_t mode, int32_t width) {
            g_match.index = int32_t(i);
            g_match.width = width;
            g_match.mode = mode;
            g_match.held = d;
            return kFamily;
        };
        if (d.lastWidth > d.width) {
            if (!loaded) {
                MSG_LoadStringEx(0, MSGID(kMsgWidth), text, sizeof text);
                text[sizeof text - 1] = 0;
                loaded = true;
            }
            const int32_t last = std::min(d.lastWidth, kMaxWidth);
            for (int32_t mode : {4, 3})
                for (int32_t w = d.width; w <= last; ++w) {
                    ShowWidth(text, w);
                    if (Test(sample, got, d, mode, w) == 0) return hold(mode, w);
                }
        } else {
            for (int32_t mode : {4, 3})
                if (Test(sample, got, d, mode, d.width) == 0) return hold(mode, d.width);
        }
    }
    return kUnknown;
}

int32_t helgeng4_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    std::vector<Description> list;
    if (!Descriptions(&list)) return kShort;
    if (helgeng4_Match(f) != kFamily || g_match.index < 0) return kShort;
    const Description d = g_match.held;
    const int32_t width = g_match.width, mode = g_match.mode;
    // Search again next time, whatever happens to this read.
    g_match.mode = 1;
    if (d.headerSize > g_match.buffer) return kOutOfRange;
    if (d.headerSize > 0 && !ReadExact(f, raw, uint32_t(d.headerSize))) return kShort;
    const int64_t data = Tell(f), fileSize = FileSize(f);
    if (data < 0 || fileSize < data || data > int64_t(UINT32_MAX)) return kShort;
    if (!OneStrip(h, uint32_t(d.length), uint32_t(width), uint32_t(data), uint32_t(std::min<int64_t>(fileSize - data, UINT32_MAX))))
        return kNoMemory;
    h->format = kFamily | mode;
    h->xres = h->yres = d.resolution > 0 ? d.resolution : 200;
    h->rotation = 0, h->mirror = 0;
    if (!SetColours(h, 1, false)) return kNoMemory;
    *size = uint16_t(d.headerSize);
    return 0;
}

} // extern "C"
