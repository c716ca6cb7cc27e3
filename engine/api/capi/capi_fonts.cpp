// Temporary fonts for clients that take character outlines: the handle travels as the
// engine's table id, and a character's points and vertex counts follow its counts in the
// client's block as far as the block holds them.
#include <vector>

#include "capi_block.h"
#include "vx/impl.h"

namespace vx::capi {

int32_t CAPI_CreateTempFont(Block& b) {
    const char* name = b.Text(88);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    uint32_t font = 0;
    const int32_t r = IMPL_CreateTempFont(&font, name, int32_t(b.U16(84)), b.F64(64), b.F64(72));
    if (r == 0) b.Put32(72, font);
    return r;
}

int32_t CAPI_GetCharInfo(Block& b) {
    constexpr int32_t kMostPoints = 5000, kMostCounts = 1000;
    std::vector<int32_t> points(2 * kMostPoints), counts(kMostCounts);
    int32_t pointCount = 0, countCount = 0;
    double advance = 0;
    const int32_t r = IMPL_GetGlyphInfo(b.U32(80), int32_t(b.U16(84)), int32_t(b.U16(86)), points.data(), kMostPoints,
                                        &pointCount, counts.data(), kMostCounts, &countCount, &advance);
    // A failed character keeps the client's bytes, as every row does.
    if (r != 0 && r != VN_WARN_BUFFER_TOO_SMALL) return r;
    b.PutF64(64, advance);
    // Arrays that do not fit the client's bytes are not written and their counts say none.
    const uint64_t words = 2 * uint64_t(pointCount) + uint64_t(countCount);
    const bool fits = pointCount <= kMostPoints && countCount <= kMostCounts && 84 + 4 * words <= b.size;
    if (!fits) pointCount = countCount = 0;
    b.Put32(76, uint32_t(pointCount));
    b.Put32(80, uint32_t(countCount));
    uint32_t at = 84;
    for (int32_t i = 0; i < 2 * pointCount; ++i, at += 4) b.Put32(at, uint32_t(points[size_t(i)]));
    for (int32_t i = 0; i < countCount; ++i, at += 4) b.Put32(at, uint32_t(counts[size_t(i)]));
    return fits ? r : VN_WARN_BUFFER_TOO_SMALL;
}

int32_t CAPI_DestroyTempFont(Block& b) { return IMPL_DestroyTempFont(b.U32(80)); }

} // namespace vx::capi
