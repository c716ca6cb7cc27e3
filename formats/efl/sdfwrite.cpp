// The export of a whole document tree into one DS2 document: the collect pass that gathers
// every layer's styles into one shared table, then the header, the page directory, the
// tables and each page's layer sections written by the DS2 writer, the page records patched
// and the end record. Nothing is written before the collect pass accepted every layer, and the
// file is written under a temporary name that takes the target's place only once complete, so
// a tree that cannot be written, a failed write or a killed export leaves the previous file.
#include "ds2write.h"
#include "file_offsets.h"
#include "efl_internal.h"  // EFL_EXPORT

#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sdf.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"
#include "vx/style.h"

#include "vx/pil_paint.h"
#include "os/resource.h"
#include "os/safefile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t kMsgNotPrepared = 2591, kMsgNotWritable = 2521, kMsgKind = 33989, kMsgHeader = 33976;
constexpr int32_t kPageType = 68;

struct Export {
    bool exporting = false;
    FLR_FileSpec spec{};   // the file written (the document model's temporary on a save)
    VxStyleTables tables{};
    std::vector<OBJ_Object*> pages;   // counted pages, depth first
};

// A whole-file replacement of the target: a named temporary beside it (the writer opens files
// by name), synced, given the target's permissions and renamed over it; dropped otherwise.
struct Replacement {
    std::string target, temp;
    bool begin(const FLR_FileSpec& spec, FLR_FileSpec* out) {
        std::string named = std::string(spec.folder) + "/" + spec.name;
        if (!os::safefile::Resolve(named, target)) return false;
        const int fd = os::safefile::MakeTemp(target, "", temp);
        if (fd < 0) return false;
        close(fd);
        const size_t slash = temp.rfind('/');
        if (slash == std::string::npos || temp.size() - slash > sizeof out->name || slash >= sizeof out->folder) return false;
        snprintf(out->folder, sizeof out->folder, "%s", temp.substr(0, slash).c_str());
        snprintf(out->name, sizeof out->name, "%s", temp.substr(slash + 1).c_str());
        return true;
    }
    bool commit() {
        const int fd = open(temp.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat old {};
        mode_t mode = 0;
        if (stat(target.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        const bool synced = fchmod(fd, mode) == 0 && fsync(fd) == 0;
        close(fd);
        if (!synced || rename(temp.c_str(), target.c_str()) != 0) return false;
        temp.clear();
        const std::string folder = target.substr(0, target.rfind('/') + 1);
        if (const int d = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
            fsync(d);
            close(d);
        }
        return true;
    }
    ~Replacement() {
        if (!temp.empty()) unlink(temp.c_str());
    }
};

bool counted(OBJ_Object* o) { return DOC_Validate(o, 8, 0, 0) == 0; }
bool isPage(OBJ_Object* o) { return OBJ_GetTypeTrace(o, VX_HERE) == kPageType; }

void gatherPages(OBJ_Object* o, std::vector<OBJ_Object*>& out) {
    if (isPage(o)) {
        out.push_back(o);
        return;
    }
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (counted(c)) gatherPages(c, out);
}

std::vector<OBJ_Object*> layersOf(OBJ_Object* page) {
    std::vector<OBJ_Object*> out;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (counted(c)) out.push_back(c);
    return out;
}

bool vectorKind(int32_t kind) { return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 11; }

// The writer's flag word reported as the document model's save reports it.
void report(int32_t r) {
    const uint32_t f = uint32_t(r);
    if (f & 0x1) MSG_DispError(5101, 1219, 1219, 0, 0);
    if (f & 0x2) MSG_DispError(5101, 1273, 1273, 0, 0);
    if (f & 0x4) MSG_DispError(5101, 1258, 1258, 4, 0);
    if (f & 0x8) MSG_DispWarning(5101, 1112, 1112, 0, 0);
    if (f & 0xA000) MSG_DispWarning(5101, 1116, 1116, 0, 0);
    if (f & 0x4000) MSG_DispWarning(5101, 1115, 1115, 0, 0);
    if (f & 0x1000) MSG_DispInfo(1093, 0, 0, 0);
}

// A raster layer as a vector layer holding one paste of its raster, pixel for pixel: the
// element map takes the raster's resolution, so the paste covers the raster's own size. A
// layer whose raster is not in memory goes as its window shows it. NULL: nothing to write.
OBJ_Object* rasterAsVectorLayer(OBJ_Object* layer) {
    auto* store = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA));
    const Rast* r = store ? static_cast<const Rast*>(OBJ_PrivateDataTrace(store, VX_HERE)) : nullptr;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    if (!r || r->width <= 0 || r->length <= 0 || !map)
        return PIL_ConvertRasterToVectorLayer(nullptr, layer, 0xFFFFFF, 0);
    OBJ_Object* edit = DOC_CreateNewLayer(8, 1);
    if (!edit) return nullptr;
    auto* editMap = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, edit, DOC_VIEW_MAP));
    if (editMap) MPL_SetElemMap(MPL_GetXres(map), MPL_GetYres(map), MPL_GetRotation(map), 0, editMap);
    DOC_SetNewLayerPerms(edit, layer);
    ISL_SetProperty(edit, DOC_PROP_NAME, ISL_GetProperty(layer, DOC_PROP_NAME));
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(edit, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    EEL_OBJECT* e = d && d->root ? EEL_AllocObject(EEL_TYPE_PASTE) : nullptr;
    if (!e) {
        OBJ_DestroyObjectTrace(edit, VX_HERE);
        return nullptr;
    }
    e->flags |= EEL_FLAGS_VIS;
    e->attribute = 0xFFFF;
    EEL_PASTE& p = e->u.paste;
    p.colour = 0xFFFFFF;
    p.raster = store;
    // The layer's palette, else the raster's own: the paste form needs one.
    auto* colours = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    p.colourTable = colours ? colours : r->colours;
    if (!p.colourTable) {
        p.raster = nullptr;
        EEL_FreeObject(e);
        OBJ_DestroyObjectTrace(edit, VX_HERE);
        return nullptr;
    }
    p.open3 = uint32_t(MPL_GetXres(map)), p.open4 = uint32_t(MPL_GetYres(map));
    p.rect = EEL_MER{0, int32_t(std::min<int64_t>(int64_t(r->width) * 4096 - 1, INT32_MAX)), 0,
                     int32_t(std::min<int64_t>(int64_t(r->length) * 4096 - 1, INT32_MAX))};
    // The put copies the raster and its colours; the layer keeps its own.
    EEL_PutObject(d->root, e, editMap);
    p.raster = nullptr, p.colourTable = nullptr;
    EEL_FreeObject(e);
    EEL_CalcObjectMer(nullptr, d->root);
    return edit;
}

