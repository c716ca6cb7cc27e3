// Raster references (type 90) and the companion raster beside a design: outside raster files
// read into paste elements, and the two dependency lists of the files found and not found.
#include "dgnraster.h"

#include "dgndraw.h"
#include "dgnparse.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFormatTarget = 0x080C0000;
constexpr uint32_t kMsgNotRead = 941, kMsgNotOpened = 957;

bool g_companion = false;  // a raster reference named the design's own ".cit"

std::string baseOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
    return b;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string withoutExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool endsWithCit(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".cit") == 0;
}

// The outside file: the stored name cut to one character before its drive colon, then tried as
// it is without its first two characters, whole, after its last separator, without its first
// character, each through the reference path of the DGN format.
bool locate(const std::string& master, std::string stored, std::string* found) {
    const size_t colon = stored.find(':');
    if (colon != std::string::npos && colon > 0) stored = stored.substr(colon - 1);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folderOf(master).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", baseOf(master).c_str());
    std::string after = stored;
    const size_t slash = stored.find_last_of('/');
    const size_t back = stored.find_last_of('\\');
    if (slash != std::string::npos) after = stored.substr(slash + 1);
    else if (back != std::string::npos) after = stored.substr(back + 1);
    const std::string candidates[4] = {stored.size() > 2 ? stored.substr(2) : std::string(), stored, after,
                                       stored.size() > 1 ? stored.substr(1) : std::string()};
    for (const std::string& c : candidates) {
        if (c.empty()) continue;
        char buffer[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2] = {};
        snprintf(buffer, sizeof buffer, "%s", c.c_str());
        if (CFG_LocateXRef(kFormatTarget, &spec, buffer) == 0) {
            *found = buffer;
            return true;
        }
    }
    return false;
}

OBJ_Object* open(const std::string& path) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folderOf(path).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", baseOf(path).c_str());
    OBJ_Object* h = nullptr;
    return FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) == 0 ? h : nullptr;
}

// The raster's header: its format word, and its placement box on the page when it has one.
struct Placement {
    int32_t format = 0;
    bool placed = false;
    EEL_MER box{};
};

Placement readHeader(OBJ_Object* file, const DgnDrawContext& c, bool defaults) {
    Placement p;
    OBJ_Object* header = HEL_AllocateHeader();
    if (!header) return p;
    if (HEL_ReadHeader(header, file) == 0)
        if (Header* h = HEL_Data(header)) {
            p.format = h->format;
            // The Intergraph family keeps its placement in its format area; others as a matrix.
            const bool intergraph = (static_cast<uint32_t>(h->format) & 0xFF00u) == kDgnRasterFamily;
            double t[6] = {h->matrix[0], h->matrix[1], h->matrix[3], h->matrix[4], h->matrix[5], h->matrix[7]};
            if (intergraph) memcpy(t, h->formatArea + HEL_INTERGRAPH_TRANSFORM_AT, sizeof t);
            if (defaults && p.format != 0 && t[0] == 0 && t[4] == 0) t[0] = t[4] = 39.0, t[5] = 255000.0;
            if ((intergraph || h->matrixFlag) && c.routine != DgnDrawContext::kFull3D && h->width > 0 && h->length > 0) {
                const double w = h->width, l = h->length;
                const double x0 = trunc(t[2]);
                const double v = nearbyint(w * t[3] + l * t[4]);
                const double y0 = trunc(t[5] - v);
                const double x1 = nearbyint(w * t[0] + l * t[1]) + x0, y1 = v + y0;
                const DgnPoint a = dgn_TransformPoint(c, x0, y0, 0), b = dgn_TransformPoint(c, x1, y1, 0);
                p.box = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
                p.placed = true;
            }
        }
    OBJ_DestroyObjectTrace(header, __FILE__, __LINE__);
    int32_t high = 0;
    FLR_Seek(file, 0, &high, FLR_SEEK_SET);
    return p;
}

// The paste of a raster file over `box`: its level the override or 0.
int32_t paste(OBJ_Object* file, uint32_t colour, const EEL_MER& box) {
    DgnFileState& s = dgn_State();
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!e) return -1;
    e->flags = (e->flags & ~6u) | 1u;
    EEL_PASTE& p = e->u.paste;
    p.colour = colour;
    p.rect = box;
    const int32_t got = PIL_PasteV3Read(file, &p);
    if (got != 0 || !p.raster) {
        EFL_LogError(kMsgNotRead, "");
        EEL_FreeObject(e);
        return -1;
    }
    const int32_t level = s.levelOverride ? s.levelOverride : 0;
    e->attribute = static_cast<uint16_t>(level);
    s.levelUsed[level] = true;
    if (s.group)
        if (EEL_OBJECT* copy = EEL_PutPaste(s.group, e, dgn_LayerMap())) EEL_ExpandMer(&s.group->u.group.mer, &copy->u.paste.rect);
    EEL_FreeObject(e);  // its raster and colour map: the put took copies
    return 0;
}

