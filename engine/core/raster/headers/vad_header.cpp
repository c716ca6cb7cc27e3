// VAD: the engine's compressed fax file. A 10-byte signature with the offset of an attribute
// block, the block of tagged attributes (all big-endian), then the image data.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "hel_small.h"
#include "tif_internal.h"
#include "vad_internal.h"

using namespace vx::hel;
using namespace vx::hel::small;

namespace vx::vad {

namespace {

// Reads and writes the VAD header by way of one attribute record, an array of slots indexed by
// attribute id. Reading follows the offset in the signature to the block, decodes it into slots,
// checks depth, size and data place, then fills the engine header as a single strip. Writing goes
// the other way: header fields become integer slots, coded into a block placed directly after the
// signature. Both directions must agree on what each slot means, so a change to one needs its
// counterpart in the other.
constexpr const char* kModule = "vad";
constexpr int32_t kBad = -2413;

constexpr uint8_t kSignature[10] = {'V', 'A', 'D', '0', ' ', 'B', 0, 0, 0, 10};
constexpr HEL_DefaultHeader kDefault = {10, kSignature};

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// The casts come before the shifts, so a top byte of 0x80 or more does not shift into the sign bit
// of an int.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void PutBe16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void PutBe32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// These ids carry two numbers, so their four-byte form is two 16-bit values and their eight-byte
// form two 32-bit ones. Reader and writer both rely on this test.
bool IsPair(int32_t id) { return id >= 10 && id <= 14; }

} // namespace

// Resetting each slot drops the freed pointer, so a second call does no harm.
void Attributes::Clear() {
    for (Slot& s : slots) {
        if (s.kind == kText) RMM_Free(s.text);
        s = Slot{};
    }
}

// A tag byte holds the kind in its top two bits and the id in the low six: 0x4A is kind 1, id 10,
// followed by four bytes. On failure the slots already decoded stay filled, so the caller must
// Clear the record either way.
int32_t ReadAttributes(const uint8_t* block, size_t size, int32_t count, Attributes* a) {
    size_t at = 0;
    auto need = [&](size_t n) { return at + n <= size; };
    for (int32_t i = 0; i < count; ++i) {
        if (!need(1)) return kBad;
        const uint8_t tag = block[at++];
        int32_t id = tag & 0x3F;
        const int32_t kind = tag >> 6;
        // Id 1 is an escape: the next byte plus 64 gives ids 64 to 319. These lie beyond the
        // slots, but their values must still be stepped over to reach the next tag.
        if (id == 1) {
            if (!need(1)) return kBad;
            id = block[at++] + 64;
        }
        Slot s{};
        s.present = 1;
        switch (kind) {
        case 0:
            if (!need(1)) return kBad;
            s.kind = kInteger;
            s.first = block[at++];
            break;
        case 1:
            if (!need(4)) return kBad;
            s.kind = kInteger;
            if (IsPair(id)) {
                s.first = Be16(block + at);
                s.second = Be16(block + at + 2);
            } else {
                s.first = Be32(block + at);
            }
            at += 4;
            break;
        case 2:
            if (!need(8)) return kBad;
            if (IsPair(id)) {
                s.kind = kInteger;
                s.first = Be32(block + at);
                s.second = Be32(block + at + 4);
            } else {
                // The bits are assembled from big-endian bytes and copied into the double, which
                // works whatever the machine's byte order.
                uint64_t bits = uint64_t(Be32(block + at)) << 32 | Be32(block + at + 4);
                double d;
                memcpy(&d, &bits, 8);
                s.kind = kDouble;
                s.value = d;
            }
            at += 8;
            break;
        default: {
            if (!need(1)) return kBad;
            const size_t n = block[at++];
            if (!need(n)) return kBad;
            s.kind = kText;
            if (id < int32_t(kSlots)) {
                // The zeroed extra byte terminates the text, which is stored without a terminator.
                // Ids beyond the slots get no copy.
                s.text = static_cast<char*>(RMM_CallocName(1, n + 1, kModule, __LINE__));
                if (!s.text) return -2405;
                memcpy(s.text, block + at, n);
            }
            at += n;
            break;
        }
        }
        const bool known = id == 3 || id == 4 || id == 5 || id == 6 || (id >= 10 && id <= 14) || (id >= 20 && id <= 22);
        if (!known || id >= int32_t(kSlots)) {
            // The value was decoded before its id was judged, so a text for an unused id below
            // kSlots must be freed here.
            if (s.kind == kText) RMM_Free(s.text);
            continue;
        }
        Slot& slot = a->slots[size_t(id)];
        // When an id occurs twice the last one wins, and the earlier text is freed before its
        // pointer is overwritten.
        if (slot.kind == kText) RMM_Free(slot.text);
        slot = s;
    }
    // The resolution code stands for both axes' resolutions.
    const Slot& code = a->slots[6];
    if (code.present) {
        int32_t x = 0, y = 0;
        // Codes 17, 33 and so on to 129 mean 100 to 800 in steps of 100: 33 gives (33 - 1) / 16 *
        // 100 = 200. Other codes, 1 among them, leave slot 11 as the block gave it.
        if (code.first >= 17 && code.first <= 129 && (code.first - 1) % 16 == 0) x = y = int32_t(code.first - 1) / 16 * 100;
        else if (code.first == 241) x = 200, y = 100;
        if (x) {
            Slot& r = a->slots[11];
            if (r.kind == kText) RMM_Free(r.text);   // a resolution given as a text
            r = Slot{};
            r.present = 1;
            r.kind = kInteger;
            r.first = uint32_t(x);
            r.second = uint32_t(y);
        }
    }
    return 0;
}

// Each value takes the shortest form that holds it. Id 6 with 33 becomes 06 21, and id 10 with
// 1728 by 2200 becomes 4A 06 C0 08 98. Ids 20 to 22 are not written.
std::vector<uint8_t> WriteAttributes(const Attributes& a, uint8_t blockKind) {
    std::vector<uint8_t> body;
    int32_t count = 0;
    for (int32_t id : {3, 4, 5, 6, 10, 11, 12, 13, 14}) {
        const Slot& s = a.slots[size_t(id)];
        if (!s.present) continue;
        ++count;
        if (!IsPair(id)) {
            if (s.first <= 255) {
                body.push_back(uint8_t(id));
                body.push_back(uint8_t(s.first));
            } else {
                body.push_back(uint8_t(0x40 | id));
                PutBe32(body, s.first);
            }
        } else if (id != 13 && s.first <= 0xFFFF && s.second <= 0xFFFF) {
            body.push_back(uint8_t(0x40 | id));
            PutBe16(body, s.first);
            PutBe16(body, s.second);
        } else {
            // Id 13 takes this long form even for small values, so the block's length does not
            // depend on the data offset or byte count.
            body.push_back(uint8_t(0x80 | id));
            PutBe32(body, s.first);
            PutBe32(body, s.second);
        }
    }
    std::vector<uint8_t> block(4 + body.size());
    block[0] = blockKind;
    block[1] = uint8_t(count);
    // The length leaves out these four leading bytes. The nine ids need at most 4 * 5 + 5 * 9 = 65
    // bytes, well within 16 bits.
    block[2] = uint8_t(body.size() >> 8);
    block[3] = uint8_t(body.size());
    if (!body.empty()) memcpy(block.data() + 4, body.data(), body.size());
    return block;
}

} // namespace vx::vad

