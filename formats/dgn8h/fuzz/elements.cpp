// Bytes as an inflated element stream: framed and decoded directly in both modes, then
// deflated into the file-level part and both model parts and walked by every enumeration.
#include "fuzz_dgn8h.h"

namespace {

// The elements framed from the bytes as the walks frame them, each decoded and released.
void Decode(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (size - at >= 36) {
        DGN8H_ElementHeader h;
        memcpy(&h, data + at, 36);
        at += 36;
        const uint64_t attr = h.attrWords, total = h.totalWords;
        if (attr * 2 < 32 || total < attr) return;
        uint64_t length = attr * 2 - 32 + (total - attr) * 2;
        if (dgn8h::IsRangeType(h.type) && attr * 2 - 32 >= 72) {
            if (size - at < 72) return;
            at += 72;
            length -= 72;
        }
        if (length > size - at) return;
        for (int32_t is3D : {0, 1}) {
            void* d = dgn8h::dgn8h_Decode(&h, length, is3D, data + at);
            dgn8h::dgn8h_Release(&h, is3D, &d);
        }
        const uint64_t dataLength = length - (total - attr) * 2;
        DGN8H_Linkage* l = dgn8h::dgn8h_ParseLinkages(data + at + dataLength, (total - attr) * 2);
        dgn8h::dgn8h_ReleaseLinkages(&l);
        at += size_t(length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Decode(data, size);
    const std::string part = dgn8fuzz::Part(data, size);
    if (part.empty()) return 0;
    if (!dgn8fuzz::Write({{"Dgn^Nm/$1", part}, {"Dgn-Md/#000000/Dgn^G/$1", part}, {"Dgn-Md/#000000/Dgn^C/$1", part}}))
        return 0;
    dgn8fuzz::EnumerateAll();
    return 0;
}
