// The blocks a native file carries after its entity: the parameter tables and the embedded
// font list. The file-level header names each by its start and end offsets, written as 0
// and patched once the block is in place, so a reader finds them before the entity.
#include "doc_internal.h"
#include "sdf_internal.h"
#include "vx/later.h"

#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/stubs.h"
#include "vx/style.h"
#include "vx/tfl.h"

namespace vx::doc {
namespace {

constexpr int32_t kFontList = 8;    // the temporary list's embedded font list
constexpr int32_t kParamList = 9;   // and the list the parameter tables go with
constexpr int64_t kMaxOffset = 0xFFFFFFFFll;

bool seekToEnd(OBJ_Object* h) {
    int32_t high = 0;
    int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_END);
    return !(low == -1 && high == -1);
}

VXSTATUS refTags(OBJ_Object* h, int32_t tag, int32_t value, int64_t& at) {
    VXSTATUS r = writeTag16(h, tag, value);
    if (r) return r;
    at = fileTell(h);
    if (at < 0) return -1;
    r = writeTag32(h, tag + 1, 0);
    return r ? r : writeTag32(h, tag + 2, 0);
}

// Tag 73 as a long data block that `fill` writes; when it wrote anything the block's
// length and the two offsets at `refs` are patched.
template <class Fill> VXSTATUS writeBlock(OBJ_Object* h, int64_t refs, int32_t refTag, Fill fill) {
    int64_t head = fileTell(h);
    // The tag layer patches a block's length at a 32-bit position.
    if (head <= 0 || head > INT32_MAX) return -1;
    if (VXSTATUS r = TFL_WriteDataTagType(h, 73, 0, 1)) return r;
    int64_t start = fileTell(h);
    if (start < 0) return -1;
    // A writer that fails halfway leaves a block no reader could trust.
    if (fill() < 0) return -1;
    if (!seekToEnd(h)) return -1;
    int64_t end = fileTell(h);
    if (end < start) return -1;
    if (end == start) return 0;
    if (end > kMaxOffset || end - start > INT32_MAX) return -1;
    if (VXSTATUS r = TFL_UpdateDataTagLength(h, int32_t(head), int32_t(end - start), 1)) return r;
    if (!fileSeekTo(h, refs)) return -1;
    VXSTATUS r = writeTag32(h, refTag, int32_t(uint32_t(start)));
    if (!r) r = writeTag32(h, refTag + 1, int32_t(uint32_t(end)));
    if (r) return r;
    return seekToEnd(h) ? 0 : -1;
}

} // namespace

NativeBlocks::~NativeBlocks() {
    if (list_) vx::later::Get().elements.destroyTempStyles(list_);
}

bool NativeBlocks::begin(int32_t version) {
    // Without the element library there are no styles to gather.
    if (!VX_LATER_FILLED(elements, createTempStyles)) return true;
    list_ = vx::later::Get().elements.createTempStyles();
    if (!list_) return false;
    if (version < 0x30) {
        // The 7.4 forms carry neither block.
        for (int32_t i : {kFontList, kParamList}) {
            if (list_->lists[i]) STYLE_Destroy(static_cast<STYLE_List*>(list_->lists[i]));
            list_->lists[i] = nullptr;
        }
    }
    return true;
}

VXSTATUS NativeBlocks::writeRefs(OBJ_Object* h) {
    if (!list_) return 0;
    if (list_->lists[kFontList])
        if (VXSTATUS r = refTags(h, 70, 0, fontRefs_)) return r;
    if (list_->lists[kParamList])
        if (VXSTATUS r = refTags(h, 74, 8, paramRefs_)) return r;
    return 0;
}

VXSTATUS NativeBlocks::writeBlocks(OBJ_Object* h, OBJ_Object* root) {
    if (!list_) return 0;
    void* shared = reinterpret_cast<void*>(ISL_GetProperty(root, DOC_PROP_STYLES));
    if (paramRefs_ >= 0)
        if (VXSTATUS r = writeBlock(h, paramRefs_, 75, [&] { return EFL_WriteParameterTables(h, list_, shared); }))
            return r;
    auto* fonts = static_cast<STYLE_List*>(list_->lists[kFontList]);
    if (fontRefs_ >= 0 && fonts && STYLE_QueryTotalStyleCount(fonts) > 0)
        if (VXSTATUS r = writeBlock(h, fontRefs_, 71, [&] { return EFL_WriteEmbeddedFontList(h, fonts); })) return r;
    return 0;
}

bool ensureTableLists(OBJ_Object* root) {
    auto* tables = reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(root, DOC_PROP_STYLES));
    if (!tables) return false;
    for (int i : {6, 7})
        if (!tables->lists[i] && !(tables->lists[i] = STYLE_Create())) return false;
    return true;
}

} // namespace vx::doc
