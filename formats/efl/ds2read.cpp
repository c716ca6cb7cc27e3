// The DS2 reader's file level: the document, page and layer queries, the parameter tables
// and the read of one layer (its descriptor, its element loop and the layer's properties).
#include "ds2read.h"
#include "file_offsets.h"
#include "efl_internal.h"  // EFL_EXPORT

#include "vx/com.h"
#include "vx/efl.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/style.h"

#include <algorithm>
#include <cstring>
#include <new>

using ds2::Fields;
using ds2::Head;

namespace ds2read {

namespace {

// One state for the whole process: the document query and the layer read both write to it, so two
// of them must not overlap.
State g_state;

using namespace eflpos;

// Exactly n bytes at `at` (never past the end: a storage seeked beyond it would grow).
bool readAt(OBJ_Object* h, int64_t at, void* out, size_t n) {
    // Comparing n with size - at avoids a sum that could overflow: with size 100 and at 95, eight
    // bytes are refused. The read moves the file position and does not restore it, so a caller
    // that needs it saves it first.
    const int64_t size = sizeOf(h);
    if (at < 0 || size < 0 || at > size || int64_t(n) > size - at || !seekOf(h, at)) return false;
    return FLR_Read(h, out, int32_t(n)) == int32_t(n);
}

bool isDs2(OBJ_Object* h) {
    uint8_t t[ds2::kTaggedSize];
    static const uint8_t kMagic[5] = {0x7C, 0x3E, 0x24, 0x24, 0x27};
    return h && readAt(h, 0, t, sizeof t) && memcmp(t, kMagic, 5) == 0 && t[5] == ds2::kTypeChar;
}

struct PageDesc {
    char name[ds2::kNameSize] = {};
    uint16_t flags = 0, layers = 0;
    uint32_t first = 0, length = 0;
};

// The descriptor of the page's index; false when a descriptor reads short. A directory that
// ends before the index leaves `found` false.
bool pageScan(OBJ_Object* h, OBJ_Object* page, PageDesc* out, bool* found) {
    *found = false;
    // Without a page object the first page is meant. A negative index is a failure, not a page
    // that was not found.
    const int32_t wanted = page ? int32_t(ISL_GetProperty(page, DOC_PROP_PAGE_INDEX)) : 0;
    if (wanted < 0) return false;
    const int64_t size = sizeOf(h);
    int64_t at = ds2::kPagesAt;
    // Entries are walked by their own length: from 100, a standard entry of 8 + 93 bytes leads to
    // 201. A longer entry is stepped over whole, a shorter one is a failure.
    for (int32_t i = 0; at + int64_t(ds2::kHeadSize) <= size; ++i) {
        uint8_t b[ds2::kHeadSize + ds2::kPageSize];
        if (!readAt(h, at, b, ds2::kHeadSize)) return true;
        const Head hd = ds2::TakeHead(b);
        if (hd.code != ds2::kPage) return true;
        if (hd.length < ds2::kPageSize || !readAt(h, at + 8, b + 8, ds2::kPageSize)) return false;
        if (i == wanted) {
            const Fields f{b + 8, ds2::kPageSize};
            memcpy(out->name, b + 8, ds2::kNameSize - 1);
            out->flags = f.u16(81), out->layers = f.u16(83);
            out->first = f.u32(85), out->length = f.u32(89);
            *found = true;
            if (page) {
                const uint32_t display = ds2::FlagsToDisplay(out->flags);
                if (display) ISL_SetProperty(page, DOC_PROP_PERMISSIONS, display);
            }
            return true;
        }
        at += 8 + int64_t(hd.length);
    }
    return true;
}

} // namespace

State& S() { return g_state; }

void Log(int32_t id, VXLPARAM a, VXLPARAM b, int line) { MSG_LogMsg_Named(-1, MSGID(id), a, b, "ds2read", line); }

bool ReadHead(Head* h) {
    uint8_t b[ds2::kHeadSize];
    vxread::In& in = vxread::S().in;
    // A short read and a head with code 0 both give false, so callers see code 0 as the end of the
    // records.
    if (!in.read(b, sizeof b)) return false;
    *h = ds2::TakeHead(b);
    return h->code != 0;
}

} // namespace ds2read

