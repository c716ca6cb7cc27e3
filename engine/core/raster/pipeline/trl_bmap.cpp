// Source stage over the rows of an engine bitmap.
#include "vx/rmm.h"
#include "vx/trl.h"

namespace {

// Feeds a bitmap's rows into a pipeline without copying them. Opening the stage works out the
// first row and the step between rows, and a single DATA message then sends all rows before
// reporting the end. Messages point straight into the pixels, so the bitmap must outlive the run.
struct BmapContext {
    uint8_t* next;
    int64_t step;
    int32_t sent;
    int32_t rows;
    int32_t rowBytes;
};

int32_t BmapProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<BmapContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    while (c->sent < c->rows) {
        // Rewinding for each row reuses one message instead of growing the list.
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->data = c->next;
        // Not owned, so freeing the list leaves the bitmap's pixels alone.
        out->owns = 0;
        out->capacity = c->rowBytes;
        out->length = uint32_t(c->rowBytes);
        c->next += c->step;
        ++c->sent;
        int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
        // A send that returns early can leave another node current.
        ICL_SetCurTrans(p, self);
        if (r != 0) return r;
    }
    return ICL_END;
}

} // namespace

int32_t TRL_OpenBMAPtoLine(PipeLine* p, SEL_BMAP* bitmap) {
    if (!bitmap) return -1;
    int32_t bits = int32_t(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_BITS));
    int32_t form = bits == 1 ? TRL_TBL : bits == 8 ? TRL_8BIT : bits == 24 ? TRL_RGB : TRL_NONE;
    if (form == TRL_NONE) return -1;
    auto* pixels = reinterpret_cast<uint8_t*>(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_PIXELS));
    int32_t rowBytes = int32_t(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_ROW_BYTES));
    int32_t rows = int32_t(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_HEIGHT));
    if (!pixels || rowBytes <= 0 || rows < 0) return -1;
    auto* c = static_cast<BmapContext*>(RMM_CallocName(1, sizeof(BmapContext), VX_HERE));
    if (!c) return -1;
    c->rows = rows;
    c->rowBytes = rowBytes;
    c->next = pixels;
    c->step = rowBytes;
    if (SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_ROW_ORDER) == SEL_BMAP_ROWS_BOTTOM_UP && rows > 0) {
        // Bottom-up rows are sent from the last one stored: three rows of 8 bytes start at offset
        // 16, then 8, then 0.
        c->next = pixels + int64_t(rows - 1) * rowBytes;
        c->step = -int64_t(rowBytes);
    }
    // A 1-bit bitmap is labelled TBL although its rows are packed: its users add the
    // packed-to-run-table stage when they see that form.
    if (ICL_AddTransToPipe(p, BmapProc, c, 0, ICL_KIND_SOURCE, form) != 0) {
        // The node was not added, so no CLOSE will free the context.
        RMM_Free(c);
        return -1;
    }
    return 0;
}
