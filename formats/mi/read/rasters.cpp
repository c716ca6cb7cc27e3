// The MI raster maps: palette, run-length pixel lines through the paste builder, and the
// placement of the pasted raster with its masked box.
#include "rasters.h"

#include "miread.h"
#include "vx/eel.h"
#include "vx/rmm.h"
#include "vx/obj.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kMaxColours = 256;
constexpr int32_t kMaxSide = 65535;

// A map of more pixels than this many per byte of the file is refused before the builder
// holds its lines: runs make large maps from small files, but not without bound.
constexpr int64_t kPixelsPerFileByte = 64;
constexpr int64_t kLeastPixelBound = int64_t(1) << 22;

// "countXindex": false when the line is not a run.
bool ParseRun(const char* line, int64_t* count, int32_t* index) {
    char* end = nullptr;
    const long long c = std::strtoll(line, &end, 10);
    if (end == line || (*end != 'X' && *end != 'x')) return false;
    const char* i = end + 1;
    const long v = std::strtol(i, &end, 10);
    if (end == i) return false;
    *count = c;
    *index = int32_t(std::clamp<long>(v, -1, 1 << 20));
    return true;
}

struct Build {
    void* builder = nullptr;
    uint8_t* line = nullptr;
    SEL_CLOR* colours = nullptr;
    ~Build() {
        if (builder) {
            if (auto* r = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(builder))) OBJ_DestroyObjectTrace(r, __FILE__, __LINE__);
        }
        mi_Free(line);
        if (colours) SEL_CLOR_Free(colours);
    }
};

// The masked box over the paste: the corners the box tool gives, built here because a
// read draws no matter which tools the user may use.
EEL_OBJECT* Box(const EEL_MER& r) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_BOX);
    if (!e) return nullptr;
    auto* pts = static_cast<EEL_POINT*>(RMM_Alloc(4, sizeof(EEL_POINT)));
    if (!pts) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    pts[0] = {r.x1, r.y1};
    pts[1] = {r.x1, r.y2};
    pts[2] = {r.x2, r.y2};
    pts[3] = {r.x2, r.y1};
    if (e->u.polygon.points) RMM_Free(e->u.polygon.points);
    e->u.polygon.points = pts;
    e->u.polygon.pointCount = 4;
    return e;
}

}  // namespace

