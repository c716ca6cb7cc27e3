// Multi-page raster writers: one raster layer per page, all pages written into a temporary
// beside the target through the raster save, then the temporary takes the target's place
// and every written layer reads from the new file.
#include "doc_internal.h"
#include "sdf_internal.h"
#include "vx/alloc_guard.h"
#include "platform/imh_internal.h"

#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/pil.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <climits>
#include <cstring>
#include <vector>
#include "vx/fmt.h"

namespace vx::doc {
namespace {

// Written low byte first, so a DCX file starts with the bytes B1 68 DE 3A.
constexpr uint32_t kDcxMagic = 0x3ADE68B1u;
constexpr MSGID kMsgConfirm = 2285;
// Only the cancel result counts as a refusal; any other answer lets the write go on.
constexpr int32_t kAnswerNo = MSG_RESULT_CANCEL;

// The byte range is that of the page's image in the new file. It stays zero until the write loop
// fills it, and the layers' new storages are cut from it after the commit.
struct PageEntry {
    OBJ_Object* page;
    OBJ_Object* layer;
    int64_t offset, length;
};

bool deletedObj(OBJ_Object* o) { return DOC_Validate(o, 8, 0, 0) != 0; }

// Returns 0 only with at least one entry in `out`. Deleted pages are passed over, and a single
// unsuitable page refuses the whole save.
int32_t collectPageRasters(OBJ_Object* object, std::vector<PageEntry>& out) {
    if (SDF_PrepareDasForSave(object) <= 0) return -1;
    std::vector<OBJ_Object*> pages;
    if (isPage(object)) pages.push_back(object);
    else
        for (OBJ_Object* p = firstPageBelow(object); p; p = pageNext(p, false)) pages.push_back(p);
    for (OBJ_Object* p : pages) {
        if (deletedObj(p)) continue;
        // A page without any undeleted layer is refused here as well, not only one with several.
        if (DOC_CountUndeletedChildren(p) != 1) return SDF_ERR_LAYERS;
        OBJ_Object* l = firstChild(p);
        while (l && deletedObj(l)) l = nextSibling(l);
        // Only layer kinds 1 and 10 pass as raster; a null layer gives kind 0 and is refused with
        // the rest.
        int32_t kind = l ? int32_t(ISL_GetProperty(l, DOC_PROP_LAYER_KIND)) : 0;
        if (kind != 1 && kind != 10) return SDF_ERR_NOT_RASTER;
        out.push_back({p, l, 0, 0});
    }
    return out.empty() ? -1 : 0;
}

// The palette of the layer's view wins over the colours in the raster header. With neither, the
// layer counts as 1 bit deep.
int32_t bitsOf(OBJ_Object* layer) {
    auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    if (!map)
        if (Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER))))
            map = h->colours;
    return map ? SEL_CLOR_GetNumBits(map) : 1;
}

// Moves the handle to the end of the file and returns that position, so the next write appends. A
// low word of all ones is a valid position unless the high word is -1 too; high 1 with low 0 gives
// 4294967296.
int64_t tell(OBJ_Object* h) {
    int32_t high = 0;
    uint32_t low = uint32_t(FLR_Seek(h, 0, &high, FLR_SEEK_END));
    if (int32_t(low) == -1 && high == -1) return -1;
    return int64_t(uint64_t(uint32_t(high)) << 32 | low);
}

// VAD images carry no page counter, so a VAD file's pages follow one another whole and each
// layer reads its own range, as in a DCX file (without the DCX offset table).
enum class Kind { Tiff, Dcx, Pdf, Vad };

