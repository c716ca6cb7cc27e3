// File Magic files: a 128-byte header, a page table and one 140-byte record per page, each
// page one Group 4 strip.
#include <vector>

#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr int32_t kFilemagicFamily = 12800;
constexpr uint32_t kFilemagicHead = 128;
constexpr uint32_t kPage = 140;

int32_t FillPage(Header* h, const uint8_t* r, const Extent& e) {
    const uint32_t width = Le16(r + 6), lines = Le16(r + 8), at = Le32(r + 100);
    if (!width || !lines) return kOutOfRange;
    if (!e.Holds(at)) return kShort;
    if (!OneStrip(h, lines, width, at, Bounded(e, at, Le32(r + 104)))) return kShort;
    h->format = kFilemagicFamily | 3;
    h->xres = Le16(r + 2), h->yres = Le16(r + 4);
    h->rotation = 0, h->mirror = 0;
    return 0;
}

} // namespace

extern "C" {

int32_t helfmag_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, kFilemagicHead)) return kShort;
    *size = kFilemagicHead;
    const uint32_t pages = Le16(raw + 6), at = Le32(raw + 8);
    if (!pages) return kOutOfRange;
    // The table is as long as the page count says, and no longer than the file.
    const uint64_t bytes = 8 + 8 * uint64_t(pages);
    if (uint64_t(at) + bytes > uint64_t(e.size - e.start) || !SeekTo(f, e.start + at)) return kShort;
    std::vector<uint8_t> table(bytes);
    if (!ReadExact(f, table.data(), uint32_t(bytes))) return kShort;
    OBJ_Object* last = header;
    for (uint32_t i = 0; i < pages; ++i) {
        const uint32_t record = Le32(table.data() + 8 + 8 * i);
        uint8_t r[kPage];
        if (uint64_t(record) + kPage > uint64_t(e.size - e.start) || !SeekTo(f, e.start + record) || !ReadExact(f, r, kPage))
            return kShort;
        OBJ_Object* obj = header;
        if (i) {
            obj = HEL_AllocateHeader();
            if (!obj) return kNoMemory;
            HEL_SetNext(last, obj);
        }
        if (int32_t err = FillPage(HEL_Data(obj), r, e)) return err;
        last = obj;
    }
    return SeekTo(f, e.start + kFilemagicHead) ? 0 : kShort;
}

// The pages are written by the page writer: a header alone would be no file.
int32_t helfmag_WriteHeader(Header*, OBJ_Object*) { return -1; }

int32_t helfmag_QueryPages(OBJ_Object* f, int32_t* kind, int32_t selector) {
    if (kind) {
        *kind = 'R';
        return 1;
    }
    if (selector != -1 || !f) return 1;
    const int64_t back = Tell(f);
    uint8_t b[8];
    int32_t count = 0;
    if (back >= 0 && SeekTo(f, back) && ReadExact(f, b, 8)) count = int32_t(Le16(b + 6));
    if (back >= 0) SeekTo(f, back);
    return count;
}

} // extern "C"
