// Demand loading: a page's layers are built from its file when first asked for, and a
// layer's raster is read only when its content is needed.
#include "doc_internal.h"
#include "doc_open_internal.h"
#include "doc_component_lists.h"
#include "doc_element_sets.h"
#include "doc_view_records.h"
#include "vx/later.h"

#include "vx/cfg.h"
#include "vx/els.h"
#include "vx/fmt.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/pil_load.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>

namespace vx::doc {
namespace {

constexpr int32_t kMultiImageRaster = FMT_MPAGE_TIFF;
constexpr int32_t kFormatDs2 = FMT_DS2;
constexpr int32_t kLayer3D = 11;
constexpr MSGID kMsgCannotRead = 1284;
constexpr MSGID kMsgBadRaster = 1124;
constexpr MSGID kMsgLayerFailed = 34046;
constexpr MSGID kMsgAlreadyLoaded = 33990;
constexpr MSGID kMsgRasterFailed = 33988;
constexpr MSGID kMsgNoComponents = 33899;
constexpr MSGID kMsgNoComponentList = 33898;
constexpr MSGID kMsgNoHeader = 33984;
constexpr int32_t kAlreadyLoaded = -4022;
constexpr int32_t kCannotOpen = -4023;
constexpr int32_t kHeaderRefused = -6405;
constexpr int32_t kReaderRefusal = 2402;

bool isDynamicFormat(int32_t f) {
    return (f & 0x10000000) || f == 0x4249 || f == 0x434A || f == 0x434B;
}

bool isRasterPageFormat(int32_t f) {
    return FMT_IsRasterFormat(FMT_FormatId(f)) != FMT_NOT_RASTER || f == kMultiImageRaster ||
           f == FMT_MPAGE_DCX || f == FMT_MPAGE_FXS || isDynamicFormat(f) || (f & 0x8000000) || (f & 0x2000000) ||
           (f & 0x4000000);
}

void clearShowBit() { MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW); }

void destroyHeader(LayerRecord* l) {
    release(l->header);
    l->header = nullptr;
}

Rast* rastOf(OBJ_Object* store) {
    return store ? static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE)) : nullptr;
}

// The header of the image the layer stands for: the image at that index of the chain, the
// others released.
int32_t keepIndexedImage(LayerRecord* l, int32_t index) {
    if (index < 0) index = 0;
    OBJ_Object* h = l->header;
    for (int32_t i = 0; i < index && h; ++i) {
        OBJ_Object* next = HEL_QueryNext(h);
        HEL_SetNext(h, nullptr);
        if (h != l->header) release(h);
        h = next;
    }
    OBJ_Object* first = l->header;
    l->header = h;
    if (first != h) release(first);
    if (!h) return -1;
    // Whatever follows is another layer's.
    for (OBJ_Object* n = HEL_QueryNext(h); n;) {
        OBJ_Object* after = HEL_QueryNext(n);
        HEL_SetNext(n, nullptr);
        release(n);
        n = after;
    }
    HEL_SetNext(h, nullptr);
    return 0;
}

void setFromHeader(OBJ_Object* layer, Header* h) {
    ISL_SetProperty(layer, DOC_PROP_FORMAT, h->format);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, rasterSaveFormat(h->format));
    ISL_SetProperty(layer, DOC_PROP_SOURCE_ORIENTATION, h->rotation);
    ISL_SetProperty(layer, DOC_PROP_TARGET_ORIENTATION, h->rotation);
    ISL_SetProperty(layer, DOC_PROP_SOURCE_INFO, VXLPARAM(h->text));
    ISL_SetProperty(layer, DOC_PROP_TARGET_INFO, VXLPARAM(h->text));
}

// Every strip of the image lies inside the file: a file cut short is not read as a
// whole image.
bool stripsInside(const Header* h, OBJ_Object* file, int32_t start) {
    if (!h->stripOffsets || !h->stripByteCounts) return true;
    FLR_StatusRecord st{};
    if (FLR_Stat(file, &st) != 0) return false;
    for (uint32_t i = 0; i < h->stripCount; ++i) {
        uint64_t end = uint64_t(start) + h->stripOffsets[i] + h->stripByteCounts[i];
        if (end > st.size) return false;
    }
    return true;
}

