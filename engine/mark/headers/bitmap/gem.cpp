// GEM IMG: a 16-byte big-endian header; pixel sizes in microns give the resolution and the
// pattern length goes to the decoder through the format word.
#include <algorithm>
#include <cmath>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

// Reads and writes the 16-byte header of a one-plane image. The reader checks the fields, sets a
// 1-bit colour map and describes everything after the header as a single strip. The writer works
// in the header's own raw buffer, so a pattern length already there is kept and only a zero one is
// replaced by 1.
constexpr const char kModule[] = "helgem";
constexpr int32_t kFamily = 5376;
constexpr int32_t kMsgPlanes = 1499;

// 25,400 microns an inch; no pixel size means the engine's 200 dpi.
double Dpi(uint32_t microns) { return microns ? std::trunc(25400.0 / microns) : 200.0; }
// Below 1 dpi the result is 127 microns, which Dpi turns back into 200.
uint32_t Microns(double dpi) { return dpi >= 1 ? uint32_t(std::min(25400.0 / dpi + 0.5, 65535.0)) : 127; }

} // namespace

extern "C" {

int32_t helgem_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size || *size < 16) return kShort;
    ShowBitGuard guard;
    uint8_t* b = raw;
    const int64_t start = Tell(f), fileSize = FileSize(f);
    if (start < 0 || fileSize < 0 || !ReadExact(f, b, 16)) return kShort;
    const uint32_t words = Be16(b + 2), planes = Be16(b + 4), pattern = Be16(b + 6);
    const uint32_t pw = Be16(b + 8), ph = Be16(b + 10), width = Be16(b + 12), lines = Be16(b + 14);
    if (planes != 1) {
        ShowError(kMsgPlanes, VXLPARAM(planes), 0, kModule, __LINE__);
        guard.Clear();
        return kNotHandled;
    }
    if (words < 8 || width == 0 || lines == 0 || pattern == 0 || pattern > 8) return kOutOfRange;
    // The header length counts 16-bit words, so the minimum of 8 puts the data 16 bytes after the
    // start; a longer header is skipped whole.
    const int64_t data = start + 2 * int64_t(words);
    if (data > fileSize || data > int64_t(UINT32_MAX)) return kShort;
    if (!SetColours(h, 1, false)) return kNoMemory;
    if (!OneStrip(h, lines, width, uint32_t(data), uint32_t(fileSize - data))) return kNoMemory;
    h->format = kFamily | 18;
    h->xres = Dpi(pw);
    h->yres = Dpi(ph);
    const int32_t word = int32_t(pattern);
    // The pattern length, 1 to 8 by the check above, is stored as a 32-bit integer at the front of
    // the format area.
    memcpy(h->formatArea, &word, 4);
    h->rotation = 0, h->mirror = 0, h->negative = 0;
    *size = 16;
    return 0;
}

int32_t helgem_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    // The buffer must hold 16 bytes before the fields below are looked at and patched.
    if (h->rawSize < 16 && !GrowRaw(h, 16)) return kNoMemory;
    uint8_t* b = h->rawHeader;
    if (Be16(b + 2) < 8) PutBe16(b + 2, 8);
    PutBe16(b + 4, 1);
    if (Be16(b + 6) == 0) PutBe16(b + 6, 1);
    PutBe16(b + 8, Microns(h->xres));
    PutBe16(b + 10, Microns(h->yres));
    // One plane at one bit a pixel fills whole bytes, so a width of 601 is written as 608.
    PutBe16(b + 12, (uint32_t(std::max(h->width, 0)) + 7) & ~7u);
    PutBe16(b + 14, uint32_t(std::max(h->length, 0)));
    return WriteAll(f, b, 16, kModule, __LINE__);
}

} // extern "C"
