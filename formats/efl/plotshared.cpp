// What the Auto-trol and CalComp readers share: the file held in memory, bounded
// conversions, the attribute table of the layer and the closing properties.
#include "plotread.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace plotread {

bool ReadRest(OBJ_Object* handle, std::vector<uint8_t>* out) {
    out->clear();
    if (!handle) return false;
    uint8_t piece[65536];
    for (;;) {
        // A read of zero or less ends the loop and keeps what was gathered, so an empty file gives
        // true with an empty vector; only a null handle gives false.
        const int32_t got = FLR_Read(handle, piece, int32_t(sizeof piece));
        if (got <= 0) break;
        out->insert(out->end(), piece, piece + got);
        // A short piece counts as the end. A file of exactly 65536 bytes fills the first piece and
        // needs a second read, which returns nothing, to stop.
        if (got < int32_t(sizeof piece)) break;
    }
    return true;
}

int32_t Trunc(double v) {
    if (std::isnan(v)) return 0;
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined in C++. Inside it the cast drops the fraction: -3.9 gives -3.
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

void SourceBaseName(OBJ_Object* layer, char* out, size_t size) {
    if (!size) return;
    out[0] = 0;
    auto* source = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE)) : nullptr;
    // FLR_GetBaseFilename is given no size, so a buffer shorter than FLR_NAME_SIZE + 2 is never
    // passed to it and keeps the empty string set above.
    if (!source || size < FLR_NAME_SIZE + 2) return;
    FLR_GetBaseFilename(source, out);
    out[size - 1] = 0;
}

bool ReplaceAttributeTable(OBJ_Object* layer, const bool used[256], const char* nameFormat,
                           const uint32_t first[256], const uint32_t second[256]) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!d) return false;
    // Allocated before the old table is touched, so running out of memory here leaves the layer's
    // records as they were.
    auto** table = static_cast<OBJ_Object**>(RMM_Calloc(256, sizeof(OBJ_Object*)));
    if (!table) return false;
    if (d->cadLayers) {
        for (uint32_t i = 0; i < d->cadLayerCount; ++i)
            if (d->cadLayers[i]) OBJ_DestroyObjectTrace(d->cadLayers[i], VX_HERE);
        RMM_Free(d->cadLayers);
    }
    d->cadLayers = table;
    d->cadLayerCount = 0;
    for (int i = 0; i < 256; ++i) {
        if (!used[i]) continue;
        void* priv = nullptr;
        OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, int32_t(sizeof(EEL_CADLAYER)),
                                              &priv, VX_HERE);
        // A record that cannot be made leaves its slot null and the others are still built; the
        // result stays true.
        if (!o || !priv) continue;
        auto* c = static_cast<EEL_CADLAYER*>(priv);
        *c = EEL_CADLAYER{};
        c->visible = 1, c->property50 = 0, c->property51 = 1;
        snprintf(c->name, sizeof c->name, nameFormat, i);
        c->layerColour = first[i];
        c->colour = second[i];
        table[i] = o;
        // The count is the highest filled index plus one, not the number of records: numbers 3 and
        // 10 give 11, with null slots between them.
        if (d->cadLayerCount < uint32_t(i + 1)) d->cadLayerCount = uint32_t(i + 1);
    }
    return true;
}

void FinishLayer(OBJ_Object* layer, int32_t format, int32_t savedAs) {
    if (!layer) return;
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    if (EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr) d->formatId = uint32_t(format);
    ISL_SetProperty(layer, DOC_PROP_FORMAT, VXLPARAM(format));
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, VXLPARAM(savedAs));
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    MPL_Rect extent{};
    if (view && EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
}

void ReportFault() {
    MSG_DispError(-1, 0, kMsgFault, 0, 0);
    MSG_LogMsg(-1, kMsgFault, 0, 0);
}

void Progress::Start(OBJ_Object* layer) {
    char base[FLR_NAME_SIZE + 2];
    SourceBaseName(layer, base, sizeof base);
    SEL_UPDATE_Box* b = SEL_UPDATE_Start(301, base, 1, 1, 0);
    // SEL_UPDATE_BUSY is a marker, not a box: own stays false so End leaves it alone, and with no
    // level To does nothing.
    own = b && b != SEL_UPDATE_BUSY;
    box = b;
    if (b && b != SEL_UPDATE_BUSY) level = SEL_UPDATE_StartLevel(b, 100, 1);
}

void Progress::To(int64_t percent) {
    if (!level) return;
    if (percent > 100) percent = 100;
    // done holds the hits already made, so To(10) then To(30) adds 20, and a lower percent adds
    // none.
    while (done < percent) {
        SEL_UPDATE_Hit(static_cast<SEL_UPDATE_Level*>(level));
        ++done;
    }
}

void Progress::End() {
    if (level) SEL_UPDATE_End(level);
    if (own && box) SEL_UPDATE_End(box);
    // Cleared so that a second End does nothing.
    level = box = nullptr;
    own = false;
}

} // namespace plotread