// Only the TIFF readers fill the format area with their own record.
bool hasAnnotations(const Header* h) {
    int32_t family = h->format & 0xFF00;
    if (family != 0x300 && family != 0x1400) return false;
    HEL_TiffArea a;
    memcpy(&a, h->formatArea, sizeof a);
    return a.annotFlag != 0;
}

// The layer's place on its page: the image at its resolution from the page's origin, turned
// and mirrored as its header says (a bottom-up file's rows are stored last line first); a
// size padded to whole strips or tiles is not the image's.
void placeRaster(OBJ_Object* layer, LayerRecord* l, Header* h) {
    if (auto* element = reinterpret_cast<EEL_OBJECT*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_DISPLAY_PARAMS))) HEL_HdrToElem(h, element);
    MPL_Map* map = layerMap(nullptr, layer);
    if (!map || h->width <= 0 || h->length <= 0) return;
    const auto res = [](double r) { return r >= 1 && r <= 100000 ? int32_t(r + 0.5) : 200; };
    const auto size = [](uint32_t image, int32_t stored) {
        return image > 0 && image <= uint32_t(stored) ? int32_t(image) : stored;
    };
    const int32_t turn = ((h->rotation % 360 + 360) % 360) / 90;
    MPL_SetElemMap(res(h->xres), res(h->yres > 0 ? h->yres : h->xres), turn, h->mirror == 1 ? 4 : 0, map);
    MPL_SetCOMPloc(0, 0, size(h->imageWidth, h->width), size(h->imageLength, h->length), map);
    MPL_GetMER(reinterpret_cast<MPL_Rect*>(l->extent), map);
}

// A raster that says where it lies in drawing units maps drawings onto it: the page takes
// an import settings record from its world rectangle unless it has one already.
void placeInWorld(OBJ_Object* layer, const Header* h) {
    constexpr int32_t kWorldFormat = 0x20020000;
    OBJ_Object* page = parentOf(layer);
    DocRecord* p = docRec(page);
    if (!p || p->importSettings) return;
    const double x1 = h->world[0], y1 = h->world[1], x2 = h->world[2], y2 = h->world[3];
    const double w = x2 - x1, ht = y2 - y1;
    if (!std::isfinite(w) || !std::isfinite(ht) || w == 0 || ht == 0) return;
    EFL_ImportInfo* info = newImportInfo(layer, kWorldFormat);
    if (!info) return;
    info->xMin = x1, info->yMin = y1, info->xMax = x2, info->yMax = y2;
    info->xScale = h->width / w;
    info->yScale = h->length / ht;
    info->xOffset = toInt(-(info->xScale * x1));
    info->yOffset = toInt(-(info->yScale * y1) - h->length);
    info->geo = 1;
    ISL_SetProperty(page, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(info));
    RMM_Free(info);
}

