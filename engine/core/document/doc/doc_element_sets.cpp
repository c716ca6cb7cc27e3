// Layer contents that are not rasters: a layer whose kind is not yet known is told apart by
// its file, vector and 3D files are read by the vector file hub into the layer's edit data,
// and the annotations a TIFF carries become an edit layer of their own. The hub is a
// plug-in: a fault inside it is caught and reported, and the layer stays unloaded.
#include "doc_internal.h"
#include "doc_element_sets.h"
#include "doc_view_records.h"
#include "vx/isl_edit_data.h"
#include "vx/later.h"

#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <cstring>
#include <string>
#include "vx/fmt.h"

namespace vx::doc {
namespace {

constexpr int32_t kNoRasterHeader = 256;
constexpr int32_t kUnrecognised = 0x10101;
constexpr int32_t kUnreadable = 0x40000000;
constexpr int32_t kReaderFault = -6408;
constexpr int32_t kMarkupFormat = FMT_XMS;
constexpr int32_t kVectorResolution = 1200;
constexpr MSGID kMsgReaderFault = 2708;
constexpr MSGID kMsgNotRecognised = 1319;
constexpr MSGID kMsgNotReadable = 1320;
constexpr MSGID kMsgNoEditData = 33985;
constexpr MSGID kMsgNoDescriptor = 33947;
constexpr MSGID kMsgNo3DDescriptor = 34603;
constexpr MSGID kMsgNoInsert = 2490;
constexpr MSGID kMsgLoadFailed = 33986;
constexpr char kAnnotationLayer[] = "Tiff Annotation Layer";
constexpr int32_t kAnnotationKind = 3;

void clearShowBit() { MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW); }

void reportFault() {
    MSG_DispError(-1, 0, kMsgReaderFault, 0, 0);
    MSG_LogMsg(-1, kMsgReaderFault, 0, 0);
}

std::string fullName(const FLR_FileSpec* spec) {
    if (!spec || !spec->name[0]) return {};
    char full[FLR_FULLNAME_SIZE] = {};
    if (FLR_FullFileName(full, spec->folder, spec->name) != 0) return {};
    return full;
}

bool seekToStorage(LayerRecord* l, OBJ_Object* file) {
    int32_t offset = l->source ? FLR_GetOffset(l->source) : 0;
    return offset <= 0 || FLR_Seek(file, offset, nullptr, FLR_SEEK_SET) == offset;
}

void dropEditData(LayerRecord* l) {
    release(l->content);
    l->content = nullptr;
}

// The page's import settings go to the reader as a copy it may replace or clear; what it
// leaves is the page's record of this load.
int32_t readThroughHub(OBJ_Object* layer, LayerRecord* l, OBJ_Object* file, FLR_FileSpec* spec) {
    OBJ_Object* page = parentOf(layer);
    DocRecord* p = docRec(page);
    void* copy = nullptr;
    if (p && p->importSettings) {
        size_t n = RMM_Size(p->importSettings);
        copy = n ? RMM_AllocName(n, 1, VX_HERE) : nullptr;
        if (copy) memcpy(copy, p->importSettings, n);
    }
    int32_t r;
    try {
        r = EFL_ReadFile(layer, file, spec, l->format, &copy);
    } catch (...) {
        reportFault();
        r = kReaderFault;
    }
    if (copy) {
        if (p) ISL_SetProperty(page, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(copy));
        RMM_Free(copy);
    }
    return r;
}

// The layer's place on its page: what the reader drew, in work units.
void placeFromElements(OBJ_Object* layer, LayerRecord* l) {
    MPL_Map* map = layerMap(nullptr, layer);
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    if (!map || !d || !d->root) return;
    MPL_Rect mer{};
    if (vx::later::Get().elements.objectMer(d->root, &mer, map) != 0 || mer.x1 == EEL_MER_EMPTY) return;
    MPL_Rect work{};
    MPL_XWORKtoWORK(&mer, &work);
    MPL_SetCOMPloc(work.x1, work.y1, work.x2 - work.x1 + 1, work.y2 - work.y1 + 1, map);
    MPL_GetMER(reinterpret_cast<MPL_Rect*>(l->extent), map);
}

// The element map: the resolution of a raster beneath the drawing when the user asks for
// it, else the vector default.
void elementMap(OBJ_Object* layer, LayerRecord* l) {
    MPL_Map* map = layerMap(nullptr, layer);
    if (!map) return;
    int32_t xres = kVectorResolution, yres = kVectorResolution;
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (f && f->useRasterMappingOnVectorLoad == 1 && l->format != kMarkupFormat)
        if (OBJ_Object* raster = COM_GetLoadedRaster(layer))
            if (Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(raster, DOC_PROP_RASTER_HEADER))))
                if (h->xres >= 1 && h->yres >= 1) {
                    xres = int32_t(h->xres);
                    yres = int32_t(h->yres);
                }
    MPL_SetElemMap(xres, yres, 0, 0, map);
}

} // namespace

int32_t layerKindFromFile(LayerRecord* l, OBJ_Object* file, FLR_FileSpec* spec) {
    if (l->kind != 0) return 0;
    int32_t at = FLR_Seek(file, 0, nullptr, FLR_SEEK_CUR);
    if (at < 0) return -1;
    uint16_t ident = 0;
    if (HEL_DetermineHeader(file, &ident) != kNoRasterHeader) {
        l->kind = DOC_LAYER_RASTER;
    } else {
        if (FLR_Seek(file, at, nullptr, FLR_SEEK_SET) != at) return -1;
        std::string full = fullName(spec);
        int32_t format;
        try {
            format = EFL_DetermineEditFile(file, full.c_str(), 3);
        } catch (...) {
            reportFault();
            format = kUnrecognised;
        }
        if (format == kUnrecognised || format == kUnreadable) {
            MSG_DispError(0, -1, format == kUnrecognised ? kMsgNotRecognised : kMsgNotReadable,
                          spec ? spec->name : "", 0);
            clearShowBit();
            return -1;
        }
        l->kind = 8;
    }
    return FLR_Seek(file, at, nullptr, FLR_SEEK_SET) == at ? 0 : -1;
}