int32_t mi_RasterMap(MiReadState& s) {
    const int32_t w = readInt(s), h = readInt(s);
    readLine(s);
    const double x1 = readNumber(s), y1 = readNumber(s), x2 = readNumber(s), y2 = readNumber(s);
    double sx = readNumber(s), sy = readNumber(s);
    const double angle = readNumber(s);
    double k[6];
    for (double& v : k) v = readNumber(s);
    const int32_t n = readInt(s);
    Build b;
    const int64_t bound = std::max(kLeastPixelBound, s.fileSize * kPixelsPerFileByte);
    bool refused = n < 0 || n > kMaxColours || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || int64_t(w) * h > bound;
    if (!refused) b.colours = SEL_CLOR_Alloc(kMaxColours);
    for (int32_t i = 0; i < n && !refused && !s.eof; i++) {
        const int32_t r = readInt(s), g = readInt(s), bl = readInt(s);
        if (mi_LineBegins(s.line, "|~")) return 0;
        // The first integer is the highest byte of the entry.
        if (b.colours) SEL_CLOR_AddColour(b.colours, (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(bl & 0xFF));
    }
    if (refused || !b.colours) {
        mi_CutFault(s);
        if (!mi_LineBegins(s.line, "|~")) skipRecord(s);
        return 0;
    }
    if (b.colours->coloursUsed == 2) b.colours->coloursUsed = 3;
    // The builder reads past a line's count: the buffer has room beyond the line.
    b.line = static_cast<uint8_t*>(mi_Alloc(size_t(w) * 4 + 16, 1, true));
    if (!b.line) {
        skipRecord(s);
        return 0;
    }
    b.builder = PIL_BuildPaste_Open(w, h, 5);
    if (!b.builder) {
        skipRecord(s);
        return -1;
    }
    int32_t lines = 0, x = 0;
    while (readLine(s) == 0 && !mi_LineBegins(s.line, "|~")) {
        if (mi_LineIsSectionEnd(s)) {
            s.sectionPending = true;
            break;
        }
        int64_t count = 0;
        int32_t index = 0;
        if (!ParseRun(s.line, &count, &index) || count <= 0) continue;
        const uint8_t value = uint8_t(std::clamp(index - 1, 0, 255));
        // A run fills the rest of the line and then whole lines, never past the last.
        while (count > 0 && lines < h) {
            const int32_t take = int32_t(std::min<int64_t>(count, w - x));
            std::memset(b.line + x, value, size_t(take));
            x += take;
            count -= take;
            if (x == w) {
                PIL_BuildPaste_AddDGN88Line(b.builder, 11, w, b.line);
                lines++;
                x = 0;
            }
        }
    }
    if (x > 0 && lines < h) {
        std::memset(b.line + x, 0, size_t(w - x));
        PIL_BuildPaste_AddDGN88Line(b.builder, 11, w, b.line);
    }
    auto* raster = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(b.builder));
    b.builder = nullptr;
    if (!raster) return -1;

    // Placement: the centre and the corner through the map's transform, the rectangle
    // symmetric about the centre.
    if (!(std::fabs(sx) > 1e-12) || !std::isfinite(sx)) sx = 1;
    if (!(std::fabs(sy) > 1e-12) || !std::isfinite(sy)) sy = 1;
    const double cx = (k[0] * x1 + k[1] * y1 + k[2]) / sx, cy = (k[3] * x1 + k[4] * y1 + k[5]) / sy;
    const double kx = (k[0] * x2 + k[1] * y2 + k[2]) / sx, ky = (k[3] * x2 + k[4] * y2 + k[5]) / sy;
    const EEL_POINT a = mi_ToWork(s, 2 * cx - kx, 2 * cy - ky), c = mi_ToWork(s, kx, ky);
    EEL_OBJECT paste{};
    paste.type = EEL_TYPE_PASTE;
    EEL_PASTE& p = paste.u.paste;
    p.rect = EEL_MER{std::min(a.x, c.x), std::max(a.x, c.x), std::min(a.y, c.y), std::max(a.y, c.y)};
    p.raster = raster;
    p.colourTable = b.colours;
    p.open3 = p.open4 = 200;
    p.colour = 0xFFFFFF;
    paste.flags |= EEL_FLAGS_VIS;
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_OBJECT* box = group ? Box(p.rect) : nullptr;
    if (!group || !box) {
        if (group) EEL_DestroyObject(group);
        OBJ_DestroyObjectTrace(raster, __FILE__, __LINE__);
        return -1;
    }
    RMM_ChownName(group, "rasters", __LINE__);
    EEL_SetGroupFlags(group, 79);
    EEL_SetObjectFlags(box, 16);
    const EEL_POINT origin = mi_ToWork(s, 0, 0);
    const bool turned = std::isfinite(angle) && std::fmod(angle, 360.0) != 0;
    const int32_t tenths = turned ? mi_Saturate(std::round(angle * 10)) : 0;
    const int32_t dx = mi_Saturate(mi_LengthX(s, k[2])), dy = mi_Saturate(-mi_LengthY(s, k[5]));
    for (EEL_OBJECT* e : {box, &paste}) {
        if (sx != 1 || sy != 1) EEL_ScaleObject(nullptr, e, &origin, sx, sy);
        if (turned) EEL_RotateObject(nullptr, e, &origin, tenths, 0);
        if (dx != 0 || dy != 0) EEL_MoveObject(nullptr, e, dx, dy);
    }
    EEL_OBJECT* boxCopy = EEL_PutObject(group, box, s.view);
    EEL_DestroyObject(box);
    // The paste's copy takes the raster over and a copy of the palette: ours goes with `b`.
    EEL_OBJECT* pasteCopy = boxCopy ? EEL_PutObjectNoDup(group, &paste, s.view) : nullptr;
    if (!pasteCopy) {
        EEL_DestroyObject(group);
        OBJ_DestroyObjectTrace(raster, __FILE__, __LINE__);
        return -1;
    }
    EEL_CalcObjectMer(s.view, group);
    EEL_AppendObject(s.root, group);
    return 0;
}

int32_t mi_RasterSection(MiReadState& s) {
    mi_MakeMapping(s);
    readLine(s);
    if (s.line[0] == '#') {
        if (mi_LineIsSectionEnd(s)) s.sectionPending = true;
        return 0;
    }
    readLine(s);
    readLine(s);
    readLine(s);  // the name
    bool preview = std::strcmp(s.line, "preview") == 0;
    if (preview) {
        skipRecord(s);
        readLine(s);
        if (!mi_LineBegins(s.line, "PXMAP")) {
            if (mi_LineIsSectionEnd(s)) s.sectionPending = true;
            return 0;
        }
    }
    for (bool first = true;; first = false) {
        // After a preview every map names itself again; else the data follow directly.
        if (preview) skipLines(s, 3);
        (void)first;
        if (s.eof || !s.root) return 0;
        const int32_t r = mi_RasterMap(s);
        if (r != 0) return r;
        if (s.sectionPending) return 0;
        readLine(s);
        if (!mi_LineBegins(s.line, "PXMAP")) {
            if (mi_LineIsSectionEnd(s)) s.sectionPending = true;
            return 0;
        }
    }
}