int32_t loadRasterLayer(OBJ_Object* layer, LayerRecord* l, OBJ_Object* file) {
    int32_t offset = FLR_GetOffset(l->source);
    if (offset > 0 && FLR_Seek(file, offset, nullptr, FLR_SEEK_SET) != offset) return -1;
    int32_t start = FLR_Seek(file, 0, nullptr, FLR_SEEK_CUR);
    if (start < 0) return -1;
    if (!l->header) {
        OBJ_Object* header = HEL_AllocateHeader();
        if (!header) {
            MSG_LogMsg(0, kMsgNoHeader, 0, 0);
            return -1;
        }
        l->header = header;
        // A container's page index counts its images; its storage holds only the one.
        bool container = l->format == FMT_MPAGE_DCX || l->format == FMT_MPAGE_FXS;
        int32_t r = HEL_ReadHeader(header, file);
        if (r != 0) {
            MSG_DispError(0, -1, kMsgBadRaster, l->name, 0);
            clearShowBit();
            destroyHeader(l);
            return r == kReaderRefusal ? kHeaderRefused : -1;
        }
        setFromHeader(layer, HEL_Data(l->header));
        if (keepIndexedImage(l, container ? 0 : l->pageIndex) != 0) return -1;
    }
    Header* h = HEL_Data(l->header);
    if (h) {
        placeRaster(layer, l, h);
        placeInWorld(layer, h);
    }
    if (!h || !stripsInside(h, file, start)) {
        destroyHeader(l);
        MSG_LogMsg(0, kMsgRasterFailed, 0, 0);
        return -1;
    }
    // Offsets of the strip table count from where the image starts.
    if (FLR_Seek(file, start, nullptr, FLR_SEEK_SET) != start) return -1;
    OBJ_Object* store = PIL_LoadRaster(file, l->header);
    if (!store) {
        destroyHeader(l);
        MSG_LogMsg(0, kMsgRasterFailed, 0, 0);
        return -1;
    }
    release(l->content);
    l->content = store;
    if (h->colours) {
        if (SEL_CLOR* copy = SEL_CLOR_Copy(h->colours)) {
            if (l->colourMap) SEL_CLOR_Free(static_cast<SEL_CLOR*>(l->colourMap));
            l->colourMap = copy;
        }
    }
    l->loadState = DOC_LOADED;
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (f && f->tiffShowAnnotations && hasAnnotations(h)) addTiffAnnotationLayer(layer, l);
    return 0;
}

// The layer's data from an open file: a layer of no kind yet takes it from the file, then
// the loader of its kind reads it.
int32_t loadLayerStream(OBJ_Object* layer, LayerRecord* l, OBJ_Object* file, FLR_FileSpec* spec) {
    if (!l->format && spec->name[0]) {
        int32_t mode = MSG_GetCurMode();
        MSG_ChangeMode(0);
        l->format = int32_t(FMT_DetermineFormat(spec, 3));
        MSG_ChangeMode(mode);
    }
    if (layerKindFromFile(l, file, spec) != 0) return -1;
    // Settings a component list left for this layer are the page's from this load on.
    if (l->pendingImport) {
        if (OBJ_Object* page = parentOf(layer); page && isPage(page)) ISL_SetProperty(page, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(l->pendingImport));
        RMM_Free(l->pendingImport);
        l->pendingImport = nullptr;
    }
    int32_t r = 0;
    // A file its plug-in reads lazily gives its content through its resource.
    if (isDynamicFormat(l->format)) r = 0;
    else if (l->kind == DOC_LAYER_RASTER) r = loadRasterLayer(layer, l, file);
    else if ((l->kind >= 2 && l->kind <= 4) || (l->kind >= 6 && l->kind <= 8)) r = loadVectorLayer(layer, l, file, spec);
    else if (l->kind == kLayer3D) r = load3DLayer(layer, l, file, spec);
    return reportLoadError(spec->name, r);
}

// The layer's data from its file; the contents of dynamic documents come from their
// plug-in instead.
int32_t loadLayerFile(OBJ_Object* layer, LayerRecord* l) {
    if (l->loadState != DOC_ON_FILE) return 0;
    if (isDynamicFormat(l->format)) return 0;
    FLR_FileSpec spec{};
    if (l->source) {
        FLR_GetBaseFilename(l->source, spec.name);
        FLR_GetPath(l->source, spec.folder);
    }
    SEL_TIME_Start(SEL_TIME_LOADTIME | SEL_TIME_LOAD, spec.name);
    auto timed = [](int32_t r) {
        SEL_TIME_Stop(SEL_TIME_LOAD);
        SEL_TIME_Write(SEL_TIME_LOAD);
        return r;
    };
    OBJ_Object* file = nullptr;
    if (!l->source || FLR_Open(l->source, FLR_READ | FLR_RANDOM, &file) != 0 || !file) {
        MSG_DispError(0, -1, kMsgCannotRead, spec.name, 0);
        clearShowBit();
        return timed(kCannotOpen);
    }
    int32_t r = loadLayerStream(layer, l, file, &spec);
    FLR_Close(file);
    return timed(r);
}