// Every layer's styles into the shared tables; -1 (33989 logged) when a layer's kind cannot
// be written. Raster layers are passed over.
int32_t collect(Export& x) {
    int32_t result = 0;
    for (OBJ_Object* page : x.pages) {
        DOC_LoadAllData(page);
        for (OBJ_Object* layer : layersOf(page)) {
            const int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
            if (kind == 1) continue;
            if (!vectorKind(kind)) {
                MSG_LogMsg_Named(5101, MSGID(kMsgKind), 0, 0, "sdfwrite", 0);
                result = -1;
                continue;
            }
            DS2WriteOptions o{reinterpret_cast<void*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS)), 0, &x.tables, 1};
            if (iEFL_WriteDS2File(layer, nullptr, &o) & 0xFFF) result = -1;
        }
    }
    return result;
}

using namespace eflpos;

int32_t writeDocument(Export& x, OBJ_Object* object, OBJ_Object* h) {
    // The header: the first layer's map gives the resolutions.
    const MPL_Map* map = nullptr;
    for (OBJ_Object* page : x.pages) {
        const auto layers = layersOf(page);
        if (!layers.empty()) {
            map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layers[0], DOC_VIEW_MAP));
            break;
        }
    }
    uint8_t head[ds2::kTaggedSize + ds2::kDocHeaderSize] = {0x7C, 0x3E, 0x24, 0x24, 0x27, ds2::kTypeChar, ds2::kVersion};
    uint8_t* d = head + 7;
    if (auto* title = reinterpret_cast<const char*>(ISL_GetProperty(object, DOC_PROP_SAVE_NAME))) memcpy(d + 1, title, strnlen(title, 80));
    ds2::Put16(d + 82, uint16_t(x.pages.size()));
    ds2::Put32(d + 84, uint32_t(map ? MPL_GetXres(map) * 1000 : 0));
    ds2::Put32(d + 88, uint32_t(map ? MPL_GetYres(map) * 1000 : 0));
    d[92] = 1;
    if (FLR_Write(h, head, int32_t(sizeof head)) != int32_t(sizeof head)) {
        MSG_LogMsg_Named(-1, MSGID(kMsgHeader), 0, 0, "sdfwrite", 0);
        return 1;
    }
    std::vector<int64_t> records;
    for (OBJ_Object* page : x.pages) {
        records.push_back(tellOf(h));
        if (int32_t r = ds2w_WritePageRecord(h, page)) return r;
    }
    if (ds2w_WriteRecordHead(h, ds2::kTablesBegin, 0, 0) || ds2w_WriteParameterTables(h, &x.tables, map) ||
        ds2w_WriteRecordHead(h, ds2::kTablesEnd, 0, 0))
        return 1;
    struct Progress {
        SEL_UPDATE_Box* box;
        SEL_UPDATE_Level* pages;
        ~Progress() {
            // Levels outlive their box: each is ended on its own.
            if (pages) SEL_UPDATE_End(pages);
            if (box && box != SEL_UPDATE_BUSY) SEL_UPDATE_End(box);
        }
    } progress{SEL_UPDATE_Start(306, " ", 1, 1, 1), nullptr};
    if (progress.box && progress.box != SEL_UPDATE_BUSY)
        progress.pages = SEL_UPDATE_StartLevel(progress.box, int32_t(x.pages.size()), 1);
    for (size_t i = 0; i < x.pages.size(); ++i) {
        OBJ_Object* page = x.pages[i];
        DOC_LoadAllData(page);
        const int64_t first = tellOf(h);
        const auto layers = layersOf(page);
        struct PageLevel {
            SEL_UPDATE_Level* level;
            ~PageLevel() {
                if (level) SEL_UPDATE_End(level);
            }
        } held{progress.pages ? SEL_UPDATE_StartLevel(progress.pages, int32_t(layers.size()), 1) : nullptr};
        SEL_UPDATE_Level* level = held.level;
        for (OBJ_Object* layer : layers) {
            if (level) SEL_UPDATE_Hit(level);
            const int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
            DS2WriteOptions o{reinterpret_cast<void*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS)), 0, &x.tables, 0};
            if (kind == 1) {
                OBJ_Object* made = rasterAsVectorLayer(layer);
                if (!made) continue;
                const int32_t r = iEFL_WriteDS2File(made, h, &o);
                OBJ_DestroyObjectTrace(made, VX_HERE);
                report(r);
                if (r & 0xFFF) return -1;
                continue;
            }
            if (!vectorKind(kind)) continue;
            // A layer of kind 11 puts no mark over the two bytes before it: in a layer section
            // they are the last record of the layer before, which the mark would damage.
            const int64_t start = tellOf(h);
            const int32_t r = iEFL_WriteDS2File(layer, h, &o);
            report(r);
            if (r & 0xFFF) return -1;
            ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, ds2::kFormatId);
            if (!x.exporting) {
                // The layer's target becomes its bytes in the file written. Its source follows
                // only once that file is in place: the document model moves the target over
                // the renamed file and then makes targets sources, so a save that fails or is
                // killed leaves every layer reading what it read before.
                if (start >= 0 && start <= INT32_MAX)
                    if (OBJ_Object* s = FLR_CreateFileStorage(&x.spec, int32_t(start), 0))
                        ISL_SetProperty(layer, DOC_PROP_TARGET, VXLPARAM(s));
                DOC_Set(layer, DOC_SET_CLEAR_MODIFIED, 0, 0);
            }
        }
        const int64_t end = tellOf(h);
        if (first < 0 || end < first || ds2w_PatchPageRecord(h, records[i], uint32_t(first), uint32_t(end - first)))
            return -1;
        if (!x.exporting) DOC_Set(page, DOC_SET_CLEAR_MODIFIED, 0, 0);
        if (held.level) SEL_UPDATE_End(held.level);
        held.level = nullptr;
        if (progress.pages) SEL_UPDATE_Hit(progress.pages);
    }
    if (!x.exporting) DOC_Set(object, DOC_SET_CLEAR_MODIFIED, 0, 0);
    return 0;
}

