// The "QUOREL Raster" block of an area: the area's shape, its points and an Intel-order
// TIFF of the page's visible layers merged under the area, at the first raster's own
// resolution.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "edt_clipblock.h"
#include "edt_cutcopy.h"
#include "edt_tools.h"

#include "os/gmem.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/pil.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/cfg.h"
#include "vx/rmm.h"

namespace vx::edt {

namespace {

constexpr int32_t kTiffIntel = 0x300;
constexpr uint64_t kMaxFile = uint64_t(1) << 30;

// The TIFF sub-format for a colour table's depth (bilevel G4, 8-bit and 24-bit); 0 for
// any other depth.
int32_t SubFormat(const SEL_CLOR* table) {
    const int32_t bits = table ? table->bits : 1;
    return bits == 1 ? 4 : bits == 8 ? 12 : bits == 24 ? 11 : 0;
}

// A private folder for the file, removed with what is in it.
class TempFolder {
public:
    TempFolder() {
        std::error_code ec;
        const std::string pattern = (std::filesystem::temp_directory_path(ec) / "vxclipXXXXXX").string();
        if (ec) return;
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) path_ = name.data();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Owned {
    OBJ_Object* o = nullptr;
    ~Owned() {
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    }
};

// The raster's pixels under the area (component pixels, inclusive) saved as a TIFF file's
// bytes; empty when anything fails.
std::vector<uint8_t> AreaTiff(COM_GUI* gui, OBJ_Object* store, const Header* source, const MPL_Rect& pixels,
                              int32_t format) {
    std::vector<uint8_t> bytes;
    MPL_Map* map = MPL_AllocMap();
    if (!map) return bytes;
    MPL_SetElemMap(1200, 1200, 0, 0, map);
    MPL_SetCOMPloc(0, 0, int32_t(source->imageWidth), int32_t(source->imageLength), map);
    MPL_Rect clip{};
    MPL_Rect from = pixels;
    MPL_COMPtoWORK(&from, &clip, map);
    SEL_CLOR* colours = source->colours ? SEL_CLOR_Copy(source->colours) : nullptr;
    int32_t lines = 0, width = 0, cancel = 0;
    Owned cut;
    cut.o = static_cast<OBJ_Object*>(PIL_RastProcess(gui, store, map, 0.0, 0, &clip, &lines, &width, &colours, &cancel));
    MPL_FreeMap(map);
    Owned header;
    header.o = cut.o && lines > 0 && width > 0 ? HEL_AllocateHeader() : nullptr;
    Header* h = HEL_Data(header.o);
    if (!h) {
        if (colours) SEL_CLOR_Free(colours);
        return bytes;
    }
    h->format = format;
    h->xres = source->xres;
    h->yres = source->yres;
    h->length = lines;
    h->width = width;
    h->imageLength = uint32_t(lines);
    h->imageWidth = uint32_t(width);
    h->stripCount = 1;
    if (colours) {
        SEL_CLOR_Free(h->colours);  // the fresh header's own two colours
        h->colours = colours;
    }
    TempFolder folder;
    if (folder.path().empty()) return bytes;
    const std::string name = folder.path() + "/area.tif";
    FLR_FileSpec spec{};
    if (FLR_SplitPath(name.c_str(), spec.folder, spec.name) != 0) return bytes;
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, -1);
    if (!storage) return bytes;
    OBJ_Object* file = nullptr;
    int32_t r = FLR_Open(storage, FLR_CREATE, &file);
    if (r == 0 && file) {
        r = PIL_SaveRast(cut.o, file, header.o, nullptr, format, 0, nullptr, nullptr, nullptr, 0, nullptr);
        if (FLR_Close(file) != 0) r = -1;
    } else {
        r = -1;
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (r != 0) return bytes;
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (!in || size <= 8 || uint64_t(size) > kMaxFile) return bytes;
    in.seekg(0);
    bytes.resize(size_t(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
    return bytes;
}

// The colour table the merge is made with: the page's first layer's when only the active
// raster is cut, else the largest table among the page's raster layers (an element layer's
// table is the default palette it was made with, which would turn every bilevel copy grey).
const SEL_CLOR* MergeColours(Ctx& c, OBJ_Object* first) {
    const auto* tools = static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
    auto colours = [](OBJ_Object* l) -> const SEL_CLOR* {
        const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_RASTER_HEADER)));
        return h ? h->colours : nullptr;
    };
    const SEL_CLOR* best = colours(first);
    if (tools && tools->cutActiveRasterOnly) return best;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(c.page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) continue;
        const SEL_CLOR* t = colours(l);
        if (t && (!best || t->coloursUsed > best->coloursUsed)) best = t;
    }
    return best;
}

// The page's visible layers merged at the raster's resolution into a store of their own,
// with the header of what was written; false when the merge cannot be made.
bool MergePage(Ctx& c, OBJ_Object* raster, const MPL_Map* rasterMap, const SEL_CLOR* colours, int32_t format,
               Owned* store, Owned* header) {
    Owned made;
    made.o = HEL_AllocateHeader();
    Header* h = HEL_Data(made.o);
    Header* source = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(raster, DOC_PROP_RASTER_HEADER)));
    if (!h || !source || HEL_CopyHeader(source, h, format & 0xFF00) != 0) return false;
    if (h->colours) SEL_CLOR_Free(h->colours);
    h->colours = colours ? SEL_CLOR_Copy(colours) : SEL_CLOR_Alloc(2);
    if (!h->colours) return false;
    // One display pixel to a raster pixel, upright: the block keeps the raster's own frame.
    SEL_DSP view = c.view ? *c.view : SEL_DSP{};
    double scale = 0.0;
    if (MPL_GetResYFactor(1200, 0, rasterMap, &scale) != 0 || !(scale > 0)) return false;
    view.scale = scale;
    view.aspect = source->yres > 0 && source->xres > 0 ? double(source->xres) / source->yres : 1.0;
    view.rotation = 0;
    view.mirror = 0;
    TempFolder folder;
    if (folder.path().empty()) return false;
    FLR_FileSpec spec{};
    if (FLR_SplitPath((folder.path() + "/merged.tif").c_str(), spec.folder, spec.name) != 0) return false;
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, -1);
    if (!storage) return false;
    OBJ_Object* file = nullptr;
    int32_t r = FLR_Open(storage, FLR_CREATE, &file);
    if (r == 0 && file) {
        r = PIL_MergeAndSave(c.docwin, c.page, file, made.o, nullptr, format, 0, &view, &store->o, &header->o, -1,
                             nullptr);
        if (FLR_Close(file) != 0) r = -1;
    } else {
        r = -1;
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return r == 0 && store->o && HEL_Data(header->o);
}

} // namespace

