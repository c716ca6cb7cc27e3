// One-call RTF formatting.
#include "etxrtfpg.h"
#include "etxfdoc.h"
#include "etxoatn.h"
#include "etxegf.h"
#include "etxsrc.h"

#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/stubs.h"

#include <cstring>
#include "vx/fmt.h"

namespace etx {

namespace {
constexpr uint32_t kRtf = FMT_RTF;
}

EEL_OBJECT* EtxRichTextFormat(const char* text, int32_t length, int32_t frame, int32_t resolution) {
    EtxSource* source = EtxSrcCreate(nullptr, kRtf);
    if (!source) return nullptr;
    const int16_t res = int16_t(resolution > 0 && resolution < 32768 ? resolution : 1);
    EtxFmtDoc* doc = EtxFmtDocCreate(source, kRtf, res);
    if (!doc) {
        EtxSrcDestroy(source);
        return nullptr;
    }
    // From here the document owns the source.
    if (text && length > 0) EtxSrcAppendRtf(source, text, length);
    EtxSrcAppendRtf(source, nullptr, 0);
    EEL_OBJECT* copy = nullptr;
    EtxObject* block = etxobloc_Create(etxobj_Clone(source->root));
    if (block) {
        uint8_t params[kBlockParamBytes] = {};
        std::memcpy(params, &frame, sizeof frame);
        const uint16_t one = 1;
        std::memcpy(params + sizeof frame, &one, sizeof one);
        etxobloc_SetParams(block, params);
        if (etxobloc_Layout(block, frame > 0 ? frame : kDefaultFrameWidth, res, 1) == 0) copy = etxegf_CopyStdObj(block, res);
        etxobj_Release(block);
    }
    EtxFmtDocRelease(doc);
    return copy;
}

int32_t EtxGetRtfPageEgf(OBJ_Object* object, OBJ_Object* editData, void* storage, FLR_FileSpec* file,
                         OBJ_Object* document) {
    (void)document;
    // The page goes into the edit data's root group: without one there is nowhere to put it.
    EEL_EDTDESC* desc = editData ? EEL_GetEdtDesc(editData) : nullptr;
    if (!desc || !desc->root) return kNoRtfPage;
    auto* view = object ? reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_DESCRIPTOR, 0, 0)) : nullptr;
    if (object) ISL_SetViewProperty(nullptr, object, DOC_VIEW_PALETTE, 0);
    const uint32_t format = object ? uint32_t(ISL_GetProperty(object, DOC_PROP_FORMAT)) : kRtf;
    EtxSource* source = EtxSrcCreate(nullptr, format ? format : kRtf);
    if (!source) return kNoRtfPage;
    // A failed read leaves nothing to lay out.
    if (TXT_RtfSrcRead(source, file, storage, file ? 1 : 0) != 0) {
        EtxSrcDestroy(source);
        return kNoRtfPage;
    }
    // The page's text runs point into the document's tables: the page holds the document (and
    // through it the source) for as long as it lives.
    EEL_OBJECT* page = EtxFmtDocCreateEGF(nullptr, 0, source, object);
    if (!page) return kNoRtfPage;
    // The page draws in the text's own colours: no palette of its own.
    EEL_AppendObject(desc->root, page);
    EEL_MER mer;
    if (EEL_GetObjectMer(page, &mer, nullptr) == 0) EEL_ExpandMer(&desc->root->u.group.mer, &mer);
    if (view && object)
        if (auto* extent = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(object, DOC_PROP_EXTENT))) EEL_GetElementMer(view, extent);
    return 0;
}

}  // namespace etx