using namespace ds2read;

// The result tells more than success: 1 for a document of at most one page whose first page has at
// most one layer, 0 for a larger one, kNotDs2 or kBad on failure.
EFL_EXPORT int32_t iEFL_QueryDS2DocInfo(OBJ_Object* h, uint16_t* pages, char** name) {
    if (!isDs2(h)) return kNotDs2;
    uint8_t b[ds2::kDocHeaderSize];
    if (!readAt(h, ds2::kDocHeaderAt, b, sizeof b)) {
        Log(kMsgFileHeader, 0, 0, __LINE__);
        return kBad;
    }
    const Fields f{b, sizeof b};
    g_state.firstByte = b[0];
    if (pages) *pages = f.u16(82);
    if (name) {
        *name = static_cast<char*>(RMM_CallocName(1, ds2::kNameSize, VX_HERE));
        // The zeroed buffer supplies the terminator, since 80 of its 81 bytes are copied. The name
        // is the caller's to free, and is already handed over if the page check below returns
        // kBad.
        if (*name) memcpy(*name, b + 1, ds2::kNameSize - 1);
    }
    if (f.u16(82) > 1) return 0;
    uint8_t p[ds2::kHeadSize + ds2::kPageSize];
    if (!readAt(h, ds2::kPagesAt, p, sizeof p) || ds2::TakeHead(p).code != ds2::kPage) {
        Log(kMsgPage, 0, 0, __LINE__);
        return kBad;
    }
    return Fields{p + 8, ds2::kPageSize}.u16(83) <= 1 ? 1 : 0;
}

EFL_EXPORT int32_t iEFL_QueryDS2PageInfo(OBJ_Object* h, OBJ_Object* page, uint16_t* layers, uint32_t* first,
                                         uint32_t* length, char* kinds) {
    if (!isDs2(h)) return kNotDs2;
    PageDesc d;
    bool found = false;
    if (!pageScan(h, page, &d, &found)) {
        Log(kMsgPage, 0, 0, __LINE__);
        return kBad;
    }
    // A page past the end of the directory is no error here: 0 comes back and the outputs keep
    // their values.
    if (!found) return 0;
    if (layers) *layers = d.layers;
    if (first) *first = d.first;
    if (length) *length = d.length;
    // The caller's buffer must hold one byte per layer, and no terminator is written. The mark is
    // the same for each layer, because the layer descriptors are not read here.
    if (kinds) memset(kinds, 'E', d.layers);
    return 0;
}

EFL_EXPORT int32_t iEFL_QueryDS2LayerInfo(OBJ_Object* h, OBJ_Object* page, uint16_t* count, uint32_t** offsets,
                                          uint32_t** lengths) {
    if (offsets) *offsets = nullptr;
    if (lengths) *lengths = nullptr;
    if (!isDs2(h) || !offsets || !lengths) return kNotDs2;
    PageDesc d;
    bool found = false;
    if (!pageScan(h, page, &d, &found)) {
        Log(kMsgPage, 0, 0, __LINE__);
        return kBad;
    }
    if (!found || d.layers == 0) return kNotDs2;
    if (count) *count = d.layers;
    // Zeroed, so if the walk ends early the remaining entries stay 0 although the count already
    // holds the page's number. On success both arrays pass to the caller.
    auto* off = static_cast<uint32_t*>(RMM_CallocName(d.layers, sizeof(uint32_t), VX_HERE));
    auto* len = static_cast<uint32_t*>(RMM_CallocName(d.layers, sizeof(uint32_t), VX_HERE));
    if (!off || !len) {
        RMM_Free(off);
        RMM_Free(len);
        return kNotDs2;
    }
    int64_t at = d.first;
    uint32_t i = 0;
    for (;;) {
        uint8_t b[ds2::kHeadSize + ds2::kLayerSize];
        if (!readAt(h, at, b, ds2::kHeadSize)) break;
        const Head hd = ds2::TakeHead(b);
        if (hd.code != ds2::kLayer) {
            // The end-of-file head belongs to the last layer.
            if (hd.code == ds2::kEndOfFile && i > 0) len[i - 1] += ds2::kHeadSize;
            break;
        }
        // Tested only after the head is read, so that the step past the last layer can still find
        // the end-of-file head and add its 8 bytes to that layer.
        if (i >= d.layers) break;
        if (hd.length < ds2::kOldLayerSize || !readAt(h, at + 8, b + 8, ds2::kOldLayerSize)) {
            RMM_Free(off);
            RMM_Free(len);
            return kNotDs2;
        }
        // The length at 81 lies within the 93 bytes that both descriptor sizes cover, so either
        // kind of layer can be walked.
        const uint32_t layerLength = Fields{b + 8, ds2::kOldLayerSize}.u32(81);
        off[i] = uint32_t(at), len[i] = layerLength;
        ++i;
        // A layer shorter than its own descriptor cannot lead to the next one.
        if (layerLength < ds2::kHeadSize + hd.length) break;
        // The length counts the layer's own head, so a layer at 500 with length 300 is followed by
        // one at 800.
        at += layerLength;
    }
    *offsets = off, *lengths = len;
    return 0;
}