// The high part names the file family and the low byte the variant: a TIFF layer of 1 bit gives
// 0x304, of 24 bits 0x30B, of 8 bits 0x30C. `target` matters for PDF alone.
int32_t formatOf(Kind k, OBJ_Object* layer, int32_t target) {
    switch (k) {
    case Kind::Tiff: {
        int32_t bits = bitsOf(layer);
        return 0x300 | (bits <= 1 ? 4 : bits == 24 ? 0x0B : 0x0C);
    }
    case Kind::Dcx: return 0x0C00 | 8;
    case Kind::Vad: return 0x3B00 | (bitsOf(layer) <= 1 ? 0x35 : 0x0C);
    case Kind::Pdf:
        switch (target) {
        case FMT_MPAGE_PDFRAW: return 0x8000 | 0x0B;
        case FMT_MPAGE_PDFG4M: return 0x8000 | 4;
        case FMT_MPAGE_PDFG3M: return 0x8000 | 0x0F;
        case FMT_MPAGE_PDFJPEG: return 0x8000 | 0x23;
        case FMT_MPAGE_PDFFLATE: return 0x8000 | 0x2E;
        case FMT_MPAGE_PDFLZW: return 0x8000 | 0x21;
        default: return 0x8000 | 1;
        }
    }
    return -1;
}