// The kind of the one layer a page's own file gives: drawings and lazily read files are
// vector layers, models 3D; rasters and the formats read through a raster resource raster.
int32_t singleLayerKind(int32_t f) {
    if (f == 0x4249 || f == 0x434A || f == 0x434B) return DOC_LAYER_RASTER;
    if (f & (0x8000000 | 0x2000000 | 0x10000000)) return 3;
    if (f & 0x4000000) return kLayer3D;
    return DOC_LAYER_RASTER;
}

// The permissions of layers made from a page's own file follow the configuration.
int32_t ownFileChoice() { return CFG_UIconfigured(99) || CFG_UIconfigured(100) ? 3 : 1; }

OBJ_Object* insertionPoint(OBJ_Object* page) {
    auto* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0));
    return after ? after : page;
}

// A DS2 page: one vector layer per layer of the page in the file, each on the part of the
// file the hub says it takes and linked to the document's tables. A range the file does
// not hold is not made a storage: that layer reads from the page's file.
int32_t ds2Layers(OBJ_Object* page, DocRecord* d) {
    constexpr int32_t kMaxLayers = 512;
    OBJ_Object* h = nullptr;
    if (!d->source || FLR_Open(d->source, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return -1;
    uint16_t count = 0;
    uint32_t* offsets = nullptr;
    uint32_t* sizes = nullptr;
    int32_t r = EFL_QueryDS2LayerInfo(h, page, &count, &offsets, &sizes);
    FLR_StatusRecord st{};
    bool sized = FLR_Stat(h, &st) == 0;
    FLR_Close(h);
    int32_t n = r < 0 ? 0 : std::min<int32_t>(count, kMaxLayers);
    bool ranged = offsets && sizes && RMM_Size(offsets) >= size_t(n) * sizeof(uint32_t) &&
                  RMM_Size(sizes) >= size_t(n) * sizeof(uint32_t);
    FLR_FileSpec spec{};
    FLR_GetBaseFilename(d->source, spec.name);
    FLR_GetPath(d->source, spec.folder);
    char* pageRecord = reinterpret_cast<char*>(ISL_GetProperty(page, DOC_PROP_BLOCK));
    int32_t result = 0;
    for (int32_t i = 0; i < n && result == 0; ++i) {
        OBJ_Object* storage = nullptr;
        if (ranged && sized && sizes[i] > 0 && uint64_t(offsets[i]) + sizes[i] <= st.size &&
            uint64_t(offsets[i]) + sizes[i] <= uint64_t(INT32_MAX))
            storage = FLR_CreateFileStorage(&spec, int32_t(offsets[i]), int32_t(sizes[i]));
        OBJ_Object* layer =
            DOC_CreateLayer(spec.name, storage ? storage : d->source, DOC_ON_FILE, d->pageIndex, 3, ownFileChoice());
        release(storage);
        if (!layer || OBJ_InsertObjectTrace(page, insertionPoint(page), layer, VX_HERE) != 0) {
            release(layer);
            result = -1;
            break;
        }
        ISL_SetProperty(layer, DOC_PROP_FORMAT, d->format);
        ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, d->format);
        if (pageRecord)
            memcpy(layerRec(layer)->block + kTablesLinkAt, pageRecord + kTablesLinkAt, sizeof(void*));
    }
    RMM_Free(offsets);
    RMM_Free(sizes);
    return result;
}

} // namespace

EFL_ImportInfo* newImportInfo(OBJ_Object* layer, int32_t format) {
    void* block = EFL_CreateInfo(layer, format);
    if (!block) return nullptr;
    if (RMM_Size(block) < sizeof(EFL_ImportInfo)) {
        RMM_Free(block);
        return nullptr;
    }
    return static_cast<EFL_ImportInfo*>(block);
}