constexpr size_t kPartialLine = 30000;

// The raster a header element opened: its paste, builder and the line being joined from parts.
struct Embedded {
    EEL_OBJECT* paste = nullptr;  // the template; it goes to the drawing once its raster is whole
    void* builder = nullptr;
    int32_t kind = 11, width = 0, height = 0, level = 0;
    std::vector<uint8_t> partial;
    int32_t partialPixels = 0;
};
Embedded g_raster;

void dropRaster() {
    if (g_raster.builder)
        if (auto* r = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(g_raster.builder))) OBJ_DestroyObjectTrace(r, __FILE__, __LINE__);
    if (g_raster.paste) EEL_FreeObject(g_raster.paste);
    g_raster = Embedded();
}

uint32_t tableColour(const DgnReader& r, int k) {
    return uint32_t(r.colours[k][0]) << 16 | uint32_t(r.colours[k][1]) << 8 | r.colours[k][2];
}

}  // namespace

void dgn_AddDependency(const char* name, int32_t found) {
    DgnReader* r = dgn_State().reader;
    if (!name || !r) return;
    (found ? r->resolved : r->unresolved).push_back(name);
}

void dgn_ResetRasters() {
    g_companion = false;
    dropRaster();
}

int32_t dgn_DrawRasterHeader(DgnElement* e, DgnDrawContext* c, int32_t) {
    DgnFileState& s = dgn_State();
    dropRaster();
    if (!e || !c || !s.reader || e->width == 0 || e->height == 0) return 0;
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!p) return 0;
    EEL_PASTE& paste = p->u.paste;
    paste.colour = dgn_ElementColour(e->foreground, e->h.level, c->reference);
    // The paste's option bits (transparent with bit 9 of the header's flags); the element shown.
    paste.rop = (paste.rop & ~7u) | ((e->rasterFlags & 0x200) ? 1u : 0u);
    p->flags |= EEL_FLAGS_VIS;
    const double o[3] = {double(e->origin.x), double(e->origin.y), double(e->origin.z)};
    const DgnPoint a = dgn_TransformPoint(*c, o[0], o[1], o[2]);
    const DgnPoint b = dgn_TransformPoint(*c, o[0] + trunc(e->width * e->pixelSize), o[1] - trunc(e->height * e->pixelSize), o[2]);
    paste.rect = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    // The resolutions of the layer's map.
    const MPL_Map* map = dgn_LayerMap();
    paste.open3 = uint32_t(map && map->elemXNum > 0 ? map->elemXNum : 600);
    paste.open4 = uint32_t(map && map->elemYNum > 0 ? map->elemYNum : 600);
    const int32_t format = (e->rasterFlags >> 3) & 31;
    SEL_CLOR* colours = SEL_CLOR_Alloc(format == 2 ? 256 : 2);
    if (colours) {
        if (format == 2) {
            // Entry 0 the background, then the design's colours less the first equal to it.
            const uint32_t background = tableColour(*s.reader, 0);
            SEL_CLOR_AddUniqueColour(colours, SEL_CLOR_EGFtoSEL(background));
            bool skipped = false;
            for (int k = 1; k < 256; ++k) {
                const uint32_t v = tableColour(*s.reader, k);
                if (!skipped && v == background) {
                    skipped = true;
                    continue;
                }
                // Appended whatever it repeats: a pixel value is an index into the table.
                SEL_CLOR_AddUniqueColour(colours, SEL_CLOR_EGFtoSEL(v));
            }
        } else {
            SEL_CLOR_AddUniqueColour(colours, SEL_CLOR_EGFtoSEL(0xFFFFFF));
            SEL_CLOR_AddUniqueColour(colours, SEL_CLOR_EGFtoSEL(paste.colour));
        }
        paste.colourTable = colours;
    }
    g_raster.paste = p;
    g_raster.kind = format == 2 || format == 1 ? 11 : 14;
    g_raster.width = e->width;
    g_raster.height = e->height;
    g_raster.level = s.levelOverride ? s.levelOverride : e->h.level;
    g_raster.builder = PIL_BuildPaste_Open(int32_t(e->width), int32_t(e->height), format == 2 ? 5 : 4);
    if (!g_raster.builder) dropRaster();
    return 0;
}