// No layer gets a new source before commit() has succeeded, so a failure while writing leaves the
// layers reading from where they did.
VXSTATUS writeMultipage(OBJ_Object* object, int32_t confirm, Kind kind) try {
    FLR_FileSpec spec{};
    if (!targetSpec(object, spec)) return -1;
    std::vector<PageEntry> pages;
    // Unsuitable documents are refused before the user is asked anything and before the temporary
    // is begun.
    if (int32_t r = collectPageRasters(object, pages)) return r;
    if (confirm && FLR_FileExists(&spec) && MSG_DispInfo(kMsgConfirm, 0x48, VXLPARAM(spec.name), 0) == kAnswerNo)
        return DOC_SAVE_DECLINED;
    SaveTarget out;
    if (int32_t r = out.begin(spec)) return r;
    OBJ_Object* h = out.open();
    if (!h) return -1;
    const size_t n = pages.size();
    // The offset table holds one 32-bit offset per page and a closing zero.
    std::vector<uint8_t> table;
    if (kind == Kind::Dcx) {
        // Three pages take 4 + 4 * 4 = 20 bytes. Writing the table now, with zero offsets,
        // reserves its room so that the first image starts behind it.
        table.assign(4 + 4 * (n + 1), 0);
        for (int i = 0; i < 4; ++i) table[size_t(i)] = uint8_t(kDcxMagic >> (8 * i));
        if (FLR_Write(h, table.data(), int32_t(table.size())) != int32_t(table.size())) {
            FLR_Close(h);
            return -1;
        }
    }
    int32_t target = int32_t(ISL_GetProperty(object, DOC_PROP_SAVE_FORMAT));
    // Lives outside the loop because every TIFF page of this file gets the same variable.
    int32_t chain = 0;
    void* pdfState = nullptr;  // one reference of the PDF tree
    VXSTATUS r = 0;
    for (size_t i = 0; i < n && r == 0; ++i) {
        OBJ_Object* layer = pages[i].layer;
        // The load has to come before the raster header is fetched and its data used.
        if ((r = DOC_LoadAllData(layer)) != 0) break;
        auto* header = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER));
        Header* hd = HEL_Data(header);
        if (!hd) {
            r = -1;
            break;
        }
        if (kind != Kind::Dcx && kind != Kind::Vad)
            setHeaderText(hd, reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_TARGET_INFO)));
        // Offsets are kept within 31 bits because FLR_CreateFileStorage is given them as int32_t.
        int64_t start = tell(h);
        if (start < 0 || start > INT32_MAX) {
            r = -1;
            break;
        }
        // Within a document the index counts the collected pages, so deleted ones leave no gap. A
        // page saved alone passes -1 for TIFF and 0 otherwise.
        int32_t index = isPage(object) ? (kind == Kind::Tiff ? -1 : 0) : int32_t(i);
        int32_t format = formatOf(kind, layer, target);
        if (kind == Kind::Pdf) {
            r = PIL_SavePdfPage(nullptr, layer, h, header, format, index, isPage(object) ? 1 : int32_t(n), &pdfState);
        } else {
            r = PIL_SaveRastLayer(layer, h, header, nullptr, format, 0, nullptr, nullptr, nullptr, index,
                                  kind == Kind::Tiff ? &chain : nullptr);
        }
        int64_t end = tell(h);
        if (r == 0 && (end < 0 || end > INT32_MAX)) r = -1;
        pages[i].offset = start;
        pages[i].length = end - start;
        // The entry for page i starts at byte 4 + 4 * i, so the second page's offset fills bytes 8
        // to 11, low byte first.
        if (kind == Kind::Dcx)
            for (int b = 0; b < 4; ++b) table[4 + 4 * i + size_t(b)] = uint8_t(uint32_t(start) >> (8 * b));
    }
    // Runs after a failed page too, when pdfState may still be null.
    if (kind == Kind::Pdf) PIL_EndPdf(&pdfState);
    if (r == 0 && kind == Kind::Dcx) {
        int32_t high = 0;
        // Starting at 4 leaves the magic alone and replaces the reserved zeros; the last entry
        // stays zero and closes the table.
        if (FLR_Seek(h, 4, &high, FLR_SEEK_SET) != 4 ||
            FLR_Write(h, table.data() + 4, int32_t(table.size() - 4)) != int32_t(table.size() - 4))
            r = -1;
    }
    // A failed close counts as a failed save, but an earlier error keeps its own code. The handle
    // must be closed before the commit.
    if (FLR_Close(h) != 0 && r == 0) r = -1;
    if (r != 0) return r;
    if (out.commit() != 0) return -1;
    // An export leaves the layers on their present sources and the modified marks as they are.
    if (native().exporting) return 0;
    // Each layer now reads its own image of the new file.
    for (size_t i = 0; i < n; ++i) {
        OBJ_Object* layer = pages[i].layer;
        bool dcx = kind == Kind::Dcx || kind == Kind::Vad;
        // DCX and VAD layers get just their own byte range; TIFF and PDF layers get offset and
        // length 0 and are told apart by the page index set below.
        OBJ_Object* s = FLR_CreateFileStorage(&spec, dcx ? int32_t(pages[i].offset) : 0, dcx ? int32_t(pages[i].length) : 0);
        if (!s) continue;
        ISL_SetProperty(layer, DOC_PROP_SOURCE, VXLPARAM(s));
        // Source and target both hold this storage, so the second property needs a reference of
        // its own.
        OBJ_AddReferenceTrace(s, VX_HERE);
        ISL_SetProperty(layer, DOC_PROP_TARGET, VXLPARAM(s));
        ISL_SetProperty(layer, DOC_PROP_PAGE_INDEX, isPage(object) || dcx ? 0 : VXLPARAM(i));
        ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, formatOf(kind, layer, target));
        DOC_Set(layer, DOC_SET_CLEAR_MODIFIED, 0, 0);
        DOC_Set(pages[i].page, DOC_SET_CLEAR_MODIFIED, 0, 0);
    }
    DOC_Set(object, DOC_SET_CLEAR_MODIFIED, 0, 0);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

} // namespace
} // namespace vx::doc

using namespace vx::doc;

// These entry points differ only in the Kind they hand to the shared writer.
VXSTATUS SDF_WriteTIFFMultipage(OBJ_Object* object, int32_t confirm) { return writeMultipage(object, confirm, Kind::Tiff); }
VXSTATUS SDF_WriteDCXMultipage(OBJ_Object* object, int32_t confirm) { return writeMultipage(object, confirm, Kind::Dcx); }
VXSTATUS SDF_WriteVADMultipage(OBJ_Object* object, int32_t confirm) { return writeMultipage(object, confirm, Kind::Vad); }
VXSTATUS SDF_WritePDFRasterPages(OBJ_Object* object, int32_t confirm) {
    return writeMultipage(object, confirm, Kind::Pdf);
}

VXSTATUS SDF_WriteImagePDF(OBJ_Object* object, int32_t confirm) { return SDF_WritePDFRasterPages(object, confirm); }