// The layer's data from a block of bytes, as if they were its file.
VXLPARAM loadLayerFromMemory(OBJ_Object* layer, VXLPARAM size, const void* memory) {
    LayerRecord* l = layerRec(layer);
    if (!l) return -1;
    OBJ_Object* handle = nullptr;
    if (!memory || size <= 0 || size > INT32_MAX ||
        FLR_OpenMemory(memory, FLR_READ, int32_t(size), &handle) != 0 || !handle) {
        MSG_DispError(0, -1, kMsgCannotRead, "", 0);
        clearShowBit();
        return kCannotOpen;
    }
    FLR_FileSpec none{};
    int32_t r = loadLayerStream(layer, l, handle, &none);
    FLR_Close(handle);
    return r;
}

namespace {

// Drawings of formats the engine cannot write back may not be deleted from when the user
// asks so.
void limitReadOnlyFormats(LayerRecord* l) {
    static const int32_t kSingle[] = {FMT_MI,  FMT_ATTC,  FMT_DRW1,  FMT_WMF,  FMT_HPGL, FMT_HPGL2,
                                      FMT_DGN_2D, FMT_DGN_3D, FMT_DWF, FMT_DWG13, FMT_DWG, FMT_JOB_TICKET,
                                      FMT_DWG_2004, FMT_RTF, FMT_MSWORD97, FMT_MSWORD2000, FMT_MSWORD2002, FMT_UNICODETEXT_LE,
                                      FMT_UNICODETEXT_BE, FMT_MSWORD2003, FMT_HPGL2_RTL, FMT_HPGL2_RTL_PCL};
    static const int32_t kRanges[][2] = {{FMT_XMS, FMT_DWG15_2002}, {FMT_WPERFECT, FMT_ASCIITEXT}, {FMT_AQUA, FMT_TWCOLD}};
    if (l->kind == DOC_LAYER_RASTER) return;
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!f || !f->disableReadOnlyMods) return;
    bool listed = false;
    for (int32_t v : kSingle) listed |= l->format == v;
    for (const auto& r : kRanges) listed |= l->format >= r[0] && l->format <= r[1] && (l->format & 0xFFFF) == 0;
    if (listed) l->flags &= ~(1u << 17);
}

// Each view that shows the layer takes it into its page's state: the work rectangle grows
// to hold it, a first raster becomes the active one, and the page counts as displayed once
// none of its shown layers waits for its data.
void tellViews(OBJ_Object* layer, LayerRecord* l) {
    OBJ_Object* page = parentOf(layer);
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_VIEW_LIST, 0, 0));
    if (!views || !page) {
        release(views);
        return;
    }
    bool placed = l->extent[0] != 0x7FFFFFFF && l->extent[1] != 0x7FFFFFFF;
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, VX_HERE); i < n; ++i) {
        OBJ_Object* view = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        if (!view || !exactDescriptor(view, layer)) continue;
        PageView* p = pageView(exactDescriptor(view, page));
        if (!p) continue;
        // A page shown against an edge or its middle keeps its image there.
        if (p->dsp.centreMode >= 1 && p->dsp.centreMode <= 9)
            if (MPL_Map* map = layerMap(view, layer))
                MPL_CenterImage(p->dsp.displayWidth, p->dsp.displayHeight, p->dsp.centreMode, map);
        if (placed) MPL_AdjustMER(reinterpret_cast<MPL_Rect*>(p->dsp.workRect), reinterpret_cast<const MPL_Rect*>(l->extent));
        if (l->kind == DOC_LAYER_RASTER && !p->activeRaster) p->activeRaster = layer;
        p->firstDisplay = 1;
        if (ISL_GetViewProperty(view, layer, DOC_VIEW_VISIBLE) != 1) continue;
        for (OBJ_Object* c = firstChild(page); c; c = nextSibling(c))
            if (LayerRecord* o = layerRec(c); o && !o->content) p->firstDisplay = 0;
    }
    release(views);
}

int32_t featureOfKind(int32_t kind) {
    switch (kind) {
    case 1: return 15;
    case 3: return 17;
    case 4: return 19;
    case 6: return 20;
    case 7: return 16;
    case 8: return 18;
    default: return 0;
    }
}