int32_t dgn_DrawRasterComponent(DgnElement* e, DgnDrawContext*, int32_t) {
    DgnFileState& s = dgn_State();
    Embedded& r = g_raster;
    if (!e || !r.paste || !r.builder) return 0;
    // The builder reads a whole line of packed bits (or of runs) whatever the count says: a
    // line shorter than that is handed on padded with zeros.
    auto addLine = [&](const std::vector<uint8_t>& line) {
        const size_t need = std::max(line.size(), size_t(4) * (size_t(r.width) + 2) + 8);
        std::vector<uint8_t> padded(line);
        padded.resize(need, 0);
        PIL_BuildPaste_AddDGN88Line(r.builder, r.kind, static_cast<int32_t>(line.size()), padded.data());
    };
    if (e->pixelCount == r.width && r.partial.empty()) {
        addLine(e->runs);
    } else {
        // A line in parts is joined before it reaches the builder; more than a line's worth of
        // parts is refused.
        if (r.partial.size() + e->runs.size() > kPartialLine) {
            EFL_LogError(kMsgNotRead, "");
            dropRaster();
            return 0;
        }
        r.partial.insert(r.partial.end(), e->runs.begin(), e->runs.end());
        r.partialPixels += e->pixelCount;
        if (r.partialPixels >= r.width) {
            addLine(r.partial);
            r.partial.clear();
            r.partialPixels = 0;
        }
    }
    if (e->lineNumber + 1 >= r.height && r.partial.empty()) {
        auto* raster = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(r.builder));
        r.builder = nullptr;
        if (raster) {
            r.paste->u.paste.raster = raster;
            const int32_t level = r.level;
            EEL_OBJECT* p = r.paste;
            r.paste = nullptr;
            const int32_t words = s.elementWords;
            dgn_AppendElement(s.group, p, level);
            s.elementWords = words;
        }
        dropRaster();
    }
    return 0;
}

int32_t dgn_DrawRasterReference(DgnElement* e, DgnDrawContext* c, int32_t) {
    DgnFileState& s = dgn_State();
    if (!e || !c || !s.reader) return 0;
    const std::string master = s.reader->masterName;
    const std::string named = baseOf(e->fileName), design = withoutExtension(baseOf(master));
    if (endsWithCit(named) && named.size() > 4 && strcasecmp(withoutExtension(named).c_str(), design.c_str()) == 0)
        g_companion = true;
    if (strcasecmp(e->fileName.c_str(), master.c_str()) == 0) return 0;
    const DgnPoint a = dgn_TransformPoint(*c, trunc(e->dorigin[0]), trunc(e->dorigin[1]), trunc(e->dorigin[2]));
    const DgnPoint b = dgn_TransformPoint(*c, trunc(e->dorigin[0] + e->extent[0]), trunc(e->dorigin[1] + e->extent[1]),
                                          trunc(e->dorigin[2] + e->extent[2]));
    EEL_MER box{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    std::string found;
    if (!locate(master, e->fileName, &found)) {
        dgn_AddDependency(e->fileName.c_str(), 0);
        return -1;
    }
    dgn_AddDependency(found.c_str(), 1);
    OBJ_Object* file = open(found);
    if (!file) {
        EFL_LogError(kMsgNotOpened, found.c_str());
        return -1;
    }
    const Placement p = readHeader(file, *c, true);
    if (p.format != 0 && p.placed) box = p.box;
    const int32_t r = paste(file, dgn_ElementColour(e->foreground, e->h.level, c->reference), box);
    FLR_Close(file);
    return r;
}

int32_t dgn_AttachCompanionRaster(const std::string& design, DgnDrawContext* c) {
    DgnFileState& s = dgn_State();
    if (g_companion || s.pass != 2 || !c) return 0;
    const std::string name = withoutExtension(baseOf(design)) + ".cit";
    if (strcasecmp(name.c_str(), baseOf(design).c_str()) == 0) return 0;
    std::string found;
    if (!locate(design, name, &found)) return -1;
    OBJ_Object* file = open(found);
    if (!file) return -1;
    const Placement p = readHeader(file, *c, false);
    if ((p.format & 0x1300) != 0x1300) {
        FLR_Close(file);
        return -1;
    }
    if (p.format != 0) dgn_AddDependency(found.c_str(), 1);
    const DgnPoint o = dgn_TransformPoint(*c, 0, 0, 0);
    EEL_MER box = p.placed ? p.box : EEL_MER{o.x, o.x, o.y, o.y};
    const int32_t r = paste(file, 0xFFFFFF, box);
    FLR_Close(file);
    g_companion = true;
    return r;
}