int32_t writeSdf(OBJ_Object* object, bool exporting) {
    if (!object) return -1;
    if (SDF_PrepareDasForSave(object) == 0) {
        MSG_DispError(-1, kMsgNotPrepared, kMsgNotPrepared, 0, 0);
        return -1;
    }
    Export x;
    x.exporting = exporting;
    // The wait cursor while the tree loads, the previous one back once the tables are made.
    struct Wait {
        decltype(os::resource::GetCursor()) previous = os::resource::SetCursor(os::resource::LoadSystemCursor(os::resource::IDC_WAIT));
        bool shown = true;
        void end() {
            if (shown) os::resource::SetCursor(previous), shown = false;
        }
        ~Wait() { end(); }
    } wait;
    struct Tables {
        VxStyleTables* t;
        ~Tables() {
            for (STYLE_List*& l : t->lists)
                if (l) STYLE_Destroy(l), l = nullptr;
        }
    } guard{&x.tables};
    OBJ_Object* root = OBJ_GetRootTrace(object, VX_HERE);
    ds2w_CopyStyleTables(&x.tables, root ? reinterpret_cast<VxStyleTables*>(ISL_GetProperty(root, DOC_PROP_STYLES)) : nullptr);
    for (STYLE_List*& l : x.tables.lists)
        if (!l) l = STYLE_Create();
    gatherPages(object, x.pages);
    for (OBJ_Object* page : x.pages) DOC_LoadAllData(page);
    wait.end();
    auto* target = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, DOC_PROP_TARGET));
    if (!target) return -1;
    FLR_FileSpec& spec = x.spec;
    FLR_GetBaseFilename(target, spec.name);
    FLR_GetPath(target, spec.folder);
    if (FLR_FileExists(&spec) && !FLR_FileWriteAble(&spec)) {
        char full[FLR_FULLNAME_SIZE];
        snprintf(full, sizeof full, "%s/%s", spec.folder, spec.name);
        MSG_DispError(-1, kMsgNotWritable, kMsgNotWritable, full, 0);
        return -1;
    }
    // The target is not touched before every layer is known to be writable.
    if (collect(x) != 0) return -1;
    // The document goes into a temporary beside the target, which takes the target's place only
    // once complete and synced: a failed or killed export leaves the previous file whole.
    Replacement file;
    FLR_FileSpec temp{};
    if (!file.begin(spec, &temp)) return -5104;
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&temp, FLR_WRITE | FLR_RANDOM, &h) != 0 || !h) return -5104;
    int32_t r = writeDocument(x, object, h);
    if (r == 0 && ds2w_WriteRecordHead(h, ds2::kEndOfFile, 0, 0)) r = 1;
    if (FLR_Close(h) != 0 && r == 0) r = 1;
    if (r == 0 && !file.commit()) r = 1;
    return r;
}

} // namespace

// The document model's export (save mode 3) comes here too: it leaves the saved state and the
// storages as they were, as the export entry does.
EFL_EXPORT int32_t iEFL_WriteSDF(OBJ_Object* object, int32_t mode) { return writeSdf(object, mode == 3); }

EFL_EXPORT int32_t iEFL_ExportSDF(OBJ_Object* object) { return writeSdf(object, true); }