// A layer that could not be read leaves its page.
void dropFailedLayer(OBJ_Object* layer, LayerRecord* l) {
    vx::later::Get().api.notifyLoadObjectFailed(layer);
    MSG_LogMsg(0, kMsgLayerFailed, l->name, 0);
    if (parentOf(layer) && OBJ_RemoveObjectTrace(layer, VX_HERE) == layer) release(layer);
}

bool hasRasterInMemory(LayerRecord* l) {
    if (typeOf(l->content) != OBJ_TYPE_RASTSTORE) return false;
    OBJ_Object* base = RSL_GetBaseRast(l->content);
    Rast* r = rastOf(base);
    return r && RSL_GetClass(r) == 0;
}

VXSTATUS loadLayer(OBJ_Object* layer, LayerRecord* l) {
    if (!l->content) {
        int32_t saved[4];
        bool keep = l->kind == DOC_LAYER_RASTER && l->extent[1] == -1 && l->extent[3] == -1;
        if (keep) memcpy(saved, l->extent, sizeof saved);
        VXSTATUS r = DOC_LoadLayerData(layer);
        if (r < 0) {
            dropFailedLayer(layer, l);
            return r;
        }
        if (keep) memcpy(l->extent, saved, sizeof saved);
        return 0;
    }
    l->dataPresent = 1;
    if (isDynamicFormat(l->format) && l->content == l->savedLink) return -1;
    // The plug-in is asked for the content on each read.
    if (typeOf(l->content) == OBJ_TYPE_DYNALINK) return 0;
    if (l->kind == DOC_LAYER_RASTER && !hasRasterInMemory(l)) {
        if (ELS_Func(layer, ELS_LOAD_FULL_RASTER, 0, 0) != 0) {
            vx::later::Get().api.notifyLoadObjectFailed(layer);
            return -1;
        }
    }
    return 0;
}

// The floating-point flags a load left are reported, then cleared.
void reportFloatingPoint() {
    int flags = fetestexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (flags && sys && sys->timing > 2) {
        char line[64];
        snprintf(line, sizeof line, "Floating point status 0x%X after a load.", unsigned(flags));
        MSG_WriteLogLine(line);
    }
}

} // namespace

// The full raster of a raster layer: read from the file when the layer holds none, read
// again without a preview when it holds only one.
VXLPARAM loadFullRaster(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    if (!l || l->kind != DOC_LAYER_RASTER) return -1;
    if (!l->content) return DOC_LoadObject(layer) == 0 && l->content ? 0 : -1;
    if (hasRasterInMemory(l)) return 0;
    if (Header* h = HEL_Data(l->header)) HEL_SetPreviewType(h, 0);
    OBJ_Object* old = l->content;
    l->content = nullptr;
    int32_t state = l->loadState;
    l->loadState = DOC_ON_FILE;
    int32_t r = loadLayerFile(layer, l);
    if (r != 0 || !l->content) {
        release(l->content);
        l->content = old;
        l->loadState = state;
        return -1;
    }
    release(old);
    return 0;
}

} // namespace vx::doc

using namespace vx::doc;