EFL_EXPORT int32_t iEFL_ReadDS2ParameterTables(OBJ_Object* h, DOC_StyleRecord* tables, int32_t pages) try {
    if (!tables) return kNotDs2;
    if (!h || pages < 0) return kBad;
    const int64_t size = sizeOf(h);
    if (size < 0) return kBad;
    // Read through a window of its own: a layer read that asks for its tables keeps its own.
    vxread::State& vs = vxread::S();
    vxread::In saved = std::move(vs.in);
    vs.in = vxread::In{};
    vs.in.h = h, vs.in.end = size;
    // The tables begin right behind the page entries, so the page count locates them: 2 pages give
    // 100 + 2 * 101 = 302.
    vs.in.seek(ds2::kPagesAt + ds2::kPageEntry * int64_t(pages));
    int32_t status = kOk;
    Head hd;
    std::vector<uint8_t> body;
    uint8_t style[256];
    if (!ReadHead(&hd) || hd.code != ds2::kTablesBegin) {
        status = kBad;
    } else {
        for (;;) {
            if (!ReadHead(&hd)) {
                Log(kMsgObject, 0, 0, __LINE__);
                status = kBad;
                break;
            }
            if (hd.code == ds2::kTablesEnd) break;
            // A layer or the end of the file before the closing code gives kEnd; the styles read
            // so far stay in the tables.
            if (hd.code == ds2::kLayer || hd.code == ds2::kEndOfFile) {
                status = kEnd;
                break;
            }
            if ((status = ReadBody(hd.code, hd.length, body, kMsgObject)) != kOk) break;
            const int list = ds2::StyleList(hd.code);
            if (list < 0) {
                Log(kMsgUnknown, hd.code, VXLPARAM(vs.in.pos() - 7), __LINE__);
                continue;
            }
            const size_t n = ds2::BuildStyle(hd.code, Fields{body.data(), body.size()}, style, sizeof style);
            // A reference, so that a list made here is stored in the caller's tables. An existing
            // list is appended to, and after a failure the caller still owns what was added.
            STYLE_List*& l = tables->lists[list];
            if (!l) l = STYLE_Create();
            if (!l || n == 0 || STYLE_Append(l, int32_t(n), style) <= 0) {
                Log(kMsgMemory, 0, 0, __LINE__);
                Log(kMsgObject, hd.code, 0, __LINE__);
                status = kNoMemory;
                break;
            }
        }
    }
    vs.in = std::move(saved);
    return status;
} catch (const std::bad_alloc&) {
    return kNoMemory;
}

namespace {

DOC_StyleRecord* documentTables(OBJ_Object* layer) {
    OBJ_Object* root = layer ? OBJ_GetRootTrace(layer, __FILE__, __LINE__) : nullptr;
    return root ? reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(root, DOC_PROP_STYLES)) : nullptr;
}

