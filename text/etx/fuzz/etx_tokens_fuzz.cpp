// Random token arrays (ids -5 to 830, text into the input) appended with delayed reading
// active, the paused reading resumed by walking the tree, the reader closed once.
#include "etxsrc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "vx/fmt.h"

namespace {

// The appending loop and Continue share this position, so a resumed reading goes on with the array
// after the one that paused it. The arrays own the tokens and must outlive the source.
struct Reader {
    std::vector<std::vector<EtxToken>> arrays;
    size_t next = 0;
    int closes = 0;
};

// Returns 0 with the next array, or 1 when none is left. An array may be empty, which gives a
// count of 0.
int32_t Continue(void* r, const EtxToken** tokens, int16_t* count) {
    auto* reader = static_cast<Reader*>(r);
    if (reader->next >= reader->arrays.size()) return 1;
    const auto& a = reader->arrays[reader->next++];
    *tokens = a.data();
    *count = int16_t(a.size());
    return 0;
}
void Close(void* r) { ++static_cast<Reader*>(r)->closes; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    // 16-bit text needs an aligned copy of the input.
    std::vector<uint16_t> wide((size + 1) / 2);
    // The unit count is rounded up, so an odd input ends in a unit padded with a zero byte: 5
    // bytes make 3 units.
    std::memcpy(wide.data(), data, size);
    Reader r;
    r.arrays.emplace_back();
    r.arrays.back().push_back(EtxToken{ETX_TOKEN_GROUP_START, nullptr, 0, 0, 0});
    for (size_t i = 1; i + 4 <= size; i += 4) {
        const uint16_t a = uint16_t(data[i] | data[i + 1] << 8);
        const int32_t id = int32_t(a % 836) - 5;
        EtxToken t{id, nullptr, 0, int16_t(data[i + 2] | data[i + 3] << 8), 0};
        if (id == ETX_TOKEN_TEXT || id == ETX_TOKEN_BIN) {
            const size_t from = data[i + 2] % size, n = data[i + 3] % 40;
            t.text = data + from;
            // The length is cut at the end of the input: with 10 bytes, an offset of 8 and a
            // wanted 5 give 2. It can also be 0.
            t.length = int32_t(from + n <= size ? n : size - from);
        } else if (id == ETX_TOKEN_UNICODE) {
            const size_t from = data[i + 2] % wide.size(), n = data[i + 3] % 20;
            t.text = wide.data() + from;
            t.length = int32_t(from + n <= wide.size() ? n : wide.size() - from);
        }
        r.arrays.back().push_back(t);
        // A new array starts only after at least two tokens, so the last array can be the only
        // empty one.
        if (data[i] == 0xFF && r.arrays.back().size() > 1) r.arrays.emplace_back();
    }
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, FMT_RTF);
    if (!s) return 0;
    s->delayFlags |= 1;
    if (flags & 1) s->limitDelays = 1;
    bool paused = false;
    while (r.next < r.arrays.size()) {
        const auto& a = r.arrays[r.next++];
        if (a.empty()) continue;
        etx::EtxSrcAppendTokens(s, a.data(), int32_t(a.size()));
        if (etx::EtxObject* d = etx::EtxSrcQueryDelay(s)) {
            // The source keeps a pointer to r from here on, so r has to stay alive until the
            // source is destroyed.
            etx::EtxSrcCreateDelayObjB(Continue, Close, &r, s, d);
            paused = true;
            break;
        }
    }
    // A paused source gets no end of stream here, since its remaining arrays come through
    // Continue.
    if (!paused) etx::EtxSrcAppendTokens(s, nullptr, 0);
    // Skipping the walk destroys the source with its reading still paused, and the close must
    // happen then too.
    if (!(flags & 2)) {
        for (etx::EtxObject* o = etx::etxobj_WalkNext(s->root); o; o = etx::etxobj_WalkNext(o)) {
        }
    }
    etx::EtxSrcDestroy(s);
    if (r.closes > 1) abort();
    // Close is handed over only on a pause, so a paused run needs exactly one call by the time the
    // source is gone.
    if (paused && r.closes != 1) abort();
    if (etx::EtxLimitedDelayCount() != 0) abort();
    return 0;
}