int32_t loadVectorLayer(OBJ_Object* layer, LayerRecord* l, OBJ_Object* file, FLR_FileSpec* spec) {
    if (l->colourMap) SEL_CLOR_SetDefault(static_cast<SEL_CLOR*>(l->colourMap), 1);
    if (!seekToStorage(l, file)) return -1;
    if (!vx::isl::LayerEditData(layer) && !vx::later::Get().elements.createEditData(layer)) {
        MSG_LogMsg(0, kMsgNoEditData, 0, 0);
        return -1;
    }
    elementMap(layer, l);
    char name[kNameSize];
    memcpy(name, l->name, sizeof name);
    int32_t r = readThroughHub(layer, l, file, spec);
    if (r < 0) {
        dropEditData(l);
        return r;
    }
    if (EEL_EDTDESC* d = vx::isl::LayerEditData(layer))
        if (d->property113) EEL3D_GetView(layer, 4, 0, 0);
    placeFromElements(layer, l);
    memcpy(l->name, name, sizeof name);
    l->loadState = DOC_LOADED;
    return 0;
}

int32_t load3DLayer(OBJ_Object* layer, LayerRecord* l, OBJ_Object* file, FLR_FileSpec* spec) {
    if (!seekToStorage(l, file)) return -1;
    if (!vx::isl::LayerEditData(layer) && !vx::later::Get().elements.createEditData(layer)) {
        MSG_LogMsg(0, kMsgNoDescriptor, 0, 0);
        return -1;
    }
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    auto* model = d ? static_cast<EEL_OBJECT*>(EEL3D_CreateObject(nullptr, 0, 43, 0)) : nullptr;
    // Without its descriptor the layer cannot hold a model: a failure, not a success.
    if (!model) {
        MSG_LogMsg(0, kMsgNo3DDescriptor, 0, 0);
        dropEditData(l);
        return -1;
    }
    vx::later::Get().elements.appendObject(d->root, model);
    d->property113 = 1;
    elementMap(layer, l);
    char name[kNameSize];
    memcpy(name, l->name, sizeof name);
    int32_t r = readThroughHub(layer, l, file, spec);
    if (r < 0) {
        dropEditData(l);
        return r;
    }
    memcpy(l->name, name, sizeof name);
    l->loadState = DOC_LOADED;
    EEL3D_GetView(layer, 4, 0, 0);
    return 0;
}

int32_t addTiffAnnotationLayer(OBJ_Object* raster, LayerRecord* r) {
    Header* h = HEL_Data(r->header);
    OBJ_Object* page = parentOf(raster);
    DocRecord* p = docRec(page);
    if (!h || !p) return -1;
    OBJ_Object* layer = DOC_CreateLayer(kAnnotationLayer, p->source, DOC_LOADED, 0, kAnnotationKind, 0);
    if (!layer) return -1;
    LayerRecord* l = layerRec(layer);
    l->tiffAnnotation = 1;
    OBJ_Object* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0));
    if (OBJ_InsertObjectTrace(page, after ? after : page, layer, VX_HERE) != 0) {
        MSG_DispError(0, -1, kMsgNoInsert, 0, 0);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return -1;
    }
    if (!vx::isl::LayerEditData(layer) && !vx::later::Get().elements.createEditData(layer)) {
        MSG_LogMsg(0, kMsgNoEditData, 0, 0);
        return -1;
    }
    MPL_Map* map = layerMap(nullptr, layer);
    if (map) {
        MPL_SetElemMap(int32_t(h->xres), int32_t(h->yres), 0, 0, map);
        MPL_SetCOMPloc(0, 0, h->width, h->length, map);
        MPL_GetMER(reinterpret_cast<MPL_Rect*>(l->extent), map);
    }
    l->format = r->format;
    l->saveFormat = r->saveFormat;
    l->sourceOrientation = r->sourceOrientation;
    l->targetOrientation = r->targetOrientation;
    release(l->source);
    release(l->target);
    l->source = l->target = nullptr;
    // The tag's bytes are in the directory copy the header reader keeps, at the tag's offset
    // within it; a tag that does not lie inside the copy hands the reader nothing.
    HEL_TiffArea a;
    memcpy(&a, h->formatArea, sizeof a);
    const uint64_t size = h->secondRaw ? RMM_Size(h->secondRaw) : 0;
    const bool inside = uint64_t(a.annotOffset) + a.annotLength <= size;
    EFL_ReadTiffAnnot(layer, map, h->secondRaw, inside ? a.annotLength : uint32_t(0), inside ? a.annotOffset : uint32_t(0));
    return 0;
}

int32_t reportLoadError(const char* name, int32_t r) {
    if (r >= 0) return r;
    MSGID id;
    switch (r) {
    case -int32_t(FMT_DWG13): id = 1123; break;
    case -6403:
    case -6404:
    case -6406: id = 1273; break;
    case -6405: id = 1122; break;
    case -6401: id = 1124; break;
    case -512: id = 1126; break;
    default: id = kMsgLoadFailed; break;
    }
    MSG_DispError(0, -1, id, name ? name : "", 0);
    return r;
}

} // namespace vx::doc