// The tables of the layer's document, through the third word of the layer's record.
DOC_StyleRecord* linkedTables(OBJ_Object* layer) {
    auto* block = reinterpret_cast<VXLPARAM*>(ISL_GetProperty(layer, DOC_PROP_BLOCK));
    return block ? reinterpret_cast<DOC_StyleRecord*>(block[2]) : nullptr;
}

// Owns the tables read for one layer and frees them on every way out of ds2read_ReadLayer, an
// exception included. The shared state's source may point at them, so it can be relied on only
// during that call.
struct Temporary {
    DOC_StyleRecord* t = nullptr;
    ~Temporary() {
        if (!t) return;
        for (STYLE_List* l : t->lists)
            if (l) STYLE_Destroy(l);
        delete t;
    }
};

int32_t elementLoop(EEL_OBJECT* root, uint32_t* serial) {
    vxread::In& in = vxread::S().in;
    std::vector<uint8_t> body;
    for (;;) {
        // Kept so that the head of a following layer can be given back: the window returns to it
        // and the next read can start there.
        const int64_t at = in.pos();
        Head hd;
        if (!ReadHead(&hd)) return kOk;
        if (hd.code == ds2::kLayer) {
            in.seek(at);
            return kOk;
        }
        if (hd.code != ds2::kEndOfFile && hd.length) {
            if (int32_t r = ReadBody(hd.code, hd.length, body, kMsgRecord)) return r;
        } else {
            body.clear();
        }
        // Points into the vector that the next record's body goes into, so nothing may hold on to
        // it beyond this pass.
        const Fields f{body.data(), body.size()};
        int32_t r;
        if (hd.code == ds2::kHotspotSerial) {
            if (f.n >= 4 && serial) *serial = f.u32(0);
            r = kOk;
        } else {
            r = Dispatch(root, hd, f);
        }
        if (r == kEnd) return kOk;
        // Only these two codes pass through; any other negative result from Dispatch becomes kBad.
        if (r < 0) return r == kNoMemory || r == kNotStored ? r : kBad;
    }
}

} // namespace