os::gmem::HGLOBAL RasterBlock(Ctx& c, OBJ_Object*, const MPL_Map* map, const EEL_OBJECT* area, const EEL_MER& mer) {
    if (!c.docwin || !c.page || !map || !area) return 0;
    OBJ_Object* raster = FirstLayer(c.page);
    if (!raster || ISL_GetProperty(raster, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) return 0;
    const MPL_Map* rasterMap = LayerMap(c.docwin, raster);
    const SEL_CLOR* colours = MergeColours(c, raster);
    const int32_t sub = SubFormat(colours);
    if (!rasterMap || !sub) return 0;
    clip::Shape shape;
    if (!clip::ShapeFromElement(area, &shape)) return 0;
    // The TIFF keeps the raster's own frame, so the shape is only moved to start at 0; a
    // reader on a turned view turns both.
    clip::Normalise(&shape, 0, 0);
    Owned store, header;
    if (!MergePage(c, raster, rasterMap, colours, kTiffIntel | sub, &store, &header)) return 0;
    const Header* merged = HEL_Data(header.o);
    if (merged->imageWidth == 0 || merged->imageLength == 0) return 0;
    // The merge starts at the page's first corner: the area is taken in raster pixels from
    // there, and brought inside what was merged.
    auto* extent = reinterpret_cast<int32_t*>(ISL_GetProperty(c.page, DOC_PROP_EXTENT));
    if (!extent) return 0;
    const MPL_Rect pageExtent{extent[0], extent[1], extent[2], extent[3]};
    RMM_Free(extent);
    const MPL_Rect xwork{mer.x1, mer.x2, mer.y1, mer.y2};
    MPL_Rect page{}, comp{}, origin{};
    if (MPL_XWORKtoPAGE(&xwork, &page, map) != 0 || MPL_PAGEtoCOMP(&page, &comp, rasterMap) != 0 ||
        MPL_PAGEtoCOMP(&pageExtent, &origin, rasterMap) != 0)
        return 0;
    const int64_t ox = std::min(origin.x1, origin.x2), oy = std::min(origin.y1, origin.y2);
    const int64_t w = merged->imageWidth, l = merged->imageLength;
    // Both edges are the band's own pixels, which a cut covers: the far one is taken too.
    const MPL_Rect pixels{int32_t(std::clamp<int64_t>(std::min(comp.x1, comp.x2) - ox, 0, w - 1)),
                          int32_t(std::clamp<int64_t>(std::max(comp.x1, comp.x2) - ox, 0, w - 1)),
                          int32_t(std::clamp<int64_t>(std::min(comp.y1, comp.y2) - oy, 0, l - 1)),
                          int32_t(std::clamp<int64_t>(std::max(comp.y1, comp.y2) - oy, 0, l - 1))};
    if (pixels.x1 >= pixels.x2 || pixels.y1 >= pixels.y2) return 0;
    const std::vector<uint8_t> tiff = AreaTiff(c.gui, store.o, merged, pixels, kTiffIntel | sub);
    if (tiff.empty()) return 0;
    const std::vector<uint8_t> block = clip::WriteRasterBlock(shape, tiff.data(), tiff.size());
    if (block.empty()) return 0;
    return os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, block.data(), block.size());
}

} // namespace vx::edt