VXSTATUS DOC_LoadComponents(OBJ_Object* page) {
    DocRecord* d = docRec(page);
    if (!d || !isPage(page)) return -1;
    if (d->loadState != DOC_ON_FILE) return 0;
    d->loadState = DOC_LOADED;
    DocRecord* top = docRec(parentOf(page));
    bool dynamic = top && top->dynaResource;
    if (!dynamic && !isRasterPageFormat(d->format)) {
        if (readComponentList(page) == 0) return 0;
        MSG_LogMsg(0, kMsgNoComponentList, 0, 0);
        d->loadState = DOC_LOADED;
        DOC_NewView(nullptr, page);
        return -1;
    }
    if (d->format == kFormatDs2 && !dynamic) {
        if (ds2Layers(page, d) == 0) return 0;
        for (OBJ_Object* c = firstChild(page); c; c = firstChild(page))
            if (OBJ_RemoveObjectTrace(c, VX_HERE) == c) release(c);
        MSG_LogMsg(0, kMsgNoComponents, 0, 0);
        DOC_NewView(nullptr, page);
        return -1;
    }
    // One layer named after the page, on the page's file.
    OBJ_Object* layer =
        DOC_CreateLayer(d->name, d->source, DOC_ON_FILE, d->pageIndex, singleLayerKind(d->format), ownFileChoice());
    if (!layer || OBJ_InsertObjectTrace(page, page, layer, VX_HERE) != 0) {
        release(layer);
        d->loadState = DOC_ON_FILE;
        MSG_LogMsg(0, kMsgNoComponents, 0, 0);
        return -1;
    }
    ISL_SetProperty(layer, DOC_PROP_FORMAT, d->format);
    bool raster = FMT_IsRasterFormat(FMT_FormatId(d->format)) != FMT_NOT_RASTER;
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, raster ? rasterSaveFormat(d->format) : d->format);
    DOC_Set(layer, DOC_SET_COLOUR_OVERRIDE, 0, 0);
    // A document read through a resource reaches its pages' content through it.
    if (dynamic) return dynaAttachLayer(layer);
    return 0;
}

VXSTATUS DOC_LoadLayerData(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    if (!l) return -1;
    if (typeOf(l->content) == OBJ_TYPE_RASTSTORE) {
        MSG_LogMsg(0, kMsgAlreadyLoaded, 0, 0);
        return kAlreadyLoaded;
    }
    // A layer kept under a symbolic location is read from where its resolver says.
    if (l->loadState >= 10 && ACL_ResolveLocation(layer, nullptr, 0) != 0) return -1;
    int32_t r = loadLayerFile(layer, l);
    if (r != 0) return r;
    l->dataPresent = 1;
    if (l->kind == DOC_LAYER_RASTER)
        if (Header* h = HEL_Data(l->header)) HEL_SetPreviewType(h, 0);
    limitReadOnlyFormats(l);
    tellViews(layer, l);
    // A kind the configuration does not let the user see is hidden in every view.
    if (int32_t feature = featureOfKind(l->kind); feature && CFG_UIconfigured(feature) == 0)
        ISL_SetViewProperty(ISL_ALL_VIEWS, layer, DOC_VIEW_VISIBLE, 0);
    return 0;
}

VXSTATUS DOC_LoadObject(OBJ_Object* o) {
    ShowBitScope scope;
    VXSTATUS r = 0;
    if (DocRecord* d = docRec(o)) {
        // Pages build their layers from their raster file or component list, the other
        // documents their children from their list file.
        if (d->loadState == DOC_ON_FILE && isPage(o)) r = DOC_LoadComponents(o);
        else if ((d->loadState == DOC_ON_FILE && (d->format == FMT_MPAGE_DAS || d->format == FMT_MPAGE_SET)) ||
                 d->loadState >= 10)
            r = DOC_LoadDasObject(o);
    } else if (LayerRecord* l = layerRec(o)) {
        r = loadLayer(o, l);
    }
    reportFloatingPoint();
    return r;
}

VXSTATUS DOC_LoadAllData(OBJ_Object* o) {
    if (!isPage(o)) return isDoc(o) || isLayer(o) ? DOC_LoadObject(o) : 0;
    if (VXSTATUS r = DOC_LoadObject(o)) return r;
    OBJ_Object* layer = firstChild(o);
    if (!layer) return 0;
    bool loaded = false;
    while (layer) {
        OBJ_Object* next = nextSibling(layer);
        LayerRecord* l = layerRec(layer);
        VXSTATUS r = l ? DOC_LoadObject(layer) : 0;
        if (r == 0) loaded = true;
        // A failed layer has left the page, or (its reload refused) stays and is passed
        // over: either way the walk goes on after it, so that it ends.
        layer = next;
    }
    return loaded ? 0 : -1;
}