// The file must stand at the layer's head, and the layer must already have edit data with a root,
// which receives the elements as they are read. Format, kind and permissions are set only after
// the element loop succeeds.
int32_t ds2read_ReadLayer(OBJ_Object* layer, OBJ_Object* h, void*) try {
    if (!layer || !h) return kBad;
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!d || !d->root) return EFL_READ_NOT_EDITABLE;
    State& s = g_state;
    vxread::State& vs = vxread::S();
    s.layer = layer, s.depth = 0;
    vs.layer = layer, vs.d = d;
    vs.view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    auto* colours = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    // A missing palette, or one of fewer than 256 entries, is replaced. The property is read again
    // after being set, so the reader works with what the view holds.
    if (!colours || colours->capacity < 256) {
        colours = SEL_CLOR_Alloc(256);
        if (colours) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(colours));
        colours = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    }
    vs.colours = colours;
    vs.forgetColours();
    vs.map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    EGF_DestroyHatchTable(static_cast<HatchPattern*>(d->hatchTable));
    // Cleared so that the table just destroyed is not used or destroyed again through the
    // descriptor.
    d->hatchTable = nullptr;
    if (auto* name = reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_NAME)))
        snprintf(vs.fileName, sizeof vs.fileName, "%s", name);

    // Taken before the header and table reads below move the file; the window later seeks back to
    // p.
    const int64_t p = tellOf(h), end = sizeOf(h);
    if (p < 0 || end < 0) return kBad;
    const int64_t need = end > p ? end - p : 0;
    if (COM_MemoryCheckBytes(kMsgMemoryError, kMsgMemoryWarning, int32_t(std::min<int64_t>(need, INT32_MAX))) != 0) {
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
        return kNoMemory;
    }

    Temporary temporary;
    s.target = documentTables(layer);
    s.source = linkedTables(layer);
    if (!s.source) {
        uint8_t b[ds2::kDocHeaderSize];
        if (!readAt(h, ds2::kDocHeaderAt, b, sizeof b)) {
            Log(kMsgLayer, 0, 0, __LINE__);
            return kBad;
        }
        temporary.t = new DOC_StyleRecord{};
        // The layer has no linked tables, so the page count in the document header leads to those
        // in the file.
        const int32_t r = iEFL_ReadDS2ParameterTables(h, temporary.t, Fields{b, sizeof b}.u16(82));
        if (r != 0) {
            Log(kMsgLayer, 0, 0, __LINE__);
            return kBad;
        }
        s.source = temporary.t;
    }
    if (s.source == s.target) s.target = nullptr;   // the document's own: numbers kept

    vxread::In& in = vs.in;
    in = vxread::In{};
    in.h = h, in.end = end;
    in.seek(p);
    Head hd;
    uint8_t desc[ds2::kLayerSize] = {};
    if (!ReadHead(&hd) || hd.code != ds2::kLayer || (hd.length != ds2::kLayerSize && hd.length != ds2::kOldLayerSize) ||
        !in.read(desc, hd.length)) {
        Log(kMsgLayer, 0, 0, __LINE__);
        in = vxread::In{};
        return kBad;
    }
    const Fields f{desc, hd.length};
    // An integer division: 300000 gives 300, and anything below 1000 gives 0, which skips
    // MPL_SetElemMap further down. The shorter descriptor holds one resolution, used for both
    // directions.
    s.xRes = f.i32(85) / 1000;
    s.yRes = hd.length > ds2::kOldLayerSize ? f.i32(93) / 1000 : s.xRes;
    const int32_t kind = ds2::KindOfChar(f.u8(90));
    const uint16_t flags = f.u16(91);

    auto* ids = static_cast<uint32_t*>(RMM_CallocName(vxread::kLineStyleIds, sizeof(uint32_t), VX_HERE));
    auto* points = static_cast<uint8_t*>(RMM_AllocName(1, int32_t(vxread::kPointBuffer), VX_HERE));
    int32_t status = ids && points ? kOk : kNoMemory;
    // The shared state borrows these buffers for the loop. They are taken out of it before being
    // freed, on failure too, so that no stale pointer remains.
    vs.lineStyles = ids, vs.points = points, vs.serial = &d->open2[0];
    if (status == kOk) status = elementLoop(d->root, vs.serial);
    vxread::DropPending();
    vs.lineStyles = nullptr, vs.points = nullptr, vs.serial = nullptr;
    std::vector<uint8_t>().swap(vs.followBody);
    RMM_Free(ids);
    RMM_Free(points);
    in.sync();
    in = vxread::In{};
    ++s.layersRead;
    if (status < 0) {
        vs.layer = nullptr, vs.colours = nullptr;
        return status;
    }
    d->formatId = ds2::kFormatId;
    ISL_SetProperty(layer, DOC_PROP_FORMAT, ds2::kFormatId);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, ds2::kFormatId);
    ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, kind);
    if (const uint32_t display = ds2::FlagsToDisplay(flags)) ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, display);
    if (vs.map && s.xRes > 0 && s.yRes > 0) MPL_SetElemMap(s.xRes, s.yRes, 0, 0, vs.map);
    // Comes after MPL_SetElemMap, because the boxes are computed through the map that call
    // changes.
    EEL_CalcObjectMer(vs.map, d->root);
    if (vs.view) {
        MPL_Rect extent{};
        if (EEL_GetElementMer(vs.view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
    }
    vs.layer = nullptr, vs.colours = nullptr;
    return kOk;
} catch (const std::bad_alloc&) {
    return kNoMemory;
}

// Called directly the reader keeps its own error log; through the read hub the hub keeps it.
EFL_EXPORT int32_t iEFL_ReadDS2File(OBJ_Object* layer, OBJ_Object* h, void* info) {
    iEFL_InitializeErrorLog();
    const int32_t r = ds2read_ReadLayer(layer, h, info);
    // The log takes its name from fileName, which the read fills from the layer's name, so it is
    // closed after the read.
    iEFL_TerminateErrorLog(vxread::S().fileName);
    return r;
}

