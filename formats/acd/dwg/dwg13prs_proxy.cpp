// The proxy graphics decoder of the R13 to R2000 readers: an entity without a decoder of its
// own drawn from its graphic image. The image is read whole (held to the object first), its
// records walked for the sizes and for what the releases add to the driver's stream (R2000's
// extents, clip and unnamed records, R13's empty record 21), and the rest handed to the
// driver's stream parser; then the common data after the image and the handle tail.
#include "dwg13prs_entities.h"
#include "entities/acd_bodies.h"

#include <string.h>

#include <vector>

namespace {

using dwg13::Bits;

constexpr uint32_t kMaxR13Image = 250008;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The records of the image (after its 8-byte head) checked and filtered into the driver's
// stream form; false when the sizes do not add up or a type is one the release does not have.
bool filter(const std::vector<uint8_t>& image, uint32_t count, bool r2000, std::vector<uint8_t>& out) {
    std::vector<uint8_t> records;
    uint32_t kept = 0;
    size_t at = 0;
    int64_t remaining = int64_t(image.size());
    for (uint32_t i = 0; i < count; ++i) {
        if (image.size() - at < 8) return false;
        const uint32_t size = le32(&image[at]), type = le32(&image[at + 4]);
        remaining -= size;
        if (size < 8 || remaining < 0) return false;
        const uint32_t data = size - 8;
        const bool skipped = (type == 21 && (r2000 || data == 0)) ||
                             (r2000 && (type == 1 || type == 27 || type == 28 || type == 23 || type == 24));
        if (type == 21 && !r2000 && data != 0) return false;
        if (!skipped) {
            records.insert(records.end(), image.begin() + long(at), image.begin() + long(at + size));
            ++kept;
        }
        at += size;
    }
    if (remaining != 0) return false;
    out.clear();
    put32(out, uint32_t(records.size() + 8));
    put32(out, kept);
    out.insert(out.end(), records.begin(), records.end());
    return true;
}

int32_t fail(AcdProxyRecord* first) {
    acd_FreePathList(first);
    memset(first, 0, sizeof *first);
    return -1;
}

int32_t decodeProxy(Dwg13State& s, bool r2000, bool r2004 = false) {
    const Bits x{r2000};
    AcdEntityHeader& e = s.entity;
    auto* first = reinterpret_cast<AcdProxyRecord*>(s.body);
    memset(first, 0, sizeof *first);
    first->type = -1;
    if (r2004) {
        const int16_t size = int16_t(x.bs());
        if (size > 0 && dwg2004_ReadEed(size, s.context.phase) != 0) return -1;
        if (x.left() < 101) return -1;
        s.context.graphicFlag = x.b(1);
        s.context.graphicBytes = s.context.graphicFlag ? x.rl() : 0;
    } else if (!r2000) {
        if (!x.b(1)) return -1;   // no graphic
        x.rl();
    } else {
        dwg15_ReadObjectStart();   // its extended data and the graphic flag
        if (x.left() < 101) return -1;
        x.b(2), x.rc(), x.rc(), x.rc(), x.b(3);   // the rest of the byte count
    }
    const uint32_t total = x.rl(), count = x.rl();
    if (total < 8 || uint64_t(total - 8) < 12ull * count) return -1;
    if (!r2000 && total > kMaxR13Image) return -1;
    if (!x.fits(total - 8, 8)) return -1;   // the image ends within the object
    std::vector<uint8_t> image(total - 8);
    for (uint8_t& c : image) c = x.rc();
    std::vector<uint8_t> stream;
    if (count == 0 || !filter(image, count, r2000, stream)) return -1;
    if (acd_ParseProxyGraphics(stream.data(), stream.size(), first) != 0) return fail(first);
    if (first->type == -1) return fail(first);
    // The common data that follows the image.
    if (!r2000) x.reader().objectDataSize = x.rl();
    const uint32_t mode = x.b(2);
    e.entityMode = uint8_t(mode == 0 ? 1 : mode == 1 ? 3 : 5);
    if (r2004) {
        // The reactor count and the dictionary flag as stored, reactors or not.
        x.bl();
        x.b(1);
        dwg13::ReadCommonTail2004(s, true);
        dwg2004_ReadHandleRefs();
        e.kind = 0xFFFF;
        return 0;
    }
    if (!r2000) {
        x.b(4);
    } else {
        x.bl();
        x.b(1);
    }
    const uint16_t colour = x.bs();
    e.colour = colour == 0xFFFF ? 256 : colour == 0 ? 257 : colour;
    if (r2000) {
        e.linetypeScale = x.bd();
        if (x.b(1) == 0) e.linetypeIndex = 256;
        x.b(3);
        e.invisible = uint16_t(x.bs() & 1);
        e.lineweight = x.rc();
        dwg15_ResetOverrun();
    }
    dwg13::tail(r2000);
    e.kind = 0xFFFF;
    return 0;
}

} // namespace

extern "C" {

int32_t dwg13_DecodeProxyGraphics(int32_t) { return decodeProxy(Dwg13(), false); }
int32_t dwg15_DecodeProxyGraphics(void) { return decodeProxy(Dwg15(), true); }
int32_t dwg2004_DecodeProxyGraphics(void) { return decodeProxy(Dwg15(), true, true); }

} // extern "C"
