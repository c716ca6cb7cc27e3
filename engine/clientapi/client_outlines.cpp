// Character outlines: one temporary font in the engine for the whole list, one exchange
// block for every command, a record per character in memory the caller owns. Counts the
// engine reports are believed only within its limits and the block.
#include <cstdlib>

#include "client.h"

namespace vn {
namespace {

constexpr uint32_t kExchange = 80096, kArrays = 84;
constexpr int32_t kMostPoints = 5000, kMostCounts = 1000;

void FreeRecord(VN_CharInfo* info) {
    if (!info) return;
    free(info->polyPts);
    free(info->vertices);
    free(info);
}

// The record of the character the block answers for; NULL when memory runs out. `sound`
// is false when the engine's counts could not be believed (the record then has no arrays).
VN_CharInfo* RecordOf(const Block& b, uint16_t code, bool* sound) {
    int32_t points = int32_t(b.U32(76)), counts = int32_t(b.U32(80));
    *sound = points >= 0 && points <= kMostPoints && counts >= 0 && counts <= kMostCounts &&
             kArrays + 8 * uint64_t(points) + 4 * uint64_t(counts) <= b.size;
    if (!*sound) points = counts = 0;
    auto* info = static_cast<VN_CharInfo*>(calloc(1, sizeof(VN_CharInfo)));
    if (!info) return nullptr;
    info->charID = code;
    info->advancedWidth = ReadBlockDouble(b.p + 64);
    info->polyPtCnt = points;
    info->verticeCnt = counts;
    // Each array has four spare zero bytes at its end.
    if (points > 0 && !(info->polyPts = static_cast<int32_t*>(calloc(1, size_t(points) * 8 + 4)))) {
        FreeRecord(info);
        return nullptr;
    }
    if (counts > 0 && !(info->vertices = static_cast<int32_t*>(calloc(1, size_t(counts) * 4 + 4)))) {
        FreeRecord(info);
        return nullptr;
    }
    uint32_t at = kArrays;
    for (int32_t i = 0; i < 2 * points; ++i, at += 4) info->polyPts[i] = int32_t(b.U32(at));
    for (int32_t i = 0; i < counts; ++i, at += 4) info->vertices[i] = int32_t(b.U32(at));
    return info;
}

} // namespace
} // namespace vn

using vn::Block;

extern "C" {

VN_API int32_t VN_GetCharInfo(const char* pFontName, int16_t charSet, double fontHeight, double fontWidth,
                              const uint16_t* pCharIDs, VN_CharInfo** ppCharInfo) {
    if (!pFontName || !*pFontName || !pCharIDs || !ppCharInfo) return vn::kBadArgument;
    Block b(vn::kExchange);
    if (!b.p) return vn::kNoMemory;
    b.PutF64(64, fontHeight);
    b.PutF64(72, fontWidth);
    b.Put16(84, uint16_t(charSet));
    b.PutText(88, pFontName);
    int32_t result = vn::CallServer("CreateTempFont", b);
    if (result != 0) return result;
    const uint32_t font = b.U32(72);
    size_t next = 0;
    for (const uint16_t* c = pCharIDs; *c != 0xFFFF; ++c) {
        // The fields read back start clear: an engine that writes nothing gives no counts.
        memset(b.p + 64, 0, vn::kArrays - 64);
        b.Put32(80, font);
        b.Put16(84, uint16_t(charSet));
        b.Put16(86, *c);
        const int32_t r = vn::CallServer("GetCharInfo", b);
        if (r != 0 && result == 0) result = r;
        // A refused character's block is not the engine's: +80 would still be the handle.
        if (r != 0 && r != 2) memset(b.p + 64, 0, vn::kArrays - 64);
        bool sound = true;
        VN_CharInfo* info = vn::RecordOf(b, *c, &sound);
        if (!info) {
            result = vn::kNoMemory;
            break;
        }
        if (!sound && result == 0) result = -1;
        ppCharInfo[next++] = info;
    }
    // The font is the engine's until this command, on every path.
    b.Put32(80, font);
    const int32_t r = vn::CallServer("DestroyTempFont", b);
    if (r != 0 && result == 0) result = r;
    return result;
}

VN_API int32_t VN_FreeCharInfo(VN_CharInfo** ppCharInfo, int16_t count) {
    if (count < 1 || !ppCharInfo) return 0;
    for (int16_t i = 0; i < count && ppCharInfo[i]; ++i) vn::FreeRecord(ppCharInfo[i]);
    return 0;
}

} // extern "C"