using namespace vx::vad;

extern "C" {

int32_t vad_ReadHeader(OBJ_Object* hobj, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(hobj);
    if (!h || !f || !raw) return kBad;
    const int64_t start = vx::tif::Tell(f);
    const int64_t fileSize = vx::tif::FileSize(f);
    if (start < 0 || fileSize < 0 || !ReadExact(f, raw, 10)) return kBad;
    if (size) *size = 10;
    // Offsets count from where the header began, not from the start of the file, so the position
    // on entry matters.
    const int64_t blockAt = start + Be32(raw + 6);
    if (blockAt + 4 > fileSize || !vx::tif::SeekTo(f, blockAt)) return kBad;
    uint8_t head[4];
    if (!ReadExact(f, head, 4)) return kBad;
    const uint32_t length = Be16(head + 2);
    if (blockAt + 4 + int64_t(length) > fileSize) return kBad;
    std::vector<uint8_t> block(length);
    if (!ReadExact(f, block.data(), length)) return kBad;
    Attributes a;
    // Declared after the record, this is destroyed before it, so the texts are released on every
    // return below.
    struct Free {
        Attributes& a;
        ~Free() { a.Clear(); }
    } freeing{a};
    if (int32_t r = ReadAttributes(block.data(), block.size(), head[1], &a)) return r;

    const Slot& coding = a.slots[3];
    const int32_t sub = coding.present && coding.first == 2 ? 12 : 53;
    uint32_t bitsPer = 1, samples = 1;
    if (a.slots[12].present) {
        bitsPer = a.slots[12].first;
        samples = a.slots[12].second;
    }
    struct Depth { uint32_t bits, samples; int32_t tableBits; int64_t colours; };
    // Bits per sample and samples select a row; the colour table may be deeper than the stored
    // pixel. One bit in three samples is stored as 3 bits but gets an 8-bit table of 8 colours.
    static const Depth kDepths[] = {{1, 1, 1, 2}, {1, 3, 8, 8}, {1, 4, 8, 16}, {2, 1, 8, 4},
                                    {8, 1, 8, 256}, {8, 3, 24, 1 << 24}, {16, 1, 24, 1 << 24}};
    const Depth* d = nullptr;
    for (const Depth& x : kDepths)
        if (x.bits == bitsPer && x.samples == samples) d = &x;
    if (!d) {
        // The product is formed in 64 bits and capped to fit a positive 32-bit message argument.
        ShowError(kBad, 1498, VXLPARAM(std::min<uint64_t>(uint64_t(bitsPer) * samples, 0x7FFFFFFF)), 0, kModule);
        return kBad;
    }
    const Slot& sizeSlot = a.slots[10];
    const Slot& data = a.slots[13];
    // Without a size or a place for the data there is no image to read.
    if (!sizeSlot.present || !sizeSlot.first || !sizeSlot.second || sizeSlot.first > 0x7FFFFFFF ||
        sizeSlot.second > 0x7FFFFFFF || !data.present)
        return kBad;
    const int64_t dataAt = start + int64_t(data.first);
    // The byte count is compared with what remains after the data offset, so the strip must lie
    // wholly inside the file.
    if (dataAt > fileSize || int64_t(data.second) > fileSize - dataAt) return kBad;
    SEL_CLOR* m = NewColours(h, d->colours);
    if (!m) return -2405;
    m->bits = d->tableBits;
    m->allocBits = int32_t(bitsPer * samples);
    m->reserved = int32_t(samples);
    const uint32_t photo = a.slots[5].present ? a.slots[5].first : 1;
    // Bit 0x02 asks for a grey table, which applies only up to 256 colours. Bit 0x80, used below,
    // marks the image negative on its own.
    if ((photo & 0x02) && d->colours <= 256) {
        SEL_CLOR_SetDefault(m, SEL_CLOR_DEFAULT_GREY);
        m->coloursUsed = int32_t(d->colours);
        m->greyKind = 1;
    }
    h->negative = (photo & 0x80) ? 1 : 0;
    if (!OneStrip(h, sizeSlot.second, sizeSlot.first, dataAt, data.second)) return -2405;
    // The low byte of 15104 is zero, so the sub-format can be merged in with an or.
    h->format = 15104 | sub;
    // Each axis falls back to 200 separately when its value is absent or zero.
    h->xres = a.slots[11].present && a.slots[11].first ? double(a.slots[11].first) : 200;
    h->yres = a.slots[11].present && a.slots[11].second ? double(a.slots[11].second) : 200;
    const uint32_t orientation = a.slots[4].present ? a.slots[4].first : 0;
    // The low two bits count quarter turns and bit 4 mirrors, so 5 means 90 degrees and mirrored.
    h->rotation = int32_t(orientation & 3) * 90;
    h->mirror = (orientation & 4) ? 1 : 0;
    // On success the file is left at the first byte of image data.
    if (!vx::tif::SeekTo(f, dataAt)) return kBad;
    return 0;
}

int32_t vad_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return -2403;
    Attributes a;
    auto set = [&](int32_t id, uint32_t first, uint32_t second = 0) {
        Slot& s = a.slots[size_t(id)];
        s.present = 1;
        s.kind = kInteger;
        s.first = first;
        s.second = second;
    };
    const int32_t bits = h->colours ? h->colours->bits : 1;
    set(3, bits == 8 ? 2 : 1);
    set(13, h->stripOffsets ? h->stripOffsets[0] : 0, h->stripByteCounts ? h->stripByteCounts[0] : 0);
    set(10, h->imageWidth ? h->imageWidth : uint32_t(std::max(h->width, 0)),
        h->imageLength ? h->imageLength : uint32_t(std::max(h->length, 0)));
    // Equal whole hundreds from 100 to 800 fit in the code alone, and so does 200 by 100. Anything
    // else, such as 204 by 196, is written as code 1 with both numbers in slot 11.
    const double xt = std::trunc(h->xres), yt = std::trunc(h->yres);
    const int64_t x = int64_t(xt);
    if (xt == h->yres && x % 100 == 0 && x >= 100 && x <= 800) {
        set(6, uint32_t(16 * (x / 100) + 1));
    } else if (!(h->xres == 200 && h->yres == 100)) {
        set(6, 1);
        set(11, uint32_t(std::max<double>(xt, 0)), uint32_t(std::max<double>(yt, 0)));
    } else {
        set(6, 241);
    }
    // Negative and repeated turns are brought into 0 to 359 first: -90 becomes 270, code 3. Angles
    // that are not quarter turns are written as 0.
    const int32_t turn = ((h->rotation % 360) + 360) % 360;
    uint32_t orientation = turn == 90 ? 1 : turn == 180 ? 2 : turn == 270 ? 3 : 0;
    if (h->mirror) orientation |= 4;
    if (orientation) set(4, orientation);
    if (bits == 1) set(5, 1);
    else if (bits == 8 && h->colours && h->colours->greyKind) set(5, 2);
    // Without its depth an 8-bit file would read back as bilevel.
    if (bits == 8) set(12, 8, 1);
    const std::vector<uint8_t> block = WriteAttributes(a, 4);
    if (block.size() > 1000) return -2403;
    std::vector<uint8_t> out(10 + block.size());
    memcpy(out.data(), kSignature, 10);
    memcpy(out.data() + 10, block.data(), block.size());
    if (h->rawHeader && h->rawSize >= 10) memcpy(h->rawHeader, kSignature, 10);
    if (int32_t r = WriteAll(f, out.data(), uint32_t(out.size()), kModule)) return r;
    // The recorded start is relative to the header's first byte and equals the header's full
    // length.
    const int64_t dataStart = int64_t(out.size());
    memcpy(h->formatArea + kDataStartAt, &dataStart, sizeof dataStart);
    return 0;
}

int32_t hel_AddVADHeader(void) {
    return Register(15104, 33424, 10, 10, vad_ReadHeader, vad_WriteHeader, nullptr, &kDefault, kModule);
}

} // extern "C"
